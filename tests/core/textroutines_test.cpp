#include "core/textroutines.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct Case {
    std::string in;
    int n;
    std::string out;
};

}  // namespace

TEST(ShiftJisText, FixSjisStringMendsBrokenPairsOnly) {
    struct { std::string in, out; } cases[] = {
        {"ab\x82", "ab "},                          // lead byte at the end
        {"ab\x82\x20", "ab  "},                     // lead byte without its trail byte
        {"\x82\xA0\x82\xA2", "\x82\xA0\x82\xA2"},   // "あい" unchanged
        {"\xB1\x5C\x95\x5C", "\xB1\x5C\x95\x5C"},   // half-width kana and "表" (trail 0x5C)
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FixSjisString(c.in), c.out) << c.in;
    EXPECT_TRUE(IsSjisLeadByte(0x81) && IsSjisLeadByte(0xFC) && !IsSjisLeadByte(0xA0) && !IsSjisLeadByte(0xFD));
    EXPECT_TRUE(IsSjisTrailByte(0x40) && IsSjisTrailByte(0x80) && !IsSjisTrailByte(0x7F) && !IsSjisTrailByte(0x3F));
}

TEST(ShiftJisText, FixedWidthFieldsCountCp932Bytes) {
    const Case left[] = {
        {"漢字表", 5, "漢字 "},   // six bytes to five: the third character becomes a blank
        {"漢字表", 6, "漢字表"},
        {"ab", 5, "ab   "},
        {"ｱｲｳｴｵ", 3, "ｱｲｳ"},     // half-width kana are single bytes
        {"abc", 0, ""},
        {"abc", -3, ""},
        {"", 600, std::string(600, ' ')},
    };
    for (const auto& c : left) {
        EXPECT_EQ(FixLeftStr(c.in, c.n), c.out) << c.in << " " << c.n;
        if (c.n > 0) {
            EXPECT_EQ(text::byteLength(FixLeftStr(c.in, c.n)), static_cast<std::size_t>(c.n));
        }
    }
    const Case right[] = {
        {"123", 5, "  123"},
        {"12345", 3, "345"},
        {"漢字表", 5, " 字表"},   // the half of "漢" that remains becomes a blank
        {"a漢", 2, "漢"},
        {"漢a", 2, " a"},
        {"abc", 0, ""},
    };
    for (const auto& c : right) EXPECT_EQ(FixRightStr(c.in, c.n), c.out) << c.in << " " << c.n;
    const Case zero[] = {
        {"123", 5, "00123"},
        {"123456", 5, "23456"},
        {"", 3, "000"},
        {"1", 300, std::string(43, ' ') + std::string(256, '0') + "1"},
    };
    for (const auto& c : zero) EXPECT_EQ(ZeroPad(c.in, c.n), c.out) << c.in << " " << c.n;
    EXPECT_THROW(FixLeftStr("😀", 4), text::ConversionError);
}

TEST(ShiftJisText, SpacesAndLetters) {
    EXPECT_EQ(SpaceStr(510), std::string(510, ' '));
    EXPECT_EQ(SpaceStr(511), "");
    EXPECT_EQ(SpaceStr(0), "");
    EXPECT_EQ(SpaceStr(-1), "");

    struct { std::string in, out; } trims[] = {
        {"　 株式会社　\t", "株式会社"},
        {" \t　　 a b　c 　 ", "a b　c"},
        {"　", ""},
        {"ab", "ab"},
    };
    for (const auto& c : trims) EXPECT_EQ(TrimZenSpace(c.in), c.out) << c.in;
    EXPECT_EQ(RemoveSpaces(" a　b c\t　"), "abc\t");
    EXPECT_EQ(RemoveTabCrLf("a\tb\r\nc d"), "abc d");
    // Small full-width letters become capitals; katakana "メ" (0x83 0x81), kanji and ASCII stay.
    EXPECT_EQ(UpperFullWidthLetters("ａｂｃｚ メ漢 abc Ａ"), "ＡＢＣＺ メ漢 abc Ａ");
}

