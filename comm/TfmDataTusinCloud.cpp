// TfmDataTusin: the transfers and the cloud-share entry points. The flows themselves are logic
// (tusinsend, tusinreceive); here the screen lends them its step boxes, its enabled state and its
// Esc guard, and the entry points set up the run for the cloud-share types.
#include "comm/TfmDataTusin.h"

#include "comm/TfmWaitMess.h"
#include "comm/TfmWaitMess2.h"
#include "comm/guardedstep.h"
#include "comm/relayrequests.h"
#include "comm/tusincloudline.h"
#include "comm/tusincompany.h"
#include "comm/tusinrun.h"
#include "comm/tusintransfer.h"
#include "controls/TxPlButton.h"
#include "controls/dpiscale.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/datetext.h"
#include "core/messages.h"
#include "core/textroutines.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTableWidget>

#include <exception>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Blue marks the step that is running and grey a finished one; a waiting step stays black.
const QColor kRunning(0, 0, 255);
const QColor kFinished(0x80, 0x80, 0x80);

// A null box is ignored. The tick is set for a running step as well as a finished one, so the
// colour is what tells the two apart and only a waiting step is unticked.
void paintStep(QCheckBox* box, TStepState state, const std::string& text) {
    if (!box) return;
    box->setText(q(text));
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, state == TStepState::Running ? kRunning
                                       : state == TStepState::Finished ? kFinished
                                                                        : QColor(Qt::black));
    box->setPalette(pal);
    box->setChecked(state != TStepState::Waiting);
    if (state == TStepState::Running) box->setFocus();
    // The requests that follow block the screen: the box is drawn before they start (input
    // waits until the run is over).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The error of an entry point: its lead line, the class and the text of the error.
void showEntryError(const char* lead, const std::exception& e) {
    ui::showError(std::string(lead) + "std::exception error , with message : " + e.what());
}

// Always runs at the end of an entry point, whatever happened.
struct FinalStep {
    std::function<void()> body;
    // A destructor must not let an exception out, as that would end the program, so whatever the
    // cleanup throws is swallowed here. The body runs after the return value has been worked out,
    // on early returns and on exceptions alike.
    ~FinalStep() {
        try {
            if (body) body();
        } catch (...) {
        }
    }
};

}  // namespace

// The hooks capture the form by pointer, so they are valid only while it lives; runTransfer and
// the cash-book methods build a new set for each call.
TTransferHooks TfmDataTusin::transferHooks() {
    TTransferHooks h;
    // An old step box is deleted first, so at most one is held in fmWaitMess. The fifth step needs
    // the taller box (206 instead of 194, measured at 96 dpi), and a caption that is not empty
    // replaces the send or receive title.
    h.OpenWait = [this](bool receive, bool step5, const std::string& caption) {
        delete fmWaitMess;
        TfmWaitMess::OwnerWindow = this;
        fmWaitMess = new TfmWaitMess(this);
        const int height = step5 ? 206 : 194;
        fmWaitMess->setFixedSize(controls::scaleFrom96(435, fmWaitMess), controls::scaleFrom96(height, fmWaitMess));
        fmWaitMess->CheckBox5->setVisible(step5);
        if (receive) fmWaitMess->setWindowTitle(QStringLiteral("データ受信"));
        else fmWaitMess->setWindowTitle(QStringLiteral("データ送信"));
        if (!caption.empty()) fmWaitMess->setWindowTitle(q(caption));
        fmWaitMess->show();
    };
    h.Step = [](int step, TStepState state, const std::string& text) {
        if (!fmWaitMess) return;
        QCheckBox* boxes[] = {fmWaitMess->CheckBox1, fmWaitMess->CheckBox2, fmWaitMess->CheckBox3,
                              fmWaitMess->CheckBox4, fmWaitMess->CheckBox5};
        // Steps count from 1: step 1 paints CheckBox1 at index 0, step 5 CheckBox5 at index 4. Any
        // other number is ignored.
        if (step >= 1 && step <= 5) paintStep(boxes[step - 1], state, text);
    };
    h.CloseWait = [] {
        delete fmWaitMess;
        fmWaitMess = nullptr;
    };
    // F12 and F5 (F[4]) are set by themselves besides the form, so switching the screen on enables
    // both even if they were disabled before the transfer.
    h.EnableScreen = [this](bool on) {
        setEnabled(on);
        F12->setEnabled(on);
        F[4]->setEnabled(on);
    };
    h.Guarded = [this](const std::function<void()>& body) { comm::runGuardedStep(this, body); };
    // The automatic runs use the form without showing it, and then there is no list to refresh. A
    // row outside the grid refreshes the list but leaves the focus where the refresh put it.
    h.SlotChanged = [this](int row) {
        if (!isVisible()) return;
        ShowSlotList();
        if (row >= 0 && row < PerfectGrid1->rowCount()) PerfectGrid1->setCurrentCell(row, 0);
    };
    return h;
}

