// The wizard window as a widget on a demo installation, signed on by hand and with the
// selection screen replaced by a script: the pages and their rules, the finish with and without
// a calling program, the cancel question, the receiving program's settings file and the marking
// of a damaged data set.
#include "programtest.h"

#include "controls/TxKikanPanel16.h"
#include "controls/TxPlButton.h"
#include "controls/TxWizard.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "linkage/TForm1.h"
#include "linkage/wizardtexts.h"
#include "linkage/zarufenrendo.h"
#include "platform/inifile.h"
#include "controls/StandardMessageDialog.h"
#include "tests/controls/support.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <fstream>

using namespace linkage;
namespace fs = std::filesystem;

namespace {

class Wizard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_demo = new programtest::DemoInstallation(); }
    static void TearDownTestSuite() {
        delete s_demo;
        s_demo = nullptr;
    }

    void SetUp() override {
        resetProcessState();
        s_demo->apply(env);
        fs::remove(zarufenIni());
    }
    void TearDown() override {
        form.reset();
        DestroyApplicationDataModule();
        resetProcessState();
    }

    static fs::path zarufenIni() { return s_demo->inst.dataRoot / "ini" / "Zarufen.ini"; }

    // Creation and initialisation as the program runs them, then the operator as the sign-on
    // leaves it, and the selection screen answered from picks.
    void start(CommandLineStatus status = CommandLineStatus::None, const TCommandLine& line = {}) {
        form = std::make_unique<TForm1>(&answer);
        ASSERT_TRUE(form->FormCreate(status, line));
        ASSERT_TRUE(form->Initialize());
        ASSERT_NE(DM, nullptr);
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
        SystemDef.GroupID = demo::GroupId;
        SystemDef.OpCode = 10;
        SystemDef.OpKey = demo::GroupId * 10000 + 10;
        SystemDef.OpName = "デモ管理者";
        SystemDef.JobLevel = 9;
        ASSERT_TRUE(DM->fnGetSysDef());
        form->signedOn = true;
        form->dataChoice.startSelectionScreen = [this](const std::string&) {
            if (picks.empty()) return 2;
            SystemDef.DataDir = picks.front();
            picks.pop_front();
            return 1;
        };
    }
    QString page() const { return form->Wizard1->currentWidget()->objectName(); }
    // The close event of the frame's close box: a spontaneous one, as the window system sends it.
    void closeFromTheFrame(QCloseEvent& event) {
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(form.get(), &event);
    }
    void next() { form->Button2->click(); }

    static programtest::DemoInstallation* s_demo;
    programtest::EnvScope env;
    programtest::RecordingPresenter boxes;
    CallerAnswer answer;
    std::unique_ptr<TForm1> form;
    std::deque<std::string> picks;
    testsupport::TempDir out{"rendo-wizard-out"};
};

