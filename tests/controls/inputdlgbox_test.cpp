/*
 * Tests the input box in each of its modes by showing it modally and working it from inside. A
 * test sets the box's public fields and calls run, which prepares the box, queues the steps and
 * blocks in exec() until the box closes; the outcome is then read from the result and the same
 * fields. Value is thus both the initial entry and the answer, and it carries over to the next run
 * of the same test. Messages the box shows go to a scripted presenter and are compared as a list.
 */
#include "controls/TInputDlgBox.h"
#include "controls/TZelmarEdit.h"
#include "controls/TZelmarExDateEdit.h"
#include "controls/TxCheckBox.h"
#include "controls/TxComboBox.h"
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "inputform.h"
#include "support.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QGuiApplication>
#include <QPlainTextEdit>

using namespace controls;
using controls_test::PresenterScope;
using controls_test::ScriptedPresenter;
using controls_test::whenModal;

namespace {

// Unwraps the result of fromYmd unchecked, so pass real calendar dates only.
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// Member order matters: scope is given the presenter's address, so the presenter comes first and
// is destroyed after both the scope and the box.
struct BoxTest : ::testing::Test {
    ScriptedPresenter presenter;
    PresenterScope scope{&presenter};
    TInputDlgBox box;

    // Shows the box modally, runs the steps on it and returns its result.
    int run(std::function<void()> steps) {
        // Runs after the test has set its fields, so those settings have to survive it.
        box.Prepare(1);
        whenModal([steps](QDialog* d) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            // A clerk starts typing only after the activation's deferred work has run (a line edit
            // drops its selection then if it has no focus). Under a real X server that work is
            // still queued when the wait returns; left there, it would run at the next showing
            // and drop the selection of the value put in.
            QCoreApplication::sendPostedEvents();
            steps();
            // A box the steps left open is cancelled, so that exec() returns.
            if (d->isVisible()) d->done(-1);
        });
        // The tests expect 1 for OK and 2 for a cancel; -1 means that the steps left the box open.
        return box.exec();
    }
    // The target is looked up at each call, so a key goes wherever the previous step left the
    // focus.
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    }
    static void type(const QString& s) { controls_test::typeText(QApplication::focusWidget(), s); }
    // Nothing clears the presenter, so the list covers all runs of a test, in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> v;
        for (const auto& r : presenter.seen) v.push_back(r.text);
        return v;
    }
};

}  // namespace

TEST_F(BoxTest, TextModeReturnsTheTextAndRequiresAnEntry) {
    box.Caption = "見出し";
    box.Message = "名前を入力して下さい。";
    box.Value = "初期値";
    box.Required = true;
    // Only the part after the bar is expected in the hint area.
    box.HintText = "名前|会社の名前を入力します。";
    // Stays -1 if the steps never get that far, which tells that apart from a closed box (0) and
    // an open one (1).
    int stillOpen = -1;
    const int result = run([&] {
        EXPECT_EQ(QApplication::focusWidget(), box.txtInput);
        EXPECT_EQ(box.HintArea->toPlainText(), "会社の名前を入力します。");
        EXPECT_FALSE(box.btnFuseji->isVisible());
        box.txtInput->setText(" 　");  // blanks only count as empty
        box.btnOK->Click();
        stillOpen = box.isVisible();
        EXPECT_EQ(QApplication::focusWidget(), box.txtInput);
        box.txtInput->setText(" 新しい名前 ");
        key(Qt::Key_F12);
    });
    EXPECT_EQ(stillOpen, 1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"入力してから[OK]ボタンを押して下さい。"}));
    EXPECT_EQ(result, 1);
    // Blanks are ignored only when testing for an empty entry; the returned text keeps them.
    EXPECT_EQ(box.Value, " 新しい名前 ");
    EXPECT_EQ(box.windowTitle(), "見出し");
}

