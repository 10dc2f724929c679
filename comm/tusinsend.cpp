// The data send: backup, archive, cipher, FTP upload with the "bak" copy and the size check,
// the sent notice. Types 1 (relay slot) and 20 (cloud-share area).
#include "comm/filearchive.h"
#include "comm/filecipher.h"
#include "comm/relayrequest.h"
#include "comm/tusinbackup.h"
#include "comm/tusincloudline.h"
#include "comm/tusintransfer.h"
#include "comm/tusinfiles.h"
#include "comm/tusinftp.h"
#include "comm/tusintransferparts.h"
#include "core/accrecord.h"
#include "core/cutpoint.h"
#include "core/datetext.h"
#include "core/longstep.h"
#include "core/messages.h"
#include "core/sysfolders.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;
using namespace tusinparts;

namespace {


struct SendTexts {
    const char* waiting;
    const char* running;
    const char* finished;
};

// Step 5 is shown only when withStep5() says so, and for the cloud type texts() replaces the entry
// of step 4.
const SendTexts kSteps[] = {
    {"送信用データ保存", "送信用データ保存　実行中", "送信用データ保存　終了"},
    {"送信用データ圧縮", "送信用データ圧縮　実行中", "送信用データ圧縮　終了"},
    {"送信用データ暗号化", "送信用データ暗号化　実行中", "送信用データ暗号化　終了"},
    {"中継サーバーへデータ送信", "中継サーバーへデータ送信　実行中", "中継サーバーへデータ送信　終了"},
    {"経営テスミルクラウドへデータ送信", "経営テスミルクラウドへデータ送信　実行中", "経営テスミルクラウドへデータ送信　終了"},
};
const SendTexts kCloudUpload = {"クラウドへデータ送信", "クラウドへデータ送信　実行中", "クラウドへデータ送信　終了"};

// One send, from the question to the user to the clean-up. execute() runs the steps in order and
// returns 1 at the first failure; the destructor deletes the work files and gives back an area
// still marked by m_startOpen, whichever way the run ended.
class SendFlow {
public:
    explicit SendFlow(TTransferContext& c)
        : c(c), run(c.Run), relay(c.Relay), type(run.SyoriType), cloud(type == 20),
          slot(cloud ? AccInf.CLOUD_LINE : run.CurrentRow + 1), files(TransferFiles(run, slot)) {}

    // Unlike in the receive, this also runs after a No in confirmed(), so the EnableScreen and
    // CloseWait hooks can be called without an OpenWait before them.
    ~SendFlow() { cleanUp(); }

    int execute() {
        if (type == 1 && !confirmed()) return 1;
        if (c.Hooks.OpenWait) c.Hooks.OpenWait(false, withStep5(), cloud ? c.WaitCaption : std::string());
        for (int i = 2; i <= (withStep5() ? 5 : 4); ++i) show(i, TStepState::Waiting);
        show(1, TStepState::Running);
        enable(false);
        Pause(c);
        // Comes before BackupData(), so that the time startRequest() writes to the data set is
        // already there when the backup is taken.
        if (cloud && !startRequest()) return 1;
        if (!prepareFolder()) return 1;
        if (!BackupData(run, true)) {
            CloseProgress(run);
            return 1;
        }
        cut::Point("send.saved");
        advance(1);
        if (!archive()) return 1;
        advance(2);
        if (!encipher()) return 1;
        advance(3);
        if (!LocalExists(files.Cipher)) {
            LocalFailure(run, Framed("暗号化ファイルが見つかりません。"));
            return 1;
        }
        // A size that cannot be read goes to UploadCipher() as -1, meaning unknown, and does not
        // end the send.
        std::error_code ec;
        const auto localSize = static_cast<long long>(fs::file_size(files.Cipher, ec));
        // UploadCipher() takes the FTP host and password from the server information, so the cloud
        // type asks for it before the login.
        if (cloud && !relay.GetServerInfo(TransferServerInfoQuery(run, c.AutoRun))) return 1;
        if (!UploadCipher(c, files, AccInf.WEB_HOLDER, ec ? -1 : localSize)) return 1;
        // Sent only once the upload has answered true, so the relay is not told of data that did
        // not arrive.
        if (!sentNotice()) return 1;
        show(4, TStepState::Finished);
        if (withStep5()) show(5, TStepState::Running);
        Pause(c);
        if (withStep5()) {
            // The data set is on the relay server and announced: a failed upload is the upload's
            // own failure, shown by UploadAnalysisData, and the send stands.
            if (UploadAnalysisData(run)) show(5, TStepState::Finished);
            Pause(c);
        }
        // The wait display goes and the screen is enabled before the closing message. cleanUp()
        // calls CloseWait and EnableScreen again, so both hooks have to bear a second call.
        if (c.Hooks.CloseWait) c.Hooks.CloseWait();
        if (run.SetTopmost) run.SetTopmost(false);
        enable(true);
        CloseProgress(run);
        if (type == 1) TusinMessageYes(ui::MsgKind::Information, Framed("データ送信処理が終了しました。"));
        return 0;
    }

private:
    // Only a relay send with CloudKind 1 has the fifth step, the call of UploadAnalysisData();
    // execute() counts its waiting steps to 5 or 4 by this answer.
    bool withStep5() const { return type == 1 && run.CloudKind == 1; }

