#pragma once
// Dates and times as the accounting databases and files know them: a serial day count from
// 1899-12-30 (day 0, which means "no date") and the milliseconds of that day.
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

class Date {
public:
    constexpr Date() = default;
    static constexpr Date fromSerial(std::int32_t days, std::int32_t msecs = 0) { Date d; d.m_days = days; d.m_msecs = msecs; return d; }
    // nullopt for a day that does not exist (2023-02-29).
    static std::optional<Date> fromYmd(int y, int m, int d);
    static Date fromYmdHms(int y, int m, int d, int hh, int mm, int ss, int ms = 0);
    static Date fromChrono(std::chrono::year_month_day ymd);
    static Date today();
    static Date now();

    constexpr std::int32_t serial() const { return m_days; }
    constexpr std::int32_t msecsOfDay() const { return m_msecs; }
    constexpr bool isNull() const { return m_days == 0 && m_msecs == 0; }
    constexpr Date dateOnly() const { return fromSerial(m_days); }

    std::chrono::year_month_day ymd() const;
    int year() const;
    int month() const;
    int day() const;
    int hour() const { return m_msecs / 3600000; }
    int minute() const { return m_msecs / 60000 % 60; }
    int second() const { return m_msecs / 1000 % 60; }
    int millisecond() const { return m_msecs % 1000; }
    // 1 Sunday ... 7 Saturday, as Delphi's DayOfWeek.
    int dayOfWeek() const;

    constexpr Date addDays(int n) const { return fromSerial(m_days + n, m_msecs); }
    // Month arithmetic that clips to the last day of the target month (Jan 31 + 1 = Feb 28/29).
    Date addMonths(int n) const;

    // "yyyy/mm/dd" and "yyyy/mm/dd hh:nn:ss": the process's fixed date and time formats.
    std::string toString() const;
    std::string toDateTimeString() const;
    // "yyyymmdd".
    std::string toYmdString() const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    std::int32_t m_days = 0;
    std::int32_t m_msecs = 0;
};

bool isLeapYear(int y);
int daysInMonth(int y, int m);