int TfmDataTusin::runTransfer(bool send) {
    TTransferContext c{Run, *Relay, transferHooks(), AutoRun, WaitCaption};
    // The leading :: is needed: without it the names would find the members SendData and
    // ReceiveData, which lead back to this method.
    return send ? ::SendData(c) : ::ReceiveData(c);
}

int TfmDataTusin::SendData() { return runTransfer(true); }

int TfmDataTusin::ReceiveData() { return runTransfer(false); }

bool TfmDataTusin::connectCloudCompany(const std::string& folder, std::uint8_t automatic) {
    // The return value is not used; whether the run may go on is judged from the state that the
    // connection leaves behind.
    ConnectCompanyData(automatic);
    // Only the data set named, with its settings loaded, may be sent or received.
    return Run.CompanyReady && CompanyConnectedTo(folder);
}

void TfmDataTusin::releaseCloudCompany() {
    // Another data set's connection is left to its owner.
    if (CompanyConnectedTo(Run.CloudDataFolder)) DisconnectCompanyData();
}

void TfmDataTusin::openWait2() {
    // Closing first lets this be called while a box is still open, without losing the pointer to
    // the old one.
    closeWait2();
    TfmWaitMess2::OwnerWindow = this;
    fmWaitMess2 = new TfmWaitMess2(this);
    fmWaitMess2->setFixedSize(controls::scaleFrom96(435, fmWaitMess2), controls::scaleFrom96(194, fmWaitMess2));
    fmWaitMess2->show();
    paintStep(fmWaitMess2->CheckBox1, TStepState::Running, "クラウドシェア認証チェック　実行中");
}

void TfmDataTusin::closeWait2() {
    delete fmWaitMess2;
    fmWaitMess2 = nullptr;
}

// Gives 0 only when the server request for the area succeeds; an empty folder, an area number of 0
// or less and a failed request all give 1.
int TfmDataTusin::CloudShareAreaCheck(const std::string& folder) {
    Run.SyoriType = 23;
    Run.CloudDataFolder = folder;
    Run.BackupFileName = "cpacc.fbk";
    if (TrimZenSpace(folder).empty()) return 1;
    int result = 1;
    FinalStep final{[this] { unsetCursor(); }};
    if (AccInf.CLOUD_LINE <= 0) {
        TusinMessageOk(ui::MsgKind::Warning, "クラウドシェア領域が設定されていません。");
        return 1;
    }
    if (Relay->RequestCloudArea(AccInf.WEB_HOLDER, AccInf.CLOUD_LINE, 1)) result = 0;
    return result;
}

int TfmDataTusin::showAreaScreen(int type, const std::string& folder) {
    Run.SyoriType = type;
    Run.CloudDataFolder = folder;
    Run.BackupFileName = "cpacc.fbk";
    AutoRun = false;
    ProcessWord = "クラウドシェア";
    if (TrimZenSpace(folder).empty()) return 1;
    FinalStep final{[this] { unsetCursor(); }};
    // Cleared before the screen opens, so that a choice made in an earlier run is not taken for
    // one made now.
    AreaChosen = false;
    // The selection (25) needs only valid communication settings at this point, while the
    // information screen (26) must already get an answer from the server. OpenServerInfo then
    // makes its own request for both types.
    if (type == 25 ? !CheckCommSettings() : !Relay->GetServerInfo(TransferServerInfoQuery(Run, AutoRun))) return 1;
    try {
        RunOnActivate = false;
        // The list is filled before exec starts the modal loop, and the function key captions are
        // set after it, when the server information is known.
        OpenServerInfo();
        SetFKeyCaptions();
        exec();
    } catch (const std::exception& e) {
        showEntryError("クラウドシェアデータ処理中にエラーになりました。\r\n", e);
    }
    return 0;
}

