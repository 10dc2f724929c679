// The base dialog form: first show (operation history, saved size), close, keys, hints,
// placement, period presets, the hosting-menu notice and the uninitialised-form message.
#include "controls/TBSDI.h"

#include "controls/TInputDlgBox.h"
#include "controls/TZelmarExDateEdit.h"
#include "controls/TxKikanPanel16.h"
#include "controls/TxPlButton.h"
#include "controls/dpiscale.h"
#include "controls/menucallproc.h"
#include "core/sysutils.h"
#include "support.h"
#include "tests/core/dmtest.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gmock/gmock.h>

using namespace controls;
using dmtest::scalar;

namespace {

// A screen or a dialog as the descendants build one.
class TestForm : public TBSDI {
public:
    // The border chooses the behaviour under test: bsSizeable makes a screen, bsDialog a fixed
    // dialog. With initialize false the form stays uninitialised, and its first show reports that
    // and closes it.
    explicit TestForm(TFormBorderStyle border = bsSizeable, bool initialize = true) : TBSDI(nullptr, border) {
        setObjectName("frmTest");
        setWindowTitle("テスト画面");
        resize(600, 400);
        edit = new QLineEdit(this);
        edit->setObjectName("txtCode");
        edit->setGeometry(16, 16, 120, 24);
        other = new QLineEdit(this);
        other->setObjectName("txtName");
        other->setGeometry(16, 48, 200, 24);
        label = new QLabel("本・支店コード", this);
        label->setObjectName("lblSiten");
        label->setGeometry(150, 16, 120, 24);
        memo = new QPlainTextEdit(this);
        memo->setObjectName("HintArea");
        memo->setGeometry(16, 300, 560, 60);
        ok = new TxPlButton(this);
        ok->setObjectName("btnOK");
        ok->setGeometry(380, 250, 90, 26);
        ok->CaptionA().setCaption("OK");
        HintMemo = memo;
        F12Button = ok;
        KeepOnClose = true;  // the tests own their forms
        // No period panel or date edit exists at this point, so a test that adds one has to call
        // InitPeriodControls again afterwards.
        InitPeriodControls();
        Initialized = initialize;
    }
    QLineEdit* edit;
    QLineEdit* other;
    QLabel* label;
    QPlainTextEdit* memo;
    TxPlButton* ok;
};

// Gives each test a system database and a company database, both connected, and a presenter that
// records messages instead of opening a box. Since its answer function is empty, show() returns
// the request's default result at once and no test waits for a user.
class BaseForm : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        systemDb();
        // The company database with its stored code (OPINF_DELETE).
        auto& company = add({testsupport::schemaScript("companydb.sql"), testsupport::schemaScript("company-procs.sql")},
                            DataFile, false,
                            "INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, SHOUGOU, KISHU, KIMATU, KAISI) "
                            "VALUES (1, 1, 1, '株式会社テスト', '2024-04-01', '2025-03-31', '2024-04-01');\nCOMMIT;");
        // The folder of the company database just created goes into DataDir before the two
        // connections are opened. The ASSERTs leave SetUp on a failure, and googletest then skips
        // the test body but still runs TearDown.
        SystemDef.DataDir = company.folder().string();
        ASSERT_TRUE(dm->fnAccDefConnected("", true));
        ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
        ui::setMessagePresenter(&presenter);
    }
    void TearDown() override {
        // The presenter is a member of the fixture, so the global pointer to it has to be cleared
        // before the fixture is destroyed.
        ui::setMessagePresenter(nullptr);
        DataModuleTest::TearDown();
    }
    // sys() reads a single value from the system database, where the form sizes are kept, and
    // dat() one from the company database with the operation history.
    std::string sys(const std::string& sql) { return scalar(dm->IBDatabaseDEF, sql); }
    std::string dat(const std::string& sql) { return scalar(dm->IBDatabaseDAT, sql); }
    // Sends the press as well as the release, so a key is seen whichever of the two the form acts
    // on. The events go straight to the widget given, without regard to the focus.
    static void keyUp(QWidget* w, Qt::Key k) {
        QTest::keyPress(w, k);
        QTest::keyRelease(w, k);
    }
    controls_test::ScriptedPresenter presenter;
};

