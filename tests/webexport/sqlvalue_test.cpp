// Value texts of the web analysis script: kinds, escaping, clamps, colours and the version gate.
#include "webexport/sqlvalue.h"

#include <gtest/gtest.h>

namespace webexport {
namespace {

TEST(WebDumpValue, KindsOfNullAndPresentValues) {
    struct Case {
        const char* kind;
        std::optional<std::string> text;
        const char* expected;
    } cases[] = {
        {"P", std::string("12.5"), "12.5"},
        {"P", std::nullopt, "NULL"},           // an empty place would break the statement
        {"Q", std::nullopt, "''"},
        {"Q", std::string("O'Brien"), "'O\\'Brien'"},  // escaped like STR: quotes must not end the text
        {"STR", std::string("O'Brien"), "'O\\'Brien'"},
        {"str", std::nullopt, "NULL"},
        {"INT", std::nullopt, "NULL"},
        {"float", std::nullopt, "NULL"},
        {"DOUBLE", std::nullopt, "NULL"},
        {"CURR", std::nullopt, "NULL"},
        {"CURR", std::string("-1234.5"), "-1234.5"},
        {"DATE", std::nullopt, "'0000-00-00'"},
        {"DATETIME", std::nullopt, "'0000-00-00 00:00:00'"},
        {"other", std::string("7"), "7"},
        {"P", std::string("1); DROP TABLE X; --"), "'1); DROP TABLE X; --'"},  // never unquoted non-numbers
    };
    for (const Case& c : cases)
        EXPECT_EQ(valueText(kindOf(c.kind), c.text), c.expected) << c.kind << " " << c.text.value_or("<null>");
}

TEST(WebDumpValue, EscapesWhatMysqlNeedsOnWholeCharacters) {
    // The explicit length 13 carries the text past its embedded NUL, where a plain C string would
    // end after c.
    EXPECT_EQ(EscapeQuotes(std::string("a\\b'c\0d\re\nf\x1ag", 13)), "a\\\\b\\'c\\0d\\re\\nf\\Zg");
    // ソ and 表 end in 0x5C in CP932; as characters they hold no backslash.
    EXPECT_EQ(EscapeQuotes("ソフト表示"), "ソフト表示");
    // A trailing backslash must be doubled, or it would escape the closing quote.
    EXPECT_EQ(quoted("C:\\"), "'C:\\\\'");
}

TEST(WebDumpValue, DateClamps) {
    auto d = [](int y, int m, int dd) { return *Date::fromYmd(y, m, dd); };
    // From 1970/01/02 to 2037/12/31 a date keeps its given text, slashes included; outside that
    // range the limit is written with dashes, so 2100/05/05 gives '2038-01-01'.
    struct Case {
        Date date;
        const char* text;
        const char* expected;
    } cases[] = {
        {Date(), "1899/12/30", "'1970-01-02'"},
        {d(1970, 1, 1), "1970/01/01", "'1970-01-02'"},
        {d(1970, 1, 2), "1970/01/02", "'1970/01/02'"},
        {d(2037, 12, 31), "2037/12/31", "'2037/12/31'"},
        {d(2038, 1, 1), "2038/01/01", "'2038-01-01'"},
        {d(2100, 5, 5), "2100/05/05", "'2038-01-01'"},
    };
    for (const Case& c : cases) EXPECT_EQ(valueText(ValueKind::Date, std::string(c.text), c.date), c.expected) << c.text;
    EXPECT_EQ(valueText(ValueKind::DateTime, std::string("1899/12/30"), Date()), "'1970-01-02 00:00:00'");
    EXPECT_EQ(DateValueText(ValueKind::DateTime, Date::fromYmdHms(2024, 4, 1, 9, 5, 7)), "'2024-04-01 09:05:07'");
    EXPECT_EQ(DateValueText(ValueKind::Date, Date::fromYmdHms(2024, 4, 1, 9, 5, 7)), "'2024-04-01'");
    // P is not a date kind, so the date passed is not used.
    EXPECT_EQ(DateValueText(ValueKind::P, d(2024, 4, 1)), "'0000-00-00'");
}

TEST(WebDumpValue, ColoursAndVersionGate) {
    // The lowest and third bytes change places: 255 is 0x0000FF and becomes 0xFF0000, or 16711680.
    EXPECT_EQ(ColorToRgbText(255), "16711680");
    EXPECT_EQ(ColorToRgbText(0xFF0000), "255");
    EXPECT_EQ(ColorToRgbText(static_cast<std::int32_t>(0xFF000005)), "16777215");  // the window colour
    // Earlier parts outweigh later ones: 9.0.0 passes despite its smaller last part, 7.9.9 fails
    // despite its larger ones.
    EXPECT_TRUE(versionGate(8, 0, 2));
    EXPECT_TRUE(versionGate(8, 1, 0));
    EXPECT_TRUE(versionGate(9, 0, 0));
    EXPECT_FALSE(versionGate(8, 0, 1));
    EXPECT_FALSE(versionGate(7, 9, 9));
}

}  // namespace
}  // namespace webexport
