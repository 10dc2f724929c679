// The communication screen and its dialogs as widgets (offscreen): the relay and cloud-share
// layouts of the slot grid from a canned slot table, the agreement box of the verification, the
// area choice, the password confirmation and the yes/no box.
#include "comm/TfmDataTusin.h"
#include "comm/TfmHikakuMess2.h"
#include "comm/TfmTusinSettiPas.h"
#include "comm/TfmWaitMess.h"
#include "comm/TfmWaitMess2.h"
#include "comm/relayrequests.h"
#include "comm/tusinchecks.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "tests/comm/tusinfixture.h"

#include "controls/TMessageBox.h"
#include "controls/dpiscale.h"
#include "core/helppage.h"
#include "tests/controls/support.h"

#include <fstream>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QHeaderView>
#include <QImage>

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace {

comm::TRelayServerInfo cannedSlots() {
    comm::TRelayServerInfo info;
    auto& a = info.Slots[0];
    a.DataName = "テスト商事";
    a.Nendo = "5";
    a.KishuDisp = "2024/04/01 00:00";
    a.KimatuDisp = "2025/03/31 00:00";
    a.SendDisp = "2025/05/01 10:00";
    a.RecvDisp = "2025/05/02 09:00";
    a.SlotPassword = "ABC123";
    a.DataVersion = "1200";
    a.UseStatus = "2";
    auto& b = info.Slots[3];
    b.DataName = "サンプル";
    b.Nendo = "2";
    b.KishuDisp = "2023/01/01 00:00";
    b.KimatuDisp = "2023/12/31 00:00";
    b.SendDisp = "2024/02/01 08:30";
    b.RecvDisp = "-";
    b.SlotPassword = "ZZZ999";
    b.DataVersion = "1101";
    b.UseStatus = "1";
    return info;
}

QString cell(QTableWidget* g, int r, int c) {
    auto* item = g->item(r, c);
    return item ? item->text() : QString();
}

class TusinScreens : public tusintest::TusinTest {};

}  // namespace

TEST_F(TusinScreens, RelayLayoutShowsTheCannedSlots) {
    TfmDataTusin f;
    f.SetParams({"SyoriType=2"});
    f.Relay->serverInfo() = cannedSlots();
    f.ShowSlotList();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("データ受信"));
    QTableWidget* g = f.PerfectGrid1;
    ASSERT_EQ(g->rowCount(), 10);
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), QStringLiteral("データ名"));
    EXPECT_EQ(g->horizontalHeaderItem(6)->text(), QStringLiteral("バージョン"));
    EXPECT_TRUE(g->isColumnHidden(7));
    EXPECT_EQ(cell(g, 0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(g, 0, 1), QStringLiteral("テスト商事"));
    EXPECT_EQ(cell(g, 0, 2), QStringLiteral("5期"));
    EXPECT_EQ(cell(g, 0, 3), QStringLiteral("2024/04/01 ～ 2025/03/31")) << "a period has no times";
    EXPECT_EQ(cell(g, 0, 6), QStringLiteral("20版"));
    EXPECT_EQ(cell(g, 1, 1), QString());
    EXPECT_EQ(cell(g, 3, 6), QStringLiteral("19消改版"));
    EXPECT_EQ(f.Label1->text(), QStringLiteral("中継サーバー情報"));
    EXPECT_EQ(f.F12->CaptionA().Caption(), QStringLiteral("F12:実  行"));
    EXPECT_THAT(f.HintArea->toPlainText().toStdString(), HasSubstr("［F12］を押すと選択したデータを受信して"));
}

