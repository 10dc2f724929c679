// TfmDataTusin: the run of a processing type (Execute) with its checks, the cash-book branches,
// the comparison before a cash-book send and the opening of the screen.
#include "comm/TfmDataTusin.h"

#include "comm/TfmHikakuMess2.h"
#include "comm/TfmWaitMess.h"
#include "comm/relayrequests.h"
#include "comm/tusincloudline.h"
#include "comm/tusincompare.h"
#include "comm/tusinrun.h"
#include "comm/tusintransfer.h"
#include "controls/TxPlButton.h"
#include "controls/dpiscale.h"
#include "controls/menucallproc.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/datetext.h"
#include "core/longstep.h"
#include "core/messages.h"
#include "core/regvalue.h"
#include "core/settingstables.h"
#include "core/textroutines.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include <chrono>
#include <exception>
#include <thread>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string framed(const std::string& text) { return comm::RelayRequests::framed(text); }

bool askYesNo(const std::string& text) {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Confirmation;
    r.text = text;
    r.buttons = ui::MsgButtons::YesNo;
    r.defaultResult = ui::mrYes;
    return ui::showMessage(r) == ui::mrYes;
}

struct TypeTexts {
    const char* caption;
    const char* help;
};

// Caption and help page of types 1-5 and 8.
const TypeTexts* typeTexts(int type) {
    static const TypeTexts texts[] = {{"データ送信", "tsusin01.html"},     {"データ受信", "tsusin02.html"},
                                      {"現金出納帳送信", "tsusin06.html"}, {"現金出納帳受信", "tsusin07.html"},
                                      {"マスター送信", "tsusin10.html"}};
    static const TypeTexts check{"サーバー確認", "tsusin09.html"};
    // The table starts at type 1, so type 4 reads texts[3]. Type 8 has its own entry, and any
    // other type gets null, which leaves title and help page as they are.
    if (type >= 1 && type <= 5) return &texts[type - 1];
    if (type == 8) return &check;
    return nullptr;
}

// The "0" is the default handed over with the query, for an installation where the value has not
// been set.
std::int32_t readCloudKind() {
    TRegValue v;
    funcGetAccReg("通信設定", "クラウド区分", "整数", v, "0");
    return v.asInt();
}

// Runs its body when the scope is left, by return or by exception. Exceptions of the body are
// swallowed because one that left a destructor would end the program.
struct AtEnd {
    std::function<void()> body;
    ~AtEnd() {
        try {
            if (body) body();
        } catch (...) {
        }
    }
};

void transferError(const char* lead, const std::exception& e) {
    ui::showError(std::string(lead) + "std::exception error , with message : " + e.what());
}

}  // namespace

void TfmDataTusin::setCaptionOfType() {
    if (const TypeTexts* t = typeTexts(Run.SyoriType)) {
        setWindowTitle(q(t->caption));
        HelpPage = t->help;
    }
}

// Shows its own warning, so callers only have to stop. Without a menu callback, or when it answers
// 0 or less to code 10, no other screen counts as open.
bool TfmDataTusin::otherScreensOpen() {
    if (!MenuCallProc || MenuCallProc(10, nullptr) <= 0) return false;
    TusinMessageOk(ui::MsgKind::Warning, framed("現在メニュー以外の画面を表示中なので、" + ProcessWord + "処理は行えません。"));
    return true;
}

// First of two stages; infoWaitSecondStage moves the same box on and closeInfoWait removes it. It
// borrows the transfer's step box and shows only boxes 2 and 3, for authentication and
// information.
void TfmDataTusin::openInfoWait() {
    closeInfoWait();
    const bool cloud = Run.SyoriType > 24;  // only the area screens' opening comes here above 24
    TfmWaitMess::OwnerWindow = this;
    fmWaitMess = new TfmWaitMess(this);
    fmWaitMess->setFixedSize(controls::scaleFrom96(435, fmWaitMess), controls::scaleFrom96(194, fmWaitMess));
    fmWaitMess->CheckBox1->hide();
    fmWaitMess->CheckBox4->hide();
    fmWaitMess->CheckBox5->hide();
    auto paint = [](QCheckBox* b, const QString& text, const QColor& colour, bool ticked) {
        b->setText(text);
        QPalette pal = b->palette();
        pal.setColor(QPalette::WindowText, colour);
        b->setPalette(pal);
        b->setChecked(ticked);
    };
    paint(fmWaitMess->CheckBox2, QStringLiteral("認証チェック　実行中"), QColor(0, 0, 255), true);
    paint(fmWaitMess->CheckBox3, cloud ? QStringLiteral("クラウドシェア情報確認") : QStringLiteral("中継サーバー情報確認"),
          Qt::black, false);
    fmWaitMess->show();
    fmWaitMess->CheckBox2->setFocus();
    // The request that follows keeps the event loop from running, so the box is painted now. User
    // input is held back so that no key or click starts something in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The pause keeps the stage readable for a moment; a setting of 0 leaves it out.
    const int pause = Relay->settings().stepPauseMs;
    if (pause > 0) longstep::run([pause] { std::this_thread::sleep_for(std::chrono::milliseconds(pause)); });
}

