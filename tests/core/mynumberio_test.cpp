// My Number management on a real company database: the settings read, cleared and written back,
// the log entries, and the management-password question.
#include "core/mynumberio.h"

#include "core/textcipher.h"
#include "tests/core/dmtest.h"
#include "tests/core/mynumbertest.h"

#include <gmock/gmock.h>

using namespace mynumbertest;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Runs each test on a company database file that the tests also open themselves. The helpers
// attach to dbFile directly, so the data module must have released that file whenever a test reads
// or seeds it.
class MyNumber : public dmtest::DataModuleTest {
protected:
    // The base set-up comes first because companyDb() relies on it. The key folder has to be in
    // place before a test calls setMyNumber, which enciphers the password. The ACCDEF1 row gives
    // the data set the company name that the log list reports and that MergeLog compares.
    void SetUp() override {
        DataModuleTest::SetUp();
        SetProtectedTextKeyFolder(keys.path());
        auto& c = companyDb();
        dmtest::addRows(c, "INSERT INTO ACCDEF1 (REC, SHOUGOU) VALUES (1, 'テスト商事'); COMMIT;");
        dbFile = c.file().string();
        SystemDef.OpCode = 1;
        SystemDef.MyNumberAdm = 1;
    }
    void TearDown() override {
        // The key folder is a process-wide setting, so it is reset here; otherwise the next test
        // would start with this test's temporary folder.
        SetProtectedTextKeyFolder({});
        DataModuleTest::TearDown();
    }
    testsupport::TempDir keys{"rendo-keys"};
    std::string dbFile;
};

}  // namespace

TEST_F(MyNumber, MakeLogWordsEachEvent) {
    TMyNumberIO io;
    struct Case {
        int state;
        const char* proc;
        const char* comment;
    };
    // States 6 and 7 have two wordings each, and the process name picks between them: state 6 with
    // データ送信 reads as sent, with データ選択 as saved.
    const Case cases[] = {
        {1, "x", "マイナンバー情報が登録されました。"},
        {3, "x", "マイナンバー情報が削除されました。"},
        {6, "データ送信", "マイナンバー情報を含むデータが送信されました。"},
        {6, "データ選択", "マイナンバー情報を含むデータが保存されました。"},
        {7, "データ受信", "マイナンバー情報を含むデータが受信されました。"},
        {7, "データ選択", "マイナンバー情報を含むデータが復元されました。"},
        {8, "データ送信", "マイナンバー情報を含めずにデータが送信されました。"},
        {9, "x", "マイナンバー管理パスワードを既定値に設定しました。"},
        {10, "x", "マイナンバー管理パスワードを変更しました。"},
    };
    for (const Case& c : cases) {
        TMyNumberLogRec r;
        io.MakeLog(r, c.state, c.proc);
        EXPECT_EQ(r.FComment, c.comment) << c.state << " " << c.proc;
    }
    SystemDef.PCName = std::string(70, 'P');
    TMyNumberLogRec r;
    // The name takes 31 + 7 × 2 = 45 bytes in Shift_JIS. Four of the wide characters end at byte
    // 39, and the fifth would need bytes 40 and 41, so it is dropped whole instead of being split.
    io.MakeLog(r, 4, std::string(31, 'x') + "業務処理の名前");
    EXPECT_EQ(r.FHost, std::string(60, 'P'));
    EXPECT_EQ(r.FProcName, std::string(31, 'x') + "業務処理");  // 40 bytes of Shift_JIS; the half character goes
    EXPECT_EQ(r.FOpCode, "1");
    EXPECT_EQ(r.FOpName, "山田");
    // MakeLog leaves the time empty, which lets a caller put in a time of its own before adding
    // the entry.
    EXPECT_TRUE(r.FHizuke.isNull());
}