    const SendTexts& texts(int step) const { return step == 4 && cloud ? kCloudUpload : kSteps[step - 1]; }

    void show(int step, TStepState state) {
        const SendTexts& t = texts(step);
        Step(c, step, state, state == TStepState::Waiting ? t.waiting : state == TStepState::Running ? t.running : t.finished);
    }

    // Used for steps 1 to 3. Step 4 is finished separately in execute(), because step 5 does not
    // follow it in every run.
    void advance(int finished) {
        show(finished, TStepState::Finished);
        show(finished + 1, TStepState::Running);
        Pause(c);
    }

    void enable(bool on) {
        if (c.Hooks.EnableScreen) c.Hooks.EnableScreen(on);
    }

    bool confirmed() {
        ui::MessageRequest r;
        r.kind = ui::MsgKind::Confirmation;
        r.text = "　\r\n中継サーバーの No." + std::to_string(run.CurrentRow + 1) +
                 " フォルダに、現在利用中のデータを送信します。実行しますか？" + "\r\n ";
        r.buttons = ui::MsgButtons::YesNo;
        r.defaultResult = ui::mrYes;
        return ui::showMessage(r) == ui::mrYes;
    }

    // 1833 before a cloud-share send: the share's time becomes the data set's cloud time.
    bool startRequest() {
        auto head = relay.request(comm::RelayStep::SendStart,
                                  comm::slotRequest("1833", relay.settings().installationId, AccInf.WEB_HOLDER, slot));
        if (!head) return false;
        try {
            relay.serverInfo().CloudTimeText = comm::relayTimeTextFull(head->timeValue);
            relay.serverInfo().CloudTime = StrToDateFixed(relay.serverInfo().CloudTimeText);
            if (!WriteCloudTime(run, relay.serverInfo().CloudTime)) {
                NetFailure(run, "ローカルデータの最終更新日付更新エラー");
                return false;
            }
        } catch (const std::exception&) {
            NetFailure(run, Framed("送信開始処理エラー"));
            return false;
        }
        // From here on cleanUp() gives the area back, unless sentNotice() clears the flag.
        m_startOpen = true;
        return true;
    }

    // Leftovers are cleared before the folder is made and held, so the clearing cannot meet files
    // of this send.
    bool prepareFolder() {
        // What killed sends, receives and exports left goes; the send folder is this send's
        // while it runs.
        RemoveLeftTransferWork();
        if (!ForceFolder(TTusinRun::SendFolder())) {
            LocalFailure(run, "送信用フォルダの作成に失敗しました。");
            return false;
        }
        m_work = std::make_unique<HeldWorkFolder>(TTusinRun::SendFolder());
        // An old backup must not be archived in place of the new one, so the send stops when it
        // cannot be deleted.
        if (!DeleteLocal(files.Backup)) {
            LocalFailure(run, "旧バックアップファイルが削除出来ません。");
            return false;
        }
        return true;
    }

    // The texts go by position: the first is for a file the archiver refused, the second for any
    // other failure.
    bool archive() { return ArchiveBackup(c, files, {"圧縮エラー", "圧縮失敗"}); }