TEST(Splitting, SplitByDelimiterStaysInsideTheCallersArray) {
    std::array<std::string, 4> items;
    items.fill("untouched");
    EXPECT_EQ(SplitByDelimiter("a,,b//c", ',', items), 2);
    EXPECT_EQ(items[0], "a");
    EXPECT_EQ(items[1], "");
    EXPECT_EQ(items[2], "b");
    EXPECT_EQ(items[3], "untouched");

    items.fill("untouched");
    EXPECT_EQ(SplitByDelimiter("//x", ',', items), 0);
    EXPECT_EQ(items[0], "untouched");
    EXPECT_EQ(SplitByDelimiter("abc", ',', items), 0);
    EXPECT_EQ(items[0], "abc");
    EXPECT_EQ(SplitByDelimiter("a,b,", ',', items), 2);
    EXPECT_EQ(items[2], "");

    // More pieces than places: the pieces that fit are stored and the count tells the rest.
    std::vector<std::string> two(2);
    std::vector<std::string> guard{"guard"};
    EXPECT_EQ(SplitByDelimiter("1,2,3,4,5", ',', std::span(two)), 4);
    EXPECT_EQ(two, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(SplitByDelimiter("x,y", ',', std::span<std::string>()), 1);
    EXPECT_EQ(guard[0], "guard");
}

TEST(Splitting, DelimitedItemsAndNameValueLines) {
    struct { std::string text, delim; int n; std::string out; } cases[] = {
        {"1234,1025,7,/out/a.xml", ",", 4, "/out/a.xml"},
        {"1234,1025,7,/out/a.xml", ",", 1, "1234"},
        {"1234,1025,7,/out/a.xml", ",", 5, ""},
        {"a,,b", ",", 2, ""},
        {"a,,b", ",", 3, "b"},
        {"a\r\nb,c", ",", 2, "b"},    // line breaks also separate
        {"a,b,", ",", 3, ""},         // a break at the end starts no item
        {"a::b", "::", 2, "b"},
        {"a,b", ",", 0, ""},
        {"", ",", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetDelimitedItem(c.text, c.delim, c.n), c.out) << c.text << " " << c.n;

    const std::string lines = "NAME=株式会社山田\r\nJYUSHO=東京都\nTEL=03-1234\nNAMEX=no\nTEL=second";
    EXPECT_EQ(GetNameValueLine(lines, "TEL"), "TEL=03-1234");
    EXPECT_EQ(GetNameValueLine(lines, "NAME"), "NAME=株式会社山田");
    EXPECT_EQ(GetNameValueLine(lines, "JYU"), "");
    EXPECT_EQ(GetNameValueLine(lines, ""), "");
    EXPECT_EQ(GetNameValueLine("", "TEL"), "");
}

TEST(NumbersAndFlags, Formats) {
    struct { std::int64_t n; const char* out; } amounts[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1234, "-1,234"},
        {-100, "-100"}, {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& a : amounts) EXPECT_EQ(FormatAmount(a.n), a.out);

    std::int32_t flags = 0;
    SetFlagBit(flags, 1);
    SetFlagBit(flags, 24);
    SetFlagBit(flags, 25);  // out of range: unchanged
    SetFlagBit(flags, 0);
    EXPECT_EQ(flags, 0x800001);
    EXPECT_EQ(GetFlagBit(0x200, 10), 1);
    EXPECT_EQ(GetFlagBit(0x200, 9), 0);
    EXPECT_EQ(GetFlagBit(1, 33), 1);                                   // 32 taken modulo 32
    EXPECT_EQ(GetFlagBit(static_cast<std::int32_t>(0x80000000u), 0), 1);  // -1 is bit 31
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_FALSE(IntToBool(0));
    EXPECT_TRUE(IntToBool(-5));

    std::int16_t r = 0;
    ComposeSmallInt(r, 2, 9, 1000);
    EXPECT_EQ(r, 2009);
    ComposeSmallInt(r, 40, 9, 1000);  // 40009 wraps in 16 bits
    EXPECT_EQ(r, static_cast<std::int16_t>(40009 - 65536));

    struct { std::int32_t in, out; } greys[] = {
        {0x0000FF, 0x555555},   // pure red: 85
        {0xFFFFFF, 0xFFFFFF},
        {0x000000, 0x000000},
        {0x010100, 0x010101},   // 2/3 rounds up
        {0x000100, 0x000000},   // 1/3 rounds down
        {0x123456, 0x343434},
    };
    for (const auto& g : greys) EXPECT_EQ(GrayColor(g.in), g.out) << std::hex << g.in;
}

TEST(Sorting, QuickSortKeyOrdersByCp932BytesExactlyAsTheSystemDoes) {
    // "Ａ" (0x82 0x60) sorts before "あ" (0x82 0xA0) in CP932 but after it in UTF-8; "ﾟ" (0xDF)
    // sorts after digits, letters and kana, before kanji of the 0xE0 rows.
    std::vector<TQSORT> items{{"ﾟ", 0}, {"あ", 1}, {"Ａ", 2}, {"1001", 3}, {"漢", 4}, {"ｱ", 5}, {"A", 6}};
    QuickSortKey(items, 0, static_cast<int>(items.size()) - 1);
    std::vector<int> order;
    for (const auto& i : items) order.push_back(i.LineNo);
    EXPECT_EQ(order, (std::vector<int>{3, 6, 2, 1, 4, 5, 0}));

    // Equal keys come out in the order of the system's partitioning, not in their first order.
    std::vector<TQSORT> same{{"b", 0}, {"a", 1}, {"a", 2}, {"a", 3}};
    QuickSortKey(same, 0, 3);
    order.clear();
    for (const auto& i : same) order.push_back(i.LineNo);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1, 0}));

    // Only low..high moves.
    std::vector<TQSORT> part{{"z", 0}, {"c", 1}, {"b", 2}, {"a", 3}};
    QuickSortKey(part, 1, 2);
    EXPECT_EQ(part[0].LineNo, 0);
    EXPECT_EQ(part[1].LineNo, 2);
    EXPECT_EQ(part[2].LineNo, 1);
    EXPECT_EQ(part[3].LineNo, 3);

    QuickSortKey(part, 2, 2);  // nothing to do
    EXPECT_THROW(QuickSortKey(part, 0, 4), std::out_of_range);
    std::vector<TQSORT> bad{{"b", 0}, {"😀", 1}};
    EXPECT_THROW(QuickSortKey(bad, 0, 1), text::ConversionError);
    EXPECT_EQ(bad[0].LineNo, 0);
}

