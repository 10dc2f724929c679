// Amount arithmetic at the edges of 64 bits: a result that does not fit throws instead of
// wrapping into a plausible figure of the other sign.
#include "platform/currency.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

// Min is one further from zero than Max, so negating it or multiplying it by -1 has no 64-bit
// result, while -(min + 1) lands exactly on Max.
constexpr std::int64_t Max = INT64_MAX;
constexpr std::int64_t Min = INT64_MIN;
// Takes the stored integer as it is, so a case can sit exactly on the 64-bit edge; fromUnits
// multiplies by Scale first.
Currency raw(std::int64_t v) { return Currency::fromRaw(v); }

TEST(CurrencyArithmetic, ResultsOutsideSixtyFourBitsThrow) {
    struct Case {
        const char* what;
        // Kept as a function so that the sum runs inside the loop: a throw while the table is
        // being built would never reach EXPECT_THROW.
        std::function<Currency()> op;
        bool overflows;
        // Expected raw value; rows that overflow carry 0 here, and it is not compared.
        std::int64_t result;
    } cases[] = {
        {"max + 1", [] { return raw(Max) + raw(1); }, true, 0},
        {"max + 0", [] { return raw(Max) + raw(0); }, false, Max},
        {"min - 1", [] { return raw(Min) - raw(1); }, true, 0},
        {"min + max", [] { return raw(Min) + raw(Max); }, false, -1},
        {"-min", [] { return -raw(Min); }, true, 0},
        {"-(min + 1)", [] { return -raw(Min + 1); }, false, Max},
        {"0 - min", [] { return raw(0) - raw(Min); }, true, 0},
        {"+= past max", [] { Currency c = raw(Max - 5); c += raw(6); return c; }, true, 0},
        {"-= past min", [] { Currency c = raw(Min + 5); c -= raw(6); return c; }, true, 0},
        {"max * 2", [] { return raw(Max) * 2; }, true, 0},
        {"min * -1", [] { return raw(Min) * -1; }, true, 0},
        {"units past the range", [] { return Currency::fromUnits(Max / Currency::Scale + 1); }, true, 0},
        {"units at the range", [] { return Currency::fromUnits(Max / Currency::Scale); }, false,
         Max / Currency::Scale * Currency::Scale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.overflows) {
            EXPECT_THROW(c.op(), CurrencyOverflow);
        } else {
            EXPECT_EQ(c.op().raw(), c.result);
        }
    }
}

}  // namespace
