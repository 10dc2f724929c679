// The margins form: its key filter, the limits of its fields and the values it hands back.
#include "print/TEdit512.h"
#include "print/Tfmyohaku.h"
#include "print/marginvalues.h"

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// A key is judged by the text already there and by whether it replaces all of it: a minus is
// refused after "5" but accepted when the whole "5" is replaced, and a zero may not follow a lone
// "0" or "-".
TEST(MarginsForm, SignedIntegerKeyFilter) {
    struct Case {
        char key;
        const char* text;
        bool whole;
        bool passes;
    };
    const Case cases[] = {
        {'-', "", false, true},   {'-', "5", false, false}, {'-', "5", true, true},  {'0', "0", false, false},
        {'0', "0", true, true},   {'0', "-", false, false}, {'0', "5", false, true}, {'7', "", false, true},
        {'\b', "5", false, true}, {'a', "", false, false},  {'.', "1", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterSignedIntegerKey(c.key, c.text, c.whole).has_value(), c.passes) << c.key << " on " << c.text;
}

TEST(MarginsForm, FieldsAreCorrectedOnLeavingAndOnOk) {
    Tfmyohaku f;
    f.edTop->setText(QStringLiteral("250"));
    // The exit handler is called directly, with the field to correct as its argument, so no focus
    // change is needed.
    f.ED_TOPExit(f.edTop);
    EXPECT_EQ(f.edTop->text(), "100");
    EXPECT_EQ(f.TopMargin(), 100);
    f.edLeft->setText(QStringLiteral("abc"));
    f.ED_TOPExit(f.edLeft);
    EXPECT_EQ(f.LeftMargin(), 0);
    // The field shows the distance from 1000. 1060 would be 60, beyond the limit of 50, so it
    // shows 0 and reads back as 1000 below; -50 is within the limit and reads back as 950.
    f.setVertRatio(1060);
    EXPECT_EQ(f.edVert->text(), "0") << "outside 950 to 1050 shows no correction";
    f.edHorz->setText(QStringLiteral("-50"));
    // Saves a picture of the form only when the variable is set; no check depends on it.
    if (qEnvironmentVariableIsSet("RENDO_SNAPSHOT_DIR"))
        f.grab().save(QDir(qEnvironmentVariable("RENDO_SNAPSHOT_DIR")).filePath(QStringLiteral("margins.png")));
    f.Button1Click();
    EXPECT_EQ(f.VertRatio(), 1000);
    EXPECT_EQ(f.HorzRatio(), 950);
}

TEST(MarginsForm, Edit512Values) {
    TEdit512 e;
    e.setText(QStringLiteral("7"));
    // Setting zero leaves the text as it was, whereas -12 replaces it.
    e.setLong(0);
    EXPECT_EQ(e.text(), "7");
    e.setLong(-12);
    EXPECT_EQ(e.Long(), -12);
    e.setText(QStringLiteral("x1"));
    EXPECT_EQ(e.Long(), 0);
    // Curr counts ten-thousandths, so 12345 is shown as 1.2345.
    e.setCurr(12345);
    EXPECT_EQ(e.text(), "1.2345");
    EXPECT_EQ(e.Curr(), 12345);
}

TEST(MarginsForm, ACorrectedNumberIsExplainedAndOkShowsItFirst) {
    Tfmyohaku f;
    // The form must be shown, as isVisible() on the note is false while its window is hidden.
    f.show();
    // leaving a field with a number beyond its limit says why it changed
    f.edTop->setText(QStringLiteral("250"));
    // The event is sent straight to the field, so the test does not depend on the window system
    // granting focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(f.edTop, &out);
    EXPECT_EQ(f.edTop->text(), "100");
    EXPECT_EQ(f.lblNote->text(), "上余白は -100 ～ 100 の範囲です。250 を 100 にしました。");
    EXPECT_TRUE(f.lblNote->isVisible());
    // a number corrected only by OK is shown before OK takes it
    f.edHorz->setText(QStringLiteral("-70"));
    // The first click corrects -70 to -50 and keeps the form open so that the change can be seen;
    // the second finds nothing to correct and accepts.
    f.Button1Click();
    EXPECT_EQ(f.result(), QDialog::Rejected) << "still open";
    EXPECT_EQ(f.edHorz->text(), "-50");
    EXPECT_EQ(f.lblNote->text(), "横補正は -50 ～ 50 の範囲です。-70 を -50 にしました。");
    f.Button1Click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.TopMargin(), 100);
    EXPECT_EQ(f.HorzRatio(), 950);
}

TEST(MarginsForm, PictureAndButtonShowWholeAtBothHeights) {
    Tfmyohaku f;
    for (int h : {320, 220}) {
        SCOPED_TRACE(h);
        // The form is laid out at two heights, the lower one with GroupBox3 hidden.
        f.GroupBox3->setVisible(h == 320);
        f.resize(235, h);
        f.show();
        // The button's geometry is relative to Panel1, so it is moved by the panel's position
        // before being compared with the form.
        const QRect button = f.Button1->geometry().translated(f.Panel1->pos());
        EXPECT_TRUE(f.rect().contains(button)) << "OK stays on the form";
        EXPECT_GE(f.lblNote->y(), f.GroupBox2->geometry().bottom()) << "the note sits under the margins group";
        if (h == 320) {
            EXPECT_GE(f.lblNote->y(), f.GroupBox3->geometry().bottom());
        }
        EXPECT_LE(f.lblNote->geometry().bottom(), f.Panel1->y());
    }
    // the picture of the directions fits its place, "(1/10)mm" uncut, above the group's hint
    QFontMetrics fm(f.Memo1->font());
    // Measured with the memo's own font, so the check holds whatever font the platform supplies.
    EXPECT_GE(f.Memo1->width(), fm.horizontalAdvance(QStringLiteral("　↓ (1/10)mm")));
    EXPECT_LE(f.Memo1->geometry().right(), f.GroupBox2->contentsRect().right());
    EXPECT_LE(f.Memo1->geometry().bottom(), f.Label1->y());
}

}  // namespace
