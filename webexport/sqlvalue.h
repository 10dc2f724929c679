#pragma once
// The text of one value in the web analysis script: the value kinds of the column lists, MySQL
// string escaping, the date clamps of the analysis database (1970-01-02 to 2038-01-01) and the
// colour form. Texts are UTF-8 here; escaping works on whole characters, so the trail byte 0x5C
// of a CP932 character never reaches it as a backslash.
#include "platform/date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db { class Field; }

namespace webexport {

enum class ValueKind { P, Q, Str, Date, DateTime, Int, Float, Double, Curr, Other };

// The kind words STR, DATE, DATETIME, INT, FLOAT, DOUBLE and CURR without regard to case, "P" and
// "Q" as they stand; anything else is Other.
ValueKind kindOf(std::string_view word);

// Backslash, quote, NUL, CR, LF and Ctrl-Z escaped as MySQL reads them inside '...'.
std::string EscapeQuotes(std::string_view text);
inline std::string quoted(std::string_view text) { return "'" + EscapeQuotes(text) + "'"; }

// A value given as its text form (nullopt: null) and, for the date kinds, its date.
std::string valueText(ValueKind kind, const std::optional<std::string>& text, const std::optional<Date>& date = {});
// The value of a column of the current row in the kind.
std::string ColumnValueText(const db::Field& field, ValueKind kind);

// DATE: 'yyyy-mm-dd'; DATETIME: 'yyyy-mm-dd hh:nn:ss'; both clamped; any other kind '0000-00-00'.
std::string DateValueText(ValueKind kind, const Date& value);

// Colour $00BBGGRR (high byte FF: a system colour) as the decimal of R*65536 + G*256 + B.
std::string ColorToRgbText(std::int32_t colour);

// The data version counts as 8.0.2 or later.
bool versionGate(int major, int minor1, int minor2);

}  // namespace webexport