TEST_F(TusinScreens, CloudLayoutShowsUseStatusAndFocusesTheOwnArea) {
    AccInf.CLOUD_LINE = 4;
    TfmDataTusin f;
    f.SetParams({"SyoriType=25"});
    f.Relay->serverInfo() = cannedSlots();
    f.ShowSlotList();
    QTableWidget* g = f.PerfectGrid1;
    ASSERT_EQ(g->rowCount(), 10);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("クラウドシェア領域を選択"));
    EXPECT_TRUE(f.Label1->text().isEmpty());
    EXPECT_FALSE(g->isColumnHidden(7));
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), QStringLiteral("状況"));
    EXPECT_EQ(g->horizontalHeaderItem(5)->text(), QStringLiteral("使用開始日時"));
    EXPECT_EQ(cell(g, 0, 1), QStringLiteral("使用中"));
    EXPECT_EQ(cell(g, 0, 5), QStringLiteral("2025/05/02 09:00"));
    EXPECT_EQ(cell(g, 0, 6), QStringLiteral("-"));
    EXPECT_EQ(cell(g, 3, 1), QStringLiteral("未使用"));
    EXPECT_EQ(cell(g, 3, 6), QStringLiteral("2024/02/01 08:30"));
    EXPECT_EQ(g->currentRow(), 3);
    EXPECT_EQ(f.CurrentAreaName, "サンプル");
    // A free area may be deleted, not released; an area in use the other way round.
    EXPECT_TRUE(f.F[4]->isEnabled());
    EXPECT_FALSE(f.F[3]->isEnabled());
    g->setCurrentCell(0, 1);
    EXPECT_TRUE(f.F[3]->isEnabled());
    EXPECT_FALSE(f.F[4]->isEnabled());
    EXPECT_EQ(f.F12->CaptionA().Caption(), QStringLiteral("F12: 選択"));
}

TEST_F(TusinScreens, AGroupWithoutDataSetsGetsNoRows) {
    SystemDef.GroupID = 4242;
    TfmDataTusin f;
    f.SetParams({"SyoriType=2"});
    f.Relay->serverInfo() = cannedSlots();
    f.ShowSlotList();
    EXPECT_EQ(f.PerfectGrid1->rowCount(), 0);
}

TEST_F(TusinScreens, TheAreaChoiceChecksPasswordAndKind) {
    AccInf.PASWORD = "ABC123";
    TfmDataTusin f;
    f.SetParams({"SyoriType=26"});
    f.Relay->serverInfo() = cannedSlots();
    f.ShowSlotList();
    f.PerfectGrid1->setCurrentCell(0, 1);
    f.F1Click(f.F12);
    EXPECT_FALSE(f.AreaChosen);
    EXPECT_TRUE(ui.saw("翌年度更新処理中の場合は、空白行を選択してください。"));
    f.PerfectGrid1->setCurrentCell(3, 1);
    f.F1Click(f.F12);
    EXPECT_TRUE(ui.saw("クラウド領域のデータと現在選択中のデータのパスワードが一致しません。"));
    EXPECT_FALSE(f.AreaChosen);
    f.PerfectGrid1->setCurrentCell(5, 1);
    f.F1Click(f.F12);
    EXPECT_TRUE(f.AreaChosen);
    EXPECT_EQ(f.SelectedArea, 6);
}

TEST_F(TusinScreens, TheDifferenceBoxIsTheAgreementBoxOfTheScreen) {
    TfmDataTusin f;
    f.SetParams({"SyoriType=2"});
    TDataInfomationRec a, b;
    a.Shougou = "受信商事";
    b.Shougou = "現在商事";
    a.Kishu = b.Kishu = "2024/04/01";
    a.Kimatu = b.Kimatu = "2025/03/31";
    int answer = ui::mrCancel;
    ui.answer = [&](const ui::MessageRequest& r) { return r.source == "TMessageBox" ? answer : ui::mrOk; };
    EXPECT_FALSE(CompareDataInfo(f.Run, "復元", a, b));
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_EQ(ui.seen[0].text, "以下の項目に違いが検出されました。");
    EXPECT_EQ(f.MessageBox->Kind, 2);
    EXPECT_EQ(f.MessageBox->AgreeCaption, QStringLiteral("データ復元処理の続行に同意します。"));
    answer = ui::mrOk;
    EXPECT_TRUE(CompareDataInfo(f.Run, "復元", a, b));
}