TEST(Sorting, QuickSortKeyHandlesALongBalanceTable) {
    // 500 lines as the engines pass them: unused entries keep the key "ﾟ" and stay behind.
    std::vector<TQSORT> items(500);
    for (int i = 0; i < 500; ++i) items[i] = {i % 3 == 0 ? "ﾟ" : std::to_string(100000 - i * 7 % 999), i};
    QuickSortKey(items, 0, 499);
    for (int i = 1; i < 500; ++i) EXPECT_LE(text::toCp932(items[i - 1].Key), text::toCp932(items[i].Key));
    EXPECT_EQ(items.back().Key, "ﾟ");
}

TEST(Versions, CompareAsNumbersNeverAsAPackedKey) {
    struct { const char* a; const char* b; bool newer, atLeast; } cases[] = {
        {"10.2.0", "10.1.9", true, true},
        {"10.1.0.5", "10.1.0.4", false, true},   // the build number is ignored
        {"11.1.0", "11.1.0", false, true},
        {"abc", "0.0.0", false, true},           // no number counts 0
        {"11.0.9", "11.1.0", false, false},
        {"12", "12.0.0", false, true},
        // Parts of 256 and more: the packed key major*65536+minor*256+release would call these equal.
        {"1.256.0", "2.0.0", false, false},
        {"1.0.256", "1.1.0", false, false},
        {"2.0.0", "1.256.0", true, true},
        {"12.0.100", "12.0.99", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsVersionNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
        EXPECT_EQ(IsVersionAtLeast(c.a, c.b), c.atLeast) << c.a << " vs " << c.b;
    }
    TVersionRec v = ParseVersion("12.x.3.4.5");
    EXPECT_EQ(v.Major, 12);
    EXPECT_EQ(v.Minor, 0);
    EXPECT_EQ(v.Release, 3);
    EXPECT_EQ(v.Build, 4);
    EXPECT_EQ(v.Text, "12.x.3.4.5");
    EXPECT_EQ(ParseVersion("99999999999.1").Major, 0);  // does not fit: no number
    EXPECT_EQ(TVersionRec{}.Text, "0.0.0.0");
    EXPECT_TRUE(IsVersionRecOlder(ParseVersion("1.2"), ParseVersion("1.2.1")));
}