TEST_F(MyNumber, ADuplicateEntryIsRetriedWithAFreshTime) {
    const Date taken = Date::fromYmdHms(2024, 5, 1, 10, 0, 0);
    exec(dbFile, "INSERT INTO MYNUMBER_LOG (FHIZUKE, FSERIAL, FOPCODE, FSTATE) VALUES ('2024-05-01 10:00:00', '', '1', 1)");
    // AddLog and LoadLogList take no file and work on the data module's connection, unlike
    // AddLogTo. The connection is opened after the seeding, since exec needs the file free.
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    TMyNumberIO io;
    TMyNumberLogRec r;
    io.MakeLog(r, 4, "参照");
    // This is the time of the seeded row. The states differ, 1 against 4, and the entries still
    // collide.
    r.FHizuke = taken;
    EXPECT_TRUE(io.AddLog(r));
    EXPECT_NE(r.FHizuke, taken) << "the merged time gives way";
    ASSERT_TRUE(io.LoadLogList(1));
    EXPECT_EQ(io.LogCount, 2);
    EXPECT_EQ(io.LogShougou, "テスト商事");
    EXPECT_EQ(io.LogList[0].FState, 4) << "newest first";
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(MyNumber, ClearedSettingsAreWrittenBackWithoutTheClearingEntry) {
    setMyNumber(dbFile, "pw12AB", "V-0001");
    TMyNumberIO io;
    // The clear request reads the settings into io first, then sets ＃USE to 0, deletes the ＃KEY
    // and ＃VALUE rows and logs state 3 under the given process name.
    ASSERT_TRUE(io.LoadSettings("", dbFile, "MyNumber_Clear", "データ選択＞データ保存"));
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected()) << "released again";
    EXPECT_EQ(io.UseMyNumber, 1);
    EXPECT_EQ(io.Password, "pw12AB");
    EXPECT_EQ(io.KeyValue, "V-0001");
    EXPECT_EQ(accReg(dbFile, "＃USE"), "0");
    EXPECT_FALSE(accReg(dbFile, "＃KEY"));
    EXPECT_FALSE(accReg(dbFile, "＃VALUE"));
    const auto rows = logRows(dbFile);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, 3);
    EXPECT_EQ(rows[0].procName, "データ選択＞データ保存");
    EXPECT_EQ(rows[0].comment, "マイナンバー情報が削除されました。");

    // Writing back restores the three settings from io and takes out the state 3 entry, so the log
    // looks as if no clearing had happened.
    io.SaveSettings("", dbFile);
    EXPECT_EQ(accReg(dbFile, "＃USE"), "1");
    EXPECT_EQ(storedPassword(dbFile), "pw12AB");
    EXPECT_TRUE(logRows(dbFile).empty());
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(MyNumber, AKeyThatCannotBeEncipheredIsAnErrorNotDropped) {
    setMyNumber(dbFile, "pw12AB");
    TMyNumberIO io;
    ASSERT_TRUE(io.LoadSettings("", dbFile, "MYNUMBER_CLEAR", ""));
    SetProtectedTextKeyFolder({});  // the cipher cannot work now
    // The failure must come before the first write. If ＃USE were set to 1 first, the data set
    // would claim My Number without a password.
    EXPECT_THROW(io.SaveSettings("", dbFile), TextCipherError);
    EXPECT_EQ(accReg(dbFile, "＃USE"), "0") << "nothing half written";
    EXPECT_EQ(io.Password, "pw12AB") << "still held";
    SetProtectedTextKeyFolder(keys.path());
    // The same io can save once the key is back, because the failed attempt did not discard what
    // it held.
    io.SaveSettings("", dbFile);
    EXPECT_EQ(storedPassword(dbFile), "pw12AB");
}

TEST_F(MyNumber, SettingsThatCannotBeReadAreNotCleared) {
    setMyNumber(dbFile, "pw12AB");
    testsupport::TempDir otherKeys("rendo-otherkeys");
    SetProtectedTextKeyFolder(otherKeys.path());  // another installation's key
    TMyNumberIO io;
    // Clearing after a failed read would destroy the one copy of the password, so the rows and the
    // log must stay as they were.
    EXPECT_FALSE(io.LoadSettings("", dbFile, "MyNumber_Clear", ""));
    EXPECT_EQ(accReg(dbFile, "＃USE"), "1");
    EXPECT_TRUE(accReg(dbFile, "＃KEY"));
    EXPECT_TRUE(logRows(dbFile).empty());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, HasSubstr("マイナンバー情報の取得に失敗しました。"));
    ui.shown.clear();

    // Another data set connected: its connection is not taken for this one.
    SetProtectedTextKeyFolder(keys.path());
    auto& other = add({testsupport::schemaScript("companydb.sql")}, DataFile, false, "COMMIT;");
    ASSERT_TRUE(dm->fnAccDatConnected("", other.folder().string(), false));
    // The open connection belongs to another folder. Using it would read and clear the wrong
    // company's settings, so the call fails instead.
    EXPECT_FALSE(io.LoadSettings("", dbFile, "MyNumber_Clear", ""));
    EXPECT_EQ(io.UseMyNumber, 0);
    dm->fnAccDatDisconnected("", false, false);
    EXPECT_EQ(accReg(dbFile, "＃USE"), "1");

    // A file that does not exist has nothing to read.
    EXPECT_TRUE(io.LoadSettings("", keys.path().string() + "/" + DataFile, "", ""));
    EXPECT_EQ(io.UseMyNumber, 0);
}

