// The system-database steps on generation 0: the first steps one by one (the system operator's
// first password, the first form of the empty-slot procedure), the chain stopped by a missing
// required file, the data-list path update and the name of data place 0.
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "dbupdate/systemstep.h"
#include "dbupdate/updaterunner.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"
#include "platform/text.h"
#include "tests/dbupdate/dbupdatetest.h"

#include <fstream>
#include <sys/stat.h>

using namespace dbupdatetest;

namespace {

// Runs update steps on Firebird databases built from schema scripts and reads back what they left.
// There are two ways in: runFirst drives the runner over the head of the step list, with its
// status rows and its restore, while other tests call a step's UpdateProc directly and see its
// bare result code. Steps take their mode from globals such as OemType, ConnectMode and AppInfo,
// so these are set before the call. Results are read through an attachment of the test's own, by
// scalar or column. The StatusView keeps what the runner reports, which shows where a chain
// stopped.
struct StatusView : IDbUpdateView {
    std::vector<std::string> statuses;
    void SetRowStatus(int row, const std::string& status, int) override {
        // The vector grows to the highest row reported, so its size tells how far the run came. A
        // later status replaces the earlier one of the same row.
        if (static_cast<int>(statuses.size()) <= row) statuses.resize(row + 1);
        statuses[row] = status;
    }
};

// Returns the first field of each row, with NULL spelled out so that it differs from an empty
// string. The transaction is committed, not rolled back, so rows stored by a selectable procedure
// stay: the DATALIST count after SP_DATALIST_INSERT relies on it.
std::vector<std::string> column(db::Attachment& a, const std::string& sql) {
    std::vector<std::string> out;
    db::Transaction tr(a);
    tr.start();
    db::Statement s(tr, sql);
    s.execute();
    while (s.fetch()) out.push_back(s.field(0).isNull() ? "<null>" : s.field(0).asStringTrimmed());
    s.close();
    tr.commit();
    return out;
}

class SystemSteps : public UpdateTest {
protected:
    void SetUp() override {
        // The base goes first because it sets SqlDir, the folder the step files are assembled in.
        UpdateTest::SetUp();
        assembleUpdateFiles(SystemDef.SqlDir);
    }
    // The second script takes the full schema back to the state before the first step, with an
    // empty VERSION table. The rows given here are what the steps find.
    testsupport::TestDatabase& generationZero(const std::string& rows = {}) {
        return systemDb({testsupport::schemaScript("sysdb.sql"), testsupport::schemaDir() / "gen0" / "sysdb-gen0.sql"}, rows);
    }
    // Runs the pending steps among the first count system steps; the runner's result.
    int runFirst(std::size_t count, StatusView* view = nullptr) {
        TArrayDbUpdateListRec steps = SystemDbUpdateSteps();
        // Keeps the head of the list. A count above the list's 18 steps would append blank ones.
        steps.resize(count);
        TDbUpdateRunner runner;
        runner.SetStepLists(steps, {});
        EXPECT_TRUE(DM->fnAccDefConnected("", true));
        runner.PrepareUpdate(0, "");
        const int r = runner.Execute(view);
        // The old module is destroyed before the new one is built, so the two never exist side by
        // side. DM is a plain pointer to what dm owns and must be set again, or it would point to
        // the destroyed object.
        dm.reset();
        dm = std::make_unique<TDM>();
        DM = dm.get();
        return r;
    }
};

}  // namespace