TEST_F(BaseForm, FirstShowOfAScreenWritesHistoryAndTheDefaultSizeAndCloseStoresThem) {
    // The sizes expected below hold for 96 pixels per inch only, so the test stops here on any
    // other screen.
    ASSERT_EQ(screenPpi(nullptr), 96) << "the offscreen screen";
    {
        // The inner block destroys this form before the second one is built, so the second can
        // know its size and place only from the stored row.
        TestForm form;
        form.show();
        EXPECT_TRUE(form.ShownOnce);
        EXPECT_EQ(form.PixelsPerInch(), 96);
        // One history row, still open.
        EXPECT_EQ(dat("SELECT COUNT(*) FROM OPINF WHERE JOBNAME = 'テスト画面'"), "1");
        EXPECT_EQ(dat("SELECT OPCODE || '/' || PCNAME || '/' || IIF(CLOSETIME IS NULL, 'open', 'closed') FROM OPINF "
                      "WHERE JOBNAME = 'テスト画面'"),
                  "10001/TESTPC/open");
        EXPECT_EQ(SystemDef.ProcRirekiWritten, 1);
        EXPECT_EQ(AccInf.SHOUGOU, "株式会社テスト") << "the company settings were reloaded";
        // The first size of a new operator: 1012 × 648 at 0, 0, stored with it as the default size
        // (on a screen smaller than that the form keeps inside the screen).
        EXPECT_EQ(form.size(), QSize(1012, 648).boundedTo(form.maximumSize()));
        EXPECT_EQ(form.pos(), QPoint(0, 0));
        EXPECT_EQ(sys("SELECT FMTOP || ',' || FMLEFT || ',' || FMHEIGHT || ',' || FMWIDTH || ',' || FMDEFHEIGHT || ',' || "
                      "FMDEFWIDTH FROM FORMRSIZE WHERE OPCODE = 10001 AND FMNAME = 'frmTest'"),
                  "0,0,648,1012,648,1012");
        // Taken from the 600 × 400 set in the constructor, not from the first shown size: 600 ×
        // 0.6 = 360 and 400 × 0.6 = 240.
        EXPECT_EQ(form.minimumSize(), QSize(360, 240)) << "60 % of the design size";

        form.move(30, 20);
        form.resize(700, 500);
        // Closing completes the history row opened by show() and overwrites the stored size. The
        // four default values written at the first show are not read again here.
        form.done(ui::mrOk);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(dat("SELECT STATE || '/' || IIF(CLOSETIME IS NULL, 'open', 'closed') FROM OPINF WHERE JOBNAME = 'テスト画面'"),
                  "正常終了/closed");
        // The columns run top, left, height, width, so move(30, 20) and resize(700, 500) come back
        // with each pair swapped: 20,30 and 500,700.
        EXPECT_EQ(sys("SELECT FMTOP || ',' || FMLEFT || ',' || FMHEIGHT || ',' || FMWIDTH FROM FORMRSIZE WHERE OPCODE = 10001"),
                  "20,30,500,700");
    }
    // The second time the stored size and place are used; the history gets a second row.
    TestForm again;
    again.show();
    EXPECT_EQ(again.size(), QSize(700, 500));
    EXPECT_EQ(again.pos(), QPoint(30, 20));
    // The size row is reused for the same operator and form, while the history gains a row with
    // every show of the screen.
    EXPECT_EQ(sys("SELECT COUNT(*) FROM FORMRSIZE"), "1");
    EXPECT_EQ(dat("SELECT COUNT(*) FROM OPINF WHERE JOBNAME = 'テスト画面'"), "2");
    again.done(ui::mrCancel);
    EXPECT_TRUE(presenter.seen.empty());
}

TEST_F(BaseForm, FixedDialogBorderTouchesNeitherTableAndEscClosesIt) {
    // The border alone switches both flags off; the test sets neither. The form therefore keeps
    // its 600 × 400 and gets no minimum size, and closing it with Esc writes as little as showing
    // it did.
    TestForm dialog(bsDialog);
    EXPECT_FALSE(dialog.WriteHistory);
    EXPECT_FALSE(dialog.SaveFormSize);
    dialog.show();
    EXPECT_EQ(dat("SELECT COUNT(*) FROM OPINF WHERE JOBNAME = 'テスト画面'"), "0");
    EXPECT_EQ(sys("SELECT COUNT(*) FROM FORMRSIZE"), "0");
    EXPECT_EQ(dialog.size(), QSize(600, 400));
    EXPECT_EQ(dialog.minimumSize(), QSize(0, 0));
    dialog.edit->setFocus();
    keyUp(dialog.edit, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dat("SELECT COUNT(*) FROM OPINF WHERE JOBNAME = 'テスト画面'"), "0");
    EXPECT_EQ(sys("SELECT COUNT(*) FROM FORMRSIZE"), "0");
}

