// The checked combo box as a widget: its display text for the checked items, the drop-down list
// and its lines, the check-all entries, keys and the button picture.
#include "controls/TxCheckedComboBox.h"
#include "tests/controls/support.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace controls;

namespace {

// Puts the combo in an active dialog between two witnesses: a line edit that should take the focus
// next, and a default button that records a stray Enter. The handlers capture this and count into
// the members, so a Host has to stay where it was built. The child widgets belong to window and
// are deleted with it.
struct Host {
    QDialog window;
    TxCheckedComboBox* combo;
    QLineEdit* after;
    QPushButton* okButton;
    bool okPressed = false;
    int changes = 0, clickChecks = 0, closeUps = 0, clicks = 0;

    // The position is a parameter so that a test can place the window near the screen's lower
    // edge, where the list has no room below.
    explicit Host(QPoint at = QPoint(50, 50)) {
        window.resize(300, 120);
        window.move(at);
        combo = new TxCheckedComboBox(&window);
        combo->move(10, 10);
        after = new QLineEdit(&window);
        after->setGeometry(10, 50, 100, 24);
        okButton = new QPushButton(QStringLiteral("OK"), &window);
        okButton->setGeometry(150, 80, 80, 26);
        // As the default button it would be pressed by an Enter that the combo let through to the
        // dialog, and okPressed would show it.
        okButton->setDefault(true);
        QObject::connect(okButton, &QPushButton::clicked, [this] { okPressed = true; });
        combo->OnChange = [this](QObject*) { ++changes; };
        combo->OnClickCheck = [this](QObject*) { ++clickChecks; };
        combo->OnCloseUp = [this](QObject*) { ++closeUps; };
        combo->OnClick = [this](QObject*) { ++clicks; };
        window.show();
        window.activateWindow();
        // Focus and key checks need an active window, and activation arrives asynchronously. This
        // is an EXPECT because gtest's ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The user clicks an item's check box.
    void check(int index, bool on = true) {
        // Sets the state on the list's item, not through the combo, so the combo has to notice the
        // change itself and update its text, count and events.
        combo->CheckListBox()->item(index)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
};

}  // namespace

TEST(CheckedComboBox, StartsEmptyWithTheSystemTexts) {
    TxCheckedComboBox combo;
    EXPECT_EQ(combo.DisplayText(), QStringLiteral("未選択"));
    EXPECT_EQ(combo.KensuValueFormat(), QStringLiteral("%d件選択"));
    EXPECT_EQ(combo.CapSelectAll(), QStringLiteral("&全て選択"));
    EXPECT_EQ(combo.CapDeSelectAll(), QStringLiteral("&選択解除"));
    EXPECT_EQ(combo.Version(), QStringLiteral("1.0.3"));
    // The version can be set but the call has no effect: the same text is read back afterwards.
    combo.setVersion(QStringLiteral("9"));
    EXPECT_EQ(combo.Version(), QStringLiteral("1.0.3"));
    EXPECT_EQ(combo.DropDownLines(), 15);
    EXPECT_EQ(combo.DropDownWidth(), 120);
    EXPECT_EQ(combo.width(), 120);
    EXPECT_EQ(combo.ButtonPicture(), QStringLiteral("DROPDOWN_NORMAL"));
    EXPECT_TRUE(combo.MultiSelect());
}

TEST(CheckedComboBox, DisplayShowsNothingOneOrTheCount) {
    const controls_test::Pictures pictures;
    Host h;
    h.combo->setItems({"営業部", "総務部", "経理部", "製造部"});
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("未選択"));

