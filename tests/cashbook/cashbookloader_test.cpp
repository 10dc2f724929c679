#include "cashbook/TCashBookLoaderBox.h"
#include "cashbook/morvanelogexport.h"
#include "controls/TxPlButton.h"
#include "tests/cashbook/cashbookfixture.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(MorvaneLog, ResultCodeAndExport) {
    TMorvaneSyoriLog log{{"", 2, 101, "警告'です"}, {"", 1, 1, "取り込み処理が成功しました。"}, {"", 3, -100, "失敗"}};
    // An error entry outranks the success entry before it.
    EXPECT_EQ(MorvaneResultCode(log), -100);
    EXPECT_EQ(MorvaneResultCode({log[0], log[1]}), 1);
    EXPECT_EQ(MorvaneResultCode({log[0]}), 101);
    EXPECT_EQ(MorvaneResultCode({}), 0);
    EXPECT_EQ(MorvaneLogFileText(log, 2),
              "警告\t101\t警告'です\t\r\n\r\n情報\t1\t取り込み処理が成功しました。\t\r\n\r\nエラー\t-100\t失敗\t\r\n\r\n");
    EXPECT_EQ(MorvaneLogFileText({log[1]}, 1), "'情報','1','取り込み処理が成功しました。',\r\n\r\n");
    EXPECT_EQ(MorvaneLogFileText({{"", 0, 5, "x"}}, 7), "'','5','x',\r\n\r\n");
}

class CashBookLoaderScreen : public cbtest::CashBookTest {
protected:
    std::string received() const { return (tmp.path() / "work" / "vqacc.fdb").string(); }
    // Closes the modal window that a failed automatic run shows, and notes that it was shown. It
    // looks until the window is there: on a loaded machine the failed run takes its time.
    void closeModalSoon() {
        QObject::disconnect(&closer, nullptr, nullptr, nullptr);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto* w = QApplication::activeModalWidget()) {
                modalShown = true;
                closer.stop();
                if (auto* box = qobject_cast<TCashBookLoaderBox*>(w)) box->btnCancelClick();
            }
        });
        closer.start(50);
    }
    QTimer closer;
    bool modalShown = false;
};

TEST_F(CashBookLoaderScreen, NothingToDoInModeZeroZero) {
    fs::create_directories(fs::path(received()).parent_path());
    fs::copy_file(folderOf(2) + "/vqacc.fdb", received());
    openCompany(1);
    TCashBookLoaderBox box;
    box.setSource(0);
    box.setImportKind(0);
    box.SetReceiveDatabase(received());
    box.Import().Run();
    box.ShowResultTitles();
    EXPECT_EQ(box.GetResultCode(), 0);
    EXPECT_TRUE(box.Import().Log.empty());
    EXPECT_EQ(box.lblTitle1->text(), QStringLiteral("現金出納帳データの取り込みが中止されました。"));
}

