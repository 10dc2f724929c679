#include "db/convert.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace db::convert {

namespace {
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
    if (v % div != 0) return std::nullopt;
    return v / div;
}

std::string decimalText(std::int64_t v, int scale) {
    bool neg = v < 0;
    // Digits of |v| without overflow for INT64_MIN.
    std::string digits;
    std::uint64_t u = neg ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
        u /= 10;
    } while (u);
    if (scale >= 0) {
        digits.append(static_cast<std::size_t>(scale), '0');
        if (digits.find_first_not_of('0') == std::string::npos) digits = "0";
        return (neg ? "-" : "") + digits;
    }
    std::size_t decimals = static_cast<std::size_t>(-scale);
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    std::string whole = digits.substr(0, digits.size() - decimals);
    std::string frac = digits.substr(digits.size() - decimals);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string r = frac.empty() ? whole : whole + "." + frac;
    return (neg ? "-" : "") + r;
}

std::optional<std::int64_t> doubleToRaw4(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    double x = std::round(d * 10000.0);  // std::round: half away from zero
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
    if (errno != 0 || end != t.c_str() + t.size()) return std::nullopt;
    return v;
}

}  // namespace db::convert
