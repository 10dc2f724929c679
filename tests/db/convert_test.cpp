/*
 * Checks conversions between scaled integers, decimal text, doubles and dates. A scaled value is
 * an integer with a power of ten, so 123 at -2 is 1.23. Rescaling and the conversion to a whole
 * number give nullopt when digits would be lost, while doubleToRaw4 rounds to four places.
 */
#include "db/convert.h"

#include <gtest/gtest.h>

using namespace db::convert;

TEST(Convert, RescaleIsExactOrRefuses) {
    struct Case {
        std::int64_t v;
        int from, to;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {123, -2, -4, 12300},                     // NUMERIC(15,2) 1.23 -> Currency 1.2300
        {1234500, -6, -4, 12345},                 // 1.234500 -> 1.2345
        {1234567, -6, -4, std::nullopt},          // 1.234567 would lose digits
        {-1, -4, -4, -1},
        {5, 0, -4, 50000},
        {12345, -4, 0, std::nullopt},             // 1.2345 is no whole number
        {-30000, -4, 0, -3},
        {INT64_MAX / 10 + 1, 0, -1, std::nullopt},  // overflow
        {0, 0, -30, 0},
    };
    // The factor from 0 to -30 is 10^30, beyond 64 bits, yet zero stays zero and must not be
    // refused as an overflow.
    for (const auto& c : cases) EXPECT_EQ(rescale(c.v, c.from, c.to), c.expected) << c.v << " " << c.from << "->" << c.to;
}

TEST(Convert, DecimalTextIsExact) {
    EXPECT_EQ(decimalText(999999999999999999, -4), "99999999999999.9999");
    EXPECT_EQ(decimalText(-1, -4), "-0.0001");
    EXPECT_EQ(decimalText(125000, -4), "12.5");
    EXPECT_EQ(decimalText(-30000, -4), "-3");
    EXPECT_EQ(decimalText(0, -4), "0");
    // The magnitude of INT64_MIN fits no int64_t, so negating it before writing the digits would
    // overflow.
    EXPECT_EQ(decimalText(INT64_MIN, 0), "-9223372036854775808");
    EXPECT_EQ(decimalText(12, 2), "1200");
}

TEST(Convert, DoublesRoundHalfAwayFromZero) {
    EXPECT_EQ(doubleToRaw4(0.00005), 1);
    EXPECT_EQ(doubleToRaw4(-0.00005), -1);
    EXPECT_EQ(doubleToRaw4(1.5), 15000);
    EXPECT_EQ(doubleToRaw4(1e300), std::nullopt);
    EXPECT_EQ(doubleToInt64(3.0), 3);
    EXPECT_EQ(doubleToInt64(3.5), std::nullopt);
}

TEST(Convert, FirebirdDayNumbersMatchTheSerialDays) {
    // 1899-12-30 is serial day 0; Firebird counts from 1858-11-17.
    EXPECT_EQ(toIscDate(Date()), 15018);
    // The time counts tenths of a millisecond: 123456789 is 12345678.9 ms, and the fraction is
    // cut, not rounded.
    Date d = fromIsc(toIscDate(*Date::fromYmd(2024, 2, 29)), 123456789);
    EXPECT_EQ(d.toString(), "2024/02/29");
    EXPECT_EQ(d.msecsOfDay(), 12345678);
}
