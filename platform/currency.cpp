/*
 * Converts between decimal text and the scaled integer. Parsing gathers whole and fractional
 * digits as separate integers and joins them at the end; printing splits the magnitude again, and
 * the plain form trims the full one.
 */
#include "platform/currency.h"

#include <cctype>

std::optional<Currency> Currency::parse(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    std::int64_t whole = 0;
    int digits = 0;
    for (; i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ','); ++i) {
        if (s[i] == ',') continue;
        // Keeps whole at or below 922337203685469, so that scaling it, adding up to 9999 and
        // negating all stay within 64 bits.
        if (whole > (INT64_MAX / Scale - 9) / 10) return std::nullopt;
        whole = whole * 10 + (s[i] - '0');
        ++digits;
    }
    std::int64_t frac = 0;
    int fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            if (++fracDigits > 4) return std::nullopt;
            frac = frac * 10 + (s[i] - '0');
        }
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i != s.size() || (digits == 0 && fracDigits == 0)) return std::nullopt;
    // Pads to four places: ".5" gives 5, then 5000.
    for (int k = fracDigits; k < 4; ++k) frac *= 10;
    std::int64_t raw = whole * Scale + frac;
    return fromRaw(neg ? -raw : raw);
}

std::string Currency::toString() const {
    // Negated as unsigned, since the lowest 64-bit value has no positive counterpart.
    std::uint64_t mag = m_raw < 0 ? 0 - static_cast<std::uint64_t>(m_raw) : static_cast<std::uint64_t>(m_raw);
    std::string frac = std::to_string(mag % Scale);
    frac.insert(0, 4 - frac.size(), '0');
    return (m_raw < 0 ? "-" : "") + std::to_string(mag / Scale) + "." + frac;
}

std::string Currency::toPlainString() const {
    std::string s = toString();
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}
