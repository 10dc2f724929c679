// The update runner and the script frame on scratch databases: steps that succeed, fail in isql,
// or miss a required file, the safety backup and its restore.
#include "dbupdate/filesteps.h"
#include "dbupdate/updaterunner.h"
#include "dbupdate/updatescript.h"
#include "tests/dbupdate/dbupdatetest.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>

using namespace dbupdatetest;

namespace {

const char* const kAccDef = R"(
INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, ACCTIME)
VALUES (1, 1, 1, 1, DATE '2024-04-01', DATE '2025-03-31', DATE '2024-04-01', 99, 1, 0, CURRENT_TIMESTAMP);
UPDATE ACCVERSION SET MAJOR = 1, MINOR1 = 0, MINOR2 = 0 WHERE REC = 1;
COMMIT;
)";

struct RecordingView : IDbUpdateView {
    std::vector<std::string> statuses;
    int backups = 0;
    void SetRowStatus(int row, const std::string& status, int) override {
        if (static_cast<int>(statuses.size()) <= row) statuses.resize(row + 1);
        statuses[row] = status;
    }
    void ShowBusy(const std::string&, const std::string&) override { ++backups; }
};

TDbUpdateListRec step(int major, int backup, std::function<int()> proc) {
    TDbUpdateListRec r;
    r.Major = major;
    r.BackupFlag = backup;
    r.UpdateProc = std::move(proc);
    r.Title = "Ver" + std::to_string(major);
    return r;
}

int createTableStep() { return dbupdate::RunInlineStep(1, {2, 0, 0}, true, {"CREATE TABLE T_NEW (ID INTEGER);", "COMMIT;"}); }
// A step whose listed files must all be there, in an empty sql folder.
int missingFileStep() { return dbupdate::RunFileStep({12, 0, 0}, dbupdate::CurrentStepFacts()); }

class RunnerTest : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        companyDb({testsupport::schemaScript("companydb.sql")}, kAccDef);
    }
    std::string version() {
        db::Attachment a = databases.back()->attach();
        return scalar(a, "SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION");
    }
    bool hasTable(const std::string& name) {
        db::Attachment a = databases.back()->attach();
        return scalar(a, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + name + "'") == "1";
    }
};

}  // namespace

TEST_F(RunnerTest, ABodyThatCreatesATableSucceedsAndLeavesNoScriptOrLog) {
    EXPECT_EQ(createTableStep(), kStepOk);
    EXPECT_TRUE(hasTable("T_NEW"));
    EXPECT_EQ(version(), "2.0.0");
    EXPECT_TRUE(filesIn(SystemDef.WinTempDir).empty());
    EXPECT_FALSE(fs::exists(fs::path(SystemDef.LogDir) / "ErrDataup.txt"));
}

