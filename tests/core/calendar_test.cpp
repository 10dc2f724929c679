#include "core/calendar.h"

#include <gtest/gtest.h>

namespace {

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

struct Ymd {
    int y, m, d;
};
Date at(Ymd v) { return ymd(v.y, v.m, v.d); }

}  // namespace

TEST(Calendar, MonthShiftClipsToTheMonthsLastDay) {
    struct Case {
        Ymd from;
        int months;
        Ymd to;
    } cases[] = {
        {{2024, 1, 31}, 1, {2024, 2, 29}},  {{2023, 1, 31}, 1, {2023, 2, 28}},   {{2024, 3, 31}, -1, {2024, 2, 29}},
        {{2024, 1, 15}, -2, {2023, 11, 15}}, {{2024, 3, 15}, -3, {2023, 12, 15}}, {{2024, 12, 15}, 1, {2025, 1, 15}},
        {{2024, 2, 29}, 12, {2025, 2, 28}},  {{2024, 2, 29}, -48, {2020, 2, 29}}, {{2024, 5, 31}, 1, {2024, 6, 30}},
    };
    for (const Case& c : cases) {
        Date r = IncMonthClip(c.months, Date::fromSerial(at(c.from).serial(), 3600000));
        EXPECT_EQ(r, at(c.to)) << c.from.y << "/" << c.from.m << "/" << c.from.d << " + " << c.months;
        EXPECT_EQ(r.msecsOfDay(), 0);
    }
}

