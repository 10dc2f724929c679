/*
 * Drives the edit with simulated keys, focus changes and input-method commits, then checks its
 * text, caret, selection, reports and which widget ends up with the focus. Each test builds its
 * own dialog, with one widget before the edit, one after it and a default button whose presses are
 * counted. AmountForm presets that dialog for amounts with thousands separators. Unless live
 * separators are on, formatting happens on entry and exit, so the order of setText, focusControl
 * and leave decides which form of the text a test sees.
 */
#include "controls/TZelmarEdit.h"
#include "inputform.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace controls;
using controls_test::InputForm;

namespace {

// The base has already built the control when this constructor runs. Tests override the presets
// where they need another style, no output format or a length limit.
struct AmountForm : InputForm<TZelmarEdit> {
    AmountForm() {
        control->setEditStyle(esNumericMinus);
        control->setOutputFormat("#,##0");
    }
    // Moves the focus by code and not by a key, so key styles and automatic moves play no part and
    // only the exit handling runs.
    void leave() { last->setFocus(Qt::TabFocusReason); }
    // The target is looked up once, before the first key: all keys of one call go to the widget
    // that had the focus then, even if one of them moves the focus on.
    void type(const char* keys) { QTest::keyClicks(QApplication::focusWidget(), keys); }
};

}  // namespace

TEST(TZelmarEdit, EnterMovesOnAndNeverPressesTheDefaultButton) {
    InputForm<TZelmarEdit> f;
    f.focusControl();
    f.press(Qt::Key_Return);
    EXPECT_EQ(f.focused(), f.last);
    // Up is not in the default set; with it, Up moves back.
    f.focusControl();
    f.press(Qt::Key_Up);
    EXPECT_EQ(f.focused(), f.control);
    f.control->setKeyStyles({ksEnter, ksUp});
    f.press(Qt::Key_Up);
    EXPECT_EQ(f.focused(), f.first);
    // The edit wants every key: without ksEnter, Enter still stays with it.
    f.control->setKeyStyles({});
    f.focusControl();
    f.press(Qt::Key_Return);
    EXPECT_EQ(f.focused(), f.control);
    // Enter was pressed twice, once moving on and once staying; neither press may reach the
    // button.
    EXPECT_EQ(f.defaultPresses, 0);
}

TEST(TZelmarEdit, SeparatorsComeOffOnEntryAndBackOnExit) {
    AmountForm f;
    f.control->setText("1234567");
    f.focusControl();
    EXPECT_EQ(f.control->text(), "1234567");
    f.leave();
    EXPECT_EQ(f.control->text(), "1,234,567");
    f.focusControl();
    EXPECT_EQ(f.control->text(), "1234567");
    // Entry selects the whole text, so the next typed character would replace it. A test that
    // wants to add to a text after entry places the caret first.
    EXPECT_EQ(f.control->selectedText(), "1234567");

    // An empty field shows 0, unless blanks are allowed.
    f.control->clear();
    f.leave();
    EXPECT_EQ(f.control->text(), "0");
    f.control->setAllowBlank(true);
    f.focusControl();
    f.control->clear();
    f.leave();
    EXPECT_EQ(f.control->text(), "");

    // Text that is no number counts as 0.
    f.control->setEditStyle(esNumeric);
    // setText does not filter as typing does, so a minus between digits gets in even with this
    // style; it has become 0 once the focus leaves.
    f.control->setText("12-3");
    f.focusControl();
    f.leave();
    EXPECT_EQ(f.control->text(), "0");
}

TEST(TZelmarEdit, LiveSeparatorsKeepTheCaretByItsDigit) {
    AmountForm f;
    f.control->setComma(true);
    f.focusControl();
    f.type("1234");
    EXPECT_EQ(f.control->text(), "1,234");
    EXPECT_EQ(f.control->cursorPosition(), 5);
    // The caret now stands between the 1 and the separator. The 5 goes in there, the digits 15234
    // are grouped anew as 15,234, and the caret stays behind the 5 at position 2.
    f.control->setCursorPosition(1);
    f.type("5");
    EXPECT_EQ(f.control->text(), "15,234");
    EXPECT_EQ(f.control->cursorPosition(), 2);
    // Deletes the 5 and regroups: the caret returns behind the 1, not to the end of the text.
    f.press(Qt::Key_Backspace);
    EXPECT_EQ(f.control->text(), "1,234");
    EXPECT_EQ(f.control->cursorPosition(), 1);
}

