/*
 * Carries one cash-book transfer through its whole course. A send backs the data set up, packs,
 * enciphers and uploads it, then reports it to the relay; a receive downloads, deciphers, unpacks
 * and restores, then hands the database to the loader. One CashBookFlow object lives for a single
 * transfer, and its steps share one set of file paths and one four-step progress display. The
 * first step that fails ends the run with false, and the destructor then clears the files away and
 * gives the screen back, as it does after success.
 */
#include "comm/tusincashbook.h"

#include "cashbook/cashbooksender.h"
#include "comm/filearchive.h"
#include "comm/filecipher.h"
#include "comm/relayrequest.h"
#include "comm/tusinbackup.h"
#include "comm/tusincloudline.h"
#include "comm/tusinfiles.h"
#include "comm/tusinftp.h"
#include "comm/tusintransferparts.h"
#include "core/accrecord.h"
#include "core/messages.h"
#include "core/sysfolders.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;
using namespace tusinparts;

namespace {


struct StepTexts {
    const char* waiting;
    const char* running;
    const char* finished;
};

// Indexed by step number minus one, like kReceive, so the rows must stay in the order in which
// send() runs its steps.
const StepTexts kSend[] = {
    {"送信用データ保存", "送信用データ保存　実行中", "送信用データ保存　終了"},
    {"送信用データ圧縮", "送信用データ圧縮　実行中", "送信用データ圧縮　終了"},
    {"送信用データ暗号化", "送信用データ暗号化　実行中", "送信用データ暗号化　終了"},
    {"中継サーバーへデータ送信", "中継サーバーへデータ送信　実行中", "中継サーバーへデータ送信　終了"},
};
// The first waiting text is empty because open() shows step 1 as running straight away and sets
// just steps 2 to 4 to waiting.
const StepTexts kReceive[] = {
    {"", "中継サーバーからデータ受信　実行中", "中継サーバーからデータ受信　終了"},
    {"受信データ暗号解読", "受信データ暗号解読　実行中", "受信データ暗号解読　終了"},
    {"受信データ圧縮解凍", "受信データ圧縮解凍　実行中", "受信データ圧縮解凍　終了"},
    {"受信データ復元・照合", "受信データ復元・照合　実行中", "受信データ復元　終了"},
};

// The cash-book communication ID and password.
const std::string& cashBookHolder() { return AccInf.TusinHolder[1]; }
const std::string& cashBookPassword() { return AccInf.TusinPasword[1]; }

// The slot changes the remote folder alone: folder 2 gives "/02", while the local names stay the
// same. That is why both directions delete an old file of the same name before they begin.
TTransferFiles cashBookFiles(const TTusinRun& run, bool receive, int folder) {
    const std::string dir = receive ? TTusinRun::ReceiveFolderOfRun() : TTusinRun::SendFolder();
    TTransferFiles f;
    f.Archive = dir + "/vqacc.lzh";
    f.Backup = dir + "/" + run.BackupFileName;
    f.Cipher = dir + "/vqacc.wen";
    f.RemoteName = "vqacc.wen";
    f.RemoteFolder = "/" + comm::slotText(folder);
    return f;
}

// One run of the cash-book sender in DM's company transaction; anything but 1 is a failure.
bool runSender(std::uint8_t mode) {
    // Mode 0 runs before a master send (type 5), mode 1 after a send of type 3, 7 or 9 has gone
    // up.
    TCashBookSender sender;
    sender.MarkAfterSend = mode;
    sender.SendMode = mode;
    sender.Execute();
    return sender.GetResultCode() == 1;
}

class CashBookFlow {
public:
    CashBookFlow(TTransferContext& c, bool receive, int folder)
        : c(c), run(c.Run), relay(c.Relay), receive(receive), folder(folder), files(cashBookFiles(run, receive, folder)) {}
    // The destructor body runs before the members are destroyed, so m_work still holds the folder
    // while cleanUp() deletes the files in it.
    ~CashBookFlow() { cleanUp(); }