TEST_F(RunnerTest, AFailingStatementGives16AndALogWithoutThePassword) {
    SystemDef.DbPassword = "Pw0rdXy";  // the embedded engine takes any password
    const int r = dbupdate::RunInlineStep(1, {2, 0, 0}, false,
                                          {"INSERT INTO NO_SUCH_TABLE (A) VALUES ('Pw0rdXy');", "COMMIT;"});
    EXPECT_EQ(r, kStepScriptFailed);
    const std::string saved = coretest::slurp(fs::path(SystemDef.LogDir) / "ErrDataup.txt");
    EXPECT_NE(saved.find("NO_SUCH_TABLE"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Pw0rdXy"), std::string::npos) << saved;
    EXPECT_EQ(coretest::slurp(fs::path(SystemDef.LogDir) / "ErrDataup.log").find("Pw0rdXy"), std::string::npos);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, "Ver 2.0.0のデータベース更新に失敗しました。");
    EXPECT_TRUE(filesIn(SystemDef.WinTempDir).empty());
}

// A password of asterisks is masked once where it stands, and the masks are not searched again.
TEST_F(RunnerTest, APasswordOfAsterisksIsMaskedOnce) {
    SystemDef.DbPassword = "*";
    const int r = dbupdate::RunInlineStep(1, {2, 0, 0}, false, {"SELECT * FROM NO_SUCH_TABLE;", "COMMIT;"});
    EXPECT_EQ(r, kStepScriptFailed);
    const std::string saved = coretest::slurp(fs::path(SystemDef.LogDir) / "ErrDataup.txt");
    EXPECT_NE(saved.find("SELECT ******** FROM NO_SUCH_TABLE"), std::string::npos) << saved;
}

TEST_F(RunnerTest, AMissingRequiredFileGives18AndTheDatabaseIsRestored) {
    TDbUpdateRunner runner;
    runner.SetStepLists({}, {step(1, 1, [] { return kStepOk; }), step(2, 1, createTableStep), step(3, 1, missingFileStep),
                             step(4, 1, [] { return kStepOk; })});
    runner.PrepareUpdate(1, "1.0.0");
    ASSERT_TRUE(runner.UpdateNeeded());
    EXPECT_EQ(runner.FirstPending, 1);
    EXPECT_EQ(runner.BackupWeight, 3);
    RecordingView view;
    EXPECT_EQ(runner.Execute(&view), ui::mrRetry);
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"完了", "ﾌｧｲﾙ不足"}));
    EXPECT_EQ(view.backups, 2) << "backup and restore";
    EXPECT_FALSE(runner.UpdateSucceeded);
    EXPECT_FALSE(fs::exists(runner.BackupFilePath)) << "the safety backup goes after the run";
    EXPECT_TRUE(runner.KeptBackupPath.empty());
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text.rfind("会計データの更新に失敗しました。", 0), 0u);
    dm.reset();  // the runner connected the data set again
    EXPECT_FALSE(hasTable("T_NEW"));
    EXPECT_EQ(version(), "1.0.0");
}

namespace {

// When the restore of the safety backup fails, the backup is the only copy of the old data: it is
// kept under a name of its own, or under its first name when even that rename fails, and the
// failure box names the file that is there.
class KeptBackup : public RunnerTest {
protected:
    // The safety backup's place, once the fixture has set the folders.
    static fs::path backup() { return fs::path(SystemDef.TempDir) / "dataup.fbk"; }
    // An update whose step spoils the safety backup, so that its restore fails.
    void failedRun(TDbUpdateRunner& runner) {
        runner.SetStepLists({}, {step(2, 1, [] {
                                     coretest::spit(backup(), "not a backup");
                                     return 0;
                                 })});
        runner.PrepareUpdate(1, "1.0.0");
        EXPECT_EQ(runner.Execute(nullptr), ui::mrRetry);
        bool named = false;
        for (const auto& m : ui.shown)
            if (m.text.find("更新前のデータは次のファイルに残しています。\r" + runner.KeptBackupPath) != std::string::npos)
                named = true;
        EXPECT_TRUE(named) << "no box names " << runner.KeptBackupPath;
        EXPECT_EQ(coretest::slurp(runner.KeptBackupPath), "not a backup") << "the kept copy is there";
    }
};

}  // namespace

TEST_F(KeptBackup, UnderANameOfItsOwn) {
    TDbUpdateRunner runner;
    failedRun(runner);
    EXPECT_EQ(fs::path(runner.KeptBackupPath).parent_path(), backup().parent_path());
    EXPECT_EQ(fs::path(runner.KeptBackupPath).filename().string().rfind("dataup_", 0), 0u);
}

TEST_F(KeptBackup, UnderItsFirstNameWhenItCannotBeRenamed) {
    // Every name the kept copy could take in the next five minutes is taken by a folder.
    const auto now = std::chrono::system_clock::now();
    for (int s = 0; s < 300; ++s) {
        const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(s));
        std::tm tm{};
        ::localtime_r(&t, &tm);
        char name[64];
        std::strftime(name, sizeof name, "dataup_%Y%m%d%H%M%S.fbk", &tm);
        fs::create_directories(fs::path(SystemDef.TempDir) / name / "in-the-way");
    }
    TDbUpdateRunner runner;
    failedRun(runner);
    EXPECT_EQ(runner.KeptBackupPath, backup().string());
}

