/*
 * Moves numbers between scaled 64-bit integers, doubles and decimal text. The functions share no
 * state; rescale and decimalText work on integers alone, so no binary rounding enters. Those that
 * can fail answer nullopt instead of a clipped value, and only doubleToRaw4 rounds.
 */
#include "db/convert.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace db::convert {

namespace {
// n may be at most 18: 10^19 no longer fits a signed 64-bit integer, so rescale tests the
// difference first.
constexpr std::int64_t pow10(int n) {
    std::int64_t r = 1;
    while (n-- > 0) r *= 10;
    return r;
}
}  // namespace

std::optional<std::int64_t> rescale(std::int64_t v, int fromScale, int toScale) {
    int diff = fromScale - toScale;
    if (diff == 0) return v;
    if (diff > 0) {
        if (diff > 18) return v == 0 ? std::optional<std::int64_t>(0) : std::nullopt;
        std::int64_t r;
        if (__builtin_mul_overflow(v, pow10(diff), &r)) return std::nullopt;
        return r;
    }
    if (-diff > 18) return v == 0 ? std::optional<std::int64_t>(0) : std::nullopt;
    std::int64_t div = pow10(-diff);
    // Only an exact division passes: 12500 from scale -4 to -2 gives 125, while 12550 leaves 50
    // and is refused.
    if (v % div != 0) return std::nullopt;
    return v / div;
}

std::string decimalText(std::int64_t v, int scale) {
    bool neg = v < 0;
    // Digits of |v|, least significant first, without overflow for INT64_MIN.
    std::uint64_t u = neg ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    char rev[24];
    int n = 0;
    do {
        rev[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    std::string out;
    if (neg) out.push_back('-');
    if (scale >= 0) {
        for (int i = n - 1; i >= 0; --i) out.push_back(rev[i]);
        if (v != 0) out.append(static_cast<std::size_t>(scale), '0');
        return out;
    }
    int decimals = -scale;
    // Significant decimals: drop trailing zeros of the fraction.
    int firstKept = 0;
    while (firstKept < decimals && firstKept < n && rev[firstKept] == '0') ++firstKept;
    // Only v = 0 gets here, its single digit running out before the decimals; without this, 0 at
    // scale -4 would print as "0.000".
    if (firstKept < decimals && firstKept >= n) firstKept = decimals;  // all fraction digits are zero
    if (n <= decimals) {
        out.push_back('0');
    } else {
        for (int i = n - 1; i >= decimals; --i) out.push_back(rev[i]);
    }
    if (firstKept < decimals) {
        out.push_back('.');
        // Places above the highest digit become 0: 5 at scale -3 gives "0.005".
        for (int i = decimals - 1; i >= firstKept; --i) out.push_back(i < n ? rev[i] : '0');
    }
    if (out == "-0") out = "0";
    return out;
}

std::optional<std::int64_t> doubleToRaw4(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    double x = std::round(d * 10000.0);  // std::round: half away from zero
    // The bound lies just under 2^63, because casting a double outside the int64 range is
    // undefined.
    if (x >= 9.2e18 || x <= -9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(x);
}

std::optional<std::int64_t> doubleToInt64(double d) {
    if (!std::isfinite(d) || d != std::trunc(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

std::optional<std::int64_t> parseInt64(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    std::size_t e = s.find_last_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    std::string t = s.substr(b, e - b + 1);
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "12a" leaves end short; overflow
    // shows in errno, hence the reset before the call.
    if (errno != 0 || end != t.c_str() + t.size()) return std::nullopt;
    return v;
}

}  // namespace db::convert
