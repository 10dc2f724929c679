#pragma once
// Number patterns of the formatted edit ("#,##0" and the like) applied to the text an operator
// typed. The number is kept as its decimal digits, so that no amount passes through floating
// point on its way to the screen.
#include <optional>
#include <string>
#include <string_view>

namespace controls {

// A decimal number as digits: sign, integer digits (at least one), fraction digits.
struct DecimalText {
    bool negative = false;
    std::string integer = "0";
    std::string fraction;
    bool isZero() const;
};

// "-1234.5", " 12 ", "+.5", "7."; nullopt for anything else (separators included: remove them
// first).
std::optional<DecimalText> parseDecimal(std::string_view text);

// The number in a pattern of the class library's float formatting: up to three sections
// "positive;negative;zero"; in a section the digit placeholders "0" (always shown) and "#" (shown
// when significant), one "." for the decimal point, "," between the first placeholder and the
// decimal point for thousands separators, and literal text before and after the digits (in
// quotes or as it stands). Rounds half away from zero. An empty pattern gives the plain number.
std::string formatDecimal(std::string_view pattern, const DecimalText& value);

// The text with every "," removed, and the number of "," in it.
std::string removeCommas(std::string_view text);
int countCommas(std::string_view text);

}  // namespace controls