TEST_F(RunnerTest, AStepThatThrowsIsAFailedStepAndTheBackupIsRestored) {
    TDbUpdateRunner runner;
    runner.SetStepLists({}, {step(2, 1, createTableStep), step(3, 1, [] () -> int { throw std::runtime_error("boom"); })});
    runner.PrepareUpdate(1, "1.0.0");
    RecordingView view;
    EXPECT_EQ(runner.RunUpdate(&view), 0);
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"完了", "失敗"}));
    EXPECT_FALSE(hasTable("T_NEW"));
}

TEST_F(RunnerTest, OnlyStepsWithoutBackupTakeNoBackupAndRestoreNothing) {
    TDbUpdateRunner runner;
    runner.SetStepLists({}, {step(2, 0, createTableStep), step(3, 0, missingFileStep)});
    runner.PrepareUpdate(1, "1.0.0");
    EXPECT_EQ(runner.BackupWeight, 0);
    RecordingView view;
    EXPECT_EQ(runner.RunUpdate(&view), 0);
    EXPECT_EQ(view.backups, 0);
    EXPECT_TRUE(hasTable("T_NEW"));
    EXPECT_EQ(version(), "2.0.0");
}

TEST_F(RunnerTest, AFailureBoxShowsNoErrorOfAnEarlierRun) {
    TDbUpdateRunner runner;
    // The first run cannot write its safety backup: its box carries the backup's error.
    const std::string temp = SystemDef.TempDir;
    coretest::spit(fs::path(temp) / "plain-file", "x");
    SystemDef.TempDir = temp + "/plain-file/temp";
    runner.SetStepLists({}, {step(2, 1, createTableStep)});
    runner.PrepareUpdate(1, "1.0.0");
    EXPECT_EQ(runner.Execute(nullptr), ui::mrRetry);
    ASSERT_FALSE(ui.shown.empty());
    ASSERT_NE(ui.shown.back().text.find("[エラー内容]"), std::string::npos) << ui.shown.back().text;
    EXPECT_FALSE(hasTable("T_NEW"));

    // The next run needs no backup and fails in its step: nothing of the first run's error.
    SystemDef.TempDir = temp;
    runner.SetStepLists({}, {step(2, 0, missingFileStep)});
    runner.PrepareUpdate(1, "1.0.0");
    EXPECT_FALSE(runner.LastErrorInfo.IsError);
    ui.shown.clear();
    EXPECT_EQ(runner.Execute(nullptr), ui::mrRetry);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, "会計データの更新に失敗しました。");
}

TEST_F(RunnerTest, TheVersionIsReadFromTheDatabaseWhenNoTextIsGiven) {
    ASSERT_TRUE(DM->fnAccDatConnected("", SystemDef.DataDir, false));
    TDbUpdateRunner runner;
    runner.PrepareUpdate(1, "");
    EXPECT_EQ(VersionText(runner.CurrentVersion), "1.0.0");
    EXPECT_EQ(runner.Steps()[runner.FirstPending].Major, 1);
    EXPECT_EQ(runner.Steps()[runner.FirstPending].Minor2, 1) << "1.0.1 is the first company step after 1.0.0";
}