programtest::DemoInstallation* Wizard::s_demo = nullptr;

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST_F(Wizard, TheFivePagesToAFile) {
    start();
    EXPECT_EQ(form->Wizard1->count(), 5);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("内訳概況書のザルフェ from ゼルマー財務（内訳書）"));
    EXPECT_TRUE(form->Memo1a->toPlainText().startsWith(QStringLiteral("『ゼルマー財務』から『内訳概況書のザルフェ（内訳書）』へデータを連動させるための")));
    next();
    ASSERT_EQ(page(), "page2");

    // Leaving the data page before a choice.
    next();
    EXPECT_EQ(page(), "page2");
    EXPECT_EQ(boxes.count(kNoDataChosenMessage), 1);

    picks = {s_demo->folder(1)};
    form->btnDataSentaku->Click();
    ASSERT_EQ(form->listDataInfo->rowCount(), 4);
    EXPECT_EQ(form->listDataInfo->item(1, 0)->text(), QStringLiteral("会社名"));
    EXPECT_EQ(form->listDataInfo->item(1, 1)->text(), QStringLiteral("株式会社デモ商事"));
    EXPECT_EQ(form->listDataInfo->item(3, 1)->text(), QStringLiteral("2024/04/01 ～ 2025/03/31"));
    next();
    ASSERT_EQ(page(), "page3");
    EXPECT_EQ(form->xKikanPanel3a->Stno(), 0);
    EXPECT_EQ(form->xKikanPanel3a->Edno(), 15);
    EXPECT_TRUE(form->RadioButton3a->isChecked());
    form->RadioButton3b->click();
    next();
    ASSERT_EQ(page(), "page4");

    // The file page's checks.
    for (const char* text : {"", "/a.xml"}) {
        form->Edit4a->setText(QString::fromUtf8(text));
        next();
        EXPECT_EQ(page(), "page4") << text;
        EXPECT_EQ(form->Button2->text(), QStringLiteral("次へ(&N) >"));
    }
    EXPECT_EQ(boxes.count("中間ﾌｧｲﾙが指定されていません。"), 1);
    EXPECT_EQ(boxes.count("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。"), 1);
    const fs::path file = out.path() / "demo.xml";
    form->Edit4a->setText(QString::fromStdString(file.string()));
    next();
    ASSERT_EQ(page(), "page5");
    const QString confirmation = form->Memo5b->toPlainText();
    EXPECT_TRUE(confirmation.contains(QStringLiteral(" 計算対象期間  : 2024年 4月 ～ 25年 3月")));
    EXPECT_TRUE(confirmation.contains(QStringLiteral(" 消費税計算区分: 税抜き")));
    EXPECT_TRUE(confirmation.endsWith(QString::fromStdString(" " + file.string())));

    boxes.shown.clear();
    next();
    EXPECT_EQ(form->answer, 0);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{kCreatedMessage});
    const std::string xml = fileText(file);
    EXPECT_NE(xml.find("<KANJYOKAMOKU_ZANDAKA>53700000</KANJYOKAMOKU_ZANDAKA>"), std::string::npos) << "sales, tax excluded";
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected()) << "closing releases the data set";

    // The settings file of the receiving program is written when the window goes.
    form.reset();
    platform::IniFile ini(zarufenIni());
    EXPECT_EQ(ini.readString("UTIWAKESYO", "KOMONSAKI"), "株式会社デモ商事");
    EXPECT_EQ(ini.readString("UTIWAKESYO", "EXPORTFILE"), file.string());
    EXPECT_TRUE(ini.valueExists("UTIWAKESYO", "DATA"));
    EXPECT_EQ(platform::IniFile(s_demo->place(1).folder / "vqacc.ini").readString("DATASTS", "STATUS"), "1");
}

TEST_F(Wizard, ACallingProgramGetsItsFileAndTheAnswer) {
    // A remembered file must not replace the caller's, even with function number 0.
    platform::IniFile(zarufenIni()).writeString("UTIWAKESYO", "EXPORTFILE", "/somewhere/else.xml");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_TRUE(answer.attach(fds[1]));
    const fs::path file = out.path() / "called.xml";
    TCommandLine line;
    ASSERT_EQ(ReadCommandLine({std::to_string(fds[1]) + ",1025,0," + file.string()}, line), CommandLineStatus::Read);
    start(CommandLineStatus::Read, line);
    EXPECT_EQ(form->Wizard1->count(), 4);
    EXPECT_EQ(form->pageByName("page4"), nullptr);
    EXPECT_EQ(form->Memo1a->toPlainText(), QStringLiteral("『ゼルマー財務』から『内訳概況書のザルフェ（内訳書）』へデータの連動を行います。"));
    next();
    picks = {s_demo->folder(2)};
    form->btnDataSentaku->Click();
    next();
    ASSERT_EQ(page(), "page3");
    next();
    ASSERT_EQ(page(), "page5");
    EXPECT_FALSE(form->Memo5b->toPlainText().contains(QStringLiteral("【中間ﾌｧｲﾙ】")));
    next();
    EXPECT_EQ(form->answer, 0);
    EXPECT_TRUE(boxes.shown.empty()) << "no success box for a calling program";
    EXPECT_TRUE(fs::is_regular_file(file));
    form.reset();
    ::close(fds[1]);
    char buf[64] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "1025,0,0\n");
    EXPECT_EQ(platform::IniFile(zarufenIni()).readString("UTIWAKESYO", "EXPORTFILE"), file.string());
}

TEST_F(Wizard, CancelAsksFirst) {
    start();
    boxes.rules = {{"[キャンセル]ボタンが押されました。", ui::mrNo}};
    form->btnCancel->click();
    EXPECT_EQ(form->answer, 2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kCancelQuestion);
    EXPECT_EQ(boxes.shown[0].buttons, ui::MsgButtons::YesNo);
    boxes.rules.clear();
    form->btnCancel->click();
    EXPECT_EQ(form->answer, 1);
    // The sign-on record goes at closing.
    EXPECT_FALSE(form->signedOn);
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
}

