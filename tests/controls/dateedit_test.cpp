#include "controls/TZelmarExDateEdit.h"
#include "controls/silentabort.h"
#include "inputform.h"
#include "support.h"

#include <QComboBox>
#include <cstdio>

using namespace controls;
using controls_test::InputForm;
using controls_test::PresenterScope;
using controls_test::ScriptedPresenter;

namespace {

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

struct DateForm : InputForm<TZelmarExDateEdit> {
    ScriptedPresenter presenter;
    PresenterScope scope{&presenter};

    void set(TZelmarExDateEdit::Part p, const char* text) { control->numberPart(p)->setText(QString::fromUtf8(text)); }
    void setDate(int era, const char* y, const char* m, const char* d) {
        control->eraPart()->setCurrentIndex(era);
        set(TZelmarExDateEdit::ptYear, y);
        set(TZelmarExDateEdit::ptMonth, m);
        set(TZelmarExDateEdit::ptDay, d);
    }
    QString yearText() const { return control->numberPart(TZelmarExDateEdit::ptYear)->text(); }
    // Reads the value expecting a mistake: returns the message shown ("" for none).
    std::string readFails() {
        presenter.seen.clear();
        EXPECT_THROW(control->DateTime(), EAbort);
        return presenter.seen.empty() ? std::string() : presenter.seen.back().text;
    }
};

}  // namespace

TEST(TZelmarExDateEdit, NewControlShowsEraYearMonthDay) {
    DateForm f;
    using P = TZelmarExDateEdit;
    for (P::Part p : {P::ptEra, P::ptYear, P::ptMonth, P::ptDay}) EXPECT_TRUE(f.control->isPartShown(p));
    for (P::Part p : {P::ptAmpm, P::ptHour, P::ptMinute, P::ptSecond}) EXPECT_FALSE(f.control->isPartShown(p));
    EXPECT_EQ(f.control->eraItems(), (QStringList{"令和", "平成", "昭和", "大正", "明治"}));
    EXPECT_EQ(f.control->DateTime(), Date{});
    EXPECT_EQ(f.control->height(), f.control->rowHeight());

    // The first era and year 1 give that era's first calendar year.
    f.setDate(0, "1", "5", "1");
    EXPECT_EQ(f.control->DateTime(), ymd(2019, 5, 1));
    f.setDate(1, "31", "4", "30");
    EXPECT_EQ(f.control->DateTime(), ymd(2019, 4, 30));
    f.control->setDateTime(ymd(1989, 1, 7));
    EXPECT_EQ(f.control->eraPart()->currentText(), "昭和");
    EXPECT_EQ(f.yearText(), "64");
}

TEST(TZelmarExDateEdit, MistakesAreReportedFocusedAndAborted) {
    DateForm f;
    using P = TZelmarExDateEdit;
    struct Case {
        int era;
        const char *y, *m, *d;
        const char* message;
        P::Part focus;
    } cases[] = {
        {0, "1", "2", "30", dateedit_msg::BadDate, P::ptYear},
        {4, "1", "1", "1", dateedit_msg::Before1873, P::ptYear},        // 明治1 is 1868
        {0, "1", "", "1", dateedit_msg::SomeEmpty, P::ptMonth},
        {-1, "1", "1", "", dateedit_msg::SomeEmpty, P::ptEra},          // an empty era counts with another gap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        f.last->setFocus();
        f.setDate(c.era, c.y, c.m, c.d);
        EXPECT_EQ(f.readFails(), c.message);
        EXPECT_EQ(f.presenter.seen.back().caption, "日付時刻入力");
        EXPECT_EQ(f.presenter.seen.back().kind, ui::MsgKind::Information);
        EXPECT_EQ(f.focused(), f.control->part(c.focus));
    }
    // An empty era alone stands for the first one.
    f.setDate(-1, "2", "1", "1");
    EXPECT_EQ(f.control->DateTime(), ymd(2020, 1, 1));

    // All empty: a valid empty value, unless CanEmpty is off.
    f.setDate(-1, "", "", "");
    EXPECT_EQ(f.control->DateTime(), Date{});
    f.control->setCanEmpty(false);
    EXPECT_EQ(f.readFails(), dateedit_msg::AllEmpty);

    // Without DisplayError nothing is shown, but the read still aborts.
    f.control->setDisplayError(false);
    EXPECT_EQ(f.readFails(), "");

    // Dates from 1873 to 1899-12-30 pass the check but read as 0.
    f.control->setDisplayError(true);
    f.setDate(4, "30", "12", "30");  // 明治30 is 1897
    EXPECT_EQ(f.control->DateTime(), Date{});
}