TEST_F(MyNumber, SaveSettingsOfDataWithoutMyNumberWritesNothing) {
    TMyNumberIO io;
    ASSERT_TRUE(io.LoadSettings("", dbFile, "MyNumber_Clear", ""));
    EXPECT_EQ(io.UseMyNumber, 0);
    // UseMyNumber is 0, so there is nothing to restore and the save returns without touching ＃USE
    // or the log.
    io.SaveSettings("", dbFile);
    EXPECT_EQ(accReg(dbFile, "＃USE"), "0");
    EXPECT_THAT(logStates(dbFile), ElementsAre(3)) << "the clearing entry stays";
    // An empty process name is logged as アプリケーション.
    EXPECT_EQ(logRows(dbFile)[0].procName, "アプリケーション");
}

TEST_F(MyNumber, MergeLogAddsWhatTheDataSetLacksOfTheSameCompany) {
    TMyNumberIO io;
    TMyNumberLogRec r;
    io.MakeLog(r, 1, "登録");
    ASSERT_TRUE(io.AddLogTo(r, "", dbFile));
    // The entry is now held in io. The table is emptied next, so MergeLog has one entry to bring
    // back.
    ASSERT_TRUE(io.LoadLogOf("", dbFile));
    ASSERT_EQ(io.LogCount, 1);

    exec(dbFile, "DELETE FROM MYNUMBER_LOG");
    io.MakeLog(r, 4, "参照");
    io.AddLogTo(r, "", dbFile);
    ASSERT_TRUE(io.MergeLog("", dbFile));
    // logStates sorts by time and then by state, so 1 precedes 4 even if both entries carry the
    // same time.
    EXPECT_THAT(logStates(dbFile), ElementsAre(1, 4));
    ASSERT_TRUE(io.MergeLog("", dbFile));
    EXPECT_THAT(logStates(dbFile), ElementsAre(1, 4)) << "nothing twice";

    exec(dbFile, "UPDATE ACCDEF1 SET SHOUGOU = '別会社'");
    exec(dbFile, "DELETE FROM MYNUMBER_LOG");
    // The held log was loaded under テスト商事, and the renamed data set no longer matches it.
    EXPECT_FALSE(io.MergeLog("", dbFile));
    EXPECT_TRUE(logStates(dbFile).empty()) << "another company's log stays out";
}

TEST_F(MyNumber, ThePasswordIsAskedOfAdministratorsOnly) {
    ScriptedPrompter prompter;
    SystemDef.MyNumberAdm = 0;
    EXPECT_FALSE(CheckMyNumberPassword("pw12AB")) << "an operator who is no administrator";
    EXPECT_TRUE(prompter.asked.empty());

    SystemDef.MyNumberAdm = 1;
    EXPECT_FALSE(CheckMyNumberPassword("")) << "no stored password";
    EXPECT_TRUE(prompter.asked.empty());

    // The leading blank is a full-width one and the trailing one is ASCII; both are trimmed before
    // comparing.
    prompter.answers = {std::string("　pw12AB ")};
    EXPECT_TRUE(CheckMyNumberPassword("pw12AB")) << "blanks around it are ignored";
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].Caption, "マイナンバー管理パスワードの確認");
    EXPECT_EQ(prompter.asked[0].Message, "マイナンバー管理パスワードを入力して下さい。");
    EXPECT_FALSE(prompter.asked[0].MessageInRed);
    EXPECT_EQ(prompter.asked[0].MaxLength, 8);
    EXPECT_EQ(prompter.asked[0].CharFilter, 30);

    prompter.asked.clear();
    // The upper-case entry fails, so case counts. The fourth answer must stay unused, which the
    // count of three requests proves.
    prompter.answers = {std::string("PW12AB"), std::string("x"), std::string("pw12AB"), std::string("pw12AB")};
    EXPECT_TRUE(CheckMyNumberPassword("pw12AB")) << "the third try";
    ASSERT_EQ(prompter.asked.size(), 3u);
    EXPECT_EQ(prompter.asked[1].Message, "正しいパスワードを入力して下さい。");
    EXPECT_TRUE(prompter.asked[1].MessageInRed);

    prompter.asked.clear();
    // The right password waits in fourth place, beyond the limit of three tries, so it is not
    // reached.
    prompter.answers = {std::string("a"), std::string("b"), std::string("c"), std::string("pw12AB")};
    EXPECT_FALSE(CheckMyNumberPassword("pw12AB")) << "three wrong entries";
    EXPECT_EQ(prompter.asked.size(), 3u);

    prompter.answers = {std::nullopt};
    EXPECT_FALSE(CheckMyNumberPassword("pw12AB")) << "cancelled";
}
