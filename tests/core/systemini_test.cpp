// System settings rows, the era table, the system database version, data paths and the data
// password question.
#include "core/datamodule.h"

#include "core/calendar.h"
#include "core/passwordprompt.h"
#include "core/systemini.h"
#include "tests/core/dmtest.h"

#include <deque>
#include <gmock/gmock.h>

using dmtest::scalar;

namespace {

// script() closes the module's connection before it adds rows, so a test that then uses the
// database through dm has to call connect() afterwards, even if it was connected before.
class SystemSettings : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        sys = &systemDb();
    }
    void script(const std::string& sql) {
        dm->IBDatabaseDEF.disconnect();
        dmtest::addRows(*sys, sql);
    }
    void connect() { ASSERT_TRUE(dm->fnAccDefConnected("", true)); }
    testsupport::TestDatabase* sys = nullptr;
};

TEST_F(SystemSettings, SysIniRowsAreReadWrittenAndMissingOnesReadEmpty) {
    connect();
    TSystemIniRec r;
    // Old values are set first so that the checks prove GetSysIni clears the record when the row
    // is missing.
    r.REC = 99;
    r.RESERVE1 = 5;
    r.SSTR = "old";
    EXPECT_TRUE(dm->GetSysIni(r));
    EXPECT_EQ(r.RESERVE1, 0);
    EXPECT_EQ(r.SSTR, "");
    TSystemIniRec w{99, 1, 2, 3, 4, 5, "NAME=株式会社"};
    ASSERT_TRUE(dm->SetSysIni(w));
    w.RESERVE5 = 50;
    ASSERT_TRUE(dm->SetSysIni(w));  // the second write updates
    // A count of 1 shows that the second call replaced the row instead of inserting another, and
    // 50 that it overwrote the first RESERVE5 of 5.
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT COUNT(*) || '/' || MAX(RESERVE5) FROM SYSTEMINI WHERE REC = 99"), "1/50");
    TSystemIniRec back;
    back.REC = 99;
    ASSERT_TRUE(dm->GetSysIni(back));
    EXPECT_EQ(back.RESERVE2, 2);
    EXPECT_EQ(back.SSTR, "NAME=株式会社");
}

TEST_F(SystemSettings, SysIniErrorsInsideTheCallersTransactionPassOnWithoutRollback) {
    connect();
    // With the caller's transaction open, SetSysIni has to throw and leave the decision to its
    // starter. Row 41, written before the failure, survives the commit; a rollback inside the call
    // would have lost it.
    dm->IBTransactionDEF.start();
    TSystemIniRec ok{41, 1, 0, 0, 0, 0, ""};
    ASSERT_TRUE(dm->SetSysIni(ok));
    TSystemIniRec bad{42, 0, 0, 0, 0, 0, "\U0001F600"};  // no CP932 form
    EXPECT_THROW(dm->SetSysIni(bad), db::Error);
    EXPECT_TRUE(dm->IBTransactionDEF.isActive()) << "left to its starter";
    dm->IBTransactionDEF.commit();
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT COUNT(*) FROM SYSTEMINI WHERE REC = 41"), "1");
    EXPECT_TRUE(ui.shown.empty());
    // On its own it reports and answers false.
    EXPECT_FALSE(dm->SetSysIni(bad));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("システム情報の書き込みに失敗しました。"));
}

TEST_F(SystemSettings, EraTableIsLoadedNewestFirstWhateverTheInsertionOrder) {
    // The start years 1989, 2019, 1926 are neither ascending nor descending, so neither keeping
    // the insertion order nor reversing it would pass.
    script("DELETE FROM GENGO;\n"
           "INSERT INTO GENGO VALUES ('平成', 'H', '1989/01/08', 1989);\n"
           "INSERT INTO GENGO VALUES ('令和', 'R', '2019/05/01', 2019);\n"
           "INSERT INTO GENGO VALUES ('昭和', 'S', '1926/12/25', 1926);\nCOMMIT;");
    connect();
    dm->LoadGengoTable();
    ASSERT_EQ(GengoTable.size(), 3u);
    EXPECT_EQ(GengoTable[0].Name, "令和");
    EXPECT_EQ(GengoTable[0].Sign, "R");
    EXPECT_EQ(GengoTable[0].StartDate, *Date::fromYmd(2019, 5, 1));
    EXPECT_EQ(GengoTable[0].YearOffset, 2019);
    EXPECT_EQ(GengoTable[2].Name, "昭和");
}