TEST(TZelmarExDateEdit, WesternYears) {
    DateForm f;
    // The parts are read in the calendar they were typed in before it changes.
    f.control->setDateTime(ymd(2000, 3, 4));
    f.control->setGengo(rsBoth);
    EXPECT_EQ(f.control->eraItems().front(), "西暦");
    EXPECT_EQ(f.control->eraPart()->currentText(), "平成");
    EXPECT_EQ(f.control->DateTime(), ymd(2000, 3, 4));
    f.setDate(0, "2999", "1", "1");
    EXPECT_EQ(f.readFails(), dateedit_msg::From2999);
    f.setDate(0, "2024", "2", "29");
    EXPECT_EQ(f.control->DateTime(), ymd(2024, 2, 29));

    // Switching the calendar keeps the date the parts show.
    f.control->setDateTime(ymd(2000, 3, 4));
    EXPECT_EQ(f.control->eraPart()->currentText(), "平成");
    EXPECT_EQ(f.yearText(), "12");
    f.control->setGengo(rsSeireki);
    EXPECT_EQ(f.yearText(), "2000");
    EXPECT_EQ(f.control->DateTime(), ymd(2000, 3, 4));

    // Two-digit western years are in the current century.
    f.control->setEditGengo(false);
    f.control->setYeardigit(yddigit2);
    f.set(TZelmarExDateEdit::ptYear, "24");
    EXPECT_EQ(f.control->DateTime(), ymd(Date::today().year() / 100 * 100 + 24, 3, 4));
    EXPECT_FALSE(f.control->isPartShown(TZelmarExDateEdit::ptEra));
}

TEST(TZelmarExDateEdit, RangeRestrictsErasAndClampsValues) {
    DateForm f;
    TGengoArray table;
    for (const TGengo2Rec& g : BuiltInGengoTable()) {
        int y = 0, m = 0, d = 0;
        std::sscanf(g.StartDate, "%d/%d/%d", &y, &m, &d);
        table.push_back({g.Name, g.Sign, ymd(y, m, d), g.StartYear});
    }
    // Loading a table keeps the era the parts show.
    f.control->setDateTime(ymd(2000, 3, 4));
    f.control->SetWarekiTable(table);
    EXPECT_EQ(f.control->DateTime(), ymd(2000, 3, 4));
    f.control->setMinDate(ymd(1988, 6, 1));
    f.control->setMaxDate(ymd(2020, 3, 31));
    EXPECT_EQ(f.control->eraItems(), (QStringList{"令和", "平成", "昭和"}));

    f.control->setDateTime(ymd(1980, 1, 1));
    EXPECT_EQ(f.control->eraPart()->currentText(), "昭和");
    EXPECT_EQ(f.yearText(), "63");
    EXPECT_EQ(f.control->DateTime(), ymd(1988, 6, 1));
    f.control->setDateTime(ymd(2024, 1, 1));
    EXPECT_EQ(f.control->DateTime(), ymd(2020, 3, 31));

    // A typed date outside the range reads as the nearest bound and is shown so.
    f.setDate(1, "1", "1", "8");  // 平成1/1/8
    EXPECT_EQ(f.control->DateTime(), ymd(1989, 1, 8));
    f.setDate(2, "50", "1", "1");  // 昭和50
    EXPECT_EQ(f.control->DateTime(), ymd(1988, 6, 1));
    EXPECT_EQ(f.yearText(), "63");

    // Unsetting the bounds gives the whole table again.
    f.control->setMinDate(Date{});
    f.control->setMaxDate(Date{});
    EXPECT_EQ(f.control->MinDate(), Date{});
    EXPECT_EQ(f.control->eraItems().size(), 5);
    f.setDate(2, "50", "1", "1");
    EXPECT_EQ(f.control->DateTime(), ymd(1975, 1, 1));
}

