/*
 * Reads typed text into digit strings and lays them out by a pattern, working on characters
 * throughout. parseDecimal produces the DecimalText; formatDecimal splits the pattern, picks a
 * section by the value's sign or zero, breaks it into a Section, rounds to that section's fraction
 * places, then pads, groups and trims. No state is kept between calls.
 */
#include "controls/numberformat.h"

#include <algorithm>
#include <vector>

namespace controls {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string stripLeadingZeros(std::string s) {
    const std::size_t first = s.find_first_not_of('0');
    // Empty or all-zero input gives "0", which keeps the rule of at least one integer digit.
    if (first == std::string::npos) return "0";
    return s.substr(first);
}

// Rounds to `places` fraction digits, half away from zero (on the magnitude).
DecimalText roundTo(DecimalText v, std::size_t places) {
    // A shorter fraction comes back unpadded; formatDecimal adds missing zeros later. The check
    // also keeps the index and substr below in range.
    if (v.fraction.size() <= places) return v;
    const bool up = v.fraction[places] >= '5';
    // Integer and kept fraction digits are joined so that a carry can cross the decimal point:
    // 9.995 to 2 places becomes "999", carries to "1000" and splits into "10" and "00".
    std::string digits = v.integer + v.fraction.substr(0, places);
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        // The carry ran through nines only. The split below counts from the right, so the extra
        // digit lands in the integer part.
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    v.integer = stripLeadingZeros(digits.substr(0, digits.size() - places));
    v.fraction = digits.substr(digits.size() - places);
    return v;
}

struct Section {
    std::string prefix, suffix;
    int minInteger = 0;     // placeholders from the first "0" to the decimal point
    int maxFraction = 0;    // placeholders after the decimal point
    int minFraction = 0;    // up to the last "0" after the decimal point
    bool thousands = false;
    bool hasPlaceholder = false;
};

// Quotes stay in the sections because parseSection interprets them; here they only shield a ";".
// Empty sections are kept, so "0;;" gives three, and the result has at least one entry.
std::vector<std::string> splitSections(std::string_view pattern) {
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : pattern) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

Section parseSection(std::string_view s) {
    Section r;
    bool point = false, seenZero = false;
    int integerPlaceholders = 0;
    char quote = 0;
    std::string literal;
    for (char c : s) {
        if (quote) {
            if (c == quote) quote = 0;
            else literal += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c == '0' || c == '#') {
            // Only text before the first placeholder becomes the prefix.
            if (!r.hasPlaceholder) r.prefix = literal;
            literal.clear();  // literals between placeholders are not kept
            r.hasPlaceholder = true;
            if (point) {
                ++r.maxFraction;
                // Takes the count so far, so "0.0#" needs one digit and allows two.
                if (c == '0') r.minFraction = r.maxFraction;
            } else {
                ++integerPlaceholders;
                if (c == '0') seenZero = true;
                // A "#" after the first "0" counts too: "#,##0" gives 1, "0##" gives 3.
                if (seenZero) ++r.minInteger;
            }
        } else if (c == '.' && !point) {
            if (!r.hasPlaceholder) {
                r.prefix = literal;
                literal.clear();
            }
            point = true;
            r.hasPlaceholder = true;
        } else if (c == ',' && r.hasPlaceholder && !point) {
            // A comma before the first placeholder or after the point is literal text instead.
            r.thousands = true;
        } else {
            literal += c;
        }
    }
    if (r.hasPlaceholder) r.suffix = literal;
    else r.prefix = literal;
    return r;
}

std::string plain(const DecimalText& v) {
    // A zero never shows a minus: "-0.00" comes out as "0".
    std::string out = v.negative && !v.isZero() ? "-" : "";
    out += stripLeadingZeros(v.integer);
    std::string frac = v.fraction;
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) out += "." + frac;
    return out;
}

}  // namespace

bool DecimalText::isZero() const {
    return integer.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
}

std::optional<DecimalText> parseDecimal(std::string_view text) {
    std::size_t i = 0, n = text.size();
    while (i < n && isBlank(text[i])) ++i;
    while (n > i && isBlank(text[n - 1])) --n;
    DecimalText v;
    // The default "0" must go, or input without digits would pass the check below.
    v.integer.clear();
    if (i < n && (text[i] == '-' || text[i] == '+')) v.negative = text[i++] == '-';
    while (i < n && isDigit(text[i])) v.integer += text[i++];
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) v.fraction += text[i++];
    }
    // Leftover characters or no digits at all fail: "-" and "." are rejected, while "7." and ".5"
    // pass, the latter with its integer part set to "0" below.
    if (i != n || (v.integer.empty() && v.fraction.empty())) return std::nullopt;
    v.integer = stripLeadingZeros(v.integer);
    return v;
}

std::string formatDecimal(std::string_view pattern, const DecimalText& value) {
    if (pattern.empty()) return plain(value);
    const std::vector<std::string> sections = splitSections(pattern);
    std::string text = sections[0];
    bool sign = value.negative;
    if (value.isZero() && sections.size() >= 3 && !sections[2].empty()) {
        text = sections[2];
        // A section of its own carries its own sign notation: "0;(0)" shows -5 as "(5)". An empty
        // section falls back to the first, with the minus kept.
        sign = false;
    } else if (value.negative && sections.size() >= 2 && !sections[1].empty()) {
        text = sections[1];
        sign = false;
    }
    const Section sec = parseSection(text);
    if (!sec.hasPlaceholder) return sec.prefix;

    const DecimalText v = roundTo(value, static_cast<std::size_t>(sec.maxFraction));
    // A zero integer part is emptied so that "#" shows nothing: 0.5 gives ".5" under "#.##", but
    // "0.5" under "0.##", where padding restores the zero.
    std::string integer = v.integer == "0" ? std::string() : v.integer;
    if (static_cast<int>(integer.size()) < sec.minInteger)
        integer.insert(0, static_cast<std::size_t>(sec.minInteger) - integer.size(), '0');
    if (sec.thousands) {
        // Runs after padding, so padded zeros are grouped too: 12 under "0,000" gives "0,012".
        // Going right to left keeps the remaining positions valid.
        for (int pos = static_cast<int>(integer.size()) - 3; pos > 0; pos -= 3) integer.insert(pos, ",");
    }
    std::string fraction = v.fraction;
    // Only zeros beyond the required places are dropped: 1.20 gives "1.2" under "0.0#" and stays
    // "1.20" under "0.00".
    while (static_cast<int>(fraction.size()) > sec.minFraction && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (static_cast<int>(fraction.size()) < sec.minFraction) fraction.append(sec.minFraction - fraction.size(), '0');

    std::string out = sec.prefix;
    // Tests the rounded value, so -0.004 under "0.00" gives "0.00". The minus follows the prefix.
    if (sign && !v.isZero()) out += '-';
    out += integer;
    if (!fraction.empty()) out += "." + fraction;
    out += sec.suffix;
    return out;
}

// Grouping is not checked: "1,2,,3" becomes "123".
std::string removeCommas(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ',') out += c;
    return out;
}

int countCommas(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), ',')); }

}  // namespace controls