TEST_F(BaseForm, F12PressesTheDialogsButtonOnlyWhenItCanBePressed) {
    TestForm dialog(bsDialog);
    int clicks = 0;
    dialog.show();
    // focusWidget() reports the focus of the active window, so the dialog is activated before the
    // focus check further down can mean anything.
    QApplication::setActiveWindow(&dialog);
    dialog.edit->setFocus();
    // F12Button is already assigned here, but nothing is connected to its clicked signal yet. The
    // key then does nothing at all and does not close the dialog either.
    keyUp(dialog.edit, Qt::Key_F12);
    EXPECT_EQ(clicks, 0) << "no click handler";
    EXPECT_TRUE(dialog.isVisible());
    QObject::connect(dialog.ok, &TxPlButton::clicked, [&] { ++clicks; });
    dialog.ok->setEnabled(false);
    keyUp(dialog.edit, Qt::Key_F12);
    EXPECT_EQ(clicks, 0) << "disabled";
    dialog.ok->setEnabled(true);
    keyUp(dialog.edit, Qt::Key_F12);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(QApplication::focusWidget(), dialog.ok) << "focused before it is pressed";
    // A modifier held: nothing.
    QTest::keyPress(dialog.edit, Qt::Key_F12, Qt::ShiftModifier);
    QTest::keyRelease(dialog.edit, Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_EQ(clicks, 1);
    dialog.done(0);
}

TEST_F(BaseForm, ScreenIgnoresEscAndClosesOnF12) {
    // The same form with the sizeable border reverses both keys. Its F12Button has no click
    // handler, which leaves F12 without effect in a dialog, yet here F12 closes the form.
    TestForm screen;
    screen.show();
    screen.edit->setFocus();
    keyUp(screen.edit, Qt::Key_Escape);
    EXPECT_TRUE(screen.isVisible());
    keyUp(screen.edit, Qt::Key_F12);
    EXPECT_FALSE(screen.isVisible());
}

TEST_F(BaseForm, HintMemoShowsTheFocusedControlsLongHint) {
    TestForm form(bsDialog);
    // A hint may hold a short and a long part divided by a bar, and the memo takes the part after
    // it. Without a bar, as in the next hint, the whole text is shown.
    setControlHint(form.edit, "コード|取引先のコードを入力します。");
    setControlHint(form.other, "名前だけ");
    form.show();
    QApplication::setActiveWindow(&form);
    form.edit->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.memo->toPlainText(), "取引先のコードを入力します。");
    form.other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.memo->toPlainText(), "名前だけ");
    form.ok->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.memo->toPlainText(), "") << "a control without hint empties the memo";
    // The memo is empty already, so this call checks that a null control is accepted and leaves no
    // text behind.
    TBSDI::ShowControlHint(nullptr, form.memo);
    EXPECT_EQ(form.memo->toPlainText(), "");
    form.done(0);
}

