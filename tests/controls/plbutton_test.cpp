/*
 * Checks a panel-like button with two caption lines and a picture. In a dialog, a click by mouse
 * or key raises clicked and then hands the button's modal result to the dialog, which ends exec
 * with it. ButtonDialog supplies such a dialog and counts the clicks. The last two cases need no
 * dialog: they read the computed caption positions and the effect of property changes directly.
 */
#include "controls/TxPlButton.h"
#include "support.h"

#include <QDialog>
#include <QLineEdit>
#include <QPicture>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace controls;
using namespace controls_test;

namespace {

// The dialog is declared first because the edit and the button take it as parent while they are
// initialised. It also deletes them. The lambda holds this, so an object must stay where it was
// built.
struct ButtonDialog {
    QDialog dialog;
    QLineEdit* edit = new QLineEdit(&dialog);
    TxPlButton* button = new TxPlButton(&dialog);
    int clicks = 0;
    ButtonDialog(int modalResult) {
        dialog.resize(240, 100);
        edit->setGeometry(10, 10, 100, 22);
        button->setGeometry(10, 50, 75, 26);
        button->setModalResult(modalResult);
        QObject::connect(button, &TxPlButton::clicked, [this] { ++clicks; });
    }
};

}  // namespace

TEST(PanelButton, ClickEnterSpaceAndEscHandTheModalResultToTheDialog) {
    enum How { Mouse, Enter, Space, Esc };
    for (How how : {Mouse, Enter, Space, Esc}) {
        SCOPED_TRACE(how);
        ButtonDialog d(ui::mrYes);
        // Only the Esc pass marks the button as the cancel button, so the other passes show that
        // they work without it.
        if (how == Esc) d.button->setCancel(true);
        whenModal([&](QDialog*) {
            switch (how) {
            case Mouse: QTest::mouseClick(d.button, Qt::LeftButton, {}, QPoint(20, 10)); break;
            case Enter:
                d.button->setFocus();
                QTest::keyClick(d.button, Qt::Key_Return);
                break;
            case Space:  // as a Qt button: the click comes when the key is let go
                d.button->setFocus();
                QTest::keyPress(d.button, Qt::Key_Space);
                if (d.clicks != 0) ADD_FAILURE() << "clicked on the press";
                QTest::keyRelease(d.button, Qt::Key_Space);
                break;
            case Esc:  // the focus is elsewhere: the cancel button still answers Esc
                d.edit->setFocus();
                QTest::keyClick(d.edit, Qt::Key_Escape);
                break;
            }
        });
        EXPECT_EQ(d.dialog.exec(), ui::mrYes);
        // Exactly one click: a key handled by both the button and the dialog would count twice.
        EXPECT_EQ(d.clicks, 1);
    }
}

TEST(PanelButton, ShiftEnterAndAZeroResultOnlyRaiseTheClick) {
    ButtonDialog d(ui::mrOk);
    ButtonDialog zero(ui::mrNone);
    int step = 0;
    whenModal([&](QDialog*) {
        d.button->setFocus();
        QTest::keyClick(d.button, Qt::Key_Return, Qt::ShiftModifier);
        // The sign keeps what was seen inside the modal loop: positive if the dialog was still
        // open. The dialog is then ended with mrAbort, which the button cannot return, so the two
        // endings can be told apart.
        step = d.dialog.isVisible() ? 1 : -1;
        d.dialog.done(ui::mrAbort);
    });
    EXPECT_EQ(d.dialog.exec(), ui::mrAbort);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(d.clicks, 1);

    whenModal([&](QDialog*) {
        QTest::mouseClick(zero.button, Qt::LeftButton, {}, QPoint(20, 10));
        step = zero.dialog.isVisible() ? 2 : -2;
        zero.dialog.done(ui::mrAbort);
    });
    EXPECT_EQ(zero.dialog.exec(), ui::mrAbort);
    EXPECT_EQ(step, 2);
}

