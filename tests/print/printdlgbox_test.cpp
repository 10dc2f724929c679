// The print options dialog by keyboard: Enter on a focused button presses that button, as Space
// does; its buttons are not auto-default (Enter in its fields prints), and Enter on the focused
// キャンセル used to print too.
#include "print/TPrintDlgBox.h"
#include "tests/controls/support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(PrintOptionsDialog, EnterPressesTheFocusedButton) {
    controls_test::ScriptedPresenter quiet;
    controls_test::PresenterScope scope(&quiet);
    struct Case {
        const char* name;
        QPushButton* TPrintDlgBox::*button;
        int resultCode;  // 0 cancelled, 1 print, 2 preview, 3 copy
        int result;
    } const cases[] = {
        {"プレビュー", &TPrintDlgBox::btnPreview, 2, ui::mrOk},
        {"コピー", &TPrintDlgBox::btnCopy, 3, ui::mrOk},
        {"OK", &TPrintDlgBox::btnOK, 1, ui::mrOk},
        {"キャンセル", &TPrintDlgBox::btnCancel, 0, ui::mrCancel},
    };
    for (const Case& c : cases) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Return ? " by Enter" : " by Space"));
            TPrintDlgBox box;
            box.show();
            QPushButton* b = box.*c.button;
            b->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(box.focusWidget(), b);
            QTest::keyClick(b, key);
            EXPECT_FALSE(box.isVisible());
            EXPECT_EQ(box.ResultCode, c.resultCode);
            EXPECT_EQ(box.result(), c.result);
        }
    }
    // Enter in the start page prints, as before.
    TPrintDlgBox box;
    box.show();
    box.txtStartPage->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box.txtStartPage, Qt::Key_Return);
    EXPECT_EQ(box.ResultCode, 1);
}
