/*
 * Checks how Enter and the arrow keys move the focus between controls, and when Enter still
 * reaches the dialog's default button. Most tests build a NavForm, send a key through press() and
 * then compare the dialog's focus widget with the neighbours in tab order, while a counter on the
 * OK button shows whether the default button was pressed. The key style set of a control decides
 * which keys move the focus. The last two tests work without the form: one sends a key event to a
 * lone check box, the other checks the bit values of the sets.
 */
#include "controls/TxCheckBox.h"
#include "controls/TxMaskEdit.h"
#include "controls/TxRadioButton.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace controls;

namespace {

// A dialog with a default button and, between two plain edits, one control of each kind.
struct NavForm {
    // Declared first because the other members take it as their parent, and it deletes them. Qt's
    // tab order follows the order of creation, so the order of these members is the order around()
    // relies on.
    QDialog dialog;
    QLineEdit* first = new QLineEdit(&dialog);
    TxCheckBox* check = new TxCheckBox(&dialog);
    TxRadioButton* radio = new TxRadioButton(&dialog);
    TxMaskEdit* mask = new TxMaskEdit(&dialog);
    QLineEdit* last = new QLineEdit(&dialog);
    QPushButton* ok = new QPushButton("OK", &dialog);
    int defaultPresses = 0;

    NavForm() {
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* w : std::initializer_list<QWidget*>{first, check, radio, mask, last, ok}) layout->addWidget(w);
        check->setText("check");
        radio->setText("radio");
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++defaultPresses; });
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    // The control of a kind and its neighbours in tab order.
    std::tuple<QWidget*, QWidget*, QWidget*> around(int kind) {
        // The kind must be 0 to 2, as its neighbours are read too. Kind 2 gives the mask edit,
        // with the radio button before it and the last edit after it.
        QWidget* order[] = {first, check, radio, mask, last};
        return {order[kind + 1], order[kind], order[kind + 2]};
    }
    // Only the cast that matches the widget's class succeeds, so one call serves all three kinds.
    void setStyles(QWidget* w, TKeyStyles s) {
        if (auto* c = qobject_cast<TxCheckBox*>(w)) c->setKeyStyles(s);
        if (auto* r = qobject_cast<TxRadioButton*>(w)) r->setKeyStyles(s);
        if (auto* m = qobject_cast<TxMaskEdit*>(w)) m->setKeyStyles(s);
    }
    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Each press starts from the target again, wherever the last key moved the focus.
        // OtherFocusReason matters for line edits: QLineEdit selects its text on tab focus, which
        // would disturb a caret set beforehand.
        target->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(target, key, mods);
    }
};

const char* kKindNames[] = {"TxCheckBox", "TxRadioButton", "TxMaskEdit"};

}  // namespace

TEST(KeyNavigation, EnterAndUpMoveTheFocusWithoutPressingTheDefaultButton) {
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kKindNames[kind]);
        NavForm f;
        auto [control, previous, next] = f.around(kind);

        f.press(control, Qt::Key_Return);
        EXPECT_EQ(f.dialog.focusWidget(), next);
        // The Enter key of the number pad arrives with KeypadModifier, which must not count as a
        // shift state.
        f.press(control, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(f.dialog.focusWidget(), next);
        f.press(control, Qt::Key_Up);
        EXPECT_EQ(f.dialog.focusWidget(), previous);
        EXPECT_EQ(f.defaultPresses, 0);

        // A shift state never moves the focus through this feature.
        f.press(control, Qt::Key_Up, Qt::ShiftModifier);
        EXPECT_EQ(f.dialog.focusWidget(), control);
        f.press(control, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(f.dialog.focusWidget(), control);
    }
}

TEST(KeyNavigation, WithoutEnterInKeyStylesTheDefaultButtonIsPressed) {
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kKindNames[kind]);
        NavForm f;
        auto [control, previous, next] = f.around(kind);
        // Without ksEnter the control leaves Enter to the dialog, which clicks its default button.
        f.setStyles(control, {ksUp});
        f.press(control, Qt::Key_Return);
        EXPECT_EQ(f.defaultPresses, 1);
        EXPECT_EQ(f.dialog.focusWidget(), control);
        // An empty set is the standard control.
        f.setStyles(control, {});
        f.press(control, Qt::Key_Return);
        EXPECT_EQ(f.defaultPresses, 2);
    }
}

TEST(KeyNavigation, DownAndRightMoveOnlyWhenNamed) {
    NavForm f;
    f.check->setKeyStyles({ksEnter, ksUp, ksDown, ksRight, ksLeft});
    f.press(f.check, Qt::Key_Down);
    EXPECT_EQ(f.dialog.focusWidget(), f.radio);
    f.press(f.check, Qt::Key_Right);
    EXPECT_EQ(f.dialog.focusWidget(), f.radio);
    f.press(f.check, Qt::Key_Left);
    EXPECT_EQ(f.dialog.focusWidget(), f.first);

    // The mask edit keeps Left and Right for its caret unless they are named.
    f.mask->setText("abc");
    // The mask edit still has its default styles, so Right takes the caret from 1 to 2 and the
    // focus stays.
    f.mask->setCursorPosition(1);
    f.press(f.mask, Qt::Key_Right);
    EXPECT_EQ(f.dialog.focusWidget(), f.mask);
    EXPECT_EQ(f.mask->cursorPosition(), 2);
}

// The handlers set the character and the key to null, yet the focus moves. Both presses reach
// OnKeyDown, giving 2, but only Return brings a carriage return to OnKeyPress, giving 1.
TEST(KeyNavigation, HandlersThatClearTheKeyDoNotStopTheMove) {
    NavForm f;
    int pressSeen = 0, downSeen = 0;
    f.check->OnKeyPress = [&](QObject*, QChar& ch) {
        if (ch == QChar(u'\r')) ++pressSeen;
        ch = QChar();
    };
    f.check->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
        ++downSeen;
        key = 0;
    };
    f.press(f.check, Qt::Key_Return);
    EXPECT_EQ(f.dialog.focusWidget(), f.radio);
    f.press(f.check, Qt::Key_Up);
    EXPECT_EQ(f.dialog.focusWidget(), f.first);
    EXPECT_EQ(pressSeen, 1);
    EXPECT_EQ(downSeen, 2);
    EXPECT_EQ(f.defaultPresses, 0);
}

TEST(KeyNavigation, AControlWithoutAFormSwallowsTheKey) {
    TxCheckBox alone;
    alone.show();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    // Key events are created as accepted, so the flag is cleared first; otherwise the check would
    // pass even if nothing handled the key.
    enter.ignore();
    QApplication::sendEvent(&alone, &enter);
    EXPECT_TRUE(enter.isAccepted());
}

TEST(KeyNavigation, KeyStylesKeepOnlyTheFiveMembers) {
    // 5 is binary 101, so two members are on by default.
    EXPECT_EQ(defaultKeyStyles.toByte(), 5);
    EXPECT_EQ(TKeyStyles::fromByte(0xFF).toByte(), 0x1F);
    EXPECT_EQ(TAutoNextCtls::fromByte(0xFF).toByte(), 0x0F);
    TxRadioButton radio;
    EXPECT_EQ(radio.KeyStyles(), defaultKeyStyles);
    // 0xE2 is binary 11100010. The top three bits lie outside the five members and are dropped,
    // which leaves 0x02, the bit of ksLeft.
    radio.setKeyStyles(TKeyStyles::fromByte(0xE2));
    EXPECT_EQ(radio.KeyStyles().toByte(), 0x02);
    EXPECT_TRUE(radio.KeyStyles().contains(ksLeft));
}
