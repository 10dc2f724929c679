/*
 * Pins the exact text that dates are turned into, and the one date format that is read back.
 * FormatDateText, FormatDateTextKanji and FormatPeriodText choose by pattern, by a kind number for
 * the era prefix and by a flag for era or Western years; the era years come from a table that must
 * be built first. StrToDateFixed and formatDateTime are tested without that table. The tests are
 * tables of input and expected text, in which blanks are significant because they pad one-digit
 * numbers.
 */
#include "core/calendar.h"
#include "core/datetext.h"

#include <gtest/gtest.h>

namespace {

// For real calendar dates only: the result of fromYmd is dereferenced without a check.
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

// One row for the formatting tables. With era years and slash patterns, kind 0 gives no era, 2
// gives the letter and a blank ("H 27"), 3 gives the letter alone ("H27"), and 1 gives the full
// name.
struct Case {
    const char* pattern;
    int kind;
    Date date;
    const char* expect;
};

class DateText : public ::testing::Test {
protected:
    // The era tests look up their years in this table, so it is built before every test of the
    // suite.
    void SetUp() override { BuildDefaultGengoTable(); }
};

}  // namespace

// A single m or d is padded with a blank to two places, so 1 October gives "2015/10/ 1", while mm
// and dd pad with zero. The kind has no effect on Western years: kinds 1, 2 and 3 appear here
// without leaving a prefix.
TEST_F(DateText, SlashPatternsWestern) {
    const Date oct1 = ymd(2015, 10, 1), apr1 = ymd(2024, 4, 1);
    const Case cases[] = {
        {"yyyy/m/d", 0, oct1, "2015/10/ 1"}, {"yy/mm/dd", 0, oct1, "15/10/01"},  {"yy/m/d", 0, oct1, "15/10/ 1"},
        {"y/m/d", 2, apr1, "24/ 4/ 1"},      {"yyyy/m", 0, apr1, "2024/ 4"},     {"yy/m", 0, apr1, "24/ 4"},
        {"y/m/", 0, apr1, "24/ 4"},          {"y/m", 0, apr1, "24/4"},  // not in the table: formatted with the pattern
        {"yy2/mm/dd", 1, apr1, "24/04/01"},  {"yyyy/mm/dd", 3, apr1, "2024/04/01"}, {"yyyy年mm月", 0, apr1, "2024年04月"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateText(c.pattern, c.kind, c.date, false), c.expect) << c.pattern;
}

// 1 October 2015 falls in year 27 of its era (2015 - 1988) and 1 May 2019 is the first day of the
// next one. Kind 9 acts like kind 1. An unlisted pattern gives an empty string here, unlike "y/m"
// with Western years.
TEST_F(DateText, SlashPatternsEra) {
    const Date oct1 = ymd(2015, 10, 1), reiwa1 = ymd(2019, 5, 1);
    const Case cases[] = {
        {"yy/mm/dd", 2, oct1, "H 27/10/01"},     {"yy/mm/dd", 3, oct1, "H27/10/01"},   {"yy/mm/dd", 0, oct1, "27/10/01"},
        {"yyyy/mm/dd", 1, oct1, "平成 27/10/01"}, {"yyyy/mm/dd", 9, oct1, "平成 27/10/01"},
        {"yyyy/m/d", 2, reiwa1, "R  1/ 5/ 1"},   {"y/m/d", 3, reiwa1, "R1/5/1"},       {"yyyy/m/d", 0, reiwa1, "1/ 5/ 1"},
        {"yy/mm", 1, oct1, "平成 27/10"},         {"yy/m", 2, reiwa1, "R  1/ 5"},       {"yyyy", 2, oct1, "H 27"},
        {"y", 2, reiwa1, "R  1"},                {"yy2/mm/dd", 2, oct1, "H27/10/01"},  {"dd/mm/yyyy", 2, oct1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateText(c.pattern, c.kind, c.date, true), c.expect) << c.pattern << " " << c.kind;
}

// For era years a single y pads with a blank ("R  6年") and yy with a zero ("R 06年"). Patterns with
// blanks between the parts do not pad month and day again: "yy年 m月 d日" gives "H 27年 10月 1日", with
// one blank before the day. A slash pattern gives an empty string.
TEST_F(DateText, KanjiPatterns) {
    const Date oct1 = ymd(2015, 10, 1), apr1 = ymd(2024, 4, 1);
    const Case era[] = {
        {"yyyy年m月d日", 1, oct1, "平成 27年10月 1日"},   {"yy年mm月dd日", 0, oct1, "27年10月01日"},
        {"yy年mm月dd日", 2, apr1, "R 06年04月01日"},     {"yyyy年mm月", 2, apr1, "R 06年04月"},
        {"yy年", 1, apr1, "令和 06年"},                  {"y年m月", 2, apr1, "R  6年 4月"},
        {"y", 2, apr1, "R  6年"},                        {"yy年 m月 d日", 2, oct1, "H 27年 10月 1日"},
        {"y年 m月", 1, apr1, "令和  6年 4月"},            {"yyyy年 mm月 dd日", 2, apr1, "R 06年 04月 01日"},
        {"yy年 mm月", 0, apr1, "06年 04月"},              {"yyyy年", 3, apr1, "令和 06年"},  // kind 3 is the name here
        {"yyyy/mm/dd", 2, apr1, ""},
    };
    for (const Case& c : era) EXPECT_EQ(FormatDateTextKanji(c.pattern, c.kind, c.date, true), c.expect) << c.pattern;
    const Case western[] = {
        {"yyyy年m月d日", 1, oct1, "2015年10月 1日"}, {"yy年m月d日", 0, apr1, "24年 4月 1日"}, {"yyyy年m月", 0, apr1, "2024年 4月"},
        {"y年m月", 0, apr1, "24年 4月"},             {"yyyy年 m月 d日", 0, apr1, "2024年 4月 1日"},
        {"yyyy年 m月", 0, apr1, "2024年 4月"},       {"y年 m月 d日", 0, apr1, "24年 4月 1日"}, {"yy年 m月", 0, apr1, "24年 4月"},
        {"yyyy年mm月dd日", 0, apr1, "2024年04月01日"},
    };
    for (const Case& c : western) EXPECT_EQ(FormatDateTextKanji(c.pattern, c.kind, c.date, false), c.expect) << c.pattern;
}

// Each end of the period gets its own era: April 2019 is still H 31, and March 2020 is already R
// 02.
TEST_F(DateText, PeriodText) {
    EXPECT_EQ(FormatPeriodText(ymd(2024, 4, 1), ymd(2025, 3, 31), false), "2024/04/01 ～ 2025/03/31");
    EXPECT_EQ(FormatPeriodText(ymd(2019, 4, 1), ymd(2020, 3, 31), true), "H 31/04/01 ～ R 02/03/31");
}

// Rejected input gives the empty Date, which callers must test for. Outer blanks and one-digit
// parts are accepted, a missing year means the current one, and a time alone is day 0 plus its
// milliseconds: 10:30 is 630 minutes, or 37800000.
TEST(StrToDateFixed, ReadsTheFixedFormatOnly) {
    const int thisYear = Date::today().year();
    struct ReadCase {
        const char* text;
        Date expect;
    } cases[] = {
        {"2024/04/01", ymd(2024, 4, 1)},
        {" 2024/4/1 ", ymd(2024, 4, 1)},
        {"2024/02/29", ymd(2024, 2, 29)},
        {"2024/04/01 10:30", Date::fromYmdHms(2024, 4, 1, 10, 30, 0)},
        {"2024/04/01 10:30:15", Date::fromYmdHms(2024, 4, 1, 10, 30, 15)},
        {"2024/04/01 1:05 PM", Date::fromYmdHms(2024, 4, 1, 13, 5, 0)},
        {"4/1", ymd(thisYear, 4, 1)},
        {"10:30", Date::fromSerial(0, (10 * 60 + 30) * 60000)},
        {"2024/02/30", Date{}},
        {"2023/02/29", Date{}},
        {"2024/13/01", Date{}},
        {"2024/03/257", Date{}},  // past a byte: not day 1
        {"2024/03/287", Date{}},
        {"2024/257/01", Date{}},
        {"2024-04-01", Date{}},
        {"2024年04月01日", Date{}},
        {"2024/04/01 24:00", Date{}},
        {"2024/04/01x", Date{}},
        {"", Date{}},
        {"abc", Date{}},
    };
    for (const ReadCase& c : cases) EXPECT_EQ(StrToDateFixed(c.text), c.expect) << c.text;
    // A two-digit year lies in the 100 years from 50 years before the current one.
    for (int yy : {0, 24, 50, 75, 99}) {
        // If the current year were 2024, the range would be 1974 to 2073, so 75 gives 1975 and 50
        // gives 2050. The value 0 is written as the one digit "0", so this covers a one-digit year
        // too.
        int y = StrToDateFixed(std::to_string(yy) + "/01/02").year();
        EXPECT_EQ(y % 100, yy);
        EXPECT_GE(y, thisYear - 50);
        EXPECT_LT(y, thisYear + 50);
    }
}

// The meaning of mm depends on its place: month in a date, minutes after an hour. Quoted parts are
// copied as they stand, so 'yyyy' stays the word.
TEST(FormatDateTimePattern, FixedSettings) {
    const Date d = Date::fromYmdHms(2024, 4, 1, 9, 5, 7, 30);  // a Monday
    struct FmtCase {
        const char* pattern;
        const char* expect;
    } cases[] = {
        {"yyyy/mm/dd", "2024/04/01"}, {"yy/m/d", "24/4/1"},       {"hh:mm:ss", "09:05:07"},  {"h:m", "9:5"},
        {"hh:nn:ss.zzz", "09:05:07.030"}, {"ddd dddd", "月 月曜日"}, {"ddddd", "2024/04/01"}, {"dddddd", "2024年04月01日"},
        {"mmm", "4月"},               {"'yyyy'\"mm\"", "yyyymm"}, {"c", "2024/04/01 09:05:07"}, {"t", "09:05"},
        {"hh:mm am/pm", "09:05 AM"},  {"yyyy年m月d日", "2024年4月1日"},
    };
    for (const FmtCase& c : cases) EXPECT_EQ(formatDateTime(c.pattern, d), c.expect) << c.pattern;
    // At midnight "c" leaves the time out; the row above with a time of day shows both parts.
    EXPECT_EQ(formatDateTime("c", ymd(2024, 4, 1)), "2024/04/01");
}
