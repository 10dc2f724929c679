#include "platform/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <random>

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

// iconv over the whole text at once: what a decoding of CP932 must give (nothing when it fails).
std::optional<std::string> iconvUtf8(const std::string& cp932) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string out(cp932.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(cp932.data());
    char* dst = out.data();
    size_t srcLeft = cp932.size(), dstLeft = out.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

void expectDecodesAsIconv(const std::string& cp932) {
    const auto want = iconvUtf8(cp932);
    if (want) {
        EXPECT_EQ(fromCp932(cp932), *want);
        EXPECT_EQ(fromCp932Lossy(cp932), *want);
    } else {
        EXPECT_THROW(fromCp932(cp932), ConversionError);
    }
}

TEST(Text, DecodesEveryByteAndPairAsIconv) {
    // Every one- and two-byte sequence, alone and between other characters, so that a character
    // once met and kept decodes the same in any company.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        expectDecodesAsIconv(one);
        expectDecodesAsIconv("\x82\xA0" + one + "a");
        for (int t = 0; t < 256; ++t) {
            const std::string two = one + static_cast<char>(t);
            SCOPED_TRACE(::testing::Message() << std::hex << b << " " << t);
            expectDecodesAsIconv(two);
            expectDecodesAsIconv("A" + two + "\x8A\x94");
        }
    }
    // Texts of random bytes, mostly well formed.
    std::mt19937 rng(932);
    const std::string pieces[] = {"a", "\\", "~", "\xB1", "\x82\xA0", "\x81\x60", "\x87\x40", "\xFA\x40", "\x82", "\x80", "\xA0", "\xFD"};
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        for (int n = rng() % 12; n > 0; --n) s += pieces[rng() % std::size(pieces)];
        expectDecodesAsIconv(s);
    }
    // The error names its place as before; the lossy form replaces the one byte.
    try {
        fromCp932("ab\x82\xA0\x82");
        ADD_FAILURE() << "no error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "bytes are not Shift_JIS (CP932) at byte 4");
    }
    EXPECT_EQ(fromCp932Lossy("\x82\xA0\x82\x20"), "あ\xEF\xBF\xBD ");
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