TEST(PrepareUpdate, FindsTheFirstNewerStepAndRunsEveryOneAfterIt) {
    struct Case {
        const char* text;
        bool needed;
        const char* first;
    } cases[] = {
        {"12.0.0", false, ""}, {"2.5.0", true, "3.0.0"}, {"11.0", true, "0.1.1"},
        {"", true, "0.1.1"},   {"x.y.z", true, "0.1.1"}, {"0.1.1", true, "0.1.2"},
    };
    resetProcessState();
    TDbUpdateRunner runner;
    for (const auto& c : cases) {
        runner.PrepareUpdate(1, c.text[0] ? c.text : "0.0");
        EXPECT_EQ(runner.UpdateNeeded(), c.needed) << c.text;
        if (!c.needed) {
            EXPECT_EQ(runner.FirstPending, -1);
            EXPECT_EQ(runner.RunUpdate(nullptr), -1) << "nothing to run";
            continue;
        }
        EXPECT_EQ(VersionText(VersionOf(runner.Steps()[runner.FirstPending])), c.first) << c.text;
        EXPECT_EQ(runner.LastPending, 57);
    }
    runner.PrepareUpdate(0, "0.3.3");
    EXPECT_EQ(runner.Steps().size(), 18u);
    EXPECT_EQ(VersionText(VersionOf(runner.Steps()[runner.FirstPending])), "1.0.1");
    EXPECT_EQ(VersionText(runner.LatestVersion), "12.0.0");
}

// The safety backup in the temp folder goes only when no run that did not end holds it: one of
// another data set's interrupted run stays (and this run starts nothing), a stale one goes.
TEST_F(RunnerTest, ABackupThatAnInterruptedRunHoldsStaysAndAStaleOneGoes) {
    const fs::path other = root.path() / "other";
    fs::create_directories(other);
    const std::string otherDb = (other / DataFile).string();
    const fs::path backup = fs::path(SystemDef.TempDir) / "dataup.fbk";
    const std::string mark = "database=" + otherDb + "\nbackup=" + backup.string() + "\ncomputer=TESTPC\nstarted=x\nphase=steps\n";
    struct Case {
        const char* name;
        bool otherMarkStands;
        int result;
        bool backupStays;
    } const cases[] = {
        {"held by another data set's interrupted run", true, ui::mrRetry, true},
        {"left over from a run that ended", false, ui::mrOk, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        coretest::spit(backup, "the only good copy");
        coretest::spit(fs::path(SystemDef.TempDir) / "dataup.run", mark);
        if (c.otherMarkStands) coretest::spit(TDbUpdateRunner::RunMarkFile(otherDb), mark);
        else fs::remove(TDbUpdateRunner::RunMarkFile(otherDb));
        ui.shown.clear();
        TDbUpdateRunner runner;
        runner.SetStepLists({}, {step(2, 1, createTableStep)});
        runner.PrepareUpdate(1, "1.0.0");
        EXPECT_EQ(runner.Execute(nullptr), c.result);
        EXPECT_EQ(fs::exists(backup), c.backupStays);
        if (c.backupStays) {
            EXPECT_EQ(coretest::slurp(backup), "the only good copy");
            ASSERT_FALSE(ui.shown.empty());
            EXPECT_NE(ui.shown.back().text.find(backup.string()), std::string::npos) << ui.shown.back().text;
            EXPECT_NE(ui.shown.back().text.find(otherDb), std::string::npos) << ui.shown.back().text;
            dm.reset();
            EXPECT_FALSE(hasTable("T_NEW")) << "nothing ran";
            dm = std::make_unique<TDM>();
            DM = dm.get();
        } else {
            EXPECT_FALSE(fs::exists(fs::path(SystemDef.TempDir) / "dataup.run"));
        }
        EXPECT_FALSE(fs::exists(TDbUpdateRunner::RunMarkFile(SystemDef.DataDir + "/" + DataFile)));
    }
}

// In client/server mode without the file-manager database gbak takes the safety backup and puts
// it back through the server: over the database it was taken from, which exists.
TEST_F(RunnerTest, AFailedStepIsRestoredOverItsDatabaseThroughTheServer) {
    if (!testsupport::serverReachable()) {
        const char* required = std::getenv("RENDO_REQUIRE_SERVER");
        if (required && *required) FAIL() << "the Firebird server on localhost:3050 is not reachable";
        GTEST_SKIP() << "the Firebird server on localhost:3050 is not reachable (scripts/fbserver start)";
    }
    databases.push_back(std::make_unique<testsupport::TestDatabase>(testsupport::TestDatabase::fromScripts(
        {testsupport::schemaScript("companydb.sql")}, testsupport::TestDatabaseOptions().setFileName(DataFile).setViaServer(true))));
    auto& company = *databases.back();
    company.runScript(kAccDef);
    SystemDef.DataDir = company.folder().string();
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    TDbUpdateRunner runner;
    runner.SetStepLists({}, {step(2, 1, createTableStep), step(3, 1, missingFileStep)});
    runner.PrepareUpdate(1, "1.0.0");
    RecordingView view;
    EXPECT_EQ(runner.RunUpdate(&view), 0) << [this] {
        std::string all;
        for (const auto& m : ui.shown) all += m.text + "\n" + m.details + "\n";
        return all;
    }();
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"完了", "ﾌｧｲﾙ不足"}));
    EXPECT_TRUE(runner.DataRestored);
    dm.reset();
    EXPECT_FALSE(hasTable("T_NEW"));
    EXPECT_EQ(version(), "1.0.0");
    EXPECT_FALSE(fs::exists(TDbUpdateRunner::RunMarkFile(company.file().string())));
}