void TfmDataTusin::infoWaitSecondStage() {
    // Without an open box there is nothing to move on, so the call does nothing.
    if (!fmWaitMess) return;
    const bool cloud = Run.SyoriType > 24;  // only the area screens' opening comes here above 24
    auto paint = [](QCheckBox* b, const QString& text, const QColor& colour) {
        b->setText(text);
        QPalette pal = b->palette();
        pal.setColor(QPalette::WindowText, colour);
        b->setPalette(pal);
        b->setChecked(true);
    };
    paint(fmWaitMess->CheckBox2, QStringLiteral("認証チェック　終了"), QColor(0x80, 0x80, 0x80));
    paint(fmWaitMess->CheckBox3,
          cloud ? QStringLiteral("クラウドシェア情報確認　実行中") : QStringLiteral("中継サーバー情報確認　実行中"),
          QColor(0, 0, 255));
    fmWaitMess->CheckBox3->setFocus();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const int pause = Relay->settings().stepPauseMs;
    if (pause > 0) longstep::run([pause] { std::this_thread::sleep_for(std::chrono::milliseconds(pause)); });
}

void TfmDataTusin::closeInfoWait() {
    // Deleting a null pointer is harmless and the pointer is reset, so this may be called any
    // number of times; OpenServerInfo closes the box itself and its AtEnd closes it again.
    delete fmWaitMess;
    fmWaitMess = nullptr;
}

void TfmDataTusin::OpenServerInfo() {
    RunOnActivate = false;
    const int type = Run.SyoriType;
    // Any other type leaves here before the cursor, the backup file name or the list has been
    // touched.
    if (type != 1 && type != 2 && type != 25 && type != 26) return;
    unsetCursor();
    // Only types 1, 2, 25 and 26 get this far, so the relay types take DataBackupFile and both
    // cloud-share screens take cpacc.fbk.
    Run.BackupFileName = type < 21 ? DataBackupFile : "cpacc.fbk";
    if (otherScreensOpen()) return;
    setCursor(Qt::WaitCursor);
    AtEnd end{[this] {
        closeInfoWait();
        unsetCursor();
    }};
    openInfoWait();
    // The title has to be set before the question below, which puts windowTitle() into its text.
    if (type == 1 || type == 2) setCaptionOfType();
    // Only a server shows other operators' attachments; stand-alone, the data set is this
    // computer's alone.
    bool fetch = true;
    if (ConnectMode != 0) {
        // A cloud-share data set attached by another operator is refused outright, while for the
        // relay types the operator may decide to go on. Either way the method continues to the
        // list; only the request is left out.
        if (type > 20) {
            if (DM->AccDatInConnection(1, SystemDef.HostName, false, Run.CloudDataFolder)) {
                TusinMessageOk(ui::MsgKind::Warning, "このデータは他のオペレータが使用中です。 ");
                fetch = false;
            }
        } else if (DM->AccDatInConnection(1, SystemDef.HostName, false, SystemDef.DataDir) &&
                   !askYesNo("　\r\nこのデータは他のオペレータが使用中です。" + windowTitle().toStdString() + "を開始しますか？" +
                             "\r\n ")) {
            fetch = false;
        }
    }
    bool fetched = false;
    if (fetch) {
        infoWaitSecondStage();
        fetched = Relay->GetServerInfo(TransferServerInfoQuery(Run, AutoRun));
    }
    // The wait box is closed before the list is drawn instead of being left to AtEnd, which runs
    // only when the method ends.
    closeInfoWait();
    unsetCursor();
    // The grid shows whatever the slot table holds; F12 and F5 need server information of this
    // opening (the focus of a cloud-share row sets F5 again, so they are set after the list).
    ShowSlotList();
    // This covers a declined question, a refused data set and a failed request alike.
    if (!fetched) {
        F12->setEnabled(false);
        F[4]->setEnabled(false);
    }
}

