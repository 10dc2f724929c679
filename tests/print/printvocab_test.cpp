// The shared field vocabularies of print records: numbers, colours, backgrounds, styles and
// alignments.
#include "print/k512def.h"
#include "print/printvocab.h"

#include <gtest/gtest.h>

// The second argument is the answer for a field that is no number. A field is taken whole or not
// at all: "12a" gives the default 1, not 12, and a value too large for 32 bits gives its default
// 3. A leading "$" marks hexadecimal.
TEST(PrintVocabulary, NumericFields) {
    EXPECT_EQ(FieldInt("12"), 12);
    EXPECT_EQ(FieldInt("-7"), -7);
    EXPECT_EQ(FieldInt(" 5"), 5);
    EXPECT_EQ(FieldInt("$FF"), 255);
    EXPECT_EQ(FieldInt("", 10), 10);
    EXPECT_EQ(FieldInt("12a", 1), 1);
    EXPECT_EQ(FieldInt("5 ", 1), 1);  // a trailing blank is no number
    EXPECT_EQ(FieldInt("99999999999", 3), 3);
}

TEST(PrintVocabulary, ColourWordsAndNumbers) {
    TK512DEF b;
    // Four different values, so that a field that picked the wrong colour of the block would show.
    b.NetColor1 = 0x111111;
    b.NetColor2 = 0x222222;
    b.UserColor1 = 0x333333;
    b.UserColor2 = 0x444444;
    struct Case {
        const char* field;
        std::int32_t value;
    };
    // Values hold blue in the high byte and red in the low one, so red is 0x0000FF. The numbers 40
    // to 43 name the same block colours as the words, and an unknown or empty word gives black.
    for (const Case& c : {
             Case{"黒", 0x000000}, {"栗", 0x000080}, {"黄緑", 0x008080}, {"赤", 0x0000FF}, {"青", 0xFF0000},
             {"白", 0xFFFFFF}, {"黄", 0x00FFFF}, {"薄網掛", 0x111111}, {"濃網掛", 0x222222},
             {"ucolor1", 0x333333}, {"UCOLOR2", 0x444444}, {"OcrGreen", 0x2CBE00}, {"OCRPURPLE", 0x741A82},
             {"2", 0x008000}, {"9", 0x0000FF}, {"15", 0x00FFFF}, {"40", 0x111111}, {"41", 0x222222},
             {"42", 0x333333}, {"43", 0x444444}, {"255", 255}, {"36", 36}, {"なに", 0}, {"", 0},
         })
        EXPECT_EQ(ResolveColor(c.field, b), c.value) << c.field;
    // 16 to 35 are the system colours, which are negative as signed numbers.
    EXPECT_EQ(ResolveColor("16", b), SystemColorValue(1));
    // The system index is the number less 15: 35 gives 20. The number 36, just past the range, is
    // taken as a plain colour value above.
    EXPECT_EQ(ResolveColor("35", b), SystemColorValue(20));
    EXPECT_TRUE(IsSystemColor(ResolveColor("20", b)));
}

TEST(PrintVocabulary, GreyScaleAndFormGrey) {
    TK512DEF b;
    b.GrayScale = true;
    EXPECT_EQ(ResolveColor("黒", b), 0);
    EXPECT_EQ(ResolveColor("白", b), 0xFFFFFF);
    // red: round(0.299 * 255) = 76
    EXPECT_EQ(ResolveColor("赤", b), 0x4C4C4C);
    // blue: round(0.114 * 255) = 29
    EXPECT_EQ(ResolveColor("青", b), 0x1D1D1D);
    // GrayScale is not set on this block; the third argument alone turns red into a light grey and
    // leaves white as it is.
    TK512DEF plain;
    EXPECT_EQ(ResolveColor("赤", plain, true), 0xE6E6E6);
    EXPECT_EQ(ResolveColor("白", plain, true), 0xFFFFFF);
}

TEST(PrintVocabulary, Backgrounds) {
    TK512DEF b;
    EXPECT_FALSE(HasBackground(ResolveBackColor("OFF", b)));
    EXPECT_FALSE(HasBackground(ResolveBackColor("1", b)));
    EXPECT_FALSE(HasBackground(ResolveBackColor("", b)));
    EXPECT_FALSE(HasBackground(ResolveBackColor("20", b)));  // a system colour
    // Black counts as no background, unlike white and yellow below.
    EXPECT_FALSE(HasBackground(ResolveBackColor("黒", b)));
    EXPECT_EQ(ResolveBackColor("ON", b), 0xFFFFFF);
    EXPECT_TRUE(HasBackground(ResolveBackColor("ON", b)));
    EXPECT_EQ(ResolveBackColor("黄", b), 0x00FFFF);
    // 1 is the value that stands for no background, which is why the field "1" has none either.
    EXPECT_EQ(ResolveBackColor("OFF", b), 1);
}

TEST(PrintVocabulary, StylesAndAlignments) {
    // The order of the letters matters: "BU" is bold and underlined, while "UB" gives a plain
    // style.
    EXPECT_EQ(ParseStyle("UB"), TextStyle{});
    EXPECT_EQ(ParseStyle("BU"), (TextStyle{.bold = true, .underline = true}));
    EXPECT_EQ(ParseStyle("BIS"), (TextStyle{.bold = true, .italic = true, .strikeOut = true}));
    EXPECT_EQ(ParseStyle("DU"), (TextStyle{.underline = true, .doubleUnderline = true}));
    EXPECT_EQ(ParseStyle(""), TextStyle{});
    EXPECT_EQ(ParseStyle("X"), TextStyle{});
    for (const char* c : {"CENTER", "1", "center"}) EXPECT_EQ(ParseAlignment(c), 1) << c;
    // "BOTTOM" shares the value of "RIGHT"; words and numbers outside the known ones fall back to
    // 0, as "3" does below.
    for (const char* r : {"RIGHT", "2", "BOTTOM"}) EXPECT_EQ(ParseAlignment(r), 2) << r;
    for (const char* l : {"LEFT", "", "0", "3"}) EXPECT_EQ(ParseAlignment(l), 0) << l;
}
