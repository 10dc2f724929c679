#pragma once
// Values of the typed settings tables (ACCREG, SYSREG, MSD_HOUKOKU): each is stored as text with
// the name of its type, and the type name the caller passes decides the conversion, never the
// stored type column.
//
//   type name  reading the text                       writing the value        tables
//   "文字"     the text itself                         the value as text        all
//   "論理"     "TRUE" (ACCREG, MSD_HOUKOKU: any case)  "TRUE" / "FALSE"         all
//   "日付"     "yyyy/MM/dd"; day 0 when unreadable     "yyyy/mm/dd"; "" for 0   all
//   "整数"     integer; 0 when unreadable              decimal digits           all
//   "金額"     currency; 0 when unreadable             the currency as text     all
//   "実数"     floating point; 0 when unreadable       the number as text       ACCREG
//   "日時"     date and time; 0 when unreadable        "yyyy/mm/dd hh:nn:ss"    ACCREG
//   other      the text "Data Type Error"              nothing (empty column)
//
// A stored text that is empty is read as a single blank " " before the conversion, so an empty
// "文字" value comes back as " ".
#include "platform/currency.h"
#include "platform/date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// A settings value: text, flag, integer, amount, real number or date (with time).
class TRegValue {
public:
    using Variant = std::variant<std::string, bool, std::int32_t, Currency, double, Date>;

    TRegValue() = default;  // the empty text
    TRegValue(std::string v) : m_v(std::move(v)) {}
    TRegValue(const char* v) : m_v(std::string(v)) {}
    TRegValue(bool v) : m_v(v) {}
    TRegValue(std::int32_t v) : m_v(v) {}
    TRegValue(Currency v) : m_v(v) {}
    TRegValue(double v) : m_v(v) {}
    TRegValue(Date v) : m_v(v) {}

    const Variant& variant() const { return m_v; }
    template <class T>
    bool holds() const { return std::holds_alternative<T>(m_v); }

    // Conversions as the class library's variants make them: a text is read as the target type
    // (0, false or day 0 when it cannot be), numbers convert among themselves (an integer from a
    // fraction truncates), a date counts as its serial day number, a flag as 0 or 1.
    std::string asString() const;
    bool asBool() const;
    std::int32_t asInt() const;
    Currency asCurrency() const;
    double asDouble() const;
    Date asDate() const;

    bool operator==(const TRegValue&) const = default;

private:
    Variant m_v;
};

// Which table a conversion serves: the supported type names and the reading of "論理" differ.
enum class TRegTable { AccReg, SysReg, MsdHoukoku };

// The stored text of a value under a type name; nullopt for a type name that the table does not
// know (no text is written then).
std::optional<std::string> RegValueToText(const TRegValue& value, std::string_view typeName, TRegTable table);
// The value of a stored text under a type name (an empty text read as " "); the text
// "Data Type Error" for a type name that the table does not know.
TRegValue RegTextToValue(std::string_view storedText, std::string_view typeName, TRegTable table);

// ---- Small conversions ----

// The upper-cased text equals "TRUE".
bool IsTrueText(std::string_view text);
// "TRUE" or "FALSE".
std::string BoolToTrueFalse(bool flag);
// Empty for the date 0; kind 2 "yy/mm/dd", kind 4 "yyyy/mm/dd", any other kind "yyyy/mm/dd hh:nn".
std::string DateToRegText(int kind, const Date& date);
// 0 instead of an error.
Currency StrToCurrDef0(std::string_view text);
Date StrToDateDef0(std::string_view text);