// Types from 20 up go straight to the screen, types 1 and 2 after checking their own ID and
// password, and the cash-book types and type 8 through runRelayTypes. Refusals here give -1,
// except that type 6 gives 0 when its ID or password is missing.
int TfmDataTusin::Execute(bool modal) {
    const int type = Run.SyoriType;
    unsetCursor();
    Run.CloudKind = 0;
    if (type >= 20) return showScreen(modal);  // the cloud-share types run through their entry points
    // While a cloud-share area is set, the plain receive is refused unless ConnectMode is 2.
    if (ConnectMode != 2 && AccInf.CLOUD_LINE != 0 && type == 2) {
        TusinMessageOk(ui::MsgKind::Information, "クラウドシェアデータでデータ受信は実行できません。");
        return -1;
    }
    Run.CloudKind = readCloudKind();
    Run.BackupFileName = type < 21 ? DataBackupFile : "cpacc.fbk";
    RunOnActivate = true;
    // Set before otherScreensOpen can be called, because its warning is built with this word.
    ProcessWord = OemType == 0 ? "データ通信" : "データ送受信";
    if (type == 1 || type == 2) {
        // Types 1 and 2 use WEB_HOLDER and PASWORD; the types further down use entry 1 of
        // TusinHolder and TusinPasword, so each group checks its own pair.
        if (TrimZenSpace(AccInf.WEB_HOLDER).empty()) {
            TusinMessageOk(ui::MsgKind::Warning, framed("通信IDが設定されてません。通信設定で設定して下さい。"));
            return -1;
        }
        if (TrimZenSpace(AccInf.PASWORD).empty()) {
            TusinMessageOk(ui::MsgKind::Warning, framed("パスワードが設定されてません。通信設定で設定して下さい。"));
            return -1;
        }
        return showScreen(modal);
    }
    // Type 7 is the one relay type that may run while other screens are open.
    if (type != 7 && otherScreensOpen()) return -1;
    if (type == 8) PerfectGrid1->verticalHeader()->setDefaultSectionSize(s(40));
    const int missing = type == 6 ? 0 : -1;
    if (TrimZenSpace(AccInf.TusinHolder[1]).empty()) {
        TusinMessageOk(ui::MsgKind::Warning, framed("通信IDが設定されてません。通信設定で設定して下さい。"));
        return missing;
    }
    if (TrimZenSpace(AccInf.TusinPasword[1]).empty()) {
        TusinMessageOk(ui::MsgKind::Warning, framed("パスワードが設定されてません。通信設定で設定して下さい。"));
        return missing;
    }
    // The value stays -1 for each way out of runRelayTypes that does not set another, which covers
    // most refusals and declined questions.
    int result = -1;
    const int shown = runRelayTypes(modal, result);
    return shown == 1 ? showScreen(modal) : result;
}

