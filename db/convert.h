#pragma once
// Exact conversions between Firebird's wire values and the system's types. Internal to the
// database layer (and its tests).
#include "platform/date.h"

#include <cstdint>
#include <optional>
#include <string>

namespace db::convert {

// v × 10^fromScale expressed with toScale (Firebird scales: -4 is four decimals); nullopt when
// a digit would be lost or the result overflows 64 bits.
std::optional<std::int64_t> rescale(std::int64_t v, int fromScale, int toScale);
// Exact decimal text of v × 10^scale without trailing zeros ("12.5", "-0.0001", "300").
std::string decimalText(std::int64_t v, int scale);
// Double to 1/10000 (half away from zero); nullopt when not finite or out of range.
std::optional<std::int64_t> doubleToRaw4(double d);
// Whole double to int64; nullopt for fractions, infinities and out-of-range values.
std::optional<std::int64_t> doubleToInt64(double d);
// Decimal integer text (blanks around allowed); nullopt otherwise.
std::optional<std::int64_t> parseInt64(const std::string& s);

// Firebird counts days from 1858-11-17 and time in 1/10000 s; the system from 1899-12-30 and ms.
inline constexpr std::int32_t iscDayOfSerialZero = 15018;
inline Date fromIsc(std::int32_t iscDate, std::uint32_t iscTime) {
    return Date::fromSerial(iscDate - iscDayOfSerialZero, static_cast<std::int32_t>(iscTime / 10));
}
inline std::int32_t toIscDate(const Date& d) { return d.serial() + iscDayOfSerialZero; }
inline std::uint32_t toIscTime(const Date& d) { return static_cast<std::uint32_t>(d.msecsOfDay()) * 10; }

}  // namespace db::convert
