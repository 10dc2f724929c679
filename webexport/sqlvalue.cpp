/*
 * Turns database values into the literals of a MySQL script. ColumnValueText reads a field and
 * hands its text, plus its date for the date kinds, to valueText, which picks the null form,
 * quotes, or passes numbers through bare. DateValueText formats a date directly; both ways end in
 * clamped, so the same date limits hold for columns and for computed dates. ColorToRgbText and
 * versionGate stand apart and keep no state.
 */
#include "webexport/sqlvalue.h"

#include "db/statement.h"
#include "platform/text.h"

#include <array>
#include <cstdio>

namespace webexport {

namespace {

// Both bounds are inclusive: a value equal to one is already replaced. 2040-05-06 as a Date
// becomes '2038-01-01', and 1970-01-01 at midnight becomes '1970-01-02'.
const Date kLowBound = Date::fromYmdHms(1970, 1, 1, 0, 0, 0);
const Date kHighBound = Date::fromYmdHms(2038, 1, 1, 0, 0, 0);

// Applies the three clamps in order to an already formed text; a later rule wins.
std::string clamped(ValueKind kind, const Date& value, std::string text) {
    const bool dt = kind == ValueKind::DateTime;
    if (value.isNull()) text = dt ? "'0000-00-00 00:00:00'" : "'0000-00-00'";
    if (value <= kLowBound) text = dt ? "'1970-01-02 00:00:00'" : "'1970-01-02'";
    if (value >= kHighBound) text = dt ? "'2038-01-01 00:00:00'" : "'2038-01-01'";
    return text;
}

// A number as the database layer renders it; anything else would change the statement, so it is
// written as a quoted text instead.
bool looksNumeric(std::string_view s) {
    // Without this an empty text would leave a gap between two commas; bare writes it as ''
    // instead. The test goes by characters, not by number grammar: 1.5E-3 stays bare, 1,200 is
    // quoted.
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return false;
    return true;
}

std::string bare(const std::string& text) { return looksNumeric(text) ? text : quoted(text); }

}  // namespace

ValueKind kindOf(std::string_view w) {
    // P and Q are matched exactly, so "q" falls through to Other.
    if (w == "P") return ValueKind::P;
    if (w == "Q") return ValueKind::Q;
    if (text::equalsNoCase(w, "STR")) return ValueKind::Str;
    if (text::equalsNoCase(w, "DATE")) return ValueKind::Date;
    if (text::equalsNoCase(w, "DATETIME")) return ValueKind::DateTime;
    if (text::equalsNoCase(w, "INT")) return ValueKind::Int;
    if (text::equalsNoCase(w, "FLOAT")) return ValueKind::Float;
    if (text::equalsNoCase(w, "DOUBLE")) return ValueKind::Double;
    if (text::equalsNoCase(w, "CURR")) return ValueKind::Curr;
    return ValueKind::Other;
}

std::string EscapeQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    // Going byte by byte is enough for UTF-8, where the bytes of a multi-byte character are all
    // 0x80 or above and match no case here. O'Neil becomes O\'Neil.
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '\0': out += "\\0"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\x1a': out += "\\Z"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string valueText(ValueKind kind, const std::optional<std::string>& text, const std::optional<Date>& date) {
    // The null form depends on the kind: Q gives an empty string and the date kinds a zero date,
    // while Str and the numeric kinds give NULL.
    if (!text) {
        switch (kind) {
        case ValueKind::Q: return "''";
        case ValueKind::Date: return "'0000-00-00'";
        case ValueKind::DateTime: return "'0000-00-00 00:00:00'";
        default: return "NULL";  // also P: an empty place would break the statement
        }
    }
    switch (kind) {
    case ValueKind::Q:
    case ValueKind::Str: return quoted(*text);
    case ValueKind::Date:
    case ValueKind::DateTime: {
        std::string q = quoted(*text);
        // Without a date there is nothing to compare, so the quoted text goes out unclamped.
        return date ? clamped(kind, *date, std::move(q)) : q;
    }
    default: return bare(*text);
    }
}

std::string ColumnValueText(const db::Field& f, ValueKind kind) {
    if (f.isNull()) return valueText(kind, std::nullopt);
    // The date is read along with the text because clamped compares dates, not strings; inside the
    // limits the field's own text is kept.
    if (kind == ValueKind::Date || kind == ValueKind::DateTime) return valueText(kind, f.asString(), f.asDate());
    return valueText(kind, f.asString());
}

std::string DateValueText(ValueKind kind, const Date& v) {
    char buf[40];
    if (kind == ValueKind::Date)
        std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d'", v.year(), v.month(), v.day());
    else if (kind == ValueKind::DateTime)
        std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d %02d:%02d:%02d'", v.year(), v.month(), v.day(), v.hour(),
                      v.minute(), v.second());
    else
        return "'0000-00-00'";
    return clamped(kind, v, buf);
}

// The low byte of a plain colour is red, so the bytes swap ends: 0x000000FF gives 255*65536 =
// 16711680. The table is already in R, G, B order and needs no swap: 0xFF000005 picks entry 5,
// 0xFFFFFF, giving 16777215. A system index of 31 or more gives white.
std::string ColorToRgbText(std::int32_t colour) {
    // The standard values of the system colours, as R, G, B.
    static constexpr std::array<std::uint32_t, 31> kSystem{
        0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
        0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969,
        0xE3E3E3, 0x000000, 0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};
    // Unsigned, so that the shift below brings in zeros and a high byte of FF compares equal to
    // 0xFF.
    const auto u = static_cast<std::uint32_t>(colour);
    std::uint32_t rgb;
    if ((u >> 24) == 0xFF) {
        std::uint32_t i = u & 0xFF;
        rgb = i < kSystem.size() ? kSystem[i] : 0xFFFFFF;
    } else {
        std::uint32_t r = u & 0xFF, g = (u >> 8) & 0xFF, b = (u >> 16) & 0xFF;
        rgb = r * 65536 + g * 256 + b;
    }
    return std::to_string(rgb);
}

// 8.0.1 fails, while 8.0.2, 8.1.0 and 9.0.0 pass; the last number counts just for 8.0.
bool versionGate(int major, int minor1, int minor2) {
    return major > 8 || (major == 8 && minor1 != 0) || (major == 8 && minor1 == 0 && minor2 >= 2);
}

}  // namespace webexport
