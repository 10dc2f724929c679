/*
 * Converts between calendar dates and a day count from a fixed epoch, with the time of day held
 * apart as milliseconds. Checked input goes through fromYmd and fromChrono to the count; year,
 * month, day and the text forms work back from it through ymd.
 */
#include "platform/date.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
constexpr std::chrono::sys_days Epoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};
}

std::optional<Date> Date::fromYmd(int y, int m, int d) {
    // Checked before the chrono types hold them: a day keeps only its low byte (257 is day 1).
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < -32767 || y > 32767) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                    std::chrono::day{static_cast<unsigned>(d)}};
    // Catches days that pass the range check but not the calendar, such as 2023/2/29.
    if (!ymd.ok()) return std::nullopt;
    return fromChrono(ymd);
}

Date Date::fromYmdHms(int y, int m, int d, int hh, int mm, int ss, int ms) {
    // An invalid date becomes the default Date, yet the time is still set; 14:30:05 gives
    // 52205000.
    Date r = fromYmd(y, m, d).value_or(Date{});
    r.m_msecs = ((hh * 60 + mm) * 60 + ss) * 1000 + ms;
    return r;
}

Date Date::fromChrono(std::chrono::year_month_day ymd) {
    // Days before the epoch count negative; 1900/1/1 is 2.
    return fromSerial(static_cast<std::int32_t>((std::chrono::sys_days{ymd} - Epoch).count()));
}

Date Date::today() { return now().dateOnly(); }

Date Date::now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return fromYmdHms(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::chrono::year_month_day Date::ymd() const { return std::chrono::year_month_day{Epoch + std::chrono::days{m_days}}; }
int Date::year() const { return static_cast<int>(ymd().year()); }
int Date::month() const { return static_cast<int>(static_cast<unsigned>(ymd().month())); }
int Date::day() const { return static_cast<int>(static_cast<unsigned>(ymd().day())); }

int Date::dayOfWeek() const {
    // c_encoding has Sunday as 0, so the result runs from 1 (Sunday) to 7 (Saturday).
    return static_cast<int>(std::chrono::weekday{Epoch + std::chrono::days{m_days}}.c_encoding()) + 1;
}

Date Date::addMonths(int n) const {
    int y = year(), m = month(), d = day();
    // Months are counted from year 0 so that the year carries by division: 2023/11/30 plus 3 gives
    // 24289, hence year 2024, month 2, and the day is cut to 29.
    int total = y * 12 + (m - 1) + n;
    int ny = total / 12, nm = total % 12 + 1;
    int nd = std::min(d, daysInMonth(ny, nm));
    Date r = *fromYmd(ny, nm, nd);
    r.m_msecs = m_msecs;
    return r;
}

std::string Date::toString() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", year(), month(), day());
    return buf;
}

std::string Date::toDateTimeString() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", year(), month(), day(), hour(), minute(), second());
    return buf;
}

std::string Date::toYmdString() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year(), month(), day());
    return buf;
}

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The leap test comes first because the table holds 28 for February; m must be 1 to 12, as it
    // is not checked.
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}