// Steps 10-12 and the end of a relay run: 1 when the screen is to be shown (type 8), else 0 and
// result holds the run's result.
int TfmDataTusin::runRelayTypes(bool, int& result) {
    const int type = Run.SyoriType;
    bool historyStarted = false;
    bool showAfter = false;
    // Declared after the flags it reads, so it is destroyed before them. When the screen is to
    // follow, showAfter turns the whole cleanup off; otherwise the boxes are removed and a started
    // history entry gets its end entry.
    AtEnd end{[&] {
        if (showAfter) return;
        unsetCursor();
        closeInfoWait();
        delete fmHikakuMess2;
        fmHikakuMess2 = nullptr;
        setCaptionOfType();
        if (historyStarted) PutEndHistory();
    }};
    setCursor(Qt::WaitCursor);
    if ((type == 3 || type == 4 || type == 5 || type == 8) && HasApprovedJournals(Run)) {
        TusinMessageOk(ui::MsgKind::Warning, "現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。");
        return 0;
    }
    // Values 1 and 2 of GassanKbn both count as merged data, which types 3 and 5 may not send and
    // type 4 may not receive.
    const bool merged = AccInf.GassanKbn == 1 || AccInf.GassanKbn == 2;
    if (type == 3 || type == 5 || type == 7 || type == 9) {
        if ((type == 3 || type == 5) && merged) {
            TusinMessageOk(ui::MsgKind::Warning, "現在選択中のデータは合算データのため、現金出納帳の送信処理は行えません。\r\n ");
            return 0;
        }
        // All four send types ask this, and it comes before the wait box, so declining leaves
        // neither a box nor a history entry.
        if (!askYesNo("  \r\n中継サーバーにデータを送信します。\r\n ")) return 0;
    } else if (type == 4 && merged) {
        TusinMessageOk(ui::MsgKind::Warning, "現在選択中のデータは合算データのため、現金出納帳の受信処理は行えません。\r\n ");
        return 0;
    }

    openInfoWait();
    setCaptionOfType();
    if (type == 3 || type == 4 || type == 5) {
        PutProcRirekiInfo(0);
        // From here each return, a refusal or an exception included, writes the matching end entry
        // through AtEnd.
        historyStarted = true;
    }
    if (type == 8) {
        // The server check hides the receive-time column, so grid, hint area and form are made
        // narrower and F12 moves left with them. The sizes are given at 96 dpi and scaled by s().
        PerfectGrid1->setColumnWidth(5, 0);
        PerfectGrid1->setFixedWidth(s(822));
        HintArea->setFixedWidth(s(822));
        F12->move(s(749), F12->y());
        setFixedWidth(s(863));
    }
    if (ConnectMode != 0 && DM->AccDatInConnection(1, SystemDef.HostName, false, SystemDef.DataDir)) {
        if (!askYesNo("　\r\nこのデータは他のオペレータが使用中です。" + windowTitle().toStdString() + "を開始しますか？" + "\r\n "))
            return 0;
    }
    infoWaitSecondStage();
    // Noted before the request, so that DeleteCashBookData addresses the same folders the slot
    // table describes.
    m_runCashBookHolder = AccInf.TusinHolder[1];
    if (!Relay->GetServerInfo(TransferServerInfoQuery(Run, AutoRun))) {
        // A failed request gives 0, unlike the refusals before it, which leave -1.
        result = 0;
        return 0;
    }
    closeInfoWait();
    const comm::TRelayServerInfo& info = Relay->serverInfo();
    const auto& folders = info.Slots;

    if (type == 3 || type == 7 || type == 9) {
        // Data in the third folder blocks these sends only if its fiscal period starts on the same
        // day as the open one; the first ten characters of the text are the date. Data of another
        // period does not.
        if (!folders[2].isFree() && folders[2].KishuText.substr(0, 10) == OpenFiscalStartText()) {
            TusinMessageOk(ui::MsgKind::Warning, framed("中継サーバーに未受信の全データが存在しますので送信できません。"));
            return 0;
        }
        // Type 3 writes to index 1, the second folder, and types 7 and 9 to index 0, the first.
        const int folder = type == 3 ? 1 : 0;
        // Only -1 stops the send. Both accepted differences (1) and no difference (2) let it
        // overwrite the folder.
        if (!folders[folder].isFree() && CompareBeforeSend(folder) == -1) return 0;
        try {
            // The completion is shown only for a send that went through: a failure has shown its
            // own message.
            if (SendCashBook() && type != 7) TusinMessageOk(ui::MsgKind::Information, "　\r\n送信処理が終了しました。\r\n　");
        } catch (const std::exception& e) {
            transferError("送信処理中にエラーになりました。\r\n", e);
        }
        result = 1;
        return 0;
    }
    if (type == 5) {
        // Data waiting in the first folder has to be received before a master send, so there is no
        // question here, only a refusal.
        if (!folders[0].isFree()) {
            TusinMessageOk(ui::MsgKind::Warning, framed("受信処理を行ってから、マスター送信して下さい。"));
            return 0;
        }
        // With the same fiscal start the third folder is not compared. With another start the
        // operator has to accept the differences shown, as only 1 lets the send go on.
        if (!folders[2].isFree() && folders[2].KishuText.substr(0, 10) != OpenFiscalStartText() && CompareBeforeSend(2) != 1)
            return 0;
        if (!folders[1].isFree()) {
            if (!askYesNo("中継サーバーに現金出納帳データが存在します。\r\nこのままマスター送信をすると、削除されます。続行しますか？"))
                return 0;
            // The user agreed to lose the folder's data for this send: without the deletion the
            // send does not go.
            if (!DeleteCashBookData(1)) return 0;
        }
        try {
            if (SendCashBook()) TusinMessageOk(ui::MsgKind::Information, framed("送信処理が終了しました。"));
        } catch (const std::exception& e) {
            transferError("送信処理中にエラーになりました。\r\n", e);
        }
        result = 1;
        return 0;
    }
    if (type == 4 || type == 6 || type == 10) {
        const int kind = CashBookReceiveFolder(type, info);
        // A negative index means no folder holds data for this type. Type 6 then ends without a
        // message.
        if (kind < 0) {
            if (type != 6) TusinMessageOk(ui::MsgKind::Warning, framed("受信データがありません。"));
            result = 0;
            return 0;
        }
        ReceiveKind = kind;
        const comm::TRelaySlotInfo& folder = folders[kind];
        const TSlotDifference d = CompareCashBookFolder(folder);
        // A wrong password is refused for every folder and before the other differences, so no
        // company or period is shown for it.
        if (d.Password) {
            TusinMessageOk(ui::MsgKind::Warning, framed("パスワードが違います。"));
            return 0;
        }
        const char* refusal = "中継サーバーのデータと下記相違点があるため受信出来ません。";
        const std::string second = "データを切り換えて実行して下さい。";
        // The third folder replaces the company database: a different period is refused, but a
        // different company name may be accepted. The other two folders are imported into the
        // current books, so either difference is refused.
        if (kind == 2) {
            if (d.Period) {
                showDifference(refusal, second, true, false, RefusalLayout(false, true, true), kind);
                return 0;
            }
            if (d.Company) {
                if (!showDifference("商号が違いますが、受信を続行しますか？", "", false, false, CompanyQuestionLayout(), kind))
                    return 0;
                result = 1;
            }
        } else if (d.Company || d.Period) {
            // Type 6 adds the line that asks for the data set to be switched. The layout is told
            // about it too, so that it keeps room for the line.
            const bool withSecond = type == 6;
            showDifference(refusal, withSecond ? second : "", true, false, RefusalLayout(d.Company, d.Period, withSecond),
                           kind);
            return 0;
        }
        // Type 6 starts the receive without this question.
        if ((type == 4 || type == 10) && !askYesNo(framed("これよりデータを受信します。"))) {
            result = 0;
            return 0;
        }
        // Cleared before the receive, so that the general failure message below appears only if
        // the receive has shown none of its own.
        Run.ReceiveFailureShown = 0;
        try {
            if (ReceiveCashBook(kind)) {
                // The folder is emptied only after a successful import, so after a failure the
                // data is still on the server for another try. A failed deletion does not change
                // the result, which is 2 for the replaced database (kind 2) and 1 for the other
                // folders.
                DeleteCashBookData(kind);
                result = kind == 2 ? 2 : 1;
            } else {
                if (!Run.ReceiveFailureShown) ui::showError(framed("受信処理が正常に終了していません。"));
                if (type == 6) result = 0;
            }
        } catch (const std::exception& e) {
            transferError("受信処理中にエラーになりました。\r\n", e);
        }
        return 0;
    }
    // Type 8 (and any other): the screen with the server information already fetched.
    showAfter = true;
    unsetCursor();
    return 1;
}

