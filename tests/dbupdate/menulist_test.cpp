// The fixed menu tables and the lookup of a level, page and entry number.
#include "core/accrecord.h"
#include "dbupdate/menulist.h"

#include <gtest/gtest.h>

TEST(MenuTables, SizesAndOrder) {
    EXPECT_EQ(MenuTableL().size(), 200u);
    // Both tables are pinned by exact size because the checks below address them by plain index.
    EXPECT_EQ(MenuTableH().size(), 240u);
    EXPECT_EQ(MenuTableL()[0].ProcName, "QvSiwake");
    EXPECT_EQ(MenuTableL()[0].Caption, "仕訳入力");
    // Indexes count from 0 but the name suffix counts from 1, so offset 16 after entry 120 holds
    // suffix 17.
    EXPECT_EQ(MenuTableL()[120 + 16].ProcName, "QvUtiwake17");
    EXPECT_EQ(MenuTableH()[200].PageNo, 0);
    EXPECT_EQ(MenuTableH()[220].PageNo, 1);
}

TEST(GetMenuProcess, LevelPageAndEntry) {
    struct Case {
        int oem, level, page, item;
        const char* name;
        const char* option;
    } cases[] = {
        {0, 1000, 2, 0, "QvMBKessansyo", ""},
        {0, 1001, 2, 0, "QvHojinKessansyo", ""},
        {0, 2000, 0, 19, "QvTusinSettei", ""},
        {0, 500, 1, 0, "QvSiwake", "SyoriType=1"},
        {0, 500, 8, 13, "QvDataTusin", "SyoriType=8"},
        {0, 1500, 2, 7, "QvTouzaChoseihyo", "SyoriType=0"},
        {0, 1500, 2, 4, "", ""},
        {0, 500, 1, 15, "", ""},
        {1, 500, 1, 15, "QvVeltrusSiwake", "SyoriType=1"},
        {2, 500, 1, 18, "QvKobetuMeisaihyo", ""},
        {1, 1500, 1, 15, "", ""},
        {0, 500, 11, 25, "", ""},
        {0, 500, 7, 3, "QvUtiwake04", ""},
    };
    for (const auto& c : cases) {
        OemType = static_cast<std::uint8_t>(c.oem);
        // The outputs start as "x", so a row that expects empty strings also proves that the
        // lookup overwrote them.
        std::string name = "x", option = "x";
        EXPECT_EQ(GetMenuProcess(c.level, c.page, c.item, name, option), c.name) << c.level << " " << c.page << "-" << c.item;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(option, c.option) << c.level << " " << c.page << "-" << c.item;
    }
    // OemType outlives the test, so it goes back to 0; otherwise the last row's value would carry
    // over into whatever runs next in this process.
    OemType = 0;
}
