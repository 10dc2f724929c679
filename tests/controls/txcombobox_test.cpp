/*
 * Types codes into an editable combo box whose items look like "12:大阪支店" and checks which item is
 * found and what text remains. Typing looks the code up and remembers the match while the text
 * stays as typed; leaving the control turns the remembered match into the selection and the full
 * item text. The tests therefore follow the order focus, type, leave, and clear the text between
 * steps so that old characters do not join the new key. Delete and the width of the drop-down list
 * are checked apart from the lookup.
 */
#include "controls/TxComboBox.h"
#include "inputform.h"

#include <QAbstractItemView>

using namespace controls;
using controls_test::InputForm;

namespace {

struct ComboForm : InputForm<TxComboBox> {
    explicit ComboForm(bool editable = true, int keyLen = 3) {
        control->setEditable(editable);
        control->addItems({"1:東京本社", "12:大阪支店", "2:名古屋営業所", "A:ａｂｃ"});
        // QComboBox selects the first item added to an empty list, so the selection and the text
        // are cleared to start with nothing chosen.
        control->setItemIndex(-1);
        control->setEditText("");
        control->setKeyLen(keyLen);
    }
    void type(const char* keys) { controls_test::typeText(control, QString::fromUtf8(keys)); }
    void leave() { last->setFocus(Qt::TabFocusReason); }
};

}  // namespace

TEST(TxComboBox, TypedCodeFindsItsItemAndLeavingShowsTheWholeItem) {
    ComboForm f;
    f.focusControl();
    f.type("12");
    EXPECT_EQ(f.control->currentText(), "12");  // the visible text stays as typed
    // Index 1 and not 0: the whole key "12" has to match, although "1" alone is the code of the
    // first item.
    EXPECT_EQ(f.control->rememberedIndex(), 1);
    f.press(Qt::Key_Return);  // moves on, and the default button stays unpressed
    EXPECT_EQ(f.focused(), f.last);
    EXPECT_EQ(f.defaultPresses, 0);
    EXPECT_EQ(f.control->currentIndex(), 1);
    EXPECT_EQ(f.control->currentText(), "12:大阪支店");

    // The terminator limits the key: the name after it never takes part.
    f.focusControl();
    f.control->setEditText("");
    // Three characters of key are allowed, but the colon ends it after "2". Item 2 is found even
    // though the name typed belongs to item 0.
    f.type("2:東京");
    EXPECT_EQ(f.control->rememberedIndex(), 2);
    f.leave();
    EXPECT_EQ(f.control->currentText(), "2:名古屋営業所");

    // Case does not matter.
    f.focusControl();
    f.control->setEditText("");
    f.type("a");
    f.leave();
    EXPECT_EQ(f.control->currentText(), "A:ａｂｃ");

    // Up moves to the previous control.
    f.focusControl();
    f.press(Qt::Key_Up);
    EXPECT_EQ(f.focused(), f.first);
}

TEST(TxComboBox, UnknownCodeIsCutToTheKeyAndTheLastFoundItemComesBack) {
    ComboForm f;
    f.focusControl();
    f.type("9");
    EXPECT_EQ(f.control->currentIndex(), -1);
    EXPECT_EQ(f.control->currentText(), "9");
    f.leave();  // nothing ever found: the selection is removed
    EXPECT_EQ(f.control->currentIndex(), -1);
    EXPECT_EQ(f.control->currentText(), "");

    f.focusControl();
    f.type("2");
    f.type("x");  // "2x" matches nothing
    // A failed lookup clears the selection but not the remembered index, which is still 2 from the
    // "2" typed before. That is what leaving the control restores.
    EXPECT_EQ(f.control->currentIndex(), -1);
    EXPECT_EQ(f.control->currentText(), "2x");
    EXPECT_EQ(f.control->lineEdit()->cursorPosition(), 2);
    EXPECT_FALSE(f.control->lineEdit()->hasSelectedText());
    f.leave();
    EXPECT_EQ(f.control->currentIndex(), 2);
    EXPECT_EQ(f.control->currentText(), "2:名古屋営業所");

    // Text that begins with a double-byte character is not looked up.
    f.focusControl();
    f.control->setEditText("");
    f.type("東");
    EXPECT_EQ(f.control->currentText(), "東");
    // Still the index from the earlier "2", since the skipped lookup neither replaces nor clears
    // it.
    EXPECT_EQ(f.control->rememberedIndex(), 2);
}

TEST(TxComboBox, WithoutKeyLenThereIsNoLookup) {
    ComboForm f(true, 0);
    f.focusControl();
    f.type("12");
    f.leave();
    EXPECT_EQ(f.control->currentText(), "12");
    EXPECT_EQ(f.control->currentIndex(), -1);
}

TEST(TxComboBox, DeleteReturnsToTheFirstItem) {
    {
        // In a list without text entry Delete goes to the first item at once; in an editable one
        // it does so only with the caret at position 0.
        ComboForm f(false);
        f.control->setItemIndex(2);
        f.focusControl();
        f.press(Qt::Key_Delete);
        EXPECT_EQ(f.control->currentIndex(), 0);
    }
    {
        ComboForm f(true, 0);
        f.focusControl();
        f.control->setEditText("abc");
        f.control->lineEdit()->setCursorPosition(1);
        f.press(Qt::Key_Delete);  // inside the text: an ordinary delete
        EXPECT_EQ(f.control->currentText(), "ac");
        f.control->lineEdit()->setCursorPosition(0);
        // The "a" after the caret is not deleted; the whole text is replaced by the first item,
        // which is remembered too.
        f.press(Qt::Key_Delete);
        EXPECT_EQ(f.control->currentIndex(), 0);
        EXPECT_EQ(f.control->currentText(), "1:東京本社");
        EXPECT_EQ(f.control->rememberedIndex(), 0);
    }
}

TEST(TxComboBox, DropDownWidthWidensTheListOnly) {
    ComboForm f;
    f.control->setFixedWidth(120);
    f.control->setDropDownWidth(300);
    f.control->showPopup();
    EXPECT_GE(f.control->view()->window()->width(), 300);
    f.control->hidePopup();
    // Narrower than the control itself, so the list keeps at least the control's 120 pixels. The
    // checks use GE because the popup may come out wider than asked.
    f.control->setDropDownWidth(50);
    f.control->showPopup();
    EXPECT_GE(f.control->view()->window()->width(), 120);
    f.control->hidePopup();
}
