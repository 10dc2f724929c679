/*
 * Filters keys typed into signed whole-number fields, and turns the finished text into a value, a
 * corrected text or an up-down position. The key filter sees only the text before the key, so
 * range is left to ClampedMarginText.
 */
#include "print/marginvalues.h"

#include "print/printvocab.h"

#include <charconv>

std::optional<char> FilterSignedIntegerKey(char key, const std::string& text, bool wholeSelected) {
    if (key == '\b' || (key >= '1' && key <= '9')) return key;
    if (key == '0') {
        if (wholeSelected) return key;
        if (text == "0" || text == "-") return std::nullopt;  // no leading zero
        return key;
    }
    if (key == '-') {
        if (wholeSelected || text.empty()) return key;
        return std::nullopt;
    }
    return std::nullopt;
}

int MarginFieldValue(const std::string& text) {
    int v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, v);
    // Requires the whole text to be consumed: "12a" gives 0, not 12.
    if (ec != std::errc() || p != e || text.empty()) return 0;
    return v;
}

std::string ClampedMarginText(const std::string& text, int limit) {
    int v = MarginFieldValue(text);
    // With limit 100, "-150" becomes "-100", while "100" stays.
    if (v < -limit) return std::to_string(-limit);
    if (v > limit) return std::to_string(limit);
    return text;
}

// 1030 gives 30; 1051 gives 0.
int RatioPosition(int ratio) { return ratio >= 950 && ratio <= 1050 ? ratio - 1000 : 0; }
