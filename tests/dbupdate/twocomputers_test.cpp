// Two computers update one company data set through the server at the same moment: the first
// runs in a process of its own (tests/dbupdate/othercomputer.h), held while it backs up or runs
// its step; this process is the second computer.
#include "dbupdate/updaterunner.h"
#include "dbupdate/updatescript.h"
#include "tests/dbupdate/dbupdatetest.h"
#include "tests/dbupdate/othercomputer.h"
#include "platform/text.h"
#include "tests/support/servertest.h"

using namespace dbupdatetest;

TEST(DISABLED_OtherComputerUpdate, Runs) { othercomputer::runChild(); }

namespace {

const char* const kCompanyAt12 = R"(
INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, ACCTIME)
VALUES (1, 1, 1, 1, DATE '2024-04-01', DATE '2025-03-31', DATE '2024-04-01', 99, 1, 0, CURRENT_TIMESTAMP);
UPDATE ACCVERSION SET MAJOR = 12, MINOR1 = 0, MINOR2 = 0 WHERE REC = 1;
COMMIT;
)";

class TwoComputers : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        if (!testsupport::serverReachable()) {
            const char* required = std::getenv("RENDO_REQUIRE_SERVER");
            if (required && *required) FAIL() << "the Firebird server on localhost:3050 is not reachable";
            GTEST_SKIP() << "the Firebird server on localhost:3050 is not reachable (scripts/fbserver start)";
        }
        // The server's system database, which every computer of the installation reaches.
        databases.push_back(std::make_unique<testsupport::TestDatabase>(testsupport::TestDatabase::fromScripts(
            {testsupport::schemaScript("sysdb.sql")}, testsupport::TestDatabaseOptions().setFileName(DataDefFile).setViaServer(true))));
        SystemDef.SysDir = databases.back()->folder().string();
        ConnectMode = 1;
        SystemDef.HostName = testsupport::serverHost;
    }
    testsupport::TestDatabase& company() {
        databases.push_back(std::make_unique<testsupport::TestDatabase>(testsupport::TestDatabase::fromScripts(
            {testsupport::schemaScript("companydb.sql")}, testsupport::TestDatabaseOptions().setFileName(DataFile).setViaServer(true))));
        databases.back()->runScript(kCompanyAt12);
        SystemDef.DataDir = databases.back()->folder().string();
        return *databases.back();
    }
    othercomputer::Setup setup(const std::string& hold, const std::string& name) const {
        othercomputer::Setup s;
        s.host = SystemDef.HostName;
        s.user = SystemDef.DbUser;
        s.password = SystemDef.DbPassword;
        s.sysDir = SystemDef.SysDir;
        s.dataDir = SystemDef.DataDir;
        s.root = root.path() / name;
        s.hold = hold;
        return s;
    }
    static std::string scalarOf(testsupport::TestDatabase& d, const std::string& sql) {
        db::Attachment a = d.attach();
        return scalar(a, sql);
    }
    static bool hasTable(testsupport::TestDatabase& d, const std::string& name) {
        return scalarOf(d, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + name + "'") == "1";
    }
};

}  // namespace

