#pragma once
// Fixture of the data-module tests: a fresh process state, a TDM made the global DM, a log folder,
// a presenter that records every message, and system and company databases built for the test
// from the installation scripts (embedded, or through the server on localhost).
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "tests/core/coretest.h"
#include "tests/support/servertest.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dmtest {

// Rows the tests add to the installation databases.
inline const char* const kSystemRows = R"(
INSERT INTO USERGROUP (GROUPID, GROUPNAME) VALUES (1, 'テスト');
INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (1, 1, '山田');
COMMIT;
)";
inline const char* const kCompanyRows = R"(
INSERT INTO OPINF (REC, OPCODE, JOBNAME, STATE) VALUES (1, 10001, '仕訳入力', '正常終了');
INSERT INTO OPINF (REC, OPCODE, JOBNAME, STATE) VALUES (2, 10001, '元帳', 'エラー終了');
COMMIT;
)";

inline std::string scalar(db::Attachment& a, const std::string& sql) {
    db::Transaction tr(a);
    tr.start();
    db::Statement s(tr, sql);
    s.execute();
    std::string v = s.fetch() ? s.field(0).asStringTrimmed() : std::string("<no row>");
    s.close();
    tr.commit();
    return v;
}

// A gate that the database code under test waits at: it notes itself in the table WAITING and
// polls GATE. A timer on the user-interface thread opens the gate (a row in GATE) once something
// waits, and notes whether that happened while the step under test ran (`running`): it did only
// if that thread's event loop turned meanwhile.
class GateOpener {
public:
    GateOpener(db::Attachment& gate, const bool& running) : m_gate(gate), m_running(running) {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_opened || scalar(m_gate, "SELECT COUNT(*) FROM WAITING") == "0") return;
            db::Transaction tr(m_gate);
            tr.start();
            db::Statement(tr, "INSERT INTO GATE VALUES (1)").execute();
            tr.commit();
            m_opened = true;
            m_openedWhileRunning = m_running;
        });
        m_timer.start();
    }
    bool openedWhileRunning() const { return m_openedWhileRunning; }

private:
    db::Attachment& m_gate;
    const bool& m_running;
    QTimer m_timer;
    bool m_opened = false, m_openedWhileRunning = false;
};

// Runs a script of plain statements (';' ends each, COMMIT commits) through an attachment of
// this process, whose engine is already loaded: a run of isql starts the engine afresh and costs
// about a second of processor time for a few rows.
inline void addRows(const testsupport::TestDatabase& d, std::string_view sql) {
    db::Attachment a = d.attach();
    db::Transaction tr(a);
    tr.start();
    std::string statement;
    bool quoted = false;
    auto run = [&] {
        const auto first = statement.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return statement.clear();
        const std::string text = statement.substr(first, statement.find_last_not_of(" \t\r\n") - first + 1);
        statement.clear();
        if (text == "COMMIT" || text == "commit") {
            tr.commit();
            tr.start();
            return;
        }
        db::Statement q(tr, text);
        q.execute();
    };
    for (char c : sql) {
        if (c == '\'') quoted = !quoted;
        if (c == ';' && !quoted) run();
        else statement += c;
    }
    run();
    tr.commit();
    a.disconnect();
}

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessState();
        const auto& user = testsupport::defaultDbUser();
        SystemDef.DbUser = user.user;
        SystemDef.DbPassword = user.password;
        SystemDef.LogDir = logs.path().string();
        SystemDef.InstallDir = install.path().string();
        SystemDef.PCName = "TESTPC";
        SystemDef.OpKey = 10001;
        SystemDef.GroupID = 1;
        SystemDef.OpName = "山田";
        dm = std::make_unique<TDM>();
        DM = dm.get();
    }
    void TearDown() override {
        dm.reset();  // every attachment closes before the databases are dropped
        databases.clear();
        resetProcessState();
    }

    // A system database (DataDefFile) built from the installation script, with the server file
    // procedures declared unless told otherwise, in its own folder, which becomes SystemDef.SysDir.
    testsupport::TestDatabase& systemDb(bool viaServer = false, bool fileProcedures = true) {
        std::vector<std::filesystem::path> scripts{testsupport::schemaScript("sysdb.sql")};
        if (fileProcedures) scripts.push_back(testsupport::schemaDir() / "udr" / "declare.sql");
        auto& d = add(scripts, DataDefFile, viaServer, kSystemRows);
        SystemDef.SysDir = d.folder().string();
        return d;
    }
    // A company database (DataFile) built from the installation script (tables and fixed rows; the
    // stored code is not needed here) in its own folder, which becomes SystemDef.DataDir.
    testsupport::TestDatabase& companyDb(bool viaServer = false) {
        auto& d = add({testsupport::schemaScript("companydb.sql")}, DataFile, viaServer, kCompanyRows);
        SystemDef.DataDir = d.folder().string();
        return d;
    }
    testsupport::TestDatabase& add(const std::vector<std::filesystem::path>& scripts, const std::string& fileName,
                                   bool viaServer, const char* rows) {
        databases.push_back(std::make_unique<testsupport::TestDatabase>(testsupport::TestDatabase::fromScripts(
            scripts, testsupport::TestDatabaseOptions().setFileName(fileName).setViaServer(viaServer))));
        addRows(*databases.back(), rows);
        return *databases.back();
    }

    std::string logText(const std::string& name) const { return coretest::slurp(logs.path() / name); }

    testsupport::TempDir logs{"rendo-dm-log"};
    testsupport::TempDir install{"rendo-dm-install"};
    coretest::RecordingPresenter ui;
    std::vector<std::unique_ptr<testsupport::TestDatabase>> databases;
    std::unique_ptr<TDM> dm;
};

// The same against the server on localhost (skipped, or failed under RENDO_REQUIRE_SERVER, when
// it is not running).
class ServerDataModuleTest : public DataModuleTest {
protected:
    void SetUp() override {
        if (!testsupport::serverReachable()) {
            const char* required = std::getenv("RENDO_REQUIRE_SERVER");
            if (required && *required) FAIL() << "the Firebird server on localhost:3050 is not reachable";
            GTEST_SKIP() << "the Firebird server on localhost:3050 is not reachable (scripts/fbserver start)";
        }
        DataModuleTest::SetUp();
    }
};

}  // namespace dmtest