TEST_F(SystemSteps, TheSystemOperatorGetsARandomFirstPasswordUntilStep033EmptiesIt) {
    auto& d = generationZero();
    // The first two steps are 0.3.1 and 0.3.2; the later call with 3 adds 0.3.3.
    ASSERT_EQ(runFirst(2), ui::mrOk) << (ui.shown.empty() ? "" : ui.shown.back().text);
    const fs::path file = dbupdate::InitialPasswordFile();
    std::string password;
    {
        // The inner block closes this attachment before the runner works on the same database
        // again.
        db::Attachment a = d.attach();
        EXPECT_EQ(scalar(a, "SELECT OPNAME FROM OPERATOR WHERE GROUPID = 10000 AND OPCODE = 1"), "システムユーザー");
        EXPECT_EQ(scalar(a, "SELECT JOBLEVEL FROM OPERATOR WHERE GROUPID = 10000 AND OPCODE = 1"), "9");
        password = scalar(a, "SELECT PASWORD FROM OPERATOR WHERE GROUPID = 10000 AND OPCODE = 1");
    }
    EXPECT_EQ(password.size(), 12u);
    ASSERT_TRUE(fs::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the owner reads the first password";
    // The line end in the searched text makes the match exact: a longer password in the file would
    // not pass.
    EXPECT_NE(coretest::slurp(file).find("PASWORD=" + password + "\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(SystemDef.LogDir) / "ErrDataup.txt"));

    ASSERT_EQ(runFirst(3), ui::mrOk);
    db::Attachment a = d.attach();
    // The brackets prove an empty string: with a NULL password the whole concatenation would be
    // NULL.
    EXPECT_EQ(scalar(a, "SELECT '[' || PASWORD || ']' FROM OPERATOR WHERE GROUPID = 10000 AND OPCODE = 1"), "[]");
    EXPECT_FALSE(fs::exists(file)) << "the password it held is gone";
}

TEST_F(SystemSteps, TheStepsUpTo400BuildTheFirstDataListFormsAndRotateThePagesAboveLevel1000) {
    auto& d = generationZero(
        "INSERT INTO JOBCONTROL VALUES (1000, 10, 1);\n"
        "INSERT INTO JOBCONTROL VALUES (1001, 10, 1);\n"
        "INSERT INTO JOBCONTROL VALUES (1001, 11, 2);\n"
        "INSERT INTO JOBCONTROL VALUES (1001, 12, 3);\n"
        "INSERT INTO SYSTEMINI (REC, RESERVE1, RESERVE2) VALUES (10, 1, 5);\n"
        "INSERT INTO SYSTEMINI (REC, RESERVE1, RESERVE2) VALUES (11, 1, 5);\n"
        "COMMIT;\n");
    ASSERT_EQ(runFirst(8), ui::mrOk) << (ui.shown.empty() ? "" : ui.shown.back().text);
    db::Attachment a = d.attach();
    // Page 10 goes from menu 1 to 3, while pages 11 and 12 move up from 2 and 3 to 1 and 2. Level
    // 1000 itself is outside the rotation.
    EXPECT_EQ(column(a, "SELECT LEVELNO || '-' || PAGENO || '-' || MENUNO FROM JOBCONTROL ORDER BY 1"),
              (std::vector<std::string>{"1000-10-1", "1001-10-3", "1001-11-1", "1001-12-2"}));
    EXPECT_EQ(column(a, "SELECT GNAME || GSIGN || EXTRACT(YEAR FROM STARTDATE) FROM GENGO ORDER BY STARTDATE"),
              (std::vector<std::string>{"明治M1868", "大正T1912", "昭和S1926", "平成H1989"}));
    EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM USERCODE"), "20");
    // Both rows began with the same values, so the change to 63 goes by REC 10 alone.
    EXPECT_EQ(column(a, "SELECT REC || ':' || RESERVE2 FROM SYSTEMINI ORDER BY REC"),
              (std::vector<std::string>{"10:63", "11:5"}));
    EXPECT_EQ(column(a, "SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM VERSION ORDER BY REC"),
              (std::vector<std::string>{"0.3.1", "0.3.2", "0.3.3", "1.0.1", "3.0.0", "3.0.5", "3.0.7", "4.0.0"}));
    // The first form of the empty-slot procedure: an empty data list starts at slot 1.
    EXPECT_EQ(column(a, "SELECT REC || ' ' || PASNAME FROM SP_DATALIST_INSERT(3, '/srv/data')"),
              (std::vector<std::string>{"1 /srv/data/0001", "2 /srv/data/0002", "3 /srv/data/0003"}));
    // The first argument is the highest slot wanted, not a number of slots to add: slots 1 to 3
    // exist by now, so asking for 2 yields no row.
    EXPECT_EQ(column(a, "SELECT REC FROM SP_DATALIST_INSERT(2, '/srv/data')"), std::vector<std::string>{})
        << "not above the highest REC: nothing";
    EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM DATALIST"), "3");
}

TEST_F(SystemSteps, AMissingRequiredFileStopsAtItsStepAndTheDatabaseIsRestored) {
    auto& d = generationZero();
    fs::remove(fs::path(SystemDef.SqlDir) / "1101" / "sysup02.sql");
    StatusView view;
    // All 18 steps are asked for; the file is missing from the 17th, 11.0.1.
    EXPECT_EQ(runFirst(18, &view), ui::mrRetry);
    // Seventeen rows mean that the last step, 12.0.0, was never reported.
    ASSERT_EQ(view.statuses.size(), 17u);
    EXPECT_EQ(view.statuses[15], "完了") << "10.0.4";
    EXPECT_EQ(view.statuses[16], "ﾌｧｲﾙ不足") << "11.0.1 with only sysup01.sql";
    db::Attachment a = d.attach();
    // Sixteen steps had finished and committed their work, so no rollback could empty this table;
    // it takes the restore of the whole database.
    EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM VERSION"), "0");
    EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('DATAPLACEMAN', 'KENSAKUJYOKEN')"), "0");
}

TEST_F(SystemSteps, TheDataListPathUpdateLeavesPathsOfThisFileSystemAsTheyAre) {
    auto& d = systemDb({testsupport::schemaScript("sysdb.sql")},
                       "INSERT INTO DATALIST (REC, PASNAME) VALUES (1, '/srv/Rendo/Data/0001');\n"
                       "INSERT INTO DATALIST (REC, PASNAME) VALUES (2, 'c:\\Rendo\\Data\\0002');\n"
                       "INSERT INTO DATALIST (REC, PASNAME) VALUES (3, 'd:\\Other\\0003');\n"
                       "COMMIT;\n");
    {
        db::Attachment a = d.attach();
        // The prefix is compared without regard to case, and the whole path is rewritten in
        // capitals: c:\Rendo\Data\0002 becomes C:\RENDO\DATA\0002.
        EXPECT_EQ(scalar(a, "SELECT RECCNT FROM SP_DATALIST_UPDATE('C:\\RENDO')"), "1");
        // A path starting with a slash is not matched this way, since case counts there and
        // capitals would name another folder.
        EXPECT_EQ(scalar(a, "SELECT RECCNT FROM SP_DATALIST_UPDATE('/SRV/RENDO')"), "0");
        EXPECT_EQ(column(a, "SELECT PASNAME FROM DATALIST ORDER BY REC"),
                  (std::vector<std::string>{"/srv/Rendo/Data/0001", "C:\\RENDO\\DATA\\0002", "d:\\Other\\0003"}));
    }
    // Step 1.0.1 calls it in client/server mode only; either way the version row is written.
    for (std::uint8_t mode : {0, 1}) {
        ConnectMode = mode;
        EXPECT_EQ(w7SystemDbUpdate101::UpdateProc(), kStepOk) << int(mode);
    }
    db::Attachment a = d.attach();
    EXPECT_EQ(scalar(a, "SELECT PASNAME FROM DATALIST WHERE REC = 1"), "/srv/Rendo/Data/0001");
    // One row comes with the full schema and each of the two runs adds another.
    EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM VERSION WHERE MAJOR = 1 AND MINOR1 = 0 AND MINOR2 = 1"), "3");
}

// Single steps on the 12.0.0 template: what they leave and their result codes.
TEST_F(SystemSteps, SingleStepsOnTheTemplate) {
    struct Case {
        const char* what;
        const char* rows;
        std::uint8_t oemType;
        int (*proc)();
        int code;
        // For 7.0.0 the fields are joined: 2, 5, 0 for the RESERVE3 that was not given, 7, then
        // the text. In the version counts one row belongs to the template, so "2" means that the
        // step wrote its own.
        const char* query;
        const char* want;
    } cases[] = {
        {"7.0.0 leaves settings row 10 alone when its first reserve value is not 1",
         "INSERT INTO SYSTEMINI (REC, RESERVE1, RESERVE2, RESERVE4, SSTR) VALUES (10, 2, 5, 7, 'NAME=A');\nCOMMIT;\n", 0,
         w7SystemDbUpdate700::UpdateProc, kStepOk, "SELECT RESERVE1 || RESERVE2 || RESERVE3 || RESERVE4 || SSTR FROM SYSTEMINI",
         "2507NAME=A"},
        {"4.0.2 in a partner edition adds no columns (they exist here), only its version row", "", 1,
         w7SystemDbUpdate402::UpdateProc, kStepOk, "SELECT COUNT(*) FROM VERSION WHERE MAJOR = 4 AND MINOR2 = 2", "2"},
        // isql goes on after a failed statement: the runner's restore takes the version row back.
        {"4.0.2 in the own edition fails on the columns, which exist here", "", 0, w7SystemDbUpdate402::UpdateProc,
         kStepScriptFailed, "SELECT COUNT(*) FROM VERSION WHERE MAJOR = 4 AND MINOR2 = 2", "2"},
        {"9.0.4 whose conversion fails gives 19 after its committed version row",
         "ALTER TABLE SYSDEF DROP DICTORAUTO;\nINSERT INTO SYSDEF (OPCODE) VALUES (10001);\nCOMMIT;\n", 0,
         w7SystemDbUpdate904::UpdateProc, kStepPostWorkFailed, "SELECT COUNT(*) FROM VERSION WHERE MAJOR = 9", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& d = systemDb({testsupport::schemaScript("sysdb.sql")}, c.rows);
        // Set in every case, so that a partner edition does not carry over into the next one.
        OemType = c.oemType;
        EXPECT_EQ(c.proc(), c.code);
        // Holds for the failing steps too: whatever the code, the step has let go of the database.
        EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
        db::Attachment a = d.attach();
        EXPECT_EQ(scalar(a, c.query), c.want);
    }
}

TEST(SystemStepTexts, DataPlaceZeroIsNamedAfterTheSystemFolderWhenItFits) {
    struct Case {
        std::string sysDir, name;
    } cases[] = {
        {"/srv/rendo", "/srv/rendo"},
        {"/srv/rendo/system/ab", "/srv/rendo/system/ab"},  // 20 characters
        {"/srv/rendo/system/abc", "標準の場所"},
        {"/データ/会計システム/共有", "/データ/会計システム/共有"},  // 14 characters, 25 bytes
        {"/データデータ/会計システム会計システム/共有", "標準の場所"},
    };
    // The limit of 20 counts characters: the fourth folder passes with 25 bytes, and the last,
    // with 23 characters, does not. A name that is too long is not cut but replaced by the fixed
    // text.
    for (const auto& c : cases) EXPECT_EQ(dbupdate::DataPlaceName(c.sysDir), c.name) << c.sysDir;
}

TEST(SystemStepTexts, TitlesFollowTheProductTitleAndThePartnerEdition) {
    resetProcessState();
    AppInfo.Zaimu.AppTitle = "ゼルマー財務";
    auto steps = SystemDbUpdateSteps();
    ASSERT_EQ(steps.size(), 18u);
    EXPECT_EQ(steps[10].Title, "ゼルマー財務１５のデータ形式に変換");
    EXPECT_EQ(steps[10].Description, "１）ゼルマー財務１５のデータ形式に変換する。");
    EXPECT_EQ(steps[16].Description, "１）新元号「令和」を追加しました。\r２）クラウドシェア機能を追加しました。");
    std::vector<int> backup;
    for (const auto& s : steps) backup.push_back(s.BackupFlag);
    // By index, 0, 7 to 9 and 12 to 17 carry the flag. A step inserted into the list shifts these
    // and the other indexes used in this test.
    EXPECT_EQ(backup, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1}));

    OemType = 2;
    // The texts are made when the list is built, so a change of OemType shows only in a new list.
    steps = SystemDbUpdateSteps();
    EXPECT_EQ(steps[10].Title, "個別原価管理機能の追加");
    EXPECT_EQ(steps[10].Description, "１）個別原価管理機能を追加する。");
    for (int i : {15, 16}) {
        EXPECT_EQ(steps[i].Title, "機能強化および不具合修正");
        EXPECT_EQ(steps[i].Description, "１）機能強化および不具合の修正（詳しくはＨＰで確認ください）");
    }
    EXPECT_EQ(steps[17].Title, "データの参照専用化") << "12.0.0 keeps its own";
    // No fixture cleans up here, and the edition and title would otherwise stay for the tests that
    // follow.
    resetProcessState();
}

TEST_F(SystemSteps, Step500OfAPartnerEditionImportsTheCodeSystemsUpToTheFirstRefusedOne) {
    // The template already has what this step creates, so these objects are dropped first. The
    // procedure leads, as Firebird refuses to drop a table that a procedure still depends on.
    const char* const rows =
        "DROP PROCEDURE SP_DATALIST_INSERT;\nDROP TABLE DATALIST_EX;\nDROP TABLE DATAPLACEMAN;\n"
        "INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (0, '試算表集計出力区分', '整数', '0');\nCOMMIT;\n";
    OemType = 1;
    AppInfo.Application.OEM = "P1";
    AppInfo.Application.VerTest = "";
    const fs::path folder = fs::path(SystemDef.SqlDir) / "500";
    fs::create_directories(folder);
    int n = 0;
    for (const char* name : {"販売業.txt", "製造業.txt", "建設業.txt", "運送業.txt", "病院.txt", "その他.txt", "個人　一般.txt",
                             "個人　不動産.txt", "個人　医業.txt"}) {
        const std::string kind = ++n == 3 ? "OTHER" : "P1";  // the third belongs to another product
        // The sixth field of the first record is compared with the application's OEM value. The
        // stream is a temporary, so the file is closed and complete at the end of the statement.
        std::ofstream(folder / name, std::ios::binary) << text::toCp932(std::string("1,") + name + ",1,1,," + kind + "\r\n2,100,現金\r\n");
    }
    auto& d = systemDb({testsupport::schemaScript("sysdb.sql")}, rows);
    // A code system of another product ends the import quietly; the step still succeeds.
    EXPECT_EQ(w7SystemDbUpdate500::UpdateProc(), kStepOk);
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    {
        db::Attachment a = d.attach();
        // Files four to nine carry P1 as well but come after the refused third, so they are not
        // taken. The filter skips USERCODE rows without a name.
        EXPECT_EQ(column(a, "SELECT RECNO || NAME FROM USERCODE WHERE NAME <> '' ORDER BY RECNO"),
                  (std::vector<std::string>{"1販売業.txt", "2製造業.txt"}));
        EXPECT_EQ(scalar(a, "SELECT STEXT FROM SYSREG WHERE SCODE = '試算表集計出力区分'"), "1");
        EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM DATAPLACEMAN"), "100");
    }
    // A code-system file that cannot be read ends the step with an error before its script.
    fs::remove(folder / "販売業.txt");
    EXPECT_ANY_THROW(w7SystemDbUpdate500::UpdateProc());
    // The connection is let go on the way out of the exception too.
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
}
