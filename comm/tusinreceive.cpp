// The data receive: FTP download, decipher, extract, restore over the data set (or into the
// receive area for type 22), the merged-data settings kept, and the completion notice. Types 2
// (relay slot), 21 and 22 (cloud-share area).
#include "comm/filearchive.h"
#include "comm/filecipher.h"
#include "comm/relayconnection.h"
#include "comm/relayrequest.h"
#include "comm/tusinbackup.h"
#include "comm/tusinchecks.h"
#include "comm/tusincloudline.h"
#include "comm/tusintransfer.h"
#include "comm/tusinfiles.h"
#include "comm/tusinftp.h"
#include "comm/tusintransferparts.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/datetext.h"
#include "core/longstep.h"
#include "core/messages.h"
#include "core/sysfolders.h"
#include "core/textroutines.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;
using namespace tusinparts;

namespace {

struct ReceiveTexts {
    const char* waiting;
    const char* running;
    const char* finished;
};

// Indexed by step number minus one, so step 4 is kSteps[3]. Step 1 has no waiting text because
// execute() shows it as running at once.
const ReceiveTexts kSteps[] = {
    {"", "中継サーバーからデータ受信　実行中", "中継サーバーからデータ受信　終了"},
    {"受信データ暗号解読", "受信データ暗号解読　実行中", "受信データ暗号解読　終了"},
    {"受信データ圧縮解凍", "受信データ圧縮解凍　実行中", "受信データ圧縮解凍　終了"},
    {"受信データ復元・照合", "受信データ復元・照合　実行中", "受信データ復元　終了"},
};
// Replaces kSteps[0] for types 21 and 22; the later steps use the same texts for all types.
const ReceiveTexts kCloudDownload = {"", "クラウドからデータ受信　実行中", "クラウドからデータ受信　終了"};

// One receive, from the check of the slot to the clean-up. execute() returns 1 at the first step
// that fails and leaves the tidying to the destructor, so a new early return needs no clean-up of
// its own.
class ReceiveFlow {
public:
    // Members are initialised in the order of their declaration, which must stay: type gives
    // cloud, cloud gives slot, slot gives files. Rows count from 0 and slots from 1, so row 2
    // means slot 3; no focused row (-1) gives slot 0, for which slotInfo() answers null.
    explicit ReceiveFlow(TTransferContext& c)
        : c(c), run(c.Run), relay(c.Relay), type(run.SyoriType), cloud(type == 21 || type == 22),
          slot(cloud ? AccInf.CLOUD_LINE : run.CurrentRow + 1), files(TransferFiles(run, slot)) {}

    // When checks() said no, the screen was not yet disabled and no file was touched, so there is
    // nothing to undo.
    ~ReceiveFlow() {
        if (m_started) cleanUp();
    }