TEST_F(TusinScreens, ThePasswordConfirmationStaysOpenUntilTickedAndMatched) {
    TfmTusinSettiPas d;
    d.Label2->setText(QStringLiteral("ABC123"));
    d.show();
    d.setResult(0);
    d.btnOKClick();
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(ui.saw("「削除処理を実行します」をチェックしてください。"));
    d.SetReleaseTexts();
    d.btnOKClick();
    EXPECT_TRUE(ui.saw("「解除処理を実行します」をチェックしてください。"));
    d.CheckBox1->setChecked(true);
    d.txtConPasswd->setFocus();
    for (const QChar c : QStringLiteral("AB-é C＃123")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(d.txtConPasswd, &press);
    }
    EXPECT_EQ(d.txtConPasswd->text(), QStringLiteral("ABC123"));
    d.txtConPasswd->setText(QStringLiteral("ABC124"));
    d.btnOKClick();
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(ui.saw("パスワードが違います。"));
    d.txtConPasswd->setText(QStringLiteral("ABC123"));
    d.btnOKClick();
    EXPECT_EQ(d.result(), 1);
    d.txtConPasswd->setText(QStringLiteral("AB 12"));
    d.txtConPasswdExit();
    EXPECT_TRUE(ui.saw("パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。"));
}

TEST_F(TusinScreens, TheYesNoBoxAnswersYesOnlyForItsYesButton) {
    {
        TfmHikakuMess2 box;
        box.show();
        box.close();  // Alt+F4 or any other way out
        EXPECT_FALSE(TfmHikakuMess2::Answer);
    }
    {
        TfmHikakuMess2 box;
        box.show();
        box.Button1->click();
        EXPECT_TRUE(TfmHikakuMess2::Answer);
    }
    {
        TfmHikakuMess2 box;
        box.show();
        box.Button2->click();
        EXPECT_FALSE(TfmHikakuMess2::Answer);
    }
}

TEST_F(TusinScreens, TheStepBoxesStartTicked) {
    TfmWaitMess w;
    TfmWaitMess2 w2;
    w.show();
    w2.show();
    EXPECT_TRUE(w.CheckBox1->isChecked());
    EXPECT_FALSE(w.CheckBox5->isChecked());
    EXPECT_EQ(w.CheckBox5->text(), QStringLiteral("経営テスミル（クラウド）へデータ送信"));
    EXPECT_TRUE(w2.CheckBox1->isChecked());
    EXPECT_EQ(w.Timer1->interval(), 100);
    EXPECT_TRUE(w.ClipFile.endsWith(QStringLiteral("/progress.avi")));
}

// A step box made without an owner takes the screen that opened the last one; once that screen
// is gone the box stands alone rather than on a freed window.
TEST_F(TusinScreens, AStepBoxNeverTakesAScreenThatIsGoneAsItsOwner) {
    {
        TfmDataTusin screen;
        TfmWaitMess::OwnerWindow = &screen;  // as the flow does before it opens a box
        TfmWaitMess2::OwnerWindow = &screen;
        TfmWaitMess w;
        TfmWaitMess2 w2;
        EXPECT_EQ(w.parentWidget(), &screen);
        EXPECT_EQ(w2.parentWidget(), &screen);
    }
    ASSERT_EQ(static_cast<QWidget*>(TfmWaitMess::OwnerWindow), nullptr);
    ASSERT_EQ(static_cast<QWidget*>(TfmWaitMess2::OwnerWindow), nullptr);
    TfmWaitMess w;
    TfmWaitMess2 w2;
    w.show();
    w2.show();
    QApplication::processEvents();
    EXPECT_EQ(w.parentWidget(), nullptr);
    EXPECT_EQ(w2.parentWidget(), nullptr);
}

// The hint of every layout shows whole at the screen's design size (the server check's
// narrower memo included).
TEST_F(TusinScreens, EveryLayoutsHintShowsWhole) {
    for (int type : {1, 2, 8, 25}) {
        SCOPED_TRACE(type);
        TfmDataTusin f;
        f.SetParams({"SyoriType=" + std::to_string(type)});
        f.Relay->serverInfo() = cannedSlots();
        f.ShowSlotList();
        if (type == 8) f.HintArea->setFixedWidth(controls::scaleFrom96(822, &f));
        f.show();
        EXPECT_LE(f.HintArea->toPlainText().count(QLatin1Char('\n')) + 1, 4) << "a hint of up to four lines";
        EXPECT_TRUE(controls_test::showsAllLines(f.HintArea)) << f.HintArea->toPlainText().toStdString();
        // The keys stand below the memo, inside the screen.
        EXPECT_GT(f.ESC->y(), f.HintArea->geometry().bottom());
        EXPECT_LE(f.pnlBottom->y() + f.ESC->geometry().bottom(), f.height());
        f.hide();
    }
}