TEST_F(SystemSettings, EmptyOrUnreadableEraTableGivesTheBuiltInEras) {
    script("DELETE FROM GENGO;\nCOMMIT;");
    connect();
    // Emptied here and again after the disconnect, so that entries left from an earlier load
    // cannot pass for the built-in ones.
    GengoTable.clear();
    dm->LoadGengoTable();
    ASSERT_EQ(GengoTable.size(), BuiltInGengoTable().size());
    EXPECT_EQ(GengoTable[0].Name, BuiltInGengoTable()[0].Name);
    dm->IBDatabaseDEF.disconnect();
    GengoTable.clear();
    dm->LoadGengoTable();
    EXPECT_EQ(GengoTable.size(), BuiltInGengoTable().size());
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(SystemSettings, SystemDatabaseVersionAndItsFailure) {
    connect();
    dm->fnGetSysDataBaseVer();
    EXPECT_EQ(SystemDef.SysDbVerMajor, 12);
    script("DROP TABLE VERSION;\nCOMMIT;");
    connect();
    dm->fnGetSysDataBaseVer();
    // The 12 read earlier must be overwritten: a failed query gives 0 and does not leave the
    // previous version in SystemDef.
    EXPECT_EQ(SystemDef.SysDbVerMajor, 0);
    EXPECT_EQ(SystemDef.SysDbVerMinor1, 0);
    EXPECT_TRUE(ui.shown.empty());
}

TEST(DataPaths, SplitDataPathTakesTheTwoComponentsAfterTheDataFolder) {
    // The cases cover both kinds of slash and both data and DATA. A folder whose name only ends in
    // data, such as cb_data, counts too, and without a data folder both results are empty.
    struct Case {
        const char* path;
        const char* first;
        const char* second;
    } cases[] = {
        {"/var/lib/Zelmar/Zaimu/data/0005", "0005", ""},
        {"C:\\Zelmar\\DATA\\0005\\0002", "0005", "0002"},
        {"/srv/ share /data/ 00 07/3", "0007", "3"},  // blanks are dropped first
        {"/srv/cb_data/0001", "0001", ""},
        {"/srv/other/0001", "", ""},
    };
    for (const auto& c : cases) {
        std::string a, b;
        TDM::SplitDataPath(c.path, a, b);
        EXPECT_EQ(a, c.first) << c.path;
        EXPECT_EQ(b, c.second) << c.path;
    }
}

TEST_F(SystemSettings, DataListNumbersFromThePathOrFromTheDataList) {
    std::int32_t rec = -1, row = -1;
    dm->GetDataListRec("/x/DATA/0005/0002", rec, row);  // stand-alone: no query (not connected)
    EXPECT_EQ(rec, 5);
    EXPECT_EQ(row, 2);
    dm->GetDataListRec("  ", rec, row);
    EXPECT_EQ(rec, 0);
    script("INSERT INTO DATALIST (REC, GROUPID, PASNAME) VALUES (7, 1, '/srv/data/abc');\nCOMMIT;");
    connect();
    ConnectMode = 1;
    // In this mode the path is looked up in DATALIST without regard to case. The 7 can only be the
    // row's REC, since ABC holds no number.
    dm->GetDataListRec("/SRV/DATA/ABC", rec, row);
    EXPECT_EQ(rec, 7);
    EXPECT_EQ(row, 0);
}

TEST_F(SystemSettings, DataPasswordIsAskedUpToThreeTimes) {
    std::vector<TPasswordPromptRequest> asked;
    std::deque<std::optional<std::string>> answers;
    SetPasswordPrompt([&](const TPasswordPromptRequest& r) {
        asked.push_back(r);
        // front() on an empty deque is undefined, so each part below must queue at least as many
        // answers as it expects questions.
        auto a = answers.front();
        answers.pop_front();
        return a;
    });
    AccInf.DataPassword = "";
    EXPECT_TRUE(dm->CheckDataPassword()) << "no password, no question";
    EXPECT_TRUE(asked.empty());

    AccInf.DataPassword = "Abc123";
    // The first answer differs only in case and is refused. The third has a half-width blank
    // before it and a full-width one after, and both are dropped before comparing.
    answers = {std::string("abc123"), std::string("x"), std::string(" Abc123　")};
    EXPECT_TRUE(dm->CheckDataPassword()) << "the third try, trimmed, matches exactly";
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].Caption, "パスワードの確認");
    EXPECT_EQ(asked[0].Message, "パスワードを入力して下さい。");
    EXPECT_FALSE(asked[0].MessageInRed);
    EXPECT_EQ(asked[1].Message, "正しいパスワードを入力して下さい。");
    EXPECT_TRUE(asked[1].MessageInRed);
    EXPECT_EQ(asked[0].MaxLength, 8);
    EXPECT_EQ(asked[0].CharFilter, 30);

    asked.clear();
    answers = {std::string("a"), std::string("b"), std::string("c")};
    EXPECT_FALSE(dm->CheckDataPassword());
    EXPECT_EQ(asked.size(), 3u);
    // Cancel ends the asking at once, although a third try would be left.
    answers = {std::string("a"), std::nullopt};
    EXPECT_FALSE(dm->CheckDataPassword()) << "Cancel refuses";

    AppType = 3;
    EXPECT_TRUE(dm->CheckDataPassword()) << "the cash book never asks";
    // AppType 3 would answer true before the missing prompt could matter. Clearing the prompt also
    // drops the lambda, which refers to this test's locals.
    AppType = 0;
    SetPasswordPrompt(nullptr);
    EXPECT_FALSE(dm->CheckDataPassword()) << "without a prompt a protected data set stays closed";
}

}  // namespace