TEST(TZelmarEdit, ZeroKeys) {
    AmountForm f;
    // One key press stands for several zeros: here the dot enters three and the plus two, so 1
    // becomes 1000 and then 100000.
    f.control->setZero3Key(zkDot);
    f.control->setZero2Key(zkPlus);
    f.focusControl();
    f.type("1.");
    EXPECT_EQ(f.control->text(), "1000");
    f.type("+");
    EXPECT_EQ(f.control->text(), "100000");
    EXPECT_EQ(f.control->cursorPosition(), 6);

    // Only as many zeros as fit, digits counted without separators.
    f.control->setMaxLength(5);
    f.control->clear();
    f.type("123.");
    EXPECT_EQ(f.control->text(), "12300");

    // With a float style the dot is an ordinary point.
    f.control->setMaxLength(0);
    f.control->setEditStyle(esFloat);
    f.control->clear();
    // The dot is still set as the zero key, yet the style wins: the first dot is inserted as a
    // point, the second is dropped.
    f.type("1.5.");
    EXPECT_EQ(f.control->text(), "1.5");
}

TEST(TZelmarEdit, MinusNegatesAValueAndIsTypedOnZero) {
    AmountForm f;
    f.focusControl();
    f.type("-");
    EXPECT_EQ(f.control->text(), "-");
    f.control->setText("1234");
    f.control->setCursorPosition(1);
    f.type("-");
    EXPECT_EQ(f.control->text(), "-1234");
    // Negating puts the caret at the end, wherever it stood before (here behind the 1).
    EXPECT_EQ(f.control->cursorPosition(), 5);
    f.type("-");
    EXPECT_EQ(f.control->text(), "1234");
    f.control->setText("0");
    f.control->setCursorPosition(1);
    f.type("-");
    // Zero has no sign to turn, so the minus goes in at the caret as an ordinary character.
    EXPECT_EQ(f.control->text(), "0-");
    // With live separators they are drawn again at once.
    f.control->setComma(true);
    f.control->setText("1,234");
    f.type("-");
    EXPECT_EQ(f.control->text(), "-1,234");
    f.leave();
    EXPECT_EQ(f.control->text(), "-1,234");
}

TEST(TZelmarEdit, NumericStylesFilterCharacters) {
    AmountForm f;
    f.control->setEditStyle(esNumeric);
    f.focusControl();
    f.type("1-2.a3");
    EXPECT_EQ(f.control->text(), "123");
    // Ctrl characters (paste, copy) are dropped in a numeric style.
    QGuiApplication::clipboard()->setText("999");
    f.press(Qt::Key_V, Qt::ControlModifier);
    // Had the paste gone through, the text would be 123999.
    EXPECT_EQ(f.control->text(), "123");
    // So are characters committed by the input method.
    controls_test::compose(f.control, {"に"}, "２2に");
    // Of the three committed characters only the ASCII digit passes; the full-width digit is
    // dropped like the kana.
    EXPECT_EQ(f.control->text(), "1232");
    f.control->setEditStyle(esNone);
    f.control->setOutputFormat("");
    f.press(Qt::Key_V, Qt::ControlModifier);
    // The same key now pastes at the caret, which shows that the numeric style alone held it back.
    EXPECT_EQ(f.control->text(), "1232999");
}

TEST(TZelmarEdit, AutomaticMovesAndTheirReport) {
    AmountForm f;
    f.control->setOutputFormat("");
    f.control->setMaxLength(3);
    f.control->setAutoNextCtls({acMaxLength});
    f.focusControl();
    f.type("123");
    EXPECT_EQ(f.control->text(), "123");
    EXPECT_EQ(f.focused(), f.last);

    // With acSendEnter in the set, a full field keeps the focus and only reports why it would have
    // moved.
    f.control->setAutoNextCtls({acMaxLength, acSendEnter});
    f.control->clear();
    f.focusControl();
    f.type("123");
    EXPECT_EQ(f.focused(), f.control);
    EXPECT_EQ(f.control->AutoNextCtls_Result(), (TAutoNextCtls{acMaxLength, acSendEnter}));
    // An editing key empties the report; it also leaves "12", the text that the Esc check below
    // expects.
    f.press(Qt::Key_Backspace);
    EXPECT_TRUE(f.control->AutoNextCtls_Result().empty());

    f.control->setAutoNextCtls({acDownKey, acTabKey});
    f.press(Qt::Key_Down);
    EXPECT_EQ(f.focused(), f.control);
    // acSendEnter appears in the report although it is not in the set this time.
    EXPECT_EQ(f.control->AutoNextCtls_Result(), (TAutoNextCtls{acDownKey, acSendEnter}));
    f.press(Qt::Key_Down, Qt::ShiftModifier);  // follows KeyStyles: no ksDown, no move
    EXPECT_EQ(f.focused(), f.control);
    f.press(Qt::Key_Tab);
    EXPECT_EQ(f.focused(), f.control);
    // Reports add up: Tab joins what Down left there.
    EXPECT_EQ(f.control->AutoNextCtls_Result(), (TAutoNextCtls{acDownKey, acTabKey, acSendEnter}));
    // Esc clears the report, never reaches the text, and goes on to the form (which closes).
    f.press(Qt::Key_Escape);
    EXPECT_TRUE(f.control->AutoNextCtls_Result().empty());
    EXPECT_EQ(f.control->text(), "12");
    EXPECT_FALSE(f.dialog.isVisible());
    EXPECT_EQ(f.defaultPresses, 0);
}