    bool send() {
        const int type = run.SyoriType;
        open();
        // A master send starts from cleared marks; without them it must not go.
        if (type == 5 && !runSender(0)) {
            LocalFailure(run, Framed("データセンダーエラー1"));
            return false;
        }
        // Leftovers go before this run takes its own hold, since a held folder is not cleared. The
        // folder is then created first, because HeldWorkFolder needs an existing one.
        RemoveLeftTransferWork();
        if (!ForceFolder(TTusinRun::SendFolder())) {
            LocalFailure(run, Framed("送信用フォルダの作成に失敗しました。"));
            return false;
        }
        m_work = std::make_unique<HeldWorkFolder>(TTusinRun::SendFolder());
        if (!DeleteLocal(files.Backup)) {
            LocalFailure(run, "旧バックアップファイルが削除出来ません。");
            return false;
        }
        // BackupData has already shown its message, so the progress display is all that is left to
        // close.
        if (!BackupData(run, true)) {
            CloseProgress(run);
            return false;
        }
        advance(1);
        if (!archive()) return false;
        advance(2);
        if (!encipher()) return false;
        advance(3);
        if (!LocalExists(files.Cipher)) {
            LocalFailure(run, Framed("暗号化ファイルが見つかりません。"));
            return false;
        }
        std::error_code ec;
        const auto localSize = static_cast<long long>(fs::file_size(files.Cipher, ec));
        // file_size reports a failure through ec instead of throwing; the size handed on is then
        // -1.
        if (!UploadCipher(c, files, cashBookHolder(), ec ? -1 : localSize)) return false;
        if (!sentNotice()) return false;
        show(4, TStepState::Finished);
        Pause(c);
        CloseProgress(run);
        // The marks come last, so an upload or a notice that failed leaves this step undone. False
        // from here means that the data did reach the relay.
        if ((type == 3 || type == 7 || type == 9) && !runSender(1)) {
            LocalFailure(run, Framed("データセンダーエラー2"));
            return false;
        }
        return true;
    }

    bool receiveAndImport(int slotKind, const TCashBookLoaderRun& loader) {
        open();
        RemoveLeftTransferWork();
        if (!ForceFolder(TTusinRun::ReceiveFolderOfRun())) {
            LocalFailure(run, "受信用フォルダの作成に失敗しました。");
            return false;
        }
        m_work = std::make_unique<HeldWorkFolder>(TTusinRun::ReceiveFolderOfRun());
        if (!DeleteLocal(files.Cipher)) {
            LocalFailure(run, "旧ワークファイルが削除出来ません。");
            return false;
        }
        if (!DownloadCipher(c, files, cashBookHolder())) return false;
        advance(1);
        if (!decipher()) return false;
        advance(2);
        if (!extract()) return false;
        advance(3);
        // Unpacking can succeed without yielding a file of the expected backup name, so its
        // presence is checked before the restore.
        if (!LocalExists(files.Backup)) {
            LocalFailure(run, Framed("解凍ファイルが見つかりません。"));
            return false;
        }
        if (!RestoreData(run, true)) {
            CloseProgress(run);
            return false;
        }
        show(4, TStepState::Finished);
        Pause(c);
        CloseProgress(run);
        // The wait display is closed before the loader runs, as the loader can show a dialog of
        // its own. cleanUp() calls the hook again later, so it must bear a second call.
        if (c.Hooks.CloseWait) c.Hooks.CloseWait();

        const std::string database = TTusinRun::WorkArea() + "/" + DataFile;
        bool finished = false;
        try {
            // An empty loader, a result other than 1 and an exception all count as not finished.
            finished = loader && loader(slotKind, database) == 1;
        } catch (const std::exception&) {
            TusinMessageOk(ui::MsgKind::Error, Framed("出納帳データローダーエラー"));
        }
        if (!finished) run.ReceiveFailureShown = 1;
        // The restored database is just a passing copy for the loader and goes whether or not the
        // import finished; the loader must not need it after it returns.
        DeleteLocal(database);
        return finished;
    }

private:
    void open() {
        if (c.Hooks.OpenWait) c.Hooks.OpenWait(receive, false, std::string());
        for (int i = 2; i <= 4; ++i) show(i, TStepState::Waiting);
        show(1, TStepState::Running);
        Pause(c);
        if (c.Hooks.EnableScreen) c.Hooks.EnableScreen(false);
    }