TEST_F(BaseForm, UninitialisedFormReportsAndCloses) {
    TestForm form(bsDialog, false);
    // show() returns although a message was raised, because the presenter answers with the default
    // result.
    form.show();
    ASSERT_EQ(presenter.seen.size(), 1u);
    // The window title is put in front of a text that starts with 画面 itself. As the title here is
    // テスト画面, the word appears twice.
    EXPECT_EQ(presenter.seen[0].text, "テスト画面画面の初期化に失敗しました。\r処理を終了します。");
    EXPECT_EQ(presenter.seen[0].kind, ui::MsgKind::Error);
    ASSERT_EQ(presenter.seen[0].customButtons.size(), 1u);
    EXPECT_EQ(presenter.seen[0].customButtons[0].result, ui::mrYes);
    // Runs the event loop for a moment before the check, so that a close queued during show() has
    // taken place.
    QTest::qWait(20);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(BaseForm, MedicalCompanyLabelsSayFacility) {
    AccInf.IryouHoujin = true;
    TestForm form(bsDialog);
    form.show();
    // Only the words 本・支店 of the caption 本・支店コード give way to 施設; the rest, コード, stays.
    EXPECT_EQ(form.label->text(), "施設コード");
    form.done(0);
}

TEST_F(BaseForm, HostingMenuIsToldWhenTheFormIsShown) {
    std::vector<int> calls;
    // Records the codes in the order the form sends them. The answer 0 to code 10 lets it go on to
    // 11 and 4; a non-zero answer ends the exchange, as the second half shows.
    MenuCallProc = [&](int code, const char* text) {
        calls.push_back(code);
        if (code == 11) {
            EXPECT_STREQ(text, "MorvaneMenu");
        }
        return code == 11 ? 0x1FF : 0;
    };
    TestForm form(bsDialog);
    form.MenuNotify = true;
    form.show();
    EXPECT_EQ(calls, (std::vector<int>{10, 11, 4}));
    // Only the low byte of the answer to code 11 is kept: 0x1FF & 0xFF = 0xFF.
    EXPECT_EQ(SystemDef.MenuCallResult, 0xFF);
    form.done(0);
    calls.clear();
    MenuCallProc = [&](int code, const char*) {
        calls.push_back(code);
        return code == 10 ? 1 : 0;  // other processes are open
    };
    TestForm busy(bsDialog);
    busy.MenuNotify = true;
    busy.show();
    EXPECT_EQ(calls, std::vector<int>{10});
    // After the refusal the form drops its own MenuNotify, and the result is 0 although the first
    // form had left 0xFF there.
    EXPECT_FALSE(busy.MenuNotify);
    EXPECT_EQ(SystemDef.MenuCallResult, 0);
    busy.done(0);
    EXPECT_EQ(AnswerNoMenu(11, "MorvaneMenu"), 0);
}

TEST_F(BaseForm, PlacementKeepsAPlacedFormUnlessItIsPending) {
    TestForm form(bsDialog);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // With 3 as the last argument the form is centred. Both centres are divided by 10 before the
    // comparison, which absorbs small differences from the frame and from rounding.
    form.SetFormPosition(0, 0, 0, 0, 3);
    EXPECT_EQ(form.frameGeometry().center().x() / 10, area.center().x() / 10) << "centred on the screen";
    form.PositionPending = false;
    form.move(40, 50);
    form.SetFormPosition(0, 0, 0, 0, 3);
    EXPECT_EQ(form.pos(), QPoint(40, 50)) << "placed and inside the work area";
    // The same call that left the form at 40, 50 moves it once the flag is set again, so
    // PositionPending alone decides between the two outcomes.
    form.PositionPending = true;
    form.SetFormPosition(0, 0, 0, 0, 3);
    EXPECT_NE(form.pos(), QPoint(40, 50));
    // Kept inside the work area.
    form.resize(area.width() + 100, 100);
    form.SetFormPosition(0, 0, 0, 0, 2);
    EXPECT_EQ(form.pos().x(), 0) << "a fixed dialog never goes left of the screen";
}

TEST_F(BaseForm, PeriodPanelAndEraEditsArePreset) {
    AccInf.SIME = 99;
    AccInf.KISHU = *Date::fromYmd(2024, 4, 1);
    AccInf.KIMATU = *Date::fromYmd(2025, 3, 31);
    AccInf.KAISI = AccInf.KISHU;
    AccInf.KAISINO = 4;
    SystemDef.Reserve4Bit10 = 0;
    // A plain TBSDI that is never shown, so the presets below can come only from
    // InitPeriodControls. The panel and the date edit must exist before that call.
    TBSDI form(nullptr, bsDialog);
    auto* panel = new TxKikanPanel16(&form);
    panel->setObjectName("KikanPanel16");
    auto* date = new TZelmarExDateEdit(&form);
    date->setObjectName("txtDate");
    form.InitPeriodControls();
    EXPECT_EQ(panel->Stno(), 4) << "the fourth fiscal month is slot 4";
    EXPECT_EQ(panel->Edno(), panel->LastNo()) << "a range to the end of the year";
    // The first cell carries the month in which the fiscal year starts, April from KISHU.
    EXPECT_EQ(panel->Cell(0)->Caption().toStdString(), "4");
    EXPECT_EQ(date->Gengo(), rsSeireki);
    EXPECT_FALSE(date->EditGengo());
    // A second call applies the changed setting to the existing date edit, which moves from
    // rsSeireki to rsWareki without being created anew.
    SystemDef.Reserve4Bit10 = 1;
    form.InitPeriodControls();
    EXPECT_EQ(date->Gengo(), rsWareki);
}

TEST(BaseFormRules, SlotsScalingAndGridColours) {
    // The colours and OemType are process-wide, so the state is reset before the checks and again
    // after them; otherwise other tests would see the values set here.
    resetProcessState();
    struct {
        int month, slot;
    } cases[] = {{1, 0}, {3, 2}, {4, 4}, {6, 6}, {7, 8}, {12, 14}, {0, 0}, {13, 0}};
    // One slot is left free after every third month, so slot = (month - 1) + (month - 1) / 3 in
    // whole numbers: April gives 3 + 1 = 4, December 11 + 3 = 14. Months outside 1 to 12 give 0.
    for (auto s : cases) EXPECT_EQ(TBSDI::MonthToKikanSlot(s.month), s.slot) << s.month;
    EXPECT_EQ(TBSDI::ScaledPixelsPerInch(96, 12, 10), 116) << "115.2 rounded up";
    EXPECT_EQ(TBSDI::ScaledPixelsPerInch(96, 10, 10), 96);
    EXPECT_EQ(TBSDI::ScaledPixelsPerInch(144, 9, 9), 96) << "a design font other than 10 points scales from 96";
    SystemDef.ColHeaderColor = 0x111111;
    SystemDef.ClientColor = 0x222222;
    SystemDef.ClientColor1 = 0x333333;
    SystemDef.ClientColor2 = 0x444444;
    SystemDef.ActiveColor = 0x555555;
    TGridColors one = TBSDI::GridColors(1);
    // With 1 both kinds of row take ClientColor, so the grid has one colour. With 0 the rows
    // alternate between ClientColor1 and ClientColor2.
    EXPECT_EQ(one.BackColor, 0x222222);
    EXPECT_EQ(one.OddRowBackColor, 0x222222);
    EXPECT_EQ(one.ThruBorderColor, 0x008000);
    // 0x80000011 is above the largest signed 32-bit value, so the cast turns it into the negative
    // number the comparison needs.
    EXPECT_EQ(one.VoidAreaColor, static_cast<std::int32_t>(0x80000011u));
    TGridColors two = TBSDI::GridColors(0);
    EXPECT_EQ(two.BackColor, 0x333333);
    EXPECT_EQ(two.OddRowBackColor, 0x444444);
    OemType = 1;
    EXPECT_EQ(TBSDI::GridColors(1).ThruBorderColor, 0x246BFF);
    resetProcessState();
}

// A picture of a screen for a look by eye (run with --gtest_also_run_disabled_tests).
TEST_F(BaseForm, DISABLED_SnapshotOfAScreen) {
    AccInf.SIME = 99;
    AccInf.KISHU = *Date::fromYmd(2024, 4, 1);
    AccInf.KIMATU = *Date::fromYmd(2025, 3, 31);
    AccInf.KAISI = AccInf.KISHU;
    AccInf.KAISINO = 1;
    TestForm form;
    auto* panel = new TxKikanPanel16(&form);
    panel->setObjectName("KikanPanel16");
    panel->setGeometry(16, 90, 560, 40);
    // Repeated because the constructor's own call ran before the panel existed.
    form.InitPeriodControls();
    setControlHint(form.edit, "コード|取引先のコードを入力します。");
    form.show();
    form.edit->setFocus();
    QCoreApplication::processEvents();
    const QString dir = qEnvironmentVariableIsSet("RENDO_SNAPSHOT_DIR") ? qEnvironmentVariable("RENDO_SNAPSHOT_DIR")
                                                                        : QDir::tempPath();
    EXPECT_TRUE(form.grab().save(QDir(dir).filePath("rendo-tbsdi.png")));
    form.done(0);
}

}  // namespace
