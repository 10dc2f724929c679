// Period arrays keep what was written in any order of writes, read zero elsewhere and refuse
// slots outside their range; copies are deep.
#include "linkage/balancetypes.h"

#include <gtest/gtest.h>

#include <stdexcept>

using linkage::MonthKindSlots;
using linkage::PeriodSlots;

TEST(SlotArray, KeepsWritesAcrossWideningAndReadsZeroElsewhere) {
    PeriodSlots a;
    const PeriodSlots& ca = a;
    EXPECT_EQ(ca[5], Currency());
    // The current year first, then the slots after it, the last year and the year before last.
    const int order[] = {1, 16, 0, 19, 17, -1, -15, -32, -16, 7};
    for (int s : order) a[s] = Currency::fromUnits(100 + s);
    for (int s = PeriodSlots::Low; s <= PeriodSlots::High; ++s) {
        bool written = false;
        for (int w : order) written = written || w == s;
        EXPECT_EQ(ca[s], written ? Currency::fromUnits(100 + s) : Currency()) << "slot " << s;
    }
    PeriodSlots b = a;
    b[1] = Currency::fromUnits(1);
    EXPECT_EQ(ca[1], Currency::fromUnits(101));
    EXPECT_FALSE(a == b);
    b[1] = Currency::fromUnits(101);
    EXPECT_TRUE(a == b);
    PeriodSlots moved = std::move(b);
    EXPECT_TRUE(moved == a);
    a.clear();
    EXPECT_EQ(ca[16], Currency());
    EXPECT_THROW(a[20], std::out_of_range);
    EXPECT_THROW(a[-33], std::out_of_range);
    EXPECT_THROW(ca[20], std::out_of_range);
    // An array never written (most of a sub-line's) costs one pointer, however many years it spans.
    EXPECT_EQ(sizeof(PeriodSlots), sizeof(void*));
    PeriodSlots empty;
    PeriodSlots copy = empty;
    EXPECT_TRUE(copy == empty);
    copy = a;
    EXPECT_TRUE(copy == a);

    MonthKindSlots k;
    k[15] = 3;
    k[0] = 1;
    EXPECT_EQ(k[15], 3);
    EXPECT_EQ(k[0], 1);
    EXPECT_EQ(k[7], 0);
    EXPECT_THROW(k[16], std::out_of_range);
}