    h.check(1);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("総務部"));
    // Items are checked in the order 1, 3, 0 on purpose, so that the order of checking and the
    // order of the list give different texts below.
    h.check(3);
    h.check(0);
    EXPECT_EQ(h.combo->CheckedCount(), 3);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("3件選択"));
    // CheckedText keeps the order of checking, here items 1, 3, 0, even while the display shows
    // only the count.
    EXPECT_EQ(h.combo->CheckedText(), QStringLiteral("総務部,製造部,営業部"));
    EXPECT_EQ(h.changes, 3);
    EXPECT_EQ(h.clickChecks, 3);
    EXPECT_TRUE(pictures.save(*h.combo, "checkedcombo_count"));

    h.combo->setDispStyle(TxCheckedComboBox::dsItems);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("総務部,製造部,営業部"));
    // Sorting changes the displayed order from 1, 3, 0 to 0, 1, 3, which is the order of the items
    // in the list.
    h.combo->setSortDisplay(true);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("営業部,総務部,製造部"));
    EXPECT_TRUE(pictures.save(*h.combo, "checkedcombo_items"));

    h.check(1, false);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("営業部,製造部"));
    h.check(0, false);
    h.check(3, false);
    EXPECT_EQ(h.combo->CheckedCount(), 0);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("未選択"));

    // The empty text was just checked in the item style; the replaced one is checked in the count
    // style.
    h.combo->setDispStyle(TxCheckedComboBox::dsKensu);
    h.combo->setEmptyValue(QStringLiteral("全員"));
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("全員"));
    EXPECT_TRUE(pictures.save(*h.combo, "checkedcombo_empty"));
}

TEST(CheckedComboBox, DuplicateAndCommaTextsCountAsTheirItems) {
    Host h;
    // Two items share a text and one contains the separator, so counting by text, or by splitting
    // the joined text at commas, would give wrong numbers.
    h.combo->setItems({"A", "A", "B,C"});
    h.check(0);
    h.check(1);
    EXPECT_EQ(h.combo->CheckedCount(), 2);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("2件選択"));
    // Item 1 stays checked although its text equals that of the item just cleared.
    h.check(0, false);
    EXPECT_EQ(h.combo->CheckedCount(), 1);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("A"));
    h.check(2);
    h.combo->setDispStyle(TxCheckedComboBox::dsItems);
    h.combo->setSortDisplay(true);
    // Only items 1 and 2 are checked: "A" and "B,C" joined by a comma look like three entries.
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("A,B,C"));
}

TEST(CheckedComboBox, SingleSelectionAndTheCheckAllEntries) {
    Host h;
    h.combo->setItems({"一", "二", "三"});
    h.combo->setMultiSelect(false);
    EXPECT_FALSE(h.combo->SelectAllAction()->isEnabled());
    h.check(0);
    // With single selection this check takes the place of the one on item 0, both in the combo's
    // state and in the list's check box.
    h.check(2);
    EXPECT_FALSE(h.combo->Checked(0));
    EXPECT_TRUE(h.combo->Checked(2));
    EXPECT_EQ(h.combo->CheckListBox()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("三"));
    // Triggered directly while disabled, the entry must still leave the single check alone.
    h.combo->SelectAllAction()->trigger();
    EXPECT_EQ(h.combo->CheckedCount(), 1);

    h.combo->setMultiSelect(true);
    EXPECT_TRUE(h.combo->SelectAllAction()->isEnabled());
    // The earlier checks have already raised the counter, so the two entries are measured from
    // here: one change for checking all three items and one for clearing them, not one per item.
    const int changes = h.changes;
    h.combo->SelectAllAction()->trigger();
    EXPECT_EQ(h.combo->CheckedCount(), 3);
    EXPECT_EQ(h.combo->CheckedText(), QStringLiteral("一,二,三"));
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("3件選択"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.combo->CheckListBox()->item(i)->checkState(), Qt::Checked);
    h.combo->DeSelectAllAction()->trigger();
    EXPECT_EQ(h.combo->CheckedCount(), 0);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("未選択"));
    EXPECT_EQ(h.changes, changes + 2);

    // New items clear every check.
    h.check(1);
    h.combo->addItem(QStringLiteral("四"));
    EXPECT_EQ(h.combo->CheckedCount(), 0);
    EXPECT_EQ(h.combo->CheckListBox()->count(), 4);
    EXPECT_EQ(h.combo->DisplayText(), QStringLiteral("未選択"));
}