int TfmDataTusin::CloudShareAreaSelect(const std::string& folder) { return showAreaScreen(25, folder); }

int TfmDataTusin::CloudShareInfo(const std::string& folder) { return showAreaScreen(26, folder); }

// The checks run from local to remote: folder name, company connection, data version, area number,
// settings, and last the server request. The first that fails ends the run with 1, so nothing is
// sent before all have passed.
int TfmDataTusin::CloudShareSend(const std::string& folder, const std::string& dataName, std::uint8_t automatic) {
    Run.SyoriType = 20;
    Run.CloudDataFolder = folder;
    Run.CloudDataName = dataName;
    Run.BackupFileName = "cpacc.fbk";
    AutoRun = automatic != 0;
    if (TrimZenSpace(folder).empty()) return 1;
    // Set up after the folder test, so an empty folder name returns without touching any company
    // connection.
    FinalStep final{[this] {
        releaseCloudCompany();
        unsetCursor();
    }};
    if (!connectCloudCompany(folder, automatic)) return 1;
    if (!ReadVersionOrClearCloudLine(Run, 1)) {
        TusinMessageOk(ui::MsgKind::Warning, "データバージョンが取得できません。");
        return 1;
    }
    if (AccInf.CLOUD_LINE <= 0) {
        TusinMessageOk(ui::MsgKind::Warning, "クラウドシェア領域が選択されていません。");
        return 1;
    }
    try {
        // An automatic run skips this check of the settings; only a run started by hand goes
        // through it.
        if (!AutoRun && !CheckCommSettings()) return 1;
        if (!Relay->GetServerInfo(TransferServerInfoQuery(Run, AutoRun))) return 1;
        return SendData() == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        showEntryError("クラウドシェアデータ送信処理中にエラーになりました。\r\n", e);
    }
    return 1;
}