TEST(PanelButton, AClickHandlerThatFailsIsReportedAndTheDialogGoesOn) {
    ScriptedPresenter presenter;
    PresenterScope scope(&presenter);
    ButtonDialog d(ui::mrOk);
    // The exception must not leave the event loop. It is shown through the presenter as an error
    // with its own text, and the dialog still closes with the button's result.
    QObject::connect(d.button, &TxPlButton::clicked, [] { throw std::runtime_error("書き込みに失敗しました。"); });
    whenModal([&](QDialog*) { QTest::mouseClick(d.button, Qt::LeftButton, {}, QPoint(20, 10)); });
    EXPECT_EQ(d.dialog.exec(), ui::mrOk);
    ASSERT_EQ(presenter.seen.size(), 1u);
    EXPECT_EQ(presenter.seen[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(presenter.seen[0].text, "書き込みに失敗しました。");
}

TEST(PanelButton, CaptionLinesAreCentredAsABlock) {
    TxPlButton b;
    b.resize(120, 60);
    const int h = b.fontMetrics().height();
    b.CaptionA().setCaption("上段");
    b.CaptionB().setCaption("下段");
    auto c = b.captionPlacement();
    // The block is two text heights and a gap of 4. With h = 16 in a height of 60, topA is (60 -
    // 32 - 4) / 2 = 12 and topB is 12 + 16 + 4 = 32.
    EXPECT_EQ(c.topA, (60 - 2 * h - 4) / 2);
    EXPECT_EQ(c.topB, c.topA + h + 4);

    b.CaptionA().setCaption("");
    c = b.captionPlacement();
    // An empty line takes neither height nor gap: with h = 16 the lower caption alone sits at 22.
    EXPECT_EQ(c.topB, (60 - h) / 2);

    b.CaptionA().setCaption("一行");
    b.CaptionB().setCaption("");
    // The upper caption alone sits one pixel lower than that, at 23 for h = 16.
    EXPECT_EQ(b.captionPlacement().topA, (60 - h) / 2 + 1);

    b.CaptionA().setAlignment(taEven);
    b.CaptionA().setLeft(6);
    b.CaptionA().setCaption("取消実行");
    // Under taEven a Left of 6 gives xA = 8, not 6.
    EXPECT_EQ(b.captionPlacement().xA, 8);

    // Setting a top by hand switches the vertical centring off, for the captions and for the
    // picture alike. Otherwise the value 3 would be overridden.
    b.setCaptionTop(3);
    EXPECT_FALSE(b.CaptionVertCenter());
    EXPECT_EQ(b.captionPlacement().topA, 3);
    b.Image().setTop(2);
    EXPECT_FALSE(b.Image().VertCenter());
}

TEST(PanelButton, NameCaptionPicturesFocusAndRegion) {
    QWidget form;
    TxPlButton b(&form);
    b.setObjectName("btnExec");
    EXPECT_EQ(b.CaptionA().Caption(), "btnExec");
    b.CaptionA().setCaption("実行");
    // The object name serves as caption only until a caption is set, so this second name must not
    // replace it.
    b.setObjectName("btnRun");
    EXPECT_EQ(b.CaptionA().Caption(), "実行");

    QPixmap pix(16, 16);
    pix.fill(Qt::red);
    b.Image().setPicture(pix);
    EXPECT_TRUE(b.Image().hasPicture());
    // An empty QPicture takes the earlier pixmap away, and a value that is no graphic does not
    // count as a picture.
    b.Image().setPicture(QVariant::fromValue(QPicture()));
    EXPECT_FALSE(b.Image().hasPicture());
    b.Image().setPicture(QVariant(QStringLiteral("not a graphic")));
    EXPECT_FALSE(b.Image().hasPicture());

    b.setHasFocus(false);
    EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);

    b.resize(80, 30);
    b.setButtonStyle(bsRoundRect);
    EXPECT_FALSE(b.mask().isEmpty());
    // The rounded corner is cut out of the mask. An empty mask, as after bsNormal, means that the
    // widget has its full rectangle.
    EXPECT_FALSE(b.mask().contains(QPoint(0, 0)));
    b.setButtonStyle(bsNormal);
    EXPECT_TRUE(b.mask().isEmpty());
}
