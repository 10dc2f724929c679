/*
 * Converts settings values between their typed form and the text stored in the tables. Writing
 * goes through RegValueToText, which calls the as... conversion that the type name asks for,
 * whatever type the value holds; reading goes through RegTextToValue, which parses the text
 * directly. Each as... method visits the variant with one overload per held type. Unreadable input
 * ends as 0, false or the default date, not as an error, so a caller cannot tell a bad text from a
 * real zero.
 */
#include "core/regvalue.h"

#include "core/accrecord.h"
#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The whole text must be a number: "12x" gives nullopt because parsing stops before the end. A
// leading "+" is removed by hand since from_chars does not accept it. A number outside 32 bits
// also gives nullopt, so as a text it becomes 0 and is not clamped.
std::optional<std::int32_t> parseInt(std::string_view s) {
    s = trimBlanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> parseDouble(std::string_view s) {
    s = trimBlanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads "inf" and "nan"; the isfinite test turns these away.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Fifteen significant digits, as the class library writes a floating-point number.
std::string doubleText(double v) {
    char buf[40];
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 is written as "0.3". From 1e15 upward
    // the form changes to an exponent, "1e+15".
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Cuts toward zero (-2.7 gives -2) and holds the result at the 32-bit limits, because casting a
// double outside the range is undefined behaviour. Infinity and NaN give 0, not a limit.
std::int32_t clampToInt(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::trunc(v);
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Rounds to the nearest currency step, halves away from zero. Amounts beyond the limit become the
// default Currency and are not clamped.
Currency currencyOfDouble(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 9.2e14) return Currency();
    return Currency::fromRaw(static_cast<std::int64_t>(std::llround(v * Currency::Scale)));
}

double dateAsDouble(const Date& d) {
    // The class library's date-time: whole days, the time of day as the fraction (of the same
    // sign's day for dates before 1899-12-30).
    double frac = d.msecsOfDay() / 86400000.0;
    // The fraction moves away from zero on both sides: serial -1 at 06:00 is -1.25, not -0.75.
    // dateOfDouble reverses exactly this form.
    return d.serial() >= 0 ? d.serial() + frac : d.serial() - frac;
}

Date dateOfDouble(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 3e6) return Date();
    // trunc, not floor, keeps the day of a negative value: -1.25 gives day -1 and a fraction of
    // 0.25, which is 21600000 ms or 06:00.
    double days = std::trunc(v);
    auto ms = static_cast<std::int32_t>(std::llround(std::fabs(v - days) * 86400000.0));
    // Rounding can reach a full day; the time then stays at the last millisecond and does not run
    // into the next day.
    if (ms >= 86400000) ms = 86399999;
    return Date::fromSerial(static_cast<std::int32_t>(days), ms);
}

// Both table conversions pass this test first, so their last return, which checks no name, can
// only be reached for "日時". A new type name needs a branch in both as well as an entry here.
bool knownType(std::string_view typeName, TRegTable table) {
    if (typeName == "文字" || typeName == "論理" || typeName == "日付" || typeName == "整数" || typeName == "金額")
        return true;
    return table == TRegTable::AccReg && (typeName == "実数" || typeName == "日時");
}

}  // namespace

std::string TRegValue::asString() const {
    struct V {
        std::string operator()(const std::string& s) const { return s; }
        // Without this overload the visitor would still compile, but a flag would be promoted to
        // the integer one and be written as "1" or "0".
        std::string operator()(bool b) const { return BoolToTrueFalse(b); }
        std::string operator()(std::int32_t i) const { return std::to_string(i); }
        std::string operator()(Currency c) const { return c.toPlainString(); }
        std::string operator()(double d) const { return doubleText(d); }
        std::string operator()(const Date& d) const { return DateTimeToStr(d); }
    };
    return std::visit(V{}, m_v);
}

bool TRegValue::asBool() const {
    struct V {
        // Only the word counts as true here: the text "1" is false, although the integer 1 is
        // true.
        bool operator()(const std::string& s) const { return IsTrueText(s); }
        bool operator()(bool b) const { return b; }
        bool operator()(std::int32_t i) const { return i != 0; }
        bool operator()(Currency c) const { return !c.isZero(); }
        bool operator()(double d) const { return d != 0; }
        bool operator()(const Date& d) const { return !d.isNull(); }
    };
    return std::visit(V{}, m_v);
}

std::int32_t TRegValue::asInt() const {
    struct V {
        // A text with a fraction is not truncated but rejected: "3.7" gives 0, while the double
        // 3.7 gives 3.
        std::int32_t operator()(const std::string& s) const { return parseInt(s).value_or(0); }
        std::int32_t operator()(bool b) const { return b ? 1 : 0; }
        std::int32_t operator()(std::int32_t i) const { return i; }
        std::int32_t operator()(Currency c) const { return clampToInt(static_cast<double>(c.units())); }
        std::int32_t operator()(double d) const { return clampToInt(d); }
        // The time of day is dropped here; asDouble and asCurrency carry it as the fraction of the
        // day.
        std::int32_t operator()(const Date& d) const { return d.serial(); }
    };
    return std::visit(V{}, m_v);
}

Currency TRegValue::asCurrency() const {
    struct V {
        Currency operator()(const std::string& s) const { return StrToCurrDef0(s); }
        Currency operator()(bool b) const { return Currency::fromUnits(b ? 1 : 0); }
        Currency operator()(std::int32_t i) const { return Currency::fromUnits(i); }
        Currency operator()(Currency c) const { return c; }
        Currency operator()(double d) const { return currencyOfDouble(d); }
        Currency operator()(const Date& d) const { return currencyOfDouble(dateAsDouble(d)); }
    };
    return std::visit(V{}, m_v);
}

double TRegValue::asDouble() const {
    struct V {
        double operator()(const std::string& s) const { return parseDouble(s).value_or(0.0); }
        double operator()(bool b) const { return b ? 1.0 : 0.0; }
        double operator()(std::int32_t i) const { return i; }
        double operator()(Currency c) const { return static_cast<double>(c.raw()) / Currency::Scale; }
        double operator()(double d) const { return d; }
        double operator()(const Date& d) const { return dateAsDouble(d); }
    };
    return std::visit(V{}, m_v);
}

Date TRegValue::asDate() const {
    struct V {
        Date operator()(const std::string& s) const { return StrToDateTime(s).value_or(Date()); }
        Date operator()(bool b) const { return Date::fromSerial(b ? 1 : 0); }
        Date operator()(std::int32_t i) const { return Date::fromSerial(i); }
        // The fraction becomes the time of day, so an amount of 1.5 is day 1 at 12:00. The integer
        // overload above can only give whole days.
        Date operator()(Currency c) const { return dateOfDouble(static_cast<double>(c.raw()) / Currency::Scale); }
        Date operator()(double d) const { return dateOfDouble(d); }
        Date operator()(const Date& d) const { return d; }
    };
    return std::visit(V{}, m_v);
}

// The held type need not match the type name: a double 3.7 written as "整数" goes through asInt and
// is stored as "3". A nullopt result differs from an empty text, which is a valid stored value.
std::optional<std::string> RegValueToText(const TRegValue& value, std::string_view typeName, TRegTable table) {
    if (!knownType(typeName, table)) return std::nullopt;
    if (typeName == "文字") return value.asString();
    if (typeName == "論理") return BoolToTrueFalse(value.asBool());
    if (typeName == "日付") {
        Date d = value.asDate();
        return d.isNull() ? std::string() : d.toString();
    }
    if (typeName == "整数") return std::to_string(value.asInt());
    if (typeName == "金額") return value.asCurrency().toPlainString();
    if (typeName == "実数") return doubleText(value.asDouble());
    return value.asDate().toDateTimeString();  // "日時"
}

TRegValue RegTextToValue(std::string_view storedText, std::string_view typeName, TRegTable table) {
    // The literal becomes a text only because TRegValue has a const char* constructor; without it
    // the pointer would convert to bool and the value would be true.
    if (!knownType(typeName, table)) return TRegValue("Data Type Error");
    const std::string text = storedText.empty() ? std::string(" ") : std::string(storedText);
    if (typeName == "文字") return TRegValue(text);
    // SYSREG compares exactly, so a stored "true" is false there but true for the other tables.
    if (typeName == "論理") return TRegValue(table == TRegTable::SysReg ? text == "TRUE" : IsTrueText(text));
    if (typeName == "日付") return TRegValue(StrToDate(text).value_or(Date()));
    if (typeName == "整数") return TRegValue(parseInt(text).value_or(0));
    if (typeName == "金額") return TRegValue(StrToCurrDef0(text));
    if (typeName == "実数") return TRegValue(parseDouble(text).value_or(0.0));
    return TRegValue(StrToDateTime(text).value_or(Date()));  // "日時"
}

bool IsTrueText(std::string_view text) { return text::asciiUpper(text) == "TRUE"; }

std::string BoolToTrueFalse(bool flag) { return flag ? "TRUE" : "FALSE"; }

// The kind sets the precision: 1 May 2024 is "24/05/01" for kind 2, which loses the century, and
// "2024/05/01" for kind 4.
std::string DateToRegText(int kind, const Date& date) {
    if (date.isNull()) return {};
    char buf[32];
    if (kind == 2) std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", date.year() % 100, date.month(), date.day());
    else if (kind == 4) std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", date.year(), date.month(), date.day());
    else
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d", date.year(), date.month(), date.day(), date.hour(),
                      date.minute());
    return buf;
}

// Trimming comes first, so the single blank that RegTextToValue puts in place of an empty text
// reaches the parser as an empty one.
Currency StrToCurrDef0(std::string_view text) { return Currency::parse(trimBlanks(text)).value_or(Currency()); }

Date StrToDateDef0(std::string_view text) { return StrToDate(text).value_or(Date()); }