// Result 6 means another operator has the data set attached and nothing was received; 5 means the
// area is marked in use but the run went through. 6 wins when both hold. With allowInUse at 0
// either case is refused with a message and 1.
int TfmDataTusin::CloudShareReceive(const std::string& folder, std::uint8_t automatic, std::uint8_t allowInUse) {
    Run.SyoriType = 21;
    bool inUse = false;
    openWait2();
    FinalStep final{[this] {
        releaseCloudCompany();
        closeWait2();
        unsetCursor();
    }};
    Run.CloudDataFolder = folder;
    Run.BackupFileName = "cpacc.fbk";
    if (TrimZenSpace(folder).empty()) return 1;
    const bool allow = allowInUse != 0;
    try {
        // Asked before this run connects to the data set itself. With ConnectMode 0 there are no
        // other operators to ask about.
        if (ConnectMode != 0 && DM->AccDatInConnection(1, SystemDef.HostName, false, folder)) {
            if (!allow) {
                TusinMessageOk(ui::MsgKind::Information, "このデータは他のオペレータが使用中です。 ");
                return 1;
            }
            inUse = true;
        }
        AutoRun = automatic != 0;
        if (!connectCloudCompany(folder, automatic)) return 1;
        if (!AutoRun && !CheckCommSettings()) return 1;
        if (!Relay->GetServerInfo(TransferServerInfoQuery(Run, AutoRun))) return 1;
        const int line = AccInf.CLOUD_LINE;
        // The area number is also the index into the slot table: 1 reads Slots[0] and 10 reads
        // Slots[9], so anything outside 1 to 10 has to stop here.
        if (line < 1 || line > 10) {
            TusinMessageOk(ui::MsgKind::Information, "クラウド領域を選択していません。");
            return 1;
        }
        // Taken as a copy, so the area's state tested below stays the same even if a later request
        // refills the slot table.
        const comm::TRelaySlotInfo area = Relay->serverInfo().Slots[line - 1];
        if (TrimZenSpace(area.DataName).empty()) {
            TusinMessageOk(ui::MsgKind::Information, "設定された領域にはデータがありません。 ");
            return 1;
        }
        if (fmWaitMess2) paintStep(fmWaitMess2->CheckBox1, TStepState::Finished, "クラウドシェア認証チェック　終了");
        const bool areaInUse = area.UseStatus == "2";
        const std::string& last = area.LastUpdateFull;
        // A text that starts with 0000 or has fewer than ten characters holds no usable date. The
        // comparison is then skipped and the data is received.
        if (last.rfind("0000", 0) != 0 && last.size() >= 10) {
            Relay->serverInfo().CloudTime = StrToDateFixed(last);
            // Only an equal time counts as up to date; a local time that is later or earlier leads
            // to a receive.
            if (Relay->serverInfo().CloudTime == AccInf.CLOUD_TIME) {
                // The local copy is the newest: only the completion is reported.
                if (!Relay->NotifyCloudReceived(AccInf.WEB_HOLDER, line,
                                                [this](Date t) { return ::WriteCloudTime(Run, t); }))
                    return 1;
                if (!allow) return 0;
                // With allowInUse set, an area in use gives 6 if the data set is attached
                // elsewhere too, otherwise 5.
                if (areaInUse) return inUse ? 6 : 5;
                return inUse ? 6 : 0;
            }
        }
        if (areaInUse) {
            if (!allow) {
                TusinMessageOk(ui::MsgKind::Information, "現在使用中のため選択できません。 ");
                return 1;
            }
            if (inUse) return 6;
        } else if (allow && inUse) {
            // The area is free but another operator has the data set open, so the local data must
            // not be replaced now.
            return 6;
        }
        // The check box goes before the transfer opens its own step box. The later call in the
        // final step finds a null pointer and does nothing.
        closeWait2();
        if (ReceiveData() != 0) return 1;
        return allow && areaInUse ? 5 : 0;
    } catch (const std::exception& e) {
        showEntryError("クラウドシェアデータ受信処理中にエラーになりました。\r\n", e);
    }
    return 1;
}

// Unlike CloudShareReceive, this neither compares update times nor asks about other operators, and
// it reports only 0 or 1. The data goes to the receive folder of the work area.
int TfmDataTusin::CloudShareReceiveToFolder(const std::string& folder, std::uint8_t automatic) {
    Run.SyoriType = 22;
    openWait2();
    FinalStep final{[this] {
        releaseCloudCompany();
        closeWait2();
        unsetCursor();
    }};
    if (TrimZenSpace(folder).empty()) return 1;
    Run.ReceiveFolder = TTusinRun::WorkArea() + "/receive";
    Run.CloudDataFolder = folder;
    Run.BackupFileName = "cpacc.fbk";
    AutoRun = automatic != 0;
    try {
        if (!connectCloudCompany(folder, automatic)) return 1;
        if (!AutoRun && !CheckCommSettings()) return 1;
        if (!Relay->GetServerInfo(TransferServerInfoQuery(Run, AutoRun))) return 1;
        if (fmWaitMess2) paintStep(fmWaitMess2->CheckBox1, TStepState::Finished, "クラウドシェア認証チェック　終了");
        const int line = AccInf.CLOUD_LINE;
        // The range test comes first in the condition because it guards the index: Slots[line - 1]
        // is read only for 1 to 10.
        if (line >= 1 && line <= 10 && Relay->serverInfo().Slots[line - 1].UseStatus == "2") {
            TusinMessageOk(ui::MsgKind::Information, "現在使用中のため選択できません。 ");
            return 1;
        }
        return ReceiveData() == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        showEntryError("クラウドシェアデータ受信処理中にエラーになりました。\r\n", e);
    }
    return 1;
}
