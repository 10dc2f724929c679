#include "core/mojibunkatu.h"
#include "core/pzconv.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <vector>

using Items = std::vector<std::string>;

TEST(MojiBunkatu, SplitsByTheSystemsRules) {
    struct { char delim; std::string text; Items items; } cases[] = {
        {',', "1,ABC,2", {"1", "ABC", "2"}},
        {',', "1,,2", {"1", "", "2"}},
        {',', "1,2,", {"1", "2", ""}},                          // a final delimiter adds an empty item
        {',', "1,2, ", {"1", "2"}},                             // ... only as the very last character
        {',', ",a", {"", "a"}},
        {',', "\"a,b\",\"say \"\"hi\"\"\",c", {"a,b", "say \"hi\"", "c"}},
        {',', "\"\",x", {"", "x"}},
        {',', "\"ab\"cd,e", {"ab", "cd", "e"}},                 // text after the closing quote
        {',', "\"open,end", {"open,end"}},                      // unterminated: runs to the end
        {',', "a b,c", {"a", "b", "c"}},                        // a blank ends an unquoted item
        {',', " \t a , b ", {"a", "b"}},
        {'.', "12.0.0", {"12", "0", "0"}},
        {'.', "  12.0.0  ", {"12", "0", "0"}},
        {'.', "12 . 0 . 0", {"12", "0", "0"}},
        {'\t', "a\t\tb", {"a", "b"}},                           // a blank delimiter is skipped as a blank
        {'\\', "C:\\表示\\予定表\\data", {"C:", "表示", "予定表", "data"}},  // "表" ends in 0x5C in Shift_JIS
        {',', "", {""}},
        {',', "   ", {""}},
    };
    TMojiBunkatu m;
    for (const auto& c : cases) {
        m.Delimiter = c.delim;
        m.Execute(c.text);
        EXPECT_EQ(m.Items, c.items) << c.text;
        EXPECT_EQ(m.Count, static_cast<std::int32_t>(c.items.size())) << c.text;
    }
}

TEST(MojiBunkatu, ItemsAndReuse) {
    TMojiBunkatu m;
    EXPECT_EQ(m.Delimiter, ',');
    EXPECT_EQ(m.Count, 0);
    EXPECT_EQ(m.GetItem(0), "");
    m.Execute("x,y");
    EXPECT_EQ(m.GetItem(0), "x");
    EXPECT_EQ(m.GetItem(1), "y");
    EXPECT_EQ(m.GetItem(-1), "");
    EXPECT_EQ(m.GetItem(m.Count), "");
    m.Execute("only");  // a new split replaces the items
    EXPECT_EQ(m.Count, 1);
    EXPECT_EQ(m.GetItem(1), "");
    m.Clear();
    EXPECT_EQ(m.Count, 0);
    EXPECT_TRUE(m.Items.empty());
}

TEST(PzConv, Base64RoundTripsEveryByte) {
    struct { std::string bytes, base64; } cases[] = {
        {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""},
        {std::string("a\0b", 3), "YQBi"},
        {"\xFF\xFE\xFD", "//79"},
        {"\x8A\x94\x8E\xAE\x89\xEF\x8E\xD0", "ipSOronvjtA="},  // "株式会社" in CP932
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TxPzConv::EncodeBase64(c.bytes), c.base64);
        EXPECT_EQ(TxPzConv::DecodeBase64(c.base64), c.bytes) << c.base64;
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_EQ(TxPzConv::DecodeBase64(TxPzConv::EncodeBase64(all)), all);
    EXPECT_EQ(TxPzConv::EncodeBase64(all).find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(TxPzConv::DecodeBase64(TxPzConv::EncodeBase64(text::toCp932("～①ｱ"))), text::toCp932("～①ｱ"));
}

TEST(PzConv, Base64DecodingOfShortAndOddTexts) {
    EXPECT_EQ(TxPzConv::DecodeBase64("YWJjY"), "abc");      // a final group of one character is ignored
    EXPECT_EQ(TxPzConv::DecodeBase64("YWJjYWI"), "abc");
    EXPECT_EQ(TxPzConv::DecodeBase64("YWI"), "");
    EXPECT_EQ(TxPzConv::DecodeBase64("YQ==YWJj"), "aabc");  // padding ends only its own group
    EXPECT_EQ(TxPzConv::DecodeBase64("Y==="), "");
    EXPECT_EQ(TxPzConv::DecodeBase64("AAAA"), std::string(3, '\0'));
}