// The dialog mode starts by itself 1500 ms after it is shown; the close button waits for the run.
TEST_F(CashBookLoaderScreen, DialogModeRunsAfterShowingAndListsTheLog) {
    openCompany(1);
    TCashBookLoaderBox box;
    box.setSource(0);
    box.setImportKind(1);
    box.SetReceiveDatabase(received());  // no file there: the connection fails
    box.show();
    QTest::qWait(200);
    EXPECT_FALSE(box.btnCancel->isEnabled());
    EXPECT_FALSE(box.btnOk->isVisible());
    EXPECT_TRUE(box.Import().Log.empty());
    QTest::qWait(2000);
    EXPECT_EQ(box.GetResultCode(), -100);
    EXPECT_TRUE(box.btnCancel->isEnabled());
    EXPECT_TRUE(box.btnOutput->isEnabled());
    EXPECT_EQ(box.lblTitle1->text(), QStringLiteral("現金出納帳データの取り込みが中止されました。"));
    ASSERT_EQ(box.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(box.ListView1->topLevelItem(0)->text(0), QStringLiteral("エラー"));
    EXPECT_EQ(box.RichEdit1->toPlainText(), QStringLiteral("会計データの接続に失敗しました。"));
    box.btnCancelClick();
    EXPECT_EQ(box.result(), TCashBookLoaderBox::mrOk);
}

// A successful automatic run shows no window; a failed one shows the log until it is closed.
TEST_F(CashBookLoaderScreen, AutomaticRunsShowTheWindowOnlyAfterFailure) {
    fs::create_directories(fs::path(received()).parent_path());
    fs::copy_file(folderOf(1) + "/vqacc.fdb", received());
    openCompany(1);
    {
        TCashBookLoaderBox box;
        box.setSource(1);
        box.setImportKind(1);
        box.SetReceiveDatabase(received());
        closeModalSoon();
        box.RunAutomatic();
        closer.stop();
        EXPECT_EQ(box.GetResultCode(), 1) << box.Import().Log.back().Text;
        EXPECT_FALSE(modalShown);
        EXPECT_EQ(box.lblTitle1->text(), QStringLiteral("データの取り込みを行いました。"));
    }
    fs::remove(received());
    TCashBookLoaderBox box;
    box.setSource(1);
    box.setImportKind(1);
    box.SetReceiveDatabase(received());
    closeModalSoon();
    box.RunAutomatic();
    EXPECT_TRUE(modalShown);
    EXPECT_EQ(box.GetResultCode(), -100);
    EXPECT_EQ(box.ShownAfterFailure, 1);
}

// The progress stands clear of the buttons, and a long entry (a path has no place to break)
// wraps inside the text box: no sideways scrolling, no scroll bar while the text fits.
TEST_F(CashBookLoaderScreen, TheProgressAndTheEntryTextFit) {
    openCompany(1);
    TCashBookLoaderBox box;
    box.SetAutoStart(0);  // shown to be measured, not to run
    box.show();
    box.pnlProgress->show();
    EXPECT_LT(box.pnlProgress->geometry().right(), box.btnOutput->x());
    for (QWidget* w : {static_cast<QWidget*>(box.Label1), static_cast<QWidget*>(box.ProgressBar1)})
        EXPECT_LE(w->geometry().right(), box.pnlProgress->width() - 1);
    // The journal step's longest progress text fits its label.
    box.Label1->setText(QStringLiteral("現金仕訳の移行中です… (999,999／999,999件)"));
    EXPECT_LE(box.Label1->sizeHint().width(), box.Label1->width());
    box.RichEdit1->setPlainText(QStringLiteral("取り込み元のファイルがありません。") +
                                QString(QStringLiteral("/home/keiri/zelmar/data/0001")).repeated(6));
    QApplication::processEvents();
    EXPECT_EQ(box.RichEdit1->horizontalScrollBar()->maximum(), 0) << "the line is cut";
    EXPECT_FALSE(box.RichEdit1->verticalScrollBar()->isVisible());
}

}  // namespace

namespace {

// Shows the import dialog on a real display for a look by hand (run with
// --gtest_also_run_disabled_tests and QT_QPA_PLATFORM=xcb): a cash book whose cash balance
// differs and whose one account is switched off.
TEST_F(CashBookLoaderScreen, DISABLED_LookAtTheImportDialog) {
    fs::create_directories(fs::path(received()).parent_path());
    fs::copy_file(folderOf(1) + "/vqacc.fdb", received());
    {
        db::Attachment att(received(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        db::Transaction tr(att);
        tr.start();
        db::Statement(tr, "UPDATE KAMOKUMST SET USE=0 WHERE KCODE=(SELECT MAX(KCODE) FROM KAMOKUMST WHERE USE=1)").execute();
        db::Statement(tr, "UPDATE KAMOKU_SZ SET KISHU_KOMI=KISHU_KOMI+1000, KISHU_NUKI=KISHU_NUKI+1000").execute();
        tr.commit();
    }
    openCompany(1);
    TCashBookLoaderBox box;
    box.setSource(0);
    box.setImportKind(1);
    box.SetReceiveDatabase(received());
    const int r = box.exec();
    std::cerr << "modal result " << r << ", result code " << box.GetResultCode() << "\n";
}

}  // namespace