// Esc and the frame's close box are the cancel button: the same question, No stays, Yes leaves
// with the answer 1.
TEST_F(Wizard, EscAndTheCloseBoxAskAsCancelDoes) {
    start();
    boxes.rules = {{"[キャンセル]ボタンが押されました。", ui::mrNo}};
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QCloseEvent refused;
    closeFromTheFrame(refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{kCancelQuestion, kCancelQuestion}));
    EXPECT_EQ(form->answer, 2);
    EXPECT_TRUE(form->signedOn);

    boxes.rules.clear();
    QCloseEvent agreed;
    closeFromTheFrame(agreed);
    EXPECT_TRUE(agreed.isAccepted());
    EXPECT_EQ(boxes.count(kCancelQuestion), 3);
    EXPECT_EQ(form->answer, 1);
    EXPECT_FALSE(form->signedOn);
}

// Arriving on the file page, the focus is in the file field with the remembered name selected,
// so that typing replaces it; Enter there moves on as the next button does, and keeps the page's
// checks; Enter on the tax choice moves on to it; Enter on the confirmation page finishes, also in
// its memo.
TEST_F(Wizard, EnterInTheFileFieldMovesOn) {
    start();
    next();
    picks = {s_demo->folder(1)};
    form->btnDataSentaku->Click();
    next();
    ASSERT_EQ(page(), "page3");
    // Enter on the tax choice moves on, as the drawn default button says.
    form->RadioButton3b->setFocus();
    form->Edit4a->setText(QStringLiteral("remembered.xml"));
    QTest::keyClick(form->RadioButton3b, Qt::Key_Return);
    ASSERT_EQ(page(), "page4");
    EXPECT_EQ(form->focusWidget(), form->Edit4a);
    EXPECT_EQ(form->Edit4a->selectedText(), QStringLiteral("remembered.xml"));
    QTest::keyClick(form->Edit4a, Qt::Key_Delete);
    QTest::keyClick(form->Edit4a, Qt::Key_Return);
    EXPECT_EQ(page(), "page4");
    EXPECT_EQ(boxes.count("中間ﾌｧｲﾙが指定されていません。"), 1);
    const fs::path file = out.path() / "enter.xml";
    QTest::keyClicks(form->Edit4a, QString::fromStdString(file.string()));
    QTest::keyClick(form->Edit4a, Qt::Key_Return);
    ASSERT_EQ(page(), "page5");
    QTest::keyClick(form->Memo5b, Qt::Key_Return);
    EXPECT_TRUE(fs::is_regular_file(file)) << "Enter finished";
}

// By keyboard: the conditions page arrives with the focus in its period panel, where Right and
// Left choose the end period one cell at a time from the first (the start stays the first period)
// and Enter takes it and hands the focus to the tax choice; Enter on a focused 戻る goes back a page and on a focused キャンセル asks, as Space
// does.
TEST_F(Wizard, EnterPressesTheFocusedButtonAndTheConditionsStartAtThePeriodPanel) {
    start();
    next();
    picks = {s_demo->folder(1)};
    form->btnDataSentaku->Click();
    next();
    ASSERT_EQ(page(), "page3");
    EXPECT_EQ(form->focusWidget(), form->xKikanPanel3a);
    const int first = form->xKikanPanel3a->Stno(), end = form->xKikanPanel3a->Edno();
    ASSERT_GT(end, first);
    QTest::keyClick(form->xKikanPanel3a, Qt::Key_Left);
    QTest::keyClick(form->xKikanPanel3a, Qt::Key_Right);
    QTest::keyClick(form->xKikanPanel3a, Qt::Key_Right);
    QTest::keyClick(form->xKikanPanel3a, Qt::Key_Left);
    QTest::keyClick(form->xKikanPanel3a, Qt::Key_Return);
    EXPECT_EQ(form->xKikanPanel3a->Stno(), first);
    EXPECT_EQ(form->xKikanPanel3a->Edno(), first + 1);
    EXPECT_TRUE(form->focusWidget() == form->RadioButton3a || form->focusWidget() == form->RadioButton3b)
        << form->focusWidget()->objectName().toStdString();

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(page(), "page3");
        form->Button1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->Button1, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(page(), "page2") << "戻る";
        boxes.rules = {{"[キャンセル]ボタンが押されました。", ui::mrNo}};
        boxes.shown.clear();
        form->btnCancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->btnCancel, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{kCancelQuestion}) << "キャンセル";
        EXPECT_EQ(page(), "page2");
        EXPECT_EQ(form->answer, 2);
        next();
    }
}

