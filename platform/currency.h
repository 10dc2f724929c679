#pragma once
// Amounts: a signed 64-bit count of 1/10000, as the accounting databases store NUMERIC(16,4)
// and NUMERIC(18,4). No floating point ever touches an amount.
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// An amount that a sum, difference, product or negation cannot hold in 64 bits. Wrapping would
// put a plausible wrong figure into a report; the operation fails instead.
class CurrencyOverflow : public std::overflow_error {
public:
    CurrencyOverflow() : std::overflow_error("amount out of the 64-bit range") {}
};

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(std::int64_t raw) { Currency c; c.m_raw = raw; return c; }
    static constexpr Currency fromUnits(std::int64_t whole) { return fromRaw(whole) * Scale; }
    // Parses "-1234.5", "1,234.5000", "0.0001"; nullopt for anything else or more than 4 decimals.
    static std::optional<Currency> parse(std::string_view s);

    constexpr std::int64_t raw() const { return m_raw; }
    // Whole part, truncated toward zero.
    constexpr std::int64_t units() const { return m_raw / Scale; }
    constexpr bool isZero() const { return m_raw == 0; }

    // "-1234.5000": always four decimals, no separators.
    std::string toString() const;
    // "-1234" when whole, else the shortest exact decimals ("12.5").
    std::string toPlainString() const;

    // Checked: a result outside the 64-bit range throws CurrencyOverflow.
    constexpr Currency operator-() const {
        std::int64_t r = 0;
        if (__builtin_sub_overflow(std::int64_t{0}, m_raw, &r)) throw CurrencyOverflow();
        return fromRaw(r);
    }
    constexpr Currency operator+(Currency o) const {
        std::int64_t r = 0;
        if (__builtin_add_overflow(m_raw, o.m_raw, &r)) throw CurrencyOverflow();
        return fromRaw(r);
    }
    constexpr Currency operator-(Currency o) const {
        std::int64_t r = 0;
        if (__builtin_sub_overflow(m_raw, o.m_raw, &r)) throw CurrencyOverflow();
        return fromRaw(r);
    }
    constexpr Currency& operator+=(Currency o) { return *this = *this + o; }
    constexpr Currency& operator-=(Currency o) { return *this = *this - o; }
    constexpr Currency operator*(std::int64_t k) const {
        std::int64_t r = 0;
        if (__builtin_mul_overflow(m_raw, k, &r)) throw CurrencyOverflow();
        return fromRaw(r);
    }
    constexpr auto operator<=>(const Currency&) const = default;

private:
    std::int64_t m_raw = 0;
};