// A modeless call prepares and shows the form and returns 0 at once. The modal one first tests for
// other screens and for a completed initialization, and gives -1 if either stops it.
int TfmDataTusin::showScreen(bool modal) {
    const int type = Run.SyoriType;
    if (!modal) {
        Prepare(1);
        show();
        return 0;
    }
    if (otherScreensOpen()) return -1;
    if (!Initialized) {
        ShowInitializeError(windowTitle());
        return -1;
    }
    SetFormPosition(0, 0, 0, 0, 3);
    Prepare(1);
    if (type == 1 || type == 2 || type == 8) setCaptionOfType();
    // The server check's narrower grid has no receive-time column (the slot list set it again).
    if (type == 8) PerfectGrid1->setColumnHidden(5, true);
    SetFKeyCaptions();
    const int shown = exec();
    // Types 1 and 2 report whether data was restored, not how the screen was closed. Type 8
    // changes no local data and gives -1.
    if (type == 1 || type == 2) return Run.RestoredFlag ? 1 : 0;
    if (type == 8) return -1;
    return shown;
}

bool TfmDataTusin::showDifference(const std::string& heading, const std::string& second, bool refusal, bool era,
                                  const TDifferenceLayout& layout, int folder) {
    const comm::TRelaySlotInfo& slot = Relay->serverInfo().Slots[folder];
    // A box left over from an earlier call is removed first, as fmHikakuMess2 holds only one.
    delete fmHikakuMess2;
    fmHikakuMess2 = new TfmHikakuMess2(this);
    TfmHikakuMess2& box = *fmHikakuMess2;
    auto sc = [&](int v) { return controls::scaleFrom96(v, &box); };
    box.Label1->setText(q(heading));
    box.Label2->setText(q(second));
    box.Label2->setVisible(!second.empty());
    box.Label2->move(box.Label2->x(), sc(36));
    // The dates of both sides must be in the same form to be compared by eye: era text for both,
    // or the ten-character date for both.
    const std::string kishu = era ? FormatDateText("yy/mm/dd", EraTextSign, AccInf.KISHU, true) : OpenFiscalStartText();
    const std::string kimatu =
        era ? FormatDateText("yy/mm/dd", EraTextSign, AccInf.KIMATU, true) : AccInf.KIMATU.dateOnly().toString().substr(0, 10);
    const std::string slotKishu = era ? slot.KishuDisp : slot.KishuText.substr(0, 10);
    const std::string slotKimatu = era ? slot.KimatuDisp : slot.KimatuText.substr(0, 10);
    box.Label5->setText(q("現在利用中の商号　：　" + AccInf.SHOUGOU));
    box.Label6->setText(q("中継サーバーの商号：　" + slot.DataName));
    box.Label8->setText(q("現在利用中の会計期間　：　" + kishu + " ～ " + kimatu));
    box.Label9->setText(q("中継サーバーの会計期間：　" + slotKishu + " ～ " + slotKimatu));
    // Tops follows this order, so Tops[0] places Label3 and Tops[6] Label9. A negative value hides
    // the line, and any other is its height at 96 dpi.
    QLabel* lines[] = {box.Label3, box.Label4, box.Label5, box.Label6, box.Label7, box.Label8, box.Label9};
    for (int i = 0; i < 7; ++i) {
        lines[i]->setVisible(layout.Tops[i] >= 0);
        if (layout.Tops[i] >= 0) lines[i]->move(lines[i]->x(), sc(layout.Tops[i]));
    }
    box.Button1->move(box.Button1->x(), sc(layout.ButtonTop));
    box.Button2->move(box.Button2->x(), sc(layout.ButtonTop));
    // A refusal leaves nothing to decide: the first button becomes the only one, with the OK
    // caption, and the second is hidden.
    if (refusal) {
        box.Button1->setText(QStringLiteral("ＯＫ"));
        box.Button1->move(sc(190), sc(layout.ButtonTop));
        box.Button1->setDefault(true);
        box.Button2->hide();
    }
    box.setFixedHeight(sc(layout.Height));
    // Without the screen on show (the cash-book types) the box is centred on the screen.
    if (!isVisible())
        if (QScreen* screen = QGuiApplication::primaryScreen())
            box.move(screen->availableGeometry().center() - QPoint(box.width() / 2, box.height() / 2));
    // Answer is shared by all boxes of this class, so a yes from an earlier one is cleared;
    // closing the box without an answer then counts as no.
    TfmHikakuMess2::Answer = false;
    if (RunDifferenceDialog)
        RunDifferenceDialog(box);
    else
        box.exec();
    const bool answer = TfmHikakuMess2::Answer;
    delete fmHikakuMess2;
    fmHikakuMess2 = nullptr;
    return answer;
}

int TfmDataTusin::CompareBeforeSend(int folder) {
    const TSlotDifference d = CompareCashBookFolder(Relay->serverInfo().Slots[folder]);
    if (!d.any()) return 2;
    // If only the password differs there are no names or dates to set side by side, so a plain
    // question is enough. A password and a company difference together go to the dialog below.
    if (d.Password && !d.Company && !d.Period) {
        return askYesNo("中継サーバーに下記相違点のあるデータが存在します。このまま送信して上書きしてもいいですか？\r\n\r\nパスワードが違います。")
                   ? 1
                   : -1;
    }
    const bool answer = showDifference("中継サーバーに下記相違点のあるデータが存在します。", "このまま送信して上書きしてもいいですか？",
                                       false, SystemDef.Reserve4Bit10 == 1, SendDifferenceLayout(d), folder);
    return answer ? 1 : -1;
}

// Closes the entry that runRelayTypes opens with PutProcRirekiInfo(0).
void TfmDataTusin::PutEndHistory() { PutProcRirekiInfo(1); }