// The failure box carries the failure's own cause, names the files a failed restore concerns, and
// says whether the data were put back or where the safety backup is.
TEST_F(RunnerTest, TheFailureBoxSaysTheCauseAndWhatBecameOfTheData) {
    const fs::path backup = fs::path(SystemDef.TempDir) / "dataup.fbk";
    struct Case {
        const char* name;
        std::function<int()> proc;
        std::vector<std::string> said;
    } const cases[] = {
        {"a statement of the step fails",
         [] { return dbupdate::RunInlineStep(1, {2, 0, 0}, false, {"INSERT INTO NO_SUCH_TABLE (A) VALUES (1);", "COMMIT;"}); },
         {"[エラー内容]\rVer 2.0.0: Statement failed", "NO_SUCH_TABLE", "更新前のデータに戻しました。"}},
        {"the safety backup cannot be put back",
         [backup] {
             coretest::spit(backup, "not a backup");
             return 0;
         },
         {"[エラー内容]", "expected backup description record", "更新前のデータは次のファイルに残しています。",
          "復元先のデータ: " + SystemDef.DataDir + "/" + DataFile}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.shown.clear();
        TDbUpdateRunner runner;
        runner.SetStepLists({}, {step(2, 1, c.proc)});
        runner.PrepareUpdate(1, "1.0.0");
        EXPECT_EQ(runner.Execute(nullptr), ui::mrRetry);
        std::string box;
        for (const auto& m : ui.shown)
            if (m.text.rfind("会計データの更新に失敗しました。", 0) == 0) box = m.text;
        for (const auto& s : c.said) EXPECT_NE(box.find(s), std::string::npos) << s << "\n" << box;
        if (!runner.KeptBackupPath.empty()) {
            ASSERT_FALSE(DM->LastServiceFailure.empty());
            EXPECT_NE(box.find(DM->LastServiceFailure), std::string::npos) << "the server's own words\n" << box;
            EXPECT_NE(box.find(runner.KeptBackupPath), std::string::npos) << box;
            EXPECT_NE(box.find("復元元: " + runner.KeptBackupPath), std::string::npos) << box;
        }
    }
}

// A run that did not end stops the next one, wherever its mark is found: beside the backup alone
// (the database's folder could not take one) the next run on this computer asks to put the backup
// back; beside the database, a run on another computer names the backup and that computer.
TEST_F(RunnerTest, AMarkOfARunThatDidNotEndStopsTheNextRun) {
    const fs::path backup = fs::path(SystemDef.TempDir) / "dataup.fbk";
    const std::string database = SystemDef.DataDir + "/" + DataFile;
    // The other computer's backup lies there, under a path this computer does not have.
    const std::string elsewhere = (root.path() / "OTHERPC" / "temp" / "dataup.fbk").string();
    struct Case {
        const char* name;
        fs::path where;
        const char* computer;
        std::string backup;
        const char* beside;
        bool asked;
    } const cases[] = {
        {"beside the backup alone", fs::path(SystemDef.TempDir) / "dataup.run", "TESTPC", backup.string(), "0", true},
        {"beside the database, from another computer", TDbUpdateRunner::RunMarkFile(database), "OTHERPC", elsewhere, "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.shown.clear();
        coretest::spit(backup, "the only good copy");
        coretest::spit(c.where, "database=" + database + "\nbackup=" + c.backup + "\ncomputer=" + c.computer +
                                    "\nstarted=x\nphase=steps\nbeside=" + c.beside + "\n");
        TDbUpdateRunner runner;
        runner.SetStepLists({}, {step(2, 1, createTableStep)});
        runner.PrepareUpdate(1, "1.0.0");
        EXPECT_EQ(runner.Execute(nullptr), ui::mrRetry);
        EXPECT_TRUE(runner.FoundInterruptedRun);
        if (c.backup == backup.string()) {
            EXPECT_EQ(coretest::slurp(backup), "the only good copy");
        }
        EXPECT_TRUE(fs::exists(c.where)) << "the mark stays until the data are put back";
        bool asked = false, named = false;
        for (const auto& m : ui.shown) {
            if (m.kind == ui::MsgKind::Confirmation) asked = true;
            if (m.text.rfind("会計データの更新に失敗しました。", 0) == 0 && m.text.find(c.backup) != std::string::npos &&
                m.text.find(c.computer) != std::string::npos)
                named = true;
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_TRUE(named);
        dm.reset();
        EXPECT_FALSE(hasTable("T_NEW")) << "nothing ran";
        dm = std::make_unique<TDM>();
        DM = dm.get();
        fs::remove(c.where);
    }
}

// The folders of a run are fixed when it begins: a step that finds the global moved to another
// data set meanwhile still works on the run's own, and a failed run puts its safety backup back
// over that one; the other data set is never touched.
TEST_F(RunnerTest, EveryStepWorksOnTheFolderTheRunBeganWith) {
    testsupport::TestDatabase& own = *databases.back();
    auto& other = add({testsupport::schemaScript("companydb.sql")}, DataFile, kAccDef);
    const std::string ownFolder = own.folder().string(), otherFolder = other.folder().string();
    auto tableIn = [](testsupport::TestDatabase& d) {
        db::Attachment a = d.attach();
        return scalar(a, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T_NEW'") + " " +
               scalar(a, "SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION");
    };
    auto moved = [otherFolder] {
        SystemDef.DataDir = otherFolder;  // another data set chosen while the run goes on
        return createTableStep();
    };
    struct Case {
        const char* name;
        TArrayDbUpdateListRec steps;
        int result;
        const char* own;
    } const cases[] = {
        {"every step succeeds", {step(2, 1, moved)}, ui::mrOk, "1 2.0.0"},
        {"a later step fails", {step(2, 1, moved), step(3, 1, missingFileStep)}, ui::mrRetry, "0 1.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SystemDef.DataDir = ownFolder;
        TDbUpdateRunner runner;
        runner.SetStepLists({}, c.steps);
        runner.PrepareUpdate(1, "1.0.0");
        EXPECT_EQ(runner.Execute(nullptr), c.result);
        dm.reset();
        EXPECT_EQ(tableIn(own), c.own);
        EXPECT_EQ(tableIn(other), "0 1.0.0") << "the other data set is not touched";
        if (c.result == ui::mrOk) {
            own.runScript("DROP TABLE T_NEW;\nUPDATE ACCVERSION SET MAJOR = 1, MINOR1 = 0, MINOR2 = 0;\nCOMMIT;\n");
        }
        dm = std::make_unique<TDM>();
        DM = dm.get();
    }
}