TEST_F(BoxTest, PasswordModeHidesTheEntryUntilTicked) {
    box.Mode = 1;
    const int result = run([&] {
        EXPECT_TRUE(box.btnFuseji->isVisible());
        EXPECT_EQ(box.txtInput->echoMode(), QLineEdit::Password);
        box.btnOK->Click();  // an empty password is refused
        // Goes to the focused widget, so the text reaches Value only if the entry has the focus
        // again after the refusal.
        type("ab c");
        box.btnFuseji->setChecked(true);
        EXPECT_EQ(box.txtInput->echoMode(), QLineEdit::Normal);
        box.btnFuseji->setChecked(false);
        EXPECT_EQ(box.txtInput->echoMode(), QLineEdit::Password);
        box.btnOK->Click();
    });
    // The test never sets Required: password mode turns it on.
    EXPECT_TRUE(box.Required);
    EXPECT_EQ(messages(), (std::vector<std::string>{"入力してから[OK]ボタンを押して下さい。"}));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(box.Value, "ab c");
}

TEST_F(BoxTest, ComboModeTakesTheTextOfTheChoiceOrEntry) {
    box.Mode = 2;
    box.Required = true;
    box.Items = {"1:東京本社", "12:大阪支店"};
    const int result = run([&] {
        EXPECT_EQ(QApplication::focusWidget(), box.cmbInput);
        // With an empty Value no item is preselected, so the first OK is refused.
        EXPECT_EQ(box.cmbInput->currentText(), "");
        box.btnOK->Click();
        EXPECT_EQ(QApplication::focusWidget(), box.cmbInput);
        box.cmbInput->setCurrentIndex(1);
        box.btnOK->Click();
    });
    EXPECT_EQ(messages(), (std::vector<std::string>{"入力または選択してから[OK]ボタンを押して下さい。"}));
    EXPECT_EQ(result, 1);
    // The answer is the whole item text, not its index or the number before the colon.
    EXPECT_EQ(box.Value, "12:大阪支店");
    EXPECT_EQ(box.cmbInput->maxVisibleItems(), 16);
}