    // sentNotice() announces this same password for the slot, and the receive compares it with its
    // own before it deciphers. Enciphering with another value would let that check pass and the
    // deciphering fail.
    bool encipher() { return EncipherArchive(c, files, AccInf.PASWORD); }

    bool sentNotice() {
        comm::SentNotice n;
        n.slot = slot;
        n.dataName = AccInf.ENTTEXT;
        n.nendo = AccInf.NENDO;
        n.kishu = AccInf.KISHU;
        n.kimatu = AccInf.KIMATU;
        n.password = AccInf.PASWORD;
        // The relay transfers carry no data version (the backup's block says 0.0.0 as well).
        n.version = cloud ? comm::versionText(run.CloudDataVersion[0], run.CloudDataVersion[1]) : "0000";
        auto head = relay.request(comm::RelayStep::SentNotice,
                                  comm::sentNoticeRequest(cloud ? "1823" : "1820", relay.settings().installationId,
                                                          AccInf.WEB_HOLDER, n));
        if (!head) return false;
        comm::TRelayServerInfo& info = relay.serverInfo();
        // The relay has accepted the notice by now; a slot outside 1 to 10 merely has no local
        // record to update.
        if (slot < 1 || slot > 10) return true;
        comm::TRelaySlotInfo& s = info.Slots[slot - 1];
        // The slot now holds new data, so the time of an earlier receive no longer applies.
        s.RecvTime = "-";
        s.RecvDisp = "-";
        const bool useEra = SystemDef.Reserve4Bit10 == 1;
        if (cloud) {
            info.CloudTimeText = comm::compactTimeTextFull(head->timeValue);
            info.CloudTime = StrToDateFixed(info.CloudTimeText);
            bool written = false;
            try {
                written = WriteCloudTime(run, info.CloudTime);
            } catch (const std::exception&) {
            }
            if (!written) {
                NetFailure(run, "ローカルデータの送信時間更新エラー");
                return false;
            }
            // Cleared only after the time is stored: when WriteCloudTime() fails, the flag stays
            // set and cleanUp() gives the area back.
            m_startOpen = false;
            return true;
        }
        // Only the send time comes from the reply; the other fields repeat what was just
        // announced, so the local record matches without another query. SlotChanged counts from 0:
        // slot 1 is passed as 0.
        s.DataName = AccInf.ENTTEXT;
        s.Nendo = std::to_string(AccInf.NENDO);
        s.KishuText = AccInf.KISHU.toString();
        s.KishuDisp = comm::relayDisplayText(s.KishuText, useEra, false);
        s.KimatuText = AccInf.KIMATU.toString();
        s.KimatuDisp = comm::relayDisplayText(s.KimatuText, useEra, false);
        s.SendTime = comm::compactTimeText(head->timeValue);
        s.SendDisp = comm::relayDisplayText(s.SendTime, useEra, true);
        s.SlotPassword = AccInf.PASWORD;
        s.DataVersion = n.version;
        if (c.Hooks.SlotChanged) c.Hooks.SlotChanged(slot - 1);
        return true;
    }

    // Called from the destructor, so exceptions of the hooks and of the request are caught here.
    // The work files are deleted before the request, so they do not wait for the relay's answer.
    void cleanUp() {
        try {
            enable(true);
            if (c.Hooks.CloseWait) c.Hooks.CloseWait();
        } catch (...) {
        }
        DeleteLocal(files.Archive);
        DeleteLocal(files.Backup);
        DeleteLocal(files.Cipher);
        if (m_startOpen) {
            // The area was taken by the start request: set it back to not in use (also when the
            // program is asked to end).
            try {
                longstep::Finishing finishing;
                relay.RequestCloudArea(AccInf.WEB_HOLDER, slot, 1);
            } catch (...) {
            }
        }
    }

    TTransferContext& c;
    TTusinRun& run;
    comm::RelayRequests& relay;
    const int type;
    const bool cloud;
    const int slot;
    const TTransferFiles files;
    bool m_startOpen = false;
    std::unique_ptr<HeldWorkFolder> m_work;
};

}  // namespace

int SendData(TTransferContext& c) {
    SendFlow flow(c);
    return flow.execute();
}