TEST(TZelmarEdit, ShiftTabMovesBackEvenWithTheTabReport) {
    AmountForm f;
    f.control->setAutoNextCtls({acTabKey});
    f.focusControl();
    f.press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.focused(), f.first);
}

TEST(TZelmarEdit, LeavingAndEnteringAgainDoesNotWidenTheLimit) {
    AmountForm f;
    f.control->setMaxLength(5);
    f.focusControl();
    f.type("12345");
    f.leave();
    EXPECT_EQ(f.control->text(), "12,345");
    f.focusControl();
    // Drops the selection made on entry; otherwise the 6 would replace the text and prove nothing
    // about the limit. The formatted 12,345 is six characters long, but five digits remain the
    // most that fit.
    f.control->setCursorPosition(5);
    f.type("6");
    EXPECT_EQ(f.control->text(), "12345");
}

TEST(TZelmarEdit, ReadingAndCompositionNotices) {
    InputForm<TZelmarEdit> f;
    std::vector<bool> notices;
    // Reads the flag inside the callback, so the list shows the state at each notice. Three
    // composition steps and a commit give two notices, one at the start and one at the end.
    f.control->OnImeStatusChange = [&](QObject*) { notices.push_back(f.control->ImeOnFlg()); };
    f.control->setKanaMode(kmHankaku);
    f.focusControl();
    controls_test::compose(f.control, {"か", "かいしゃ", "会社"}, "会社");
    EXPECT_EQ(notices, (std::vector<bool>{true, false}));
    QTest::keyClicks(f.control, "1");
    // The reading comes from the last kana step, かいしゃ, not from its conversion 会社, and is turned
    // into half-width katakana; the directly typed 1 is appended.
    EXPECT_EQ(f.control->Kana(), "ｶｲｼｬ1");

    // Empties the reading alone; the text keeps 会社1, as the last check shows.
    f.control->setKana("");
    f.control->setKanaMode(kmZenkaku);
    controls_test::compose(f.control, {"めい", "名"}, "名");
    QTest::keyClicks(f.control, "a");
    EXPECT_EQ(f.control->Kana(), "メイa");
    EXPECT_EQ(f.control->text(), "会社1名a");
}

TEST(TZelmarEdit, FullLengthCountsOnlyTypedCharacters) {
    AmountForm f;
    f.control->setOutputFormat("");
    f.control->setZero3Key(zkDot);
    f.control->setMaxLength(5);
    f.control->setAutoNextCtls({acMaxLength});
    f.focusControl();
    // 1 and three zeros make four of five characters.
    f.type("1.");  // "1000": one short, the focus stays
    EXPECT_EQ(f.control->text(), "1000");
    EXPECT_EQ(f.focused(), f.control);
    f.control->clear();
    f.type("12.");  // "12000" fills the field and moves on
    EXPECT_EQ(f.control->text(), "12000");
    EXPECT_EQ(f.focused(), f.last);

    // A Ctrl character in a full field is no typing: it is neither inserted nor a move.
    f.control->setEditStyle(esNone);
    f.control->setMaxLength(3);
    f.control->setText("abc");
    f.focusControl();
    // At the end of a full field the next real character would be one too many, which makes this
    // the place where Ctrl+C could be mistaken for typing.
    f.control->setCursorPosition(3);
    f.press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(f.control->text(), "abc");
    EXPECT_EQ(f.focused(), f.control);
}