TEST(CheckedComboBox, DropDownLinesAndColumns) {
    const controls_test::Pictures pictures;
    Host h;
    // Neither 0 nor 25 is taken over; the default of 15 is still there after both calls.
    h.combo->setDropDownLines(0);
    h.combo->setDropDownLines(25);
    EXPECT_EQ(h.combo->DropDownLines(), 15);

    // Opening an empty list only shows the pressed button.
    h.combo->DropDown();
    EXPECT_FALSE(h.combo->DroppedDown());
    EXPECT_EQ(h.combo->ButtonPicture(), QStringLiteral("DROPDOWN_PRESS"));
    // OnClick did not come with the empty list; it comes once below, when a list with items opens.
    EXPECT_EQ(h.clicks, 0);

    h.combo->setItems({"a", "b", "c"});
    h.combo->DropDown();
    ASSERT_TRUE(h.combo->DroppedDown());
    EXPECT_EQ(h.clicks, 1);
    EXPECT_EQ(h.combo->DropDownLineCount(), 3);
    const int itemHeight = h.combo->CheckListBox()->sizeHintForRow(0);
    // Three rows plus 4 pixels in all; the row height is read from the list because it depends on
    // the font and style.
    EXPECT_EQ(h.combo->DropDownWindow()->height(), itemHeight * 3 + 4);
    EXPECT_EQ(h.combo->DropDownWindow()->width(), 120);
    EXPECT_EQ(h.combo->DropDownWindow()->geometry().topLeft(), h.combo->mapToGlobal(QPoint(0, h.combo->height())));
    h.check(1);
    EXPECT_TRUE(pictures.save(*h.combo->DropDownWindow(), "checkedcombo_list"));

    // Esc in the list closes it.
    QTest::keyClick(h.combo->CheckListBox(), Qt::Key_Escape);
    EXPECT_FALSE(h.combo->DroppedDown());
    EXPECT_EQ(h.closeUps, 1);
    EXPECT_EQ(h.combo->ButtonPicture(), QStringLiteral("DROPDOWN_NORMAL"));

    QStringList thirty;
    for (int i = 1; i <= 30; ++i) thirty << QString::number(i);
    h.combo->setItems(thirty);
    h.combo->setColumns(3);
    h.combo->setDropDownWidth(200);
    h.combo->DropDown();
    // 30 items in 3 columns fill 10 rows, and the expected count is one more, 11, still below the
    // limit of 15.
    EXPECT_EQ(h.combo->DropDownLineCount(), 11);
    EXPECT_EQ(h.combo->DropDownWindow()->width(), 200);
    h.combo->CloseUp();
    // With 0 columns the 30 items would need 30 lines, so the limit of 15 decides. The list is
    // closed before the change and opened again to get the new size.
    h.combo->setColumns(0);
    h.combo->DropDown();
    EXPECT_EQ(h.combo->DropDownLineCount(), 15);
    h.combo->CloseUp();
}

TEST(CheckedComboBox, OpensAboveWhenTheScreenEndsBelow) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The window starts 100 pixels above the screen's bottom, too little for ten rows under the
    // combo.
    Host h(QPoint(50, screen.bottom() - 100));
    QStringList items;
    for (int i = 0; i < 10; ++i) items << QString::number(i);
    h.combo->setItems(items);
    h.combo->DropDown();
    ASSERT_TRUE(h.combo->DroppedDown());
    const QRect popup = h.combo->DropDownWindow()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below the
    // popup, which must be the combo's top edge.
    EXPECT_EQ(popup.bottom() + 1, h.combo->mapToGlobal(QPoint(0, 0)).y());
    h.combo->CloseUp();
}