// A window above the wizard (the cancel question, the selection screen) gives the keys back when
// it closes: the control that had the focus has it again.
TEST_F(Wizard, TheFocusComesBackAfterAWindowAboveIt) {
    start();
    // The sign-on of the first showing was done by start(): its dialog is answered as it comes.
    controls_test::whenModal([](QDialog* d) { d->done(ui::mrOk); });
    bool ready = false;
    QObject::connect(form.get(), &TForm1::readyForInput, [&] { ready = true; });
    form->show();
    for (int i = 0; i < 500 && !ready; ++i) QTest::qWait(10);
    ASSERT_TRUE(ready);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // The cancel question as a real box, answered No.
    struct RealBoxes : ui::MessagePresenter {
        int show(const ui::MessageRequest& r) override {
            controls::StandardMessageDialog box(r, QApplication::activeWindow());
            controls_test::whenModal([](QDialog* d) {
                static_cast<controls::StandardMessageDialog*>(d)->buttonFor(ui::mrNo)->click();
            });
            return box.exec();
        }
    } realBoxes;
    {
        controls_test::PresenterScope scope(&realBoxes);
        form->btnCancel->setFocus();
        QTest::keyClick(form->btnCancel, Qt::Key_Space);
    }
    EXPECT_EQ(form->answer, 2);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form->btnCancel);

    // The selection screen, a window of its own, chooses the corporation.
    next();
    ASSERT_EQ(page(), "page2");
    form->dataChoice.startSelectionScreen = [this](const std::string&) {
        QDialog screen(nullptr);
        QTimer::singleShot(50, &screen, [&screen] { screen.done(1); });
        screen.exec();
        SystemDef.DataDir = s_demo->folder(1);
        return 1;
    };
    form->btnDataSentaku->setFocus();
    QTest::keyClick(form->btnDataSentaku, Qt::Key_Return);
    ASSERT_EQ(form->listDataInfo->rowCount(), 4) << ::testing::PrintToString(boxes.texts());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form->Button2) << "with a data set chosen the next Enter moves on";

    // Tab leaves the list of the data set rather than walking its rows.
    form->listDataInfo->setFocus();
    form->listDataInfo->setCurrentCell(0, 0);
    QTest::keyClick(form->listDataInfo, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), form->listDataInfo);

    // The period panel of page 3 lies inside its group, its closing cell inside the panel.
    next();
    ASSERT_EQ(page(), "page3");
    QApplication::processEvents();
    const QRect panel = form->xKikanPanel3a->geometry();
    EXPECT_TRUE(form->GroupBox3a->contentsRect().contains(panel));
    const QRect inner = form->xKikanPanel3a->rect().adjusted(2, 2, -2, -2);
    for (QWidget* cell : form->xKikanPanel3a->findChildren<QWidget*>())
        if (cell->isVisible()) {
            EXPECT_TRUE(inner.contains(cell->geometry())) << cell->geometry().x() << " " << inner.right();
        }
    form->hide();
}