    void show(int step, TStepState state) {
        const StepTexts& t = (receive ? kReceive : kSend)[step - 1];
        Step(c, step, state, state == TStepState::Waiting ? t.waiting : state == TStepState::Running ? t.running : t.finished);
    }

    // Takes 1 to 3: advance(1) finishes step 1 and starts step 2. Step 4 has no successor, so the
    // callers finish it with show().
    void advance(int finished) {
        show(finished, TStepState::Finished);
        show(finished + 1, TStepState::Running);
        Pause(c);
    }

    bool archive() { return ArchiveBackup(c, files, {"圧縮失敗", Framed("圧縮失敗")}); }

    bool encipher() { return EncipherArchive(c, files, cashBookPassword()); }

    bool sentNotice() {
        comm::SentNotice n;
        n.slot = folder;
        n.dataName = AccInf.SHOUGOU;
        n.nendo = AccInf.NENDO;
        n.kishu = AccInf.KISHU;
        n.kimatu = AccInf.KIMATU;
        n.password = cashBookPassword();
        n.version = "0000";  // the relay transfers carry no data version
        auto head = relay.request(comm::RelayStep::SentNotice,
                                  comm::sentNoticeRequest("1810", relay.settings().installationId, cashBookHolder(), n));
        if (!head) return false;
        relay.serverInfo().Slots[0].SendTime = comm::compactTimeText(head->timeValue);
        return true;
    }

    bool decipher() { return DecipherReceived(c, files, cashBookPassword()); }

    bool extract() { return ExtractReceived(c, files); }

    // Called from the destructor, where an escaping exception would end the program, so the hooks
    // and the cloud line are guarded. They have separate try blocks so that a failure in the first
    // cannot leave the screen disabled.
    void cleanUp() {
        try {
            if (receive && (run.SyoriType == 6 || run.SyoriType == 10)) ReadVersionOrClearCloudLine(run, 0);
        } catch (...) {
        }
        try {
            if (c.Hooks.EnableScreen) c.Hooks.EnableScreen(true);
            if (c.Hooks.CloseWait) c.Hooks.CloseWait();
        } catch (...) {
        }
        DeleteLocal(files.Archive);
        DeleteLocal(files.Backup);
        DeleteLocal(files.Cipher);
    }

    TTransferContext& c;
    TTusinRun& run;
    comm::RelayRequests& relay;
    const bool receive;
    const int folder;
    // Built from run in the constructor, so it must stay declared after run: members are
    // initialised in the order of declaration.
    const TTransferFiles files;
    std::unique_ptr<HeldWorkFolder> m_work;
};

}  // namespace

int CashBookSendFolder(int syoriType) {
    switch (syoriType) {
    case 3: return 2;
    case 5: return 3;
    case 7:
    case 9: return 1;
    default: return 0;
    }
}

bool SendCashBook(TTransferContext& c) {
    const int folder = CashBookSendFolder(c.Run.SyoriType);
    // Returns before a flow exists, so an unsupported type touches neither the screen nor the
    // files.
    if (folder == 0) return false;
    CashBookFlow flow(c, false, folder);
    return flow.send();
}

bool ReceiveCashBook(TTransferContext& c, int slotKind, const TCashBookLoaderRun& loader) {
    if (slotKind < 0 || slotKind > 2) return false;
    CashBookFlow flow(c, true, slotKind + 1);
    return flow.receiveAndImport(slotKind, loader);
}
