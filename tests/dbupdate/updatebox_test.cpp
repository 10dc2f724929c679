// The update dialog's states after PrepareUpdate, as widgets.
#include "dbupdate/TDbUpdateBox.h"
#include "tests/dbupdate/dbupdatetest.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdlib>

namespace {

// RENDO_SCREEN_HOLD_MS keeps the dialog on screen for a look under a real display.
void hold(QWidget& w) {
    // Without the variable the dialog is never shown, so an ordinary run goes straight on. A value
    // that is not a number counts as 0 in atoi, which shows the dialog without a noticeable wait.
    if (const char* ms = std::getenv("RENDO_SCREEN_HOLD_MS")) {
        w.show();
        QTest::qWait(std::atoi(ms));
    }
}

}  // namespace

TEST(TDbUpdateBox, CompanyUpdateNeedsTheAgreementAndListsThePendingSteps) {
    resetProcessState();
    TDbUpdateBox box;
    box.PrepareUpdate(1, "10.0.5");
    EXPECT_TRUE(box.UpdateNeeded());
    // Has to be an ASSERT: the lines below dereference items 0, 2 and 3, and topLevelItem gives
    // null for a row that does not exist.
    ASSERT_EQ(box.ListView1->topLevelItemCount(), 4);
    EXPECT_EQ(box.ListView1->topLevelItem(0)->text(0).toStdString(), "11.0.0");
    EXPECT_EQ(box.ListView1->topLevelItem(2)->text(1).toStdString(), "１９ 消費税改正版のデータ形式に変換");
    EXPECT_EQ(box.lblTitle1->text().toStdString(), "会計データの更新を行います。");
    EXPECT_FALSE(box.btnOk->isEnabled());
    // isHidden is asked because the dialog has not been shown yet: isVisible would be false for
    // its buttons whether or not PrepareUpdate hid them.
    EXPECT_FALSE(box.btnCancel->isHidden());
    box.cboxAgree->setChecked(true);
    EXPECT_TRUE(box.btnOk->isEnabled());
    // Choosing a row is what brings its explanation into RichEdit1, so the current item is set
    // before the text is read.
    box.ListView1->setCurrentItem(box.ListView1->topLevelItem(3));
    EXPECT_TRUE(box.RichEdit1->toPlainText().startsWith(QStringLiteral("１）データを参照専用")));
    hold(box);
}

TEST(TDbUpdateBox, SystemUpdateHasNoAgreementAndNoCancel) {
    resetProcessState();
    TDbUpdateBox box;
    box.PrepareUpdate(0, "12.0.0");
    EXPECT_FALSE(box.UpdateNeeded());
    EXPECT_EQ(box.ListView1->topLevelItemCount(), 0);
    EXPECT_TRUE(box.cboxAgree->isHidden());
    EXPECT_TRUE(box.btnCancel->isHidden());
    // With no agreement box to tick, OK has to be usable from the start, even though the list is
    // empty.
    EXPECT_TRUE(box.btnOk->isEnabled());
    EXPECT_EQ(box.lblTitle1->text().toStdString(), "システムデータの更新を行います。");
}