TEST_F(BoxTest, AmountModeFormatsAndReturnsZeroForNothing) {
    box.Mode = 3;
    int result = run([&] {
        EXPECT_EQ(QApplication::focusWidget(), box.txtKingaku);
        type("12.");  // the dot types 000
        key(Qt::Key_F12);  // OK takes the focus first, so the edit shows its separators
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(box.Value, "12,000");

    // Clears the 12,000 left by the first run. Required is off, so an empty amount is accepted and
    // comes back as 0.
    box.Value = "";
    result = run([&] {
        box.txtKingaku->clear();
        box.btnOK->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(box.Value, "0");
}

TEST_F(BoxTest, DateModeReturnsBothDatesWithinTheirRanges) {
    box.Mode = 4;
    box.Date1 = ymd(2024, 4, 1);
    box.Date2 = ymd(2030, 1, 1);
    // Date2 starts beyond this limit, so 2030-01-01 comes back as 2025-03-31 although nobody edits
    // it.
    box.Date2Max = ymd(2025, 3, 31);
    int stillOpen = -1;
    const int result = run([&] {
        EXPECT_EQ(QApplication::focusWidget(), box.txtHizuke1->part(TZelmarExDateEdit::ptEra));
        EXPECT_TRUE(box.txtHizuke1->EditGengo());
        EXPECT_EQ(box.txtHizuke1->Gengo(), rsWareki);
        // Year and day stay filled, which makes this a gap and not an empty date.
        box.txtHizuke1->numberPart(TZelmarExDateEdit::ptMonth)->clear();
        box.btnOK->Click();  // the gap is reported and the box stays open
        stillOpen = box.isVisible();
        box.txtHizuke1->numberPart(TZelmarExDateEdit::ptMonth)->setText("5");
        box.btnOK->Click();
    });
    EXPECT_EQ(stillOpen, 1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"空白の入力欄があります．　　"}));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(box.Date1, ymd(2024, 5, 1));
    EXPECT_EQ(box.Date2, ymd(2025, 3, 31));
}

TEST_F(BoxTest, EscAndTheCloseBoxCancel) {
    box.Value = "x";
    EXPECT_EQ(run([&] { key(Qt::Key_Escape); }), 2);
    EXPECT_EQ(box.Value, "x");
    EXPECT_EQ(run([&] { box.close(); }), 2);
    // Enter in the entry moves on and does not end the box.
    box.Mode = 3;
    int stillOpen = -1;
    // Ends through the cancel button, so a result of 1 would mean that Enter had already confirmed
    // the box.
    EXPECT_EQ(run([&] {
                  key(Qt::Key_Return);
                  stillOpen = box.isVisible();
                  box.btnCancel->Click();
              }),
              2);
    EXPECT_EQ(stillOpen, 1);
    // Esc from inside an amount or date part closes too.
    box.Mode = 4;
    EXPECT_EQ(run([&] { key(Qt::Key_Escape); }), 2);
}

TEST_F(BoxTest, CharacterFilters) {
    // Filter 10 keeps ASCII digits, minus and dot, 20 letters, 30 letters and digits; 40 drops the
    // listed punctuation but keeps the dot. Number 99 stands for a filter without rules, which
    // keeps everything.
    struct Case {
        int filter;
        const char* typed;
        const char* kept;
    } cases[] = {
        {10, "1a-2.ｘ3", "1-2.3"},
        {20, "aZ1-", "aZ"},
        {30, "aZ1-_", "aZ1"},
        {40, "a\"*,/:;<>?\\|.b", "a.b"},
        {99, "a:b", "a:b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        box.SetCharFilter(c.filter);
        // Without this the text kept by the previous case would be the initial entry of the next.
        box.Value = "";
        run([&] {
            type(QString::fromUtf8(c.typed));
            box.btnOK->Click();
        });
        EXPECT_EQ(box.Value, QString::fromUtf8(c.kept));
    }
    // Committed input-method text passes the filter character by character.
    box.SetCharFilter(10);
    // Value still holds a:b from the last case. It is shown selected, so the commit replaces it
    // and only the 1 of 一1 remains.
    run([&] {
        controls_test::compose(box.txtInput, {"いち"}, "一1");
        box.btnOK->Click();
    });
    EXPECT_EQ(box.Value, "1");
    box.SetCharFilter(40);
    run([&] {
        controls_test::compose(box.txtInput, {"かい"}, "会：社:");
        box.btnOK->Click();
    });
    // Only the ASCII colon is dropped; the full-width one is a different character and stays.
    EXPECT_EQ(box.Value, "会：社");
    // Carriage return passes even the digit filter.
    EXPECT_TRUE(TInputDlgBox::filterAccepts(10, QChar(13)));
    EXPECT_FALSE(TInputDlgBox::filterAccepts(40, QChar(u'\\')));
}

TEST_F(BoxTest, PasteIsBlockedWhileTheInputMethodIsOff) {
    QGuiApplication::clipboard()->setText("pasted");
    box.ImeMode = 0;
    run([&] {
        key(Qt::Key_V, Qt::ControlModifier);
        box.btnOK->Click();
    });
    EXPECT_EQ(box.Value, "");
    // The clipboard is unchanged since the first run, so the mode alone makes the difference.
    box.ImeMode = 3;
    run([&] {
        key(Qt::Key_V, Qt::ControlModifier);
        box.btnOK->Click();
    });
    EXPECT_EQ(box.Value, "pasted");
}

TEST_F(BoxTest, PreparingAgainKeepsTheOtherSettings) {
    box.Mode = 2;
    box.Items = {"A:甲", "B:乙"};
    box.MaxLength = 5;
    // Called once here and again inside run: the items and the length limit must survive both
    // calls, the message and its colour the second.
    box.Prepare(1);
    box.Message = "二度目";
    box.MessageColor = Qt::red;
    box.Value = "B";
    run([&] { box.btnOK->Click(); });
    // B is only the start of an item, yet it comes back as entered and is not completed to B:乙.
    EXPECT_EQ(box.Value, "B");
    EXPECT_EQ(box.cmbInput->count(), 2);
    EXPECT_EQ(box.cmbInput->lineEdit()->maxLength(), 5);
    EXPECT_EQ(box.lblMain->text(), "二度目");
    EXPECT_EQ(box.lblMain->palette().color(QPalette::WindowText), QColor(Qt::red));
}