TEST(CheckedComboBox, ClickOnTheButtonWhileOpenClosesWithoutReopening) {
    Host h;
    h.combo->setItems({"a", "b"});
    QWidget* button = h.combo->DropDownButton();
    QWindow* win = h.window.windowHandle();
    // The click is sent to the window, not to the button, so the point has to be in window
    // coordinates.
    const QPoint atButton = button->mapTo(&h.window, button->rect().center());

    // Clicks go through the window system's road, where an open popup takes the press first.
    auto click = [&] {
        QTest::mouseClick(win, Qt::LeftButton, {}, atButton);
        QTest::qWait(20);
    };
    click();
    ASSERT_TRUE(h.combo->DroppedDown());
    int buttonClicks = 0;
    // Attached after the first click, so it counts only from the closing click on.
    h.combo->OnButtonClick = [&](QObject*) { ++buttonClicks; };

    // The press outside the popup closes it; that click must not open it again.
    click();
    EXPECT_FALSE(h.combo->DroppedDown());
    EXPECT_EQ(h.closeUps, 1);

    // The next click opens it.
    click();
    EXPECT_TRUE(h.combo->DroppedDown());
    h.combo->CloseUp();
    EXPECT_GE(buttonClicks, 1);
}

TEST(CheckedComboBox, KeysFocusAndDisabledLook) {
    const controls_test::Pictures pictures;
    Host h;
    h.combo->setItems({"a", "b"});
    int enters = 0, exits = 0;
    h.combo->OnEnter = [&](QObject*) { ++enters; };
    h.combo->OnExit = [&](QObject*) { ++exits; };
    h.after->setFocus(Qt::TabFocusReason);  // the dialog put the focus on the combo when shown
    // Moving the focus away has just counted an exit. enters needs no reset, as its handler was
    // attached after the combo first got the focus.
    exits = 0;
    h.combo->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(enters, 1);
    EXPECT_TRUE(pictures.save(*h.combo, "checkedcombo_focused"));

    // F4 opens; opening and closing the list neither leaves nor re-enters the control.
    QTest::keyClick(h.combo, Qt::Key_F4);
    ASSERT_TRUE(h.combo->DroppedDown());
    QTest::keyClick(h.combo->CheckListBox(), Qt::Key_Escape);
    EXPECT_FALSE(h.combo->DroppedDown());
    EXPECT_TRUE(h.combo->hasFocus());
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 0);

    // Enter moves to the next control and does not press the dialog's default button.
    QTest::keyClick(h.combo, Qt::Key_Return);
    EXPECT_TRUE(h.after->hasFocus());
    EXPECT_FALSE(h.okPressed);
    // This exit comes from Enter alone; opening and closing the list added none.
    EXPECT_EQ(exits, 1);

    // Enter in the open list closes it and moves on as well.
    h.combo->setFocus(Qt::TabFocusReason);
    h.combo->DropDown();
    QTest::keyClick(h.combo->CheckListBox(), Qt::Key_Return);
    EXPECT_FALSE(h.combo->DroppedDown());
    EXPECT_TRUE(h.after->hasFocus());

    h.combo->setEnabled(false);
    EXPECT_EQ(h.combo->ButtonPicture(), QStringLiteral("DROPDOWN_GRAY"));
    EXPECT_TRUE(pictures.save(*h.combo, "checkedcombo_disabled"));
    h.combo->setEnabled(true);
    EXPECT_EQ(h.combo->ButtonPicture(), QStringLiteral("DROPDOWN_NORMAL"));
}

TEST(CheckedComboBox, CountFormatTakesOnlyTheNumber) {
    TxCheckedComboBox combo;
    combo.setItems({"a", "b"});
    combo.CheckListBox()->item(0)->setCheckState(Qt::Checked);
    combo.CheckListBox()->item(1)->setCheckState(Qt::Checked);
    // Only %d and %% are replaced, giving 2 and a single percent sign. The %s stays as text, since
    // there is no argument for it and a printf-style call would read one that was never passed.
    combo.setKensuValueFormat(QStringLiteral("%s %d名 100%%"));
    EXPECT_EQ(combo.DisplayText(), QStringLiteral("%s 2名 100%"));
}