// Page 1 reads as text, not as a disabled panel; the window captions are their own, with no
// application name that the platform would append.
TEST_F(Wizard, TheIntroductionReadsAsTextAndCaptionsStandAlone) {
    start();
    EXPECT_TRUE(form->Memo1a->isEnabled());
    EXPECT_TRUE(form->Memo1b->isEnabled());
    EXPECT_EQ(form->Memo1b->textInteractionFlags(), Qt::NoTextInteraction);
    // A display name, once set, would stay whatever the application's name becomes.
    QApplication::setApplicationName(QStringLiteral("rendo-probe"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("rendo-probe"));
}

TEST_F(Wizard, AnExportErrorFailsWithBothBoxes) {
    start();
    next();
    picks = {s_demo->folder(2)};
    form->btnDataSentaku->Click();
    next();
    next();
    // A folder that does not exist: the file cannot be saved.
    const fs::path target = out.path() / "no-such-folder" / "a.xml";
    form->Edit4a->setText(QString::fromStdString(target.string()));
    next();
    ASSERT_EQ(page(), "page5");
    boxes.shown.clear();
    next();
    EXPECT_EQ(form->answer, 2);
    ASSERT_EQ(boxes.shown.size(), 2u);
    // The file by its name in Japanese; the system's words only in the details.
    EXPECT_EQ(boxes.shown[0].text, "中間ファイルの保存先のフォルダがありません。\r" + target.string());
    EXPECT_NE(boxes.shown[0].details.find("No such file or directory"), std::string::npos) << boxes.shown[0].details;
    EXPECT_EQ(boxes.shown[1].text, kCreateFailedMessage);
}

// The receiving program hears of the new file only through its settings file: one that cannot be
// written fails the run before the answer, with one box naming it, and the whole file stays.
TEST_F(Wizard, ASettingsFileThatCannotBeWrittenFailsTheRunBeforeTheAnswer) {
    for (const bool caller : {false, true}) {
        SCOPED_TRACE(caller ? "with a calling program" : "without a calling program");
        // A folder in the file's place: the write fails whoever runs the tool.
        fs::create_directories(zarufenIni());
        int fds[2] = {-1, -1};
        const fs::path file = out.path() / (caller ? "called.xml" : "typed.xml");
        if (caller) {
            ASSERT_EQ(::pipe(fds), 0);
            ASSERT_TRUE(answer.attach(fds[1]));
            TCommandLine line;
            ASSERT_EQ(ReadCommandLine({std::to_string(fds[1]) + ",1025,0," + file.string()}, line),
                      CommandLineStatus::Read);
            start(CommandLineStatus::Read, line);
        } else {
            start();
        }
        next();
        picks = {s_demo->folder(1)};
        form->btnDataSentaku->Click();
        next();
        next();
        if (!caller) {
            form->Edit4a->setText(QString::fromStdString(file.string()));
            next();
        }
        ASSERT_EQ(page(), "page5");
        boxes.shown.clear();
        next();
        EXPECT_EQ(form->answer, 2);
        ASSERT_EQ(boxes.shown.size(), 1u) << ::testing::PrintToString(boxes.texts());
        EXPECT_EQ(boxes.shown[0].text, "連動先の設定ファイルを保存できませんでした。\r" + zarufenIni().string());
        EXPECT_EQ(boxes.shown[0].kind, ui::MsgKind::Error);
        EXPECT_NE(fileText(file).find("</REPORT>"), std::string::npos) << "the file is whole";
        // The window goes without a second try or box.
        form.reset();
        EXPECT_EQ(boxes.shown.size(), 1u) << ::testing::PrintToString(boxes.texts());
        if (caller) {
            ::close(fds[1]);
            char buf[64] = {};
            const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
            ::close(fds[0]);
            EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "1025,0,2\n");
        }
        fs::remove_all(zarufenIni());
        DestroyApplicationDataModule();
        resetProcessState();
        s_demo->apply(env);
    }
}

TEST(WizardDamage, ADamagedCompanyIsMarked) {
    programtest::DemoInstallation demo({demo::soleProprietorCompany()});
    resetProcessState();
    programtest::EnvScope env;
    demo.apply(env);
    programtest::RecordingPresenter boxes;
    boxes.rules = {{"データの接続に失敗しました。", ui::mrCancel}};
    const fs::path folder = demo.place(2).folder;
    {
        // The header page overwritten: the file no longer opens as a database.
        std::fstream f(folder / "vqacc.fdb", std::ios::in | std::ios::out | std::ios::binary);
        const std::string zeros(4096, '\0');
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    CallerAnswer answer;
    {
        TForm1 form(&answer);
        ASSERT_TRUE(form.FormCreate(CommandLineStatus::None, {}));
        ASSERT_TRUE(form.Initialize());
        ASSERT_TRUE(DM->fnAccDefConnected("", true));
        SystemDef.GroupID = demo::GroupId;
        SystemDef.OpCode = 10;
        SystemDef.OpKey = demo::GroupId * 10000 + 10;
        SystemDef.JobLevel = 9;
        ASSERT_TRUE(DM->fnGetSysDef());
        form.dataChoice.startSelectionScreen = [&](const std::string&) {
            SystemDef.DataDir = folder.string();
            return 1;
        };
        form.btnDataSentakuClick();
        EXPECT_EQ(form.listDataInfo->rowCount(), 0);
        EXPECT_EQ(SystemDef.DataDamaged, 1);
        db::Statement q(DM->IBTransactionDEF, "SELECT DATA_STATUS FROM DATALIST WHERE REC=2");
        db::TransactionGuard guard(DM->IBTransactionDEF);
        q.execute();
        ASSERT_TRUE(q.fetch());
        EXPECT_EQ(q.field("DATA_STATUS").asInt(), 1);
        q.close();
        guard.commit();
    }
    EXPECT_EQ(platform::IniFile(folder / "vqacc.ini").readString("DATASTS", "STATUS"), "10");
    DestroyApplicationDataModule();
    resetProcessState();
}
