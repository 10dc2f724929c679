#pragma once
// The accounting calendar: the 16 period numbers of a fiscal year, month arithmetic that keeps
// a valid day, closing dates for a company's closing day, the period a date falls in, and the
// Japanese era calendar with its built-in era table.
//
// Period numbers 1-16: months 1-3, 5-7, 9-11 and 13-15; 4, 8 and 12 are the adjustment periods
// after the first three quarters, 16 the closing period. A closing day is 1-28, or 99 for the
// month's last day; any other value means "no closing-day alignment".
#include "platform/date.h"

#include <cstdint>
#include <string>
#include <vector>

// One era as the program uses it. An era year is calendar year - YearOffset + 1.
struct TGengoRec {
    std::string Name;    // "令和"
    std::string Sign;    // "R"
    Date StartDate;      // first day of the era
    int YearOffset = 0;  // calendar year of the start date
};

// Newest era first.
using TGengoArray = std::vector<TGengoRec>;

// One built-in era as stored.
struct TGengo2Rec {
    const char* Name;
    const char* Sign;
    const char* StartDate;  // "yyyy/mm/dd"
    int StartYear;
};

// A date in era form.
struct TWarekiRec {
    std::string GengoName;
    std::string GengoSign;
    std::int16_t Year = 0;
    std::int16_t Month = 0;
    std::int16_t Day = 0;
};

// The era table of the process. Empty until BuildDefaultGengoTable() or the era table loader of
// the data module (which replaces it from the table GENGO at sign-on) fills it.
extern TGengoArray GengoTable;

// The five built-in eras, newest first.
const std::vector<TGengo2Rec>& BuiltInGengoTable();

// Sets GengoTable to the built-in eras.
void BuildDefaultGengoTable();

// Month index 0-11 of the fiscal year -> period number (1-3, 5-7, 9-11, 13-15); -1 otherwise.
int MonthIndexToKikanNo(int monthIndex);
// Fiscal month 1-12 -> zero-based period position (period number - 1); 0 otherwise.
int FiscalMonthToKikanIndex(int monthNo);

bool IsLeapYearSafe(int year);
Date IncDays(int days, Date date);
// The date moved by a signed number of months; a day the target month lacks becomes its last day.
// The result is at midnight.
Date IncMonthClip(int months, Date date);
// The closing date on or after the date, then moved by months; the date itself for a closing
// day outside 1-28 and not 99.
Date SimeDate(int months, int closingDay, Date date);
// Months from the closing month of fromDate to that of toDate.
int SimeMonthDiff(int closingDay, Date fromDate, Date toDate);
// Period number of the earlier of two dates in the fiscal year that starts at fiscalStart;
// -1 before the start or more than twelve months after it. closingFlag 1 maps a quarter's last
// month to its adjustment period, the twelfth month to 16, and equal dates to 16 at once.
int DateToKikanNo(int closingDay, int closingFlag, Date fiscalStart, Date date1, Date date2);
// The period number that follows a span of e closing months (e = SimeMonthDiff of the dates),
// laid out like MonthIndexToKikanNo: 0-2 -> 1-3, 3-5 -> 5-7, 6-8 -> 9-11, 9-11 -> 13-15, and -1
// for 12 or more and for negative distances. The prior-year computations take it as the first
// period to empty in a year shorter than twelve months, so such a year keeps the adjustment
// period after its last full quarter.
int SimeKikanNo(int closingDay, Date fromDate, Date toDate);
int DayOf(Date date);

// The date in era form, against GengoTable. Day 0 ("no date") keeps the calendar numbers and no
// era; a date before the oldest era keeps that era with the year from its offset (1867 -> 0).
void DateToWareki(TWarekiRec& rec, Date date);