    int execute() {
        if (!checks()) return 1;
        m_started = true;
        // What a killed receive (or send, or export) left goes now, whether or not this one gets
        // as far as its own restore.
        RemoveLeftTransferWork();
        // Read before the restore replaces the data set, because keepMergedSettings() needs the
        // old values afterwards. Clearing first keeps the values of an earlier receive from
        // passing for those of this data set.
        if (ConnectMode == 0) {
            run.GassanKind.clear();
            run.GassanCount.clear();
            ReadGassanSettings(run);
        }
        if (c.Hooks.OpenWait) c.Hooks.OpenWait(true, false, std::string());
        for (int i = 2; i <= 4; ++i) show(i, TStepState::Waiting);
        show(1, TStepState::Running);
        Pause(c);
        enable(false);
        if (!ForceFolder(TTusinRun::ReceiveFolderOfRun())) {
            LocalFailure(run, Framed("受信用フォルダの作成に失敗しました。"));
            return 1;
        }
        // Held until the flow ends. Members are destroyed after the destructor body, so cleanUp()
        // deletes the work files while the folder is still held.
        m_work = std::make_unique<HeldWorkFolder>(TTusinRun::ReceiveFolderOfRun());
        if (cloud && !startRequest()) return 1;
        // An old file at this path could be taken for the new download, so one that cannot be
        // deleted ends the run.
        if (!DeleteLocal(files.Cipher)) {
            LocalFailure(run, "旧ワークファイルが削除出来ません。");
            return 1;
        }
        if (!DownloadCipher(c, files, AccInf.WEB_HOLDER)) return 1;
        advance(1);
        if (!decipher()) return 1;
        advance(2);
        if (!extract()) return 1;
        advance(3);
        if (!LocalExists(files.Backup)) {
            LocalFailure(run, Framed("解凍ファイルが見つかりません。"));
            return 1;
        }
        // The data set that the restore replaces must not stay attached by this program.
        if (type != 22 && DM->IBDatabaseDAT.isConnected()) DM->fnAccDatDisconnected(run.TargetFolder(), true, false);
        if (!RestoreData(run, true)) {
            CloseProgress(run);
            return 1;
        }
        show(4, TStepState::Finished);
        Pause(c);
        if (run.SetTopmost) run.SetTopmost(false);
        CloseProgress(run);
        // The settings of a data set that was not received (type 22 restores into the receive
        // area) are left as they are.
        if (type != 22) keepMergedSettings();
        try {
            if (DM->IBTransactionDEF.isActive()) DM->IBTransactionDEF.commit();
        } catch (const std::exception&) {
        }
        if (c.Hooks.CloseWait) c.Hooks.CloseWait();
        // Type 21 stores the time fetched by startRequest(), type 2 reports the receive to the
        // relay, and type 22 does neither. The restore is already done here, so a return of 1 from
        // this part does not mean that the old data is still in place.
        if (type == 21) {
            bool written = false;
            try {
                written = WriteCloudTime(run, relay.serverInfo().CloudTime);
            } catch (const std::exception&) {
            }
            if (!written) {
                NetFailure(run, "ローカルデータの最終更新日付更新エラー");
                return 1;
            }
        } else if (type == 2) {
            if (!completionNotice()) return 1;
            TusinMessageYes(ui::MsgKind::Information, Framed("データ受信処理が終了しました。"));
        }
        // Set last: once the start request of a cloud type has gone out, a return before this
        // point makes cleanUp() give the area back.
        m_succeeded = true;
        return 0;
    }

private:
    void show(int step, TStepState state) {
        const ReceiveTexts& t = step == 1 && cloud ? kCloudDownload : kSteps[step - 1];
        Step(c, step, state, state == TStepState::Waiting ? t.waiting : state == TStepState::Running ? t.running : t.finished);
    }

    // Takes 1 to 3 only, since the step after the finished one needs an entry in kSteps.
    void advance(int finished) {
        show(finished, TStepState::Finished);
        show(finished + 1, TStepState::Running);
        Pause(c);
    }

    void enable(bool on) {
        if (c.Hooks.EnableScreen) c.Hooks.EnableScreen(on);
    }

    // The relay's record of the slot, or null outside 1 to 10; slot 10 is Slots[9].
    const comm::TRelaySlotInfo* slotInfo() const {
        if (slot < 1 || slot > 10) return nullptr;
        return &relay.serverInfo().Slots[slot - 1];
    }

    // The cloud types are checked by password alone and start without a question. Type 2 also
    // needs a slot with a data name and a Yes from the user, because the current data is
    // overwritten.
    bool checks() {
        const comm::TRelaySlotInfo* s = slotInfo();
        if (cloud) {
            if (!s || s->SlotPassword != AccInf.PASWORD) {
                TusinMessageYes(ui::MsgKind::Warning,
                                Framed("クラウドデータと現在利用中のデータではパスワードが一致しません。"));
                return false;
            }
            return true;
        }
        if (!s || TrimZenSpace(s->DataName).empty()) {
            TusinMessageYes(ui::MsgKind::Information, Framed("選択したフォルダには、データは存在しません。"));
            return false;
        }
        // decipher() works from AccInf.PASWORD, so data stored under another password is turned
        // away before the download.
        if (s->SlotPassword != AccInf.PASWORD) {
            TusinMessageYes(ui::MsgKind::Warning, Framed("選択したデータと現在利用中のデータではパスワードが一致しません。"));
            return false;
        }
        ui::MessageRequest r;
        r.kind = ui::MsgKind::Confirmation;
        r.text = Framed("受信処理を開始します。現在利用中のデータが中継サーバーのデータで上書きされます。実行しますか？");
        r.buttons = ui::MsgButtons::YesNo;
        r.defaultResult = ui::mrYes;
        return ui::showMessage(r) == ui::mrYes;
    }