// Every header shows whole inside the grid, beside the vertical scroll bar of the ten-row
// layouts too: each section ends inside the view and is wide enough for its text.
TEST_F(TusinScreens, EveryHeaderShowsWholeBesideTheScrollBar) {
    for (int type : {1, 2, 8, 25}) {
        SCOPED_TRACE(type);
        TfmDataTusin f;
        f.SetParams({"SyoriType=" + std::to_string(type)});
        f.Relay->serverInfo() = cannedSlots();
        f.ShowSlotList();
        f.show();
        QApplication::processEvents();
        QHeaderView* header = f.PerfectGrid1->horizontalHeader();
        const QFontMetrics metrics(header->font());
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int c = 0; c < f.PerfectGrid1->columnCount(); ++c) {
            const QString text = f.PerfectGrid1->horizontalHeaderItem(c)->text();
            if (header->isSectionHidden(c) || text.isEmpty()) continue;
            SCOPED_TRACE(text.toStdString());
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), header->viewport()->width());
            EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(text) + 2 * margin);
        }
        if (type != 8) {
            EXPECT_TRUE(f.PerfectGrid1->verticalScrollBar()->isVisible()) << "ten rows scroll";
        }
        f.hide();
    }
}

// The hint memo is read-only, not disabled: its text is drawn in the ordinary text colour (the
// server check's and the relay send's hints alike).
TEST_F(TusinScreens, TheHintIsDrawnInTheOrdinaryTextColour) {
    for (int type : {1, 8}) {
        SCOPED_TRACE(type);
        TfmDataTusin f;
        f.SetParams({"SyoriType=" + std::to_string(type)});
        f.Relay->serverInfo() = cannedSlots();
        f.ShowSlotList();
        f.show();
        QApplication::processEvents();
        const QPalette& pal = f.HintArea->palette();
        const QColor active = pal.color(QPalette::Active, QPalette::Text);
        ASSERT_NE(active, pal.color(QPalette::Disabled, QPalette::Text));
        const QImage shot = f.HintArea->grab().toImage();
        int inkPixels = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) inkPixels += shot.pixelColor(x, y) == active;
        EXPECT_GT(inkPixels, 50) << "the hint's strokes in the text colour";
        f.hide();
    }
}

// F1 opens the screen's page of the manual; without the page it says that the help is not
// installed instead of doing nothing.
TEST_F(TusinScreens, FOneSaysWhenTheHelpIsNotInstalled) {
    SystemDef.HelpDir = (tmp.path() / "help").string();
    std::vector<std::string> opened;
    SetHelpPageOpener([&](const std::string& path) {
        opened.push_back(path);
        return 0;
    });
    TfmDataTusin f;
    f.SetParams({"SyoriType=1"});
    f.HelpPage = "tsusin01.html";
    f.SetFKeyCaptions();
    f.F1Click(f.F[0]);
    EXPECT_TRUE(ui.saw("ヘルプがインストールされていません。")) << ui.texts();
    EXPECT_TRUE(opened.empty());

    const std::filesystem::path page = HelpPagePath("tsusin01.html");
    std::filesystem::create_directories(page.parent_path());
    std::ofstream(page) << "<html></html>";
    ui.seen.clear();
    f.F1Click(f.F[0]);
    EXPECT_EQ(opened, std::vector<std::string>{page.string()});
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();
    SetHelpPageOpener(nullptr);
}

// The step boxes open centred on the screen, also over a communication screen that is not shown
// (the cloud-share receive of the data selection).
TEST_F(TusinScreens, TheStepBoxesOpenCentredOnTheScreen) {
    TfmDataTusin owner;
    TfmWaitMess2 w2(&owner);
    TfmWaitMess w(&owner);
    for (QDialog* box : {static_cast<QDialog*>(&w2), static_cast<QDialog*>(&w)}) {
        box->show();
        QApplication::processEvents();
        const QPoint centre = box->screen()->availableGeometry().center();
        EXPECT_LE((box->frameGeometry().center() - centre).manhattanLength(), 2) << box->objectName().toStdString();
        // Placed by the program: the window manager keeps the place instead of choosing one
        // beside an owner that is not on screen.
        EXPECT_TRUE(box->testAttribute(Qt::WA_Moved)) << box->objectName().toStdString();
        box->hide();
    }
}