// The second updater, whether the first is backing up (its mark says "backup") or runs its step,
// is told that the data set is being updated and by which computer, and touches nothing: no
// backup of its own, no step, the first's mark as it was. The first then ends its update whole.
TEST_F(TwoComputers, ASecondUpdaterIsToldTheDataSetIsBeingUpdatedAndTouchesNothing) {
    for (const char* hold : {"backup", "step"}) {
        SCOPED_TRACE(hold);
        testsupport::TestDatabase& data = company();
        const fs::path mark = TDbUpdateRunner::RunMarkFile(data.file().string());
        othercomputer::UpdatingComputer first(setup(hold, std::string("first-") + hold), "DISABLED_OtherComputerUpdate.Runs");
        ASSERT_EQ(first.line(180000), "held") << first.output();
        const std::string markBefore = coretest::slurp(mark);
        ASSERT_NE(markBefore.find(std::string("computer=") + othercomputer::kComputer), std::string::npos) << markBefore;

        ui.shown.clear();
        TDbUpdateRunner second;
        TDbUpdateListRec st;
        st.Major = 13;
        st.BackupFlag = 1;
        st.UpdateProc = [] {
            return dbupdate::RunInlineStep(1, {13, 0, 0}, true, {"CREATE TABLE T_SECOND_COMPUTER (ID INTEGER);", "COMMIT;"});
        };
        second.SetStepLists({}, {st});
        second.PrepareUpdate(1, "12.0.0");
        EXPECT_EQ(second.Execute(nullptr), ui::mrRetry);
        // The dialog connects the data set again at its end; this computer lets it go.
        DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
        std::string boxes;
        bool told = false, failed = false;
        for (const auto& m : ui.shown) {
            boxes += m.text + "\n";
            told |= m.text.find("データベースの更新中") != std::string::npos &&
                    m.text.find(othercomputer::kComputer) != std::string::npos;
            failed |= m.text.find("更新に失敗しました") != std::string::npos || m.text.find("完了していない") != std::string::npos;
        }
        EXPECT_TRUE(told) << boxes;
        EXPECT_FALSE(failed) << boxes;
        EXPECT_FALSE(fs::exists(fs::path(SystemDef.TempDir) / "dataup.fbk")) << "no backup of its own";
        EXPECT_FALSE(fs::exists(fs::path(SystemDef.TempDir) / "dataup.run"));
        EXPECT_EQ(coretest::slurp(mark), markBefore) << "the first's mark as it was";

        first.go();
        EXPECT_EQ(first.exitCode(180000), 0) << first.output();
        EXPECT_TRUE(hasTable(data, othercomputer::kTable));
        EXPECT_FALSE(hasTable(data, "T_SECOND_COMPUTER")) << "the second ran no step";
        EXPECT_EQ(scalarOf(data, "SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"), "13.0.0");
        EXPECT_FALSE(fs::exists(mark)) << "the first's end frees the data set";
    }
}

// The run is seen through the server from a computer that does not reach its mark's lock: a mark
// whose run's connection carries the data set's name is a live run; once that connection is
// gone, the run no longer lives. A mark without either is a run that did not end.
TEST_F(TwoComputers, ARunIsLiveWhileItsConnectionCarriesTheDataSet) {
    testsupport::TestDatabase& data = company();
    const std::string database = data.file().string();
    coretest::spit(TDbUpdateRunner::RunMarkFile(database),
                   "database=" + database + "\nbackup=/elsewhere/dataup.fbk\ncomputer=PC-FAR\nstarted=x\nphase=steps\nbeside=1\n"
                   "session=" + text::asciiLower(database) + "\ndbuser=" + text::asciiUpper(SystemDef.DbUser) + "\n");
    {
        // The far computer's run: its connection to the system database carries the data set.
        db::Attachment far(TDM::DatabaseName(SystemDef.HostName, SystemDef.SysDir, DataDefFile), TDM::connectionOptions());
        scalar(far, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'RENDO_DATAUP', '" + text::asciiLower(database) +
                        "') || RDB$SET_CONTEXT('USER_SESSION', 'RENDO_DATAUP_PC', 'PC-FAR') FROM RDB$DATABASE");
        const dbupdate::UpdateRun run = dbupdate::ProbeUpdateRun(database);
        EXPECT_EQ(run.State, dbupdate::RunState::Live);
        EXPECT_EQ(run.Computer, "PC-FAR");
        ui.shown.clear();
        TDbUpdateRunner second;
        second.SetStepLists({}, {});
        second.PrepareUpdate(1, "12.0.0");
        EXPECT_EQ(second.RunUpdate(nullptr), -1);
        EXPECT_TRUE(second.RefusedAsRunning);
        EXPECT_NE(second.LastErrorInfo.ErrMessage.find("PC-FAR"), std::string::npos) << second.LastErrorInfo.ErrMessage;
    }
    EXPECT_EQ(dbupdate::ProbeUpdateRun(database).State, dbupdate::RunState::Unfinished) << "its connection is gone";
}
