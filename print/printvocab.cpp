/*
 * Turns the text fields of print-data and form records into numbers, colours, styles and
 * alignments. The colour functions build on each other: ResolveBackColor handles its own words and
 * passes the rest to ResolveColor, which looks the field up with colorOf and then applies the
 * block's grey scale. Numbers in a colour field are read by ParsePrintInt through FieldInt.
 * Unknown text raises no error but falls back to a default: black, plain style or alignment 0.
 */
#include "print/printvocab.h"

#include "print/k512def.h"
#include "platform/text.h"

#include <array>
#include <cmath>
#include <string>

std::optional<std::int32_t> ParsePrintInt(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    // The sign stands before the hexadecimal prefix, so "-$10" is -16 while "$-10" is no number.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Refuses text without a digit, such as "", "-" or "$".
    if (i >= s.size()) return std::nullopt;
    std::uint64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
        // Checked after every digit, so v stays below 2^32 and the next multiplication cannot
        // overflow 64 bits however long the text is.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    // Hexadecimal digits fill all 32 bits and may set the sign bit: "$FFFFFFFF" gives -1. The
    // negation is done unsigned, where it wraps instead of overflowing.
    if (hex) {
        auto u = static_cast<std::uint32_t>(v);
        auto r = static_cast<std::int32_t>(u);
        return negative ? static_cast<std::int32_t>(0u - u) : r;
    }
    std::int64_t sv = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    // Decimal text must fit the signed range: "4294967295" passes the check in the loop but is
    // refused here, while "-2147483648" is taken.
    if (sv > INT32_MAX || sv < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(sv);
}

std::int32_t FieldInt(std::string_view text, std::int32_t def) {
    return ParsePrintInt(text).value_or(def);
}

namespace {

struct ColorWord {
    const char* word;
    std::int32_t value;
};

// The sixteen colours, in the order of their numbers 0 to 15.
constexpr std::array<ColorWord, 16> kColors{{
    {"黒", 0x000000}, {"栗", 0x000080}, {"緑", 0x008000}, {"黄緑", 0x008080},
    {"濃紺", 0x800000}, {"紫", 0x800080}, {"暗青緑", 0x808000}, {"灰", 0x808080},
    {"銀", 0xC0C0C0}, {"赤", 0x0000FF}, {"濃緑", 0x00FF00}, {"青", 0xFF0000},
    {"赤紫", 0xFF00FF}, {"空", 0xFFFF00}, {"白", 0xFFFFFF}, {"黄", 0x00FFFF},
}};

// The Japanese words must match exactly, while the Latin names match in any letter case. What is
// neither is read as a number.
std::int32_t colorOf(std::string_view field, const TK512DEF& b) {
    for (const auto& c : kColors)
        if (field == c.word) return c.value;
    if (field == "薄網掛") return b.NetColor1;
    if (field == "濃網掛") return b.NetColor2;
    std::string up = text::asciiUpper(field);
    if (up == "UCOLOR1") return b.UserColor1;
    if (up == "UCOLOR2") return b.UserColor2;
    if (up == "OCRGREEN") return b.OcrGreen;
    if (up == "OCRBLUE") return b.OcrBlue;
    if (up == "OCRBROWN") return b.OcrBrown;
    if (up == "OCRPINK") return b.OcrPink;
    if (up == "OCRORANGE") return b.OcrOrange;
    if (up == "OCRVIOLET") return b.OcrViolet;
    if (up == "OCRPURPLE") return b.OcrPurple;
    // An empty field or an unknown word becomes 0 here and so ends as black, the table's first
    // entry.
    std::int32_t n = FieldInt(field, 0);
    if (n >= 0 && n <= 15) return kColors[static_cast<std::size_t>(n)].value;
    // 16 becomes system colour 1 ($80000001) and 35 becomes system colour 20.
    if (n >= 16 && n <= 35) return SystemColorValue(n - 15);
    switch (n) {
    case 40: return b.NetColor1;
    case 41: return b.NetColor2;
    case 42: return b.UserColor1;
    case 43: return b.UserColor2;
    // Any other number is the colour itself, so "$0000FF" (255) is plain red.
    default: return n;
    }
}

}  // namespace

std::int32_t GrayScaleColor(std::int32_t color) {
    // A system colour holds an index in its low bits, not colour parts, so there is nothing to
    // weigh.
    if (color == 0 || color == 0xFFFFFF || IsSystemColor(color)) return color;
    int r = color & 0xFF, g = (color >> 8) & 0xFF, bl = (color >> 16) & 0xFF;
    // Pure red, 0x0000FF, gives 0.299 * 255 = 76.2, rounded to 76, and so the grey 0x4C4C4C.
    auto y = static_cast<std::int32_t>(std::lround(0.299 * r + 0.587 * g + 0.114 * bl));
    if (y > 255) y = 255;
    return y | (y << 8) | (y << 16);
}

std::int32_t ResolveColor(std::string_view field, const TK512DEF& block, bool formGrey) {
    // Compares the field as written, before any lookup, and returns past the block's grey scale.
    if (formGrey && field != "白") return 0xE6E6E6;
    std::int32_t c = colorOf(field, block);
    return block.GrayScale ? GrayScaleColor(c) : c;
}

std::int32_t ResolveBackColor(std::string_view field, const TK512DEF& block) {
    std::string up = text::asciiUpper(field);
    // Must come before the colour lookup: as a colour number "1" would be 0x000080, which counts
    // as a background.
    if (up == "1" || up == "OFF") return 1;
    if (up == "ON") return 0xFFFFFF;
    return ResolveColor(field, block);
}

TextStyle ParseStyle(std::string_view f) {
    TextStyle s;
    if (f == "DU") {
        s.underline = true;
        s.doubleUnderline = true;
        return s;
    }
    static constexpr std::array<std::string_view, 11> kValid{"B", "I", "U", "S", "BI", "BU", "BS", "IU", "IS", "BIU", "BIS"};
    bool valid = false;
    for (auto v : kValid) valid = valid || v == f;
    // Only the listed spellings count, so "UB" stays plain although "BU" is bold and underlined.
    // After this test, looking for single letters is enough.
    if (!valid) return s;
    s.bold = f.find('B') != std::string_view::npos;
    s.italic = f.find('I') != std::string_view::npos;
    s.underline = f.find('U') != std::string_view::npos;
    s.strikeOut = f.find('S') != std::string_view::npos;
    return s;
}

// One result serves both directions, so "RIGHT" and "BOTTOM" share 2; "LEFT", "TOP" and an empty
// field fall to 0.
int ParseAlignment(std::string_view field) {
    std::string f = text::asciiUpper(field);
    if (f == "CENTER" || f == "1") return 1;
    if (f == "RIGHT" || f == "2" || f == "BOTTOM") return 2;
    return 0;
}