TEST(Calendar, ClosingDate) {
    struct Case {
        int months, closingDay;
        Ymd date, expect;
    } cases[] = {
        {0, 20, {2024, 3, 25}, {2024, 4, 20}}, {0, 20, {2024, 3, 20}, {2024, 3, 20}}, {0, 99, {2023, 2, 10}, {2023, 2, 28}},
        {0, 99, {2024, 2, 10}, {2024, 2, 29}}, {1, 99, {2024, 1, 31}, {2024, 2, 29}}, {2, 20, {2024, 3, 21}, {2024, 6, 20}},
        {0, 30, {2024, 3, 25}, {2024, 3, 25}}, {0, 0, {2024, 3, 25}, {2024, 3, 25}},  {3, 29, {2024, 3, 25}, {2024, 3, 25}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimeDate(c.months, c.closingDay, at(c.date)), at(c.expect)) << c.closingDay << " " << c.months;
}

// The period of each date of a fiscal year from 1 April 2024, as the journal writer asks for it
// (flag 0, both dates equal) and with the closing flag against the fiscal-year end.
TEST(Calendar, PeriodTableFromFirstAprilWithClosingDay99) {
    const Date start = ymd(2024, 4, 1), end = ymd(2025, 3, 31);
    const int plain[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
    const int closing[12] = {1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16};
    for (int i = 0; i < 12; ++i) {
        Date d = IncMonthClip(i, ymd(2024, 4, 15));
        EXPECT_EQ(DateToKikanNo(99, 0, start, d, d), plain[i]) << i;
        EXPECT_EQ(DateToKikanNo(99, 1, start, d, end), closing[i]) << i;
        EXPECT_EQ(MonthIndexToKikanNo(i), plain[i]);
        EXPECT_EQ(FiscalMonthToKikanIndex(i + 1), plain[i] - 1);
    }
    EXPECT_EQ(DateToKikanNo(99, 0, start, ymd(2024, 4, 1), ymd(2024, 4, 1)), 1);
    EXPECT_EQ(DateToKikanNo(99, 0, start, ymd(2024, 7, 1), ymd(2024, 7, 1)), 5);
    EXPECT_EQ(DateToKikanNo(99, 0, start, end, end), 15);
    EXPECT_EQ(DateToKikanNo(99, 1, start, end, end), 16);
    EXPECT_EQ(DateToKikanNo(99, 1, start, ymd(2024, 6, 10), end), 4);
    EXPECT_EQ(DateToKikanNo(99, 7, start, end, end), 15);  // any other flag counts as 0
    EXPECT_EQ(DateToKikanNo(99, 0, start, ymd(2024, 3, 31), ymd(2024, 3, 31)), -1);
    EXPECT_EQ(DateToKikanNo(99, 0, start, ymd(2025, 4, 1), ymd(2025, 4, 1)), -1);
}

// With closing day 20 a month runs from the 21st to the 20th: the first closing month of a year
// from 1 April ends on 20 April (and begins on 21 March), and the days after 20 March 2025 fall
// into a thirteenth month. Whether a date lies before the start is the caller's own check.
TEST(Calendar, PeriodTableFromFirstAprilWithClosingDay20) {
    const Date start = ymd(2024, 4, 1);
    struct Case {
        Ymd date;
        int period;
    } cases[] = {
        {{2024, 4, 1}, 1},   {{2024, 4, 20}, 1},  {{2024, 4, 21}, 2},  {{2024, 6, 20}, 3},   {{2024, 6, 21}, 5},
        {{2024, 9, 20}, 7},  {{2024, 9, 21}, 9},  {{2024, 12, 21}, 13}, {{2025, 3, 20}, 15}, {{2025, 3, 21}, -1},
        {{2024, 3, 31}, 1},  {{2024, 3, 20}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(DateToKikanNo(20, 0, start, at(c.date), at(c.date)), c.period) << c.date.m << "/" << c.date.d;
    EXPECT_EQ(DateToKikanNo(20, 1, start, ymd(2024, 6, 1), ymd(2025, 3, 20)), 4);
}

TEST(Calendar, LeapDayFiscalYear) {
    // A year from 1 March 2023 ends on 29 February 2024.
    const Date start = ymd(2023, 3, 1), end = IncDays(-1, IncMonthClip(12, start));
    EXPECT_EQ(end, ymd(2024, 2, 29));
    EXPECT_EQ(DateToKikanNo(99, 0, start, end, end), 15);
    EXPECT_EQ(DateToKikanNo(99, 1, start, end, end), 16);
    EXPECT_EQ(DateToKikanNo(99, 0, start, ymd(2024, 2, 28), ymd(2024, 2, 28)), 15);
    EXPECT_EQ(DateToKikanNo(99, 0, start, ymd(2024, 3, 1), ymd(2024, 3, 1)), -1);
    // The next year starts on 1 March 2024; moved back twelve months a leap-day date keeps a valid day.
    EXPECT_EQ(IncMonthClip(-12, ymd(2024, 2, 29)), ymd(2023, 2, 28));
    EXPECT_EQ(SimeMonthDiff(99, ymd(2023, 3, 1), ymd(2024, 2, 29)), 11);
    EXPECT_EQ(SimeMonthDiff(20, ymd(2024, 2, 29), ymd(2024, 3, 20)), 0);
    EXPECT_FALSE(IsLeapYearSafe(1900));
    EXPECT_TRUE(IsLeapYearSafe(2000));
}

TEST(Calendar, MonthDistanceToFirstPeriodAfterIt) {
    const Date from = ymd(2023, 4, 1);
    const int expect[] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1};
    for (int e = 0; e < 14; ++e) EXPECT_EQ(SimeKikanNo(99, from, IncMonthClip(e, from)), expect[e]) << e;
    EXPECT_EQ(SimeKikanNo(99, from, ymd(2023, 3, 31)), -1);
    EXPECT_EQ(MonthIndexToKikanNo(12), -1);
    EXPECT_EQ(MonthIndexToKikanNo(-1), -1);
    EXPECT_EQ(FiscalMonthToKikanIndex(0), 0);
    EXPECT_EQ(FiscalMonthToKikanIndex(13), 0);
}

TEST(Calendar, EraForms) {
    BuildDefaultGengoTable();
    ASSERT_EQ(GengoTable.size(), 5u);
    EXPECT_EQ(GengoTable[0].Name, "令和");
    EXPECT_EQ(GengoTable[0].YearOffset, 2019);
    EXPECT_EQ(GengoTable[4].StartDate, ymd(1868, 9, 8));
    struct Case {
        Ymd date;
        const char* name;
        const char* sign;
        int year;
    } cases[] = {
        {{2019, 4, 30}, "平成", "H", 31}, {{2019, 5, 1}, "令和", "R", 1},    {{1989, 1, 7}, "昭和", "S", 64},
        {{1989, 1, 8}, "平成", "H", 1},   {{1926, 12, 25}, "昭和", "S", 1},  {{1912, 7, 29}, "明治", "M", 45},
        {{1868, 9, 8}, "明治", "M", 1},   {{1867, 12, 31}, "明治", "M", 0},  {{2025, 3, 31}, "令和", "R", 7},
    };
    for (const Case& c : cases) {
        TWarekiRec w;
        DateToWareki(w, at(c.date));
        EXPECT_EQ(w.GengoName, c.name) << c.date.y;
        EXPECT_EQ(w.GengoSign, c.sign);
        EXPECT_EQ(w.Year, c.year);
        EXPECT_EQ(w.Month, c.date.m);
        EXPECT_EQ(w.Day, c.date.d);
    }
    // The last moment of 30 April 2019 still belongs to Heisei.
    TWarekiRec w;
    DateToWareki(w, Date::fromYmdHms(2019, 4, 30, 23, 59, 59));
    EXPECT_EQ(w.GengoName, "平成");
    // No date: calendar numbers, no era.
    DateToWareki(w, Date{});
    EXPECT_EQ(w.GengoName, "");
    EXPECT_EQ(w.Year, 1899);
}

TEST(Calendar, EraTableReplacedOrEmpty) {
    // The era table loader replaces the table; an entry with an empty name ends the walk.
    GengoTable = {{"新元", "N", ymd(2030, 1, 1), 2030}, {"", "", Date{}, 0}, {"令和", "R", ymd(2019, 5, 1), 2019}};
    TWarekiRec w;
    DateToWareki(w, ymd(2031, 6, 1));
    EXPECT_EQ(w.GengoName, "新元");
    EXPECT_EQ(w.Year, 2);
    DateToWareki(w, ymd(2020, 6, 1));
    EXPECT_EQ(w.GengoName, "新元");  // the walk stopped before 令和
    EXPECT_EQ(w.Year, -9);
    GengoTable.clear();
    DateToWareki(w, ymd(2020, 6, 1));
    EXPECT_EQ(w.GengoName, "");
    EXPECT_EQ(w.Year, 2020);
    BuildDefaultGengoTable();
}
