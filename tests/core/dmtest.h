#pragma once
// Fixture of the data-module tests: a fresh process state, a TDM made the global DM, a log folder,
// a presenter that records every message, and small system and company databases created for the
// test (embedded, or through the server on localhost).
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "tests/core/coretest.h"
#include "tests/support/servertest.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace dmtest {

// The tables of the system database that these tests use (as the installation script has them).
inline const char* const kSystemSchema = R"(
CREATE TABLE SYSREG (
  OPCODE  INTEGER NOT NULL,
  SCODE   VARCHAR(40) CHARACTER SET SJIS_0208 NOT NULL,
  STYPE   VARCHAR(10) CHARACTER SET SJIS_0208 DEFAULT '',
  STEXT   VARCHAR(1024) CHARACTER SET SJIS_0208 DEFAULT '',
  CONSTRAINT PK_SYSREG PRIMARY KEY (OPCODE, SCODE));
CREATE TABLE OPERATOR (OPCODE INTEGER NOT NULL PRIMARY KEY, OPNAME VARCHAR(40) CHARACTER SET SJIS_0208);
INSERT INTO OPERATOR VALUES (1, '山田');
COMMIT;
)";

// The company tables of the settings, the medical report settings and the operation history.
inline const char* const kCompanySchema = R"(
CREATE TABLE ACCREG (
  AGROUP VARCHAR(40) CHARACTER SET SJIS_0208 NOT NULL,
  ACODE  VARCHAR(40) CHARACTER SET SJIS_0208 NOT NULL,
  ATYPE  VARCHAR(10) CHARACTER SET SJIS_0208 DEFAULT '',
  ATEXT  VARCHAR(1024) CHARACTER SET SJIS_0208 DEFAULT '',
  AMEMO  VARCHAR(255) CHARACTER SET SJIS_0208 DEFAULT '',
  CONSTRAINT PK_ACCREG PRIMARY KEY (AGROUP, ACODE));
CREATE TABLE ACCREG_BLOB_BINARY (
  FGROUP VARCHAR(40) CHARACTER SET SJIS_0208 NOT NULL,
  FKEY   VARCHAR(40) CHARACTER SET SJIS_0208 NOT NULL,
  FTYPE  VARCHAR(10) CHARACTER SET SJIS_0208 DEFAULT '',
  FVALUE BLOB SUB_TYPE 0,
  CONSTRAINT PK_ACCREG_BLOB_BINARY PRIMARY KEY (FGROUP, FKEY));
CREATE TABLE MSD_HOUKOKU (
  MDGROUP VARCHAR(40) CHARACTER SET SJIS_0208 NOT NULL,
  MDCODE  VARCHAR(40) CHARACTER SET SJIS_0208 NOT NULL,
  MDTYPE  VARCHAR(10) CHARACTER SET SJIS_0208 DEFAULT '',
  MDTEXT1 VARCHAR(1024) CHARACTER SET SJIS_0208 DEFAULT '',
  CONSTRAINT PK_MSD_HOUKOKU PRIMARY KEY (MDGROUP, MDCODE));
CREATE TABLE OPINF (
  REC       INTEGER NOT NULL PRIMARY KEY,
  OPCODE    INTEGER DEFAULT 0,
  JOBNAME   VARCHAR(100) CHARACTER SET SJIS_0208 DEFAULT '',
  STATE     VARCHAR(20) CHARACTER SET SJIS_0208 DEFAULT '');
INSERT INTO OPINF (REC, OPCODE, JOBNAME, STATE) VALUES (1, 10001, '仕訳入力', '正常終了');
INSERT INTO OPINF (REC, OPCODE, JOBNAME, STATE) VALUES (2, 10001, '元帳', 'エラー終了');
COMMIT;
)";

// The system schema with the server-side file procedures declared.
inline std::string systemSchemaWithFileProcedures() {
    return std::string(kSystemSchema) + testsupport::readFile(testsupport::schemaDir() / "udr" / "declare.sql") +
           "\nCOMMIT;\n";
}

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

    // A system database (DataDefFile) in its own folder, which becomes SystemDef.SysDir.
    testsupport::TestDatabase& systemDb(const std::string& sql = kSystemSchema, bool viaServer = false) {
        auto& d = add(sql, DataDefFile, viaServer);
        SystemDef.SysDir = d.folder().string();
        return d;
    }
    // A company database (DataFile) in its own folder, which becomes SystemDef.DataDir.
    testsupport::TestDatabase& companyDb(const std::string& sql = kCompanySchema, bool viaServer = false) {
        auto& d = add(sql, DataFile, viaServer);
        SystemDef.DataDir = d.folder().string();
        return d;
    }
    testsupport::TestDatabase& add(const std::string& sql, const std::string& fileName, bool viaServer) {
        databases.push_back(std::make_unique<testsupport::TestDatabase>(
            sql, testsupport::TestDatabaseOptions().setFileName(fileName).setViaServer(viaServer)));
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
