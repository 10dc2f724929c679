#include "core/lcmaptext.h"

#include <gtest/gtest.h>

#include <string>

TEST(LCMapText, WidthKanaAndCaseTables) {
    struct Case {
        std::uint32_t flags;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {LCMAP_FULLWIDTH, "Abc 123!~\\", "Ａｂｃ　１２３！～＼"},
        {LCMAP_FULLWIDTH, "ｶﾞｷﾞｸﾞｹﾞｺﾞ ﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞ ﾊﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ ｳﾞ", "ガギグゲゴ　ダヂヅデド　バパピプペポ　ヴ"},
        // Marks that join nothing stay marks; ｯ is no voiced pair of ﾂ.
        {LCMAP_FULLWIDTH, "ｱﾞﾏﾟﾞｯﾞ", "ア゛マ゜゛ッ゛"},
        {LCMAP_FULLWIDTH, "｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰﾝ", "。「」、・ヲァィゥェォャュョッーン"},
        {LCMAP_FULLWIDTH, "漢字かな", "漢字かな"},
        {LCMAP_HALFWIDTH, "Ａｂｃ　１２３！～＼￥", "Abc 123!~\\\\"},
        {LCMAP_HALFWIDTH, "ガギグゲゴダヂヅデドバパピプペポヴ", "ｶﾞｷﾞｸﾞｹﾞｺﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞ"},
        {LCMAP_HALFWIDTH, "キッテ。ー「ア」", "ｷｯﾃ｡ｰ｢ｱ｣"},
        // No half-width form: small ka and ke, hiragana, kanji.
        {LCMAP_HALFWIDTH, "ヵヶがな漢", "ヵヶがな漢"},
        {LCMAP_HALFWIDTH | LCMAP_KATAKANA, "がっこう", "ｶﾞｯｺｳ"},
        {LCMAP_FULLWIDTH | LCMAP_HIRAGANA, "ｶﾞｯｺｳ", "がっこう"},
        {LCMAP_UPPERCASE, "abcＡｂｃxyzｘｙｚ", "ABCＡＢＣXYZＸＹＺ"},
        {LCMAP_LOWERCASE, "ABCＡＢＣ", "abcａｂｃ"},
        {LCMAP_FULLWIDTH | LCMAP_UPPERCASE, "abc", "ＡＢＣ"},
        {LCMAP_HALFWIDTH | LCMAP_FULLWIDTH, "abc", ""},
        {LCMAP_HIRAGANA | LCMAP_KATAKANA, "abc", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LCMapText(c.flags, c.in), c.out) << c.in;
}

TEST(LCMapText, ResultHoldsAtMost255ShiftJisBytes) {
    // 200 half-width letters become 200 full-width ones of two bytes each: cut to 127 letters.
    std::string out = LCMapText(LCMAP_FULLWIDTH, std::string(200, 'a'));
    std::string expected;
    for (int i = 0; i < 127; ++i) expected += "ａ";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(LCMapText(LCMAP_HALFWIDTH, std::string(300, 'x')), std::string(255, 'x'));
}
