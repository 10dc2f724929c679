#pragma once
// Amounts: a signed 64-bit count of 1/10000, as the accounting databases store NUMERIC(16,4)
// and NUMERIC(18,4). No floating point ever touches an amount.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(std::int64_t raw) { Currency c; c.m_raw = raw; return c; }
    static constexpr Currency fromUnits(std::int64_t whole) { return fromRaw(whole * Scale); }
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

    constexpr Currency operator-() const { return fromRaw(-m_raw); }
    constexpr Currency operator+(Currency o) const { return fromRaw(m_raw + o.m_raw); }
    constexpr Currency operator-(Currency o) const { return fromRaw(m_raw - o.m_raw); }
    constexpr Currency& operator+=(Currency o) { m_raw += o.m_raw; return *this; }
    constexpr Currency& operator-=(Currency o) { m_raw -= o.m_raw; return *this; }
    constexpr Currency operator*(std::int64_t k) const { return fromRaw(m_raw * k); }
    constexpr auto operator<=>(const Currency&) const = default;

private:
    std::int64_t m_raw = 0;
};
