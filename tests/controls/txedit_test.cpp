#include "controls/TxEdit.h"
#include "inputform.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace controls;
using controls_test::InputForm;

TEST(TxEdit, EnterAndUpMoveTheFocusWithoutPressingTheDefaultButton) {
    InputForm<TxEdit> f;
    f.control->setText("abc");
    f.focusControl();
    f.press(Qt::Key_Return);
    EXPECT_EQ(f.focused(), f.last);
    f.focusControl();
    f.press(Qt::Key_Up);
    EXPECT_EQ(f.focused(), f.first);
    EXPECT_EQ(f.defaultPresses, 0);

    // Down, Left and Right act inside the text with the default KeyStyles.
    f.focusControl();
    f.control->setCursorPosition(1);
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Left, Qt::Key_Right}) {
        f.press(k);
        EXPECT_EQ(f.focused(), f.control);
    }
    // A shift state never moves.
    f.press(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(f.focused(), f.control);

    // Without ksEnter, Enter reaches the dialog's default button.
    f.control->setKeyStyles({ksUp});
    f.press(Qt::Key_Return);
    EXPECT_EQ(f.defaultPresses, 1);
    EXPECT_EQ(f.focused(), f.control);
}

TEST(TxEdit, LeftAndRightLeaveOnlyFromTheEnds) {
    InputForm<TxEdit> f;
    f.control->setKeyStyles({ksEnter, ksUp, ksLeft, ksRight});
    f.control->setText("abc");

    // Everything is selected on entry: both leave at once.
    f.focusControl();
    f.press(Qt::Key_Left);
    EXPECT_EQ(f.focused(), f.first);
    f.focusControl();
    f.press(Qt::Key_Right);
    EXPECT_EQ(f.focused(), f.last);

    // After moving the caret inside: Left leaves only from position 0, Right never with text.
    f.focusControl();
    f.control->setCursorPosition(1);
    f.press(Qt::Key_Left);  // to 0
    EXPECT_EQ(f.focused(), f.control);
    EXPECT_EQ(f.control->cursorPosition(), 0);
    f.press(Qt::Key_Left);
    EXPECT_EQ(f.focused(), f.first);

    f.control->setCursorPos(cpRight);
    f.focusControl();
    EXPECT_EQ(f.control->cursorPosition(), 3);
    EXPECT_FALSE(f.control->hasSelectedText());
    f.press(Qt::Key_Right);
    EXPECT_EQ(f.focused(), f.control);
    f.control->clear();
    f.press(Qt::Key_Right);
    EXPECT_EQ(f.focused(), f.last);

    f.control->setText("abc");
    f.control->setCursorPos(cpLeft);
    f.focusControl();
    EXPECT_EQ(f.control->cursorPosition(), 0);
}

TEST(TxEdit, CurrAndLong) {
    TxEdit e;
    struct Case {
        const char* text;
        int asLong;
        std::int64_t currRaw;
    } cases[] = {
        {"1234", 1234, 12340000}, {"-12", -12, -120000}, {"1,234", 0, 0}, {"", 0, 0},
        {"abc", 0, 0},            {"12.5", 0, 125000},   {"99999999999", 0, 999999999990000},
    };
    for (const Case& c : cases) {
        e.setText(c.text);
        EXPECT_EQ(e.Long(), c.asLong) << c.text;
        EXPECT_EQ(e.Curr().raw(), c.currRaw) << c.text;
    }
    // Assigning 0 leaves the text; other values rewrite it.
    e.setText("0012");
    e.setLong(0);
    e.setCurr(Currency{});
    EXPECT_EQ(e.text(), "0012");
    e.setLong(-5);
    EXPECT_EQ(e.text(), "-5");
    e.setCurr(Currency::fromRaw(125000));
    EXPECT_EQ(e.text(), "12.5");
}

TEST(TxEdit, PasteIsRefusedOnlyWhileTheInputMethodIsOff) {
    InputForm<TxEdit> f;
    QGuiApplication::clipboard()->setText("pasted");
    f.control->setImeMode(imDisable);
    f.focusControl();
    f.press(Qt::Key_V, Qt::ControlModifier);
    f.press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(f.control->text(), "");

    f.control->setImeMode(imDontCare);
    f.press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.control->text(), "pasted");

    f.control->clear();
    f.control->setImeMode(imDisable);
    f.control->setKillPaste(false);
    f.press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.control->text(), "pasted");
}

TEST(TxEdit, ReadingOfTypedTextAndCompositions) {
    InputForm<TxEdit> f;
    f.control->setKanaSw(true);
    f.focusControl();
    QTest::keyClicks(f.control, "ab");
    controls_test::compose(f.control, {"k", "か", "かぶ", "株"}, "株");
    controls_test::compose(f.control, {"しき", "式"}, "式");
    EXPECT_EQ(f.control->text(), "ab株式");
    EXPECT_EQ(f.control->kana(), "abｶﾌﾞｼｷ");
    // Deleting does not shorten the reading; an empty assignment does not clear it.
    f.press(Qt::Key_Backspace);
    f.control->setKana("");
    EXPECT_EQ(f.control->kana(), "abｶﾌﾞｼｷ");

    // Re-entering clears it.
    f.first->setFocus(Qt::TabFocusReason);
    f.focusControl();
    EXPECT_EQ(f.control->kana(), "");

    // Without KanaSw nothing is captured; an assigned reading is read back converted.
    f.control->setKanaSw(false);
    f.first->setFocus(Qt::TabFocusReason);
    f.focusControl();
    QTest::keyClicks(f.control, "x");
    EXPECT_EQ(f.control->kana(), "");
    f.control->setKana("かな");
    EXPECT_EQ(f.control->kana(), "ｶﾅ");
}
