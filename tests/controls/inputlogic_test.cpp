#include "controls/kanareading.h"
#include "controls/numberformat.h"

#include <gtest/gtest.h>

using namespace controls;

TEST(KanaText, KatakanaAndHalfWidth) {
    EXPECT_EQ(toKatakana("かぶしきがいしゃ ABC漢"), "カブシキガイシャ ABC漢");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"カブシキガイシャ", "ｶﾌﾞｼｷｶﾞｲｼｬ"},
        {"パピプペポ・ヴァー", "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ･ｳﾞｧｰ"},
        {"ＡＢＣ　１２３", "ABC 123"},
        {"「テスト」、。", "｢ﾃｽﾄ｣､｡"},
        {"ヰヱヵヶ漢字ひら", "ヰヱヵヶ漢字ひら"},  // no half-width form: kept
    };
    for (const Case& c : cases) EXPECT_EQ(toHalfWidth(c.in), c.out) << c.in;

    // A long reading is mapped whole (the locale mapping alone stops at 255 bytes).
    std::string longReading, expected;
    for (int i = 0; i < 300; ++i) {
        longReading += "が";
        expected += "ｶﾞ";
    }
    EXPECT_EQ(toHalfWidth(toKatakana(longReading)), expected);
}

TEST(KanaText, ReadingFromThePreeditBeforeConversion) {
    ReadingCapture r;
    r.typed("a");
    r.preedit("k");
    r.preedit("か");
    r.preedit("かんじ");
    r.preedit("漢字");  // converted: no reading any more
    EXPECT_EQ(r.commit("漢字", ""), "かんじ");
    // A commit without any kana pre-edit (no pre-edit shown) stands as its own reading.
    EXPECT_EQ(r.commit("東京", ""), "東京");
    // Converting part by part: the part left in the pre-edit belongs to the next commit.
    r.preedit("かいしゃめい");
    r.preedit("会社めい");
    EXPECT_EQ(r.commit("会社", "めい"), "かいしゃ");
    r.preedit("名");
    EXPECT_EQ(r.commit("名", ""), "めい");
    EXPECT_EQ(r.text(), "aかんじ東京かいしゃめい");
    // An abandoned composition leaves nothing.
    r.preedit("あ");
    r.preedit("");
    EXPECT_EQ(r.commit("亜", ""), "亜");
}

TEST(NumberFormat, Patterns) {
    struct Case {
        const char* pattern;
        const char* number;
        const char* out;
    } cases[] = {
        {"#,##0", "1234567", "1,234,567"},
        {"#,##0", "-1234", "-1,234"},
        {"#,##0", "0", "0"},
        {"#,##0", "1234.5", "1,235"},     // half away from zero
        {"#,##0", "-1234.5", "-1,235"},
        {"#,##0", "-0.4", "0"},
        {"#,##0", "999.5", "1,000"},
        {"#,##0.00", "1234.5", "1,234.50"},
        {"0000", "12", "0012"},
        {"#,##0.##", "12.5", "12.5"},
        {"#,##0;(#,##0);ゼロ", "-12", "(12)"},
        {"#,##0;(#,##0);ゼロ", "0", "ゼロ"},
        {"\"¥\"#,##0", "1000", "¥1,000"},
        {"#,##0", "123456789012345678901234", "123,456,789,012,345,678,901,234"},
    };
    for (const Case& c : cases) {
        const auto v = parseDecimal(c.number);
        ASSERT_TRUE(v) << c.number;
        EXPECT_EQ(formatDecimal(c.pattern, *v), c.out) << c.pattern << " " << c.number;
    }
    for (const char* bad : {"", "-", ".", "1,234", "1e3", "12a", "--1"}) EXPECT_FALSE(parseDecimal(bad)) << bad;
    EXPECT_TRUE(parseDecimal(" 12 "));
    EXPECT_EQ(countCommas("1,234,567"), 2);
    EXPECT_EQ(removeCommas("1,234,567"), "1234567");
}