TEST(TZelmarExDateEdit, TimeParts) {
    DateForm f;
    using P = TZelmarExDateEdit;
    f.control->setEditStyle(desHourMinuteSecond);
    f.control->setEditAmpm(true);
    f.control->ampmPart()->setCurrentIndex(1);  // 午後
    f.set(P::ptHour, "11");
    f.set(P::ptMinute, "30");
    f.set(P::ptSecond, "0");
    EXPECT_EQ(f.control->DateTime().msecsOfDay(), (23 * 60 + 30) * 60 * 1000);
    f.set(P::ptHour, "12");
    EXPECT_EQ(f.readFails(), dateedit_msg::TimeLimit11);
    EXPECT_EQ(f.focused(), f.control->part(P::ptHour));
    f.set(P::ptHour, "1");
    f.set(P::ptSecond, "60");
    EXPECT_EQ(f.readFails(), dateedit_msg::TimeLimit11);
    EXPECT_EQ(f.focused(), f.control->part(P::ptMinute));
    f.control->setEditAmpm(false);
    f.set(P::ptSecond, "0");
    f.set(P::ptHour, "24");
    EXPECT_EQ(f.readFails(), dateedit_msg::TimeLimit23);

    // Date and time on two rows; a value at midnight leaves the time parts as they were.
    f.control->setEditStyle(desYearMonthDayHMS);
    f.control->setSpaceWidth(-4);
    EXPECT_EQ(f.control->height(), 2 * f.control->rowHeight() + 4);
    EXPECT_EQ(f.control->part(P::ptHour)->x(), 0);
    f.control->setDateTime(Date::fromYmdHms(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(f.control->numberPart(P::ptHour)->text(), "7");
    f.control->setDateTime(ymd(2024, 5, 7));
    EXPECT_EQ(f.control->numberPart(P::ptHour)->text(), "7");
    EXPECT_EQ(f.control->DateTime(), Date::fromYmdHms(2024, 5, 7, 7, 8, 9));
}

TEST(TZelmarExDateEdit, EnterAndTabWalkThePartsAndLeaveAfterTheLast) {
    DateForm f;
    using P = TZelmarExDateEdit;
    f.focusControl();
    EXPECT_EQ(f.focused(), f.control->part(P::ptEra));
    f.press(Qt::Key_Return);
    EXPECT_EQ(f.focused(), f.control->part(P::ptYear));
    f.press(Qt::Key_Tab);
    EXPECT_EQ(f.focused(), f.control->part(P::ptMonth));
    f.press(Qt::Key_Return);
    f.press(Qt::Key_Return);
    EXPECT_EQ(f.focused(), f.last);
    EXPECT_EQ(f.defaultPresses, 0);

    // Number parts take digits only.
    f.control->part(P::ptDay)->setFocus();
    QTest::keyClicks(f.focused(), "1a-2");
    EXPECT_EQ(f.control->numberPart(P::ptDay)->text(), "12");
}

TEST(TZelmarExDateEdit, ClickHandlerReadingAGapEndsThere) {
    DateForm f;
    using P = TZelmarExDateEdit;
    f.setDate(0, "6", "", "1");
    bool after = false;
    const bool finished = runHandler("Test.Click", [&] {
        (void)f.control->DateTime();
        after = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_FALSE(after);
    ASSERT_EQ(f.presenter.seen.size(), 1u);  // the abort itself is never reported
    EXPECT_EQ(f.presenter.seen[0].text, dateedit_msg::SomeEmpty);
    EXPECT_EQ(f.focused(), f.control->part(P::ptMonth));

    // With ExitCheck the check runs when the focus leaves the control.
    f.control->setExitCheck(true);
    f.press(Qt::Key_Tab);
    EXPECT_EQ(f.focused(), f.control->part(P::ptDay));
    f.press(Qt::Key_Tab);
    EXPECT_EQ(f.presenter.seen.size(), 2u);
    EXPECT_EQ(f.focused(), f.control->part(P::ptMonth));
}
