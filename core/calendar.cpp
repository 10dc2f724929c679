/*
 * Turns dates into accounting periods and era years by plain arithmetic. Both dates of a span are
 * first moved to their closing dates by SimeDate, SimeMonthDiff takes the distance in months, and
 * periodOf maps that distance to a period number. The era functions work apart from this on the
 * shared GengoTable, which must be filled before DateToWareki can name an era.
 */
#include "core/calendar.h"

#include <algorithm>
#include <cstdio>

TGengoArray GengoTable;

namespace {

// Days per month, indexed by month number; entry 0 unused. February of a leap year is apart.
constexpr int DaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isClosingDay(int closingDay) { return (closingDay >= 1 && closingDay <= 28) || closingDay == 99; }

// The month indexes the table unchecked and must be 1 to 12.
int lastDayOf(int year, int month) { return month == 2 && IsLeapYearSafe(year) ? 29 : DaysPerMonth[month]; }

Date ymdDate(int y, int m, int d) { return Date::fromYmd(y, m, d).value_or(Date{}); }

Date parseYmd(const char* text) {
    int y = 0, m = 0, d = 0;
    // Text without three numbers, like an impossible day, yields a default Date instead of an
    // error.
    if (std::sscanf(text, "%d/%d/%d", &y, &m, &d) != 3) return Date{};
    return ymdDate(y, m, d);
}

// The period number of month distance g with the adjustment flag, as both DateToKikanNo and
// MonthIndexToKikanNo lay the quarters out.
int periodOf(int g, int flag) {
    // Each finished quarter adds one more to skip its adjustment period: distance 2 gives 3,
    // distance 3 gives 5. With flag 1 the last month of a quarter lands on the skipped number: 2
    // gives 4, and 11 gives 16.
    if (g >= 0 && g <= 2) return flag + g + 1;
    if (g >= 3 && g <= 5) return flag + g + 2;
    if (g >= 6 && g <= 8) return flag + g + 3;
    if (g >= 9 && g <= 11) return flag + g + 4;
    return -1;
}

}  // namespace

const std::vector<TGengo2Rec>& BuiltInGengoTable() {
    static const std::vector<TGengo2Rec> table = {
        {"令和", "R", "2019/05/01", 2019},
        {"平成", "H", "1989/01/08", 1989},
        {"昭和", "S", "1926/12/25", 1926},
        {"大正", "T", "1912/07/30", 1912},
        {"明治", "M", "1868/09/08", 1868},
    };
    return table;
}

void BuildDefaultGengoTable() {
    TGengoArray table;
    for (const TGengo2Rec& g : BuiltInGengoTable()) {
        TGengoRec r;
        r.Name = g.Name;
        r.Sign = g.Sign;
        r.StartDate = parseYmd(g.StartDate);
        r.YearOffset = r.StartDate.year();
        table.push_back(std::move(r));
    }
    // The table is built aside and swapped in whole, so an exception in the loop leaves the
    // previous eras in place.
    GengoTable = std::move(table);
}

int MonthIndexToKikanNo(int monthIndex) { return periodOf(monthIndex, 0); }

int FiscalMonthToKikanIndex(int monthNo) {
    if (monthNo >= 1 && monthNo <= 3) return monthNo - 1;
    // Fiscal month 4 is position 4, that is period 5, because position 3 belongs to the first
    // adjustment period.
    if (monthNo >= 4 && monthNo <= 6) return monthNo;
    if (monthNo >= 7 && monthNo <= 9) return monthNo + 1;
    if (monthNo >= 10 && monthNo <= 12) return monthNo + 2;
    return 0;
}

bool IsLeapYearSafe(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

Date IncDays(int days, Date date) { return date.addDays(days); }

Date IncMonthClip(int months, Date date) {
    const int day = date.day();
    // Counts months from year 0, so December leaves remainder 0 and a year too many: 2023/11 plus
    // 1 is 24288, which divides into 2024 and 0 and is corrected below to 2023/12.
    long long total = static_cast<long long>(date.year()) * 12 + date.month() + months;
    int month = static_cast<int>(total % 12);
    int year = static_cast<int>(total / 12);
    if (month == 0) {
        month = 12;
        --year;
    }
    int d = day;
    if (month == 2 && d > 28)
        d = IsLeapYearSafe(year) ? 29 : 28;
    else if (d > DaysPerMonth[month])
        d = DaysPerMonth[month];
    return ymdDate(year, month, d);
}

Date SimeDate(int months, int closingDay, Date date) {
    if (!isClosingDay(closingDay)) return date;
    // A day past the closing day belongs to the next closing: with closing day 20, March 25 closes
    // on April 20. 99 exceeds any day and so never moves the month.
    if (closingDay < date.day()) ++months;
    Date moved = IncMonthClip(months, date);
    int y = moved.year(), m = moved.month();
    return ymdDate(y, m, closingDay == 99 ? lastDayOf(y, m) : closingDay);
}

int SimeMonthDiff(int closingDay, Date fromDate, Date toDate) {
    Date a = SimeDate(0, closingDay, fromDate);
    Date b = SimeDate(0, closingDay, toDate);
    return (b.year() - a.year()) * 12 + (b.month() - a.month());
}

int DateToKikanNo(int closingDay, int closingFlag, Date fiscalStart, Date date1, Date date2) {
    int m1 = SimeMonthDiff(closingDay, fiscalStart, date1);
    int m2 = SimeMonthDiff(closingDay, fiscalStart, date2);
    int g = std::min(m1, m2);
    int flag = closingFlag == 1 ? 1 : 0;
    if (flag == 1) {
        if (date1 == date2) return 16;
        // Only the last month of a quarter can become an adjustment period; without this reset
        // distance 0 would give 2 instead of 1.
        if (g != 2 && g != 5 && g != 8 && g != 11) flag = 0;
    }
    return periodOf(g, flag);
}

int SimeKikanNo(int closingDay, Date fromDate, Date toDate) {
    return periodOf(SimeMonthDiff(closingDay, fromDate, toDate), 0);
}

int DayOf(Date date) { return date.day(); }

void DateToWareki(TWarekiRec& rec, Date date) {
    rec = TWarekiRec{};
    const int y = date.year();
    rec.Month = static_cast<std::int16_t>(date.month());
    rec.Day = static_cast<std::int16_t>(date.day());
    // Day 0 is "no date" and has no era. Earlier days are real dates (Meiji began in 1868) and
    // take their era like any other.
    if (date.serial() == 0) {
        rec.Year = static_cast<std::int16_t>(y);
        return;
    }
    bool taken = false;
    for (const TGengoRec& g : GengoTable) {
        if (g.Name.empty()) break;
        // The era is taken before its start is tested, so a date older than the whole table keeps
        // the last era. 2019/04/30 first gets 令和 year 1, fails the test, then stops at 平成 with
        // 2019 - 1989 + 1 = 31.
        rec.GengoName = g.Name;
        rec.GengoSign = g.Sign;
        rec.Year = static_cast<std::int16_t>(y - g.YearOffset + 1);
        taken = true;
        if (date >= g.StartDate) break;
    }
    if (!taken) rec.Year = static_cast<std::int16_t>(y);
}
