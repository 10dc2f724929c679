#include "platform/text.h"

#include <gtest/gtest.h>

using namespace text;

TEST(Text, RoundTripsWindowsOnlyCharacters) {
    // The characters Windows text uses that the strict Shift_JIS table lacks or maps apart.
    struct Case { const char* utf8; const char* cp932; } cases[] = {
        {"～", "\x81\x60"}, {"－", "\x81\x7C"}, {"①", "\x87\x40"}, {"ｱｲｳ", "\xB1\xB2\xB3"},
        {"株式会社", "\x8A\x94\x8E\xAE\x89\xEF\x8E\xD0"}, {"abc", "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(fromCp932(c.cp932), c.utf8) << c.utf8;
    }
}

TEST(Text, UnconvertibleIsAnError) {
    EXPECT_THROW(toCp932("😀"), ConversionError);
    EXPECT_THROW(toCp932("\xFF\xFE"), ConversionError);  // not UTF-8
    EXPECT_THROW(fromCp932("\x82"), ConversionError);    // lone lead byte
    EXPECT_FALSE(canEncode("한국"));
    EXPECT_EQ(fromCp932Lossy("a\x82"), "a\xEF\xBF\xBD");
}

TEST(Text, ByteLengthsAndCuts) {
    EXPECT_EQ(byteLength("aｱ漢"), 4u);
    EXPECT_EQ(cutToBytes("漢字漢", 5), "漢字");
    EXPECT_EQ(cutToBytes("ab漢", 3), "ab");
    EXPECT_EQ(charLength("ab漢字"), 4u);
    EXPECT_EQ(leftChars("ab漢字", 3), "ab漢");
}

TEST(Text, ByteOrderIsCp932Order) {
    // In CP932, half-width kana (0xB1) sort after full-width hiragana (0x82..).
    EXPECT_TRUE(compareCp932("ｱ", "あ") > 0);
    EXPECT_TRUE(compareCp932("A", "a") < 0);
    EXPECT_TRUE(equalsNoCase("Local", "LOCAL"));
}
