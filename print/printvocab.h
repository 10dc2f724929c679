#pragma once
// The field vocabularies that print-data and form records share: numbers, colours, backgrounds,
// styles and alignments. Colour values have blue in the high byte ($BBGGRR).
#include <cstdint>
#include <optional>
#include <string_view>

struct TK512DEF;

// A whole number as the run time reads one: blanks before it, a sign, decimal digits or "$"
// (or "0x") and hexadecimal digits. nullopt when the text is not such a number.
std::optional<std::int32_t> ParsePrintInt(std::string_view text);
// A numeric field: its value, or def when it is empty or not a number.
std::int32_t FieldInt(std::string_view text, std::int32_t def = 0);

// The system colours 16 to 35 of a colour field, as the class library writes them: the high
// bit and the colour's index (1 desktop background ... 20 button highlight). As signed numbers
// they are negative.
constexpr std::int32_t SystemColorValue(int index) {
    return static_cast<std::int32_t>(0x80000000u | static_cast<std::uint32_t>(index));
}
constexpr bool IsSystemColor(std::int32_t value) { return value < 0; }

// A colour field: a colour word, or a number (0-15 the sixteen colours, 16-35 the system
// colours, 40-43 the hatch and user colours of the block, any other number itself); text that
// is no number is black. With the block's grey scale on, every colour but black and white
// becomes its grey. formGrey: a form drawn without printing it, whose colours other than "白"
// become $E6E6E6.
std::int32_t ResolveColor(std::string_view field, const TK512DEF& block, bool formGrey = false);

// round(0.299 R + 0.587 G + 0.114 B) as a grey; black, white and system colours unchanged.
std::int32_t GrayScaleColor(std::int32_t color);

// A background field: "1" or "OFF" give 1, "ON" white, anything else a colour field. A
// resulting value of 15 or less (system colours too) means no background.
std::int32_t ResolveBackColor(std::string_view field, const TK512DEF& block);
constexpr bool HasBackground(std::int32_t backColor) { return backColor > 15; }

struct TextStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool doubleUnderline = false;
    bool operator==(const TextStyle&) const = default;
};
// "B", "I", "U", "S", "BI", "BU", "BS", "IU", "IS", "BIU", "BIS" (letters in this order) or
// "DU"; anything else is plain. Compared as given (readers upper-case the field first).
TextStyle ParseStyle(std::string_view field);

// "CENTER" or "1": 1 (centre); "RIGHT", "2" or "BOTTOM": 2 (right end); anything else 0.
int ParseAlignment(std::string_view field);
