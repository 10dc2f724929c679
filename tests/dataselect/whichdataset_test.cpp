// The take-out method choice as a widget (offscreen): which way is offered and ticked for a data
// set that is or is not taken out, where the focus goes, what OK answers, and the keys it eats.
#include "controls/TInputDlgBox.h"
#include "controls/TxPlButton.h"
#include "controls/dpiscale.h"
#include "dataselect/TWhichDataSetBox.h"
#include "tests/controls/support.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Shown {
    int alreadyTakenOut, result;
    bool takeOutEnabled, takeOutTicked, bringBackTicked, focusOnTakeOut;
};

TEST(WhichDataSet, OffersAndTicksTheWayForTheRowsLockState) {
    for (const Shown& c : std::vector<Shown>{{0, 0, true, true, false, true},
                                             {1, 0, false, false, true, false},
                                             {0, 1, true, false, true, true},
                                             {1, 1, false, false, true, false}}) {
        TWhichDataSetBox box;
        box.Result = c.result;
        box.AlreadyTakenOut = c.alreadyTakenOut;
        box.Prepare(1);
        box.show();
        QApplication::processEvents();
        const std::string where = "taken out " + std::to_string(c.alreadyTakenOut) + ", result " + std::to_string(c.result);
        EXPECT_EQ(box.windowTitle(), "データの持ち出し／持ち帰り");
        EXPECT_EQ(box.btnMochidashi->isEnabled(), c.takeOutEnabled) << where;
        EXPECT_TRUE(box.btnMochikaeri->isEnabled()) << where;
        EXPECT_EQ(box.btnMochidashi->isChecked(), c.takeOutTicked) << where;
        EXPECT_EQ(box.btnMochikaeri->isChecked(), c.bringBackTicked) << where;
        EXPECT_EQ(box.focusWidget(), c.focusOnTakeOut ? box.btnMochidashi : box.btnMochikaeri) << where;
        EXPECT_FALSE(box.PositionPending);
        box.btnOKClick();
        EXPECT_EQ(box.result(), 1);
        EXPECT_EQ(box.Result, c.takeOutTicked ? 0 : 1) << where;
    }
}

TEST(WhichDataSet, OkAnswersTheTickedWayAndTheHintsAreSet) {
    TWhichDataSetBox box;
    box.Prepare(1);
    EXPECT_TRUE(box.btnMochidashi->isChecked()) << "ticked from creation on";
    EXPECT_TRUE(box.Initialized);
    box.btnMochikaeri->setChecked(true);
    box.btnOKClick();
    EXPECT_EQ(box.Result, 1);
    box.btnMochidashi->setChecked(true);
    box.btnOKClick();
    EXPECT_EQ(box.Result, 0);
    EXPECT_EQ(controls::controlHint(box.btnMochidashi).toStdString(),
              "データの処理方法を選択します。|データを持ち出すため、「データ選択（サーバ）」画面で選択した場所にあるデータをコンピュータ"
              "内のデータエリアへコピーします。");
    EXPECT_EQ(controls::controlHint(box.btnMochikaeri).toStdString(),
              "データの処理方法を選択します。|データを持ち帰ったため、「データ選択（サーバ）」画面で選択した場所へコンピュータ内のデータ"
              "エリアよりコピーします。");
    EXPECT_EQ(controls::controlHint(box.btnOK).toStdString(), "内容を登録して画面を閉じます。|内容を登録して画面を閉じます。");
    EXPECT_EQ(controls::controlHint(box.btnCancel).toStdString(), "画面を閉じます。|画面を閉じます。");
}

// The box is answered by the keyboard: the focused way shows its focus frame as soon as the box
// opens, not only after the first key.
TEST(WhichDataSet, TheFocusedWayShowsItsFocusFromTheStart) {
    for (int alreadyTakenOut : {0, 1}) {
        TWhichDataSetBox box;
        box.AlreadyTakenOut = alreadyTakenOut;
        box.Prepare(1);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        QRadioButton* focused = alreadyTakenOut ? box.btnMochikaeri : box.btnMochidashi;
        EXPECT_TRUE(controls_test::drawsFocusFrame(focused)) << "taken out " << alreadyTakenOut;
    }
}

// Driven as a modal dialog by the keyboard: function keys do nothing, Esc closes without a
// choice, and the keys reach OK.
TEST(WhichDataSet, FunctionKeysAreEatenAndEscClosesWithoutAChoice) {
    {
        TWhichDataSetBox box;
        box.Prepare(1);
        bool stillOpen = false;
        controls_test::whenModal([&](QDialog* d) {
            for (Qt::Key k : {Qt::Key_F1, Qt::Key_F3, Qt::Key_F8, Qt::Key_F12}) QTest::keyClick(QApplication::focusWidget(), k);
            QApplication::processEvents();
            stillOpen = d->isVisible();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        EXPECT_NE(box.exec(), 1);
        EXPECT_TRUE(stillOpen);
    }
    {
        TWhichDataSetBox box;
        box.Prepare(1);
        controls_test::whenModal([&](QDialog*) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // to bring-back
            box.btnOK->Click();
        });
        EXPECT_EQ(box.exec(), 1);
        EXPECT_EQ(box.Result, 1);
    }
    {
        // Enter moves from the ticked way on to OK, and a second Enter confirms it.
        TWhichDataSetBox box;
        box.AlreadyTakenOut = 1;
        box.Prepare(1);
        QWidget* afterFirstEnter = nullptr;
        controls_test::whenModal([&](QDialog*) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            afterFirstEnter = QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        EXPECT_EQ(box.exec(), 1);
        EXPECT_EQ(afterFirstEnter, box.btnOK);
        EXPECT_EQ(box.Result, 1);
    }
}

}  // namespace

namespace {

// The choice has room: its buttons stand below the second way with a gap and clear of the
// bottom edge, in the font the form is shown in.
TEST(WhichDataSet, TheButtonsStandClearOfTheChoiceAndTheEdge) {
    TWhichDataSetBox box;
    box.Prepare(1);
    box.show();
    QApplication::processEvents();
    const int gap = controls::scaleFrom96(8, &box);
    EXPECT_GE(box.btnOK->y() - box.btnMochikaeri->geometry().bottom(), gap);
    EXPECT_GE(box.height() - 1 - box.btnOK->geometry().bottom(), gap);
    EXPECT_GE(box.btnMochikaeri->y() - box.btnMochidashi->geometry().bottom(), 0);
}

}  // namespace