    // 1833 before a cloud-share receive: the share's update time is kept for the end.
    bool startRequest() {
        comm::ReplyHead head;
        try {
            // Set before the exchange, not after it: the relay may have taken the area even when
            // its reply was lost.
            m_startSent = true;
            head = relay.exchangeTime(
                comm::slotRequest("1833", relay.settings().installationId, AccInf.WEB_HOLDER, slot));
        } catch (const comm::RelayConnectError&) {
            NetFailure(run, comm::relayFailureMessage(comm::RelayStep::ReceiveStart, comm::RelayFailure::Connection));
            return false;
        } catch (const std::exception&) {
            NetFailure(run, comm::relayFailureMessage(comm::RelayStep::ReceiveStart, comm::RelayFailure::Exchange));
            return false;
        }
        if (head.lines[4].size() < 11) return false;  // no time: not done, without a message
        if (head.status != "000") {
            NetFailure(run, comm::relayFailureMessage(comm::RelayStep::ReceiveStart, comm::RelayFailure::ServerError,
                                                      head.status));
            return false;
        }
        relay.serverInfo().CloudTimeText = comm::relayTimeTextFull(head.timeValue);
        relay.serverInfo().CloudTime = StrToDateFixed(relay.serverInfo().CloudTimeText);
        return true;
    }

    bool decipher() { return DecipherReceived(c, files, AccInf.PASWORD); }

    bool extract() { return ExtractReceived(c, files); }

    // Decides which merged-data settings the restored data set ends up with. With a ConnectMode
    // other than 0 both become "0". Otherwise a kind of 1, 2 or 10 from before the receive is
    // written back; a kind of 0 leaves what was received, except that a received 10 becomes 0 with
    // count 0. Another kind, such as an empty one, writes nothing. The old kind is copied first
    // because ReadGassanSettings() replaces it in run.
    void keepMergedSettings() {
        if (ConnectMode != 0) {
            run.GassanKind = "0";
            run.GassanCount = "0";
            WriteGassanSettings(run);
            return;
        }
        const std::string kept = run.GassanKind;
        if (kept == "1" || kept == "2" || kept == "10") {
            WriteGassanSettings(run);
        } else if (kept == "0") {
            ReadGassanSettings(run);
            if (run.GassanKind == "10") {
                run.GassanKind = "0";
                run.GassanCount = "0";
                WriteGassanSettings(run);
            }
        }
    }

    // Reports the receive to the relay and enters the time of its reply in the local slot record.
    // SlotChanged gets an index from 0, so slot 3 is passed as 2.
    bool completionNotice() {
        auto head = relay.request(comm::RelayStep::ReceiveCompletion,
                                  comm::slotRequest("1830", relay.settings().installationId, AccInf.WEB_HOLDER, slot));
        if (!head) return false;
        if (slot >= 1 && slot <= 10) {
            comm::TRelaySlotInfo& s = relay.serverInfo().Slots[slot - 1];
            s.RecvTime = comm::compactTimeText(head->timeValue);
            s.RecvDisp = comm::relayDisplayText(s.RecvTime, SystemDef.Reserve4Bit10 == 1, true);
            if (c.Hooks.SlotChanged) c.Hooks.SlotChanged(slot - 1);
        }
        return true;
    }

    // Runs from the destructor, where an escaping exception would end the program. The request and
    // the hooks are therefore caught separately, and the deletions are reached even when both
    // fail.
    void cleanUp() {
        if (cloud && !m_succeeded && m_startSent) {
            // The start request took the area: set it back to not in use (also when the program
            // is asked to end).
            try {
                longstep::Finishing finishing;
                relay.RequestCloudArea(AccInf.WEB_HOLDER, slot, 1);
            } catch (...) {
            }
        }
        try {
            enable(true);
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
    const int type;
    const bool cloud;
    const int slot;
    const TTransferFiles files;
    bool m_started = false;
    bool m_startSent = false;
    bool m_succeeded = false;
    std::unique_ptr<HeldWorkFolder> m_work;
};

}  // namespace

int ReceiveData(TTransferContext& c) {
    ReceiveFlow flow(c);
    return flow.execute();
}
