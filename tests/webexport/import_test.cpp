// The dump of a demo company imported into MariaDB with the templates, and the password zip
// opened with unzip.
#include "tests/webexport/standins.h"
#include "tests/webexport/webtest.h"
#include "tools/demo/lib/democompany.h"
#include "tools/demo/lib/demobuild.h"
#include "webexport/acczip.h"

#include <unistd.h>

namespace webtest {
namespace {

namespace fs = std::filesystem;

// Builds one demo company, plants names that are hard to quote, dumps the database and runs the
// dump in a real MariaDB. What the server then returns is compared with what Firebird held, so an
// escaping mistake shows as a failed script or a changed value.
TEST(WebDumpImport, DemoCompanyImportsIntoMariaDb) {
    if (!MariaDbStandIn::available()) GTEST_SKIP() << "mariadbd is not installed (scripts/setup)";
    testsupport::TempDir tmp{"rendo-webimport"};
    demo::Options o;
    o.dir = tmp.path() / "demo";
    o.operators = demo::demoOperators("Kanri-2024", "tantou#1");
    o.companies = {demo::corporationCompany()};
    o.schemaDir = testsupport::schemaDir();
    demo::Installation inst = demo::createInstallation(o);
    ASSERT_TRUE(fs::exists(inst.dir / "init" / "tesmirun_empty_data.sql"));

    db::Attachment att((inst.companies[0].folder / "vqacc.fdb").string(),
                       db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    int journal = 0;
    {
        // The edits are committed in a transaction of their own before the dump's transaction
        // exists, so the dump can see them.
        db::Transaction t(att);
        t.start();
        // Firebird doubles a quote and takes a backslash literally, so the stored name is
        // O'Brien\表. MariaDB by default reads a backslash as an escape. In Shift_JIS the last
        // character also ends in the backslash byte.
        exec(t, "UPDATE BUMONMST SET BNAME = 'O''Brien\\表' WHERE BCODE = (SELECT MIN(BCODE) FROM BUMONMST)");
        exec(t, "INSERT INTO GROUPMST (GCODE, GNAME) VALUES ('Q1', 'It''s\\')");
        db::Statement c(t, "SELECT COUNT(*) FROM SIWAKE");
        c.execute();
        c.fetch();
        journal = c.field(std::size_t{0}).asInt();
        t.commit();
    }
    ASSERT_GT(journal, 100);

    RecordingPresenter ui;
    db::Transaction tr(att);
    auto src = testSource(tmp.path() / "temp");
    src.installDir = inst.dir;
    webexport::TWebDbSqlDump w(att, tr, src);
    w.setDatabaseName("tesmir_d_ABCD1234EFGH_3");
    ASSERT_TRUE(w.WriteDump()) << w.lastError();

    MariaDbStandIn maria;
    std::string error;
    ASSERT_TRUE(maria.runScript(w.DumpPath(), &error)) << error;
    EXPECT_EQ(maria.query("SELECT COUNT(*) FROM tesmir_d_ABCD1234EFGH_3.SIWAKE"), std::to_string(journal) + "\n");
    EXPECT_EQ(maria.query("SELECT GNAME FROM tesmir_d_ABCD1234EFGH_3.GROUPMST WHERE GCODE='Q1'"), "It's\\\n");
    // After the C++ escapes MariaDB receives 'O\'Brien\\表', which it reads as O'Brien\表, the name
    // stored above.
    EXPECT_EQ(maria.query("SELECT COUNT(*) FROM tesmir_d_ABCD1234EFGH_3.BUMONMST WHERE BNAME='O\\'Brien\\\\表'"), "1\n");
    EXPECT_EQ(maria.query("SELECT COUNT(*) FROM tesmir_d_ABCD1234EFGH_3.ACCREG WHERE AGROUP='決算書'"), "4\n");
    EXPECT_NE(maria.query("SELECT COUNT(*) FROM tesmir_d_ABCD1234EFGH_3.KAMOKUMST"), "0\n");
}

TEST(WebDumpZip, OpensWithUnzipAndThePassword) {
    if (access("/usr/bin/unzip", X_OK) != 0) GTEST_SKIP() << "unzip is not installed";
    testsupport::TempDir tmp{"rendo-webzip"};
    fs::create_directories(tmp.path() / "sub");
    const fs::path file = tmp.path() / "sub" / "vqacc.sql";
    testsupport::writeFile(file, "SELECT 1;\r\n");
    const fs::path zip = tmp.path() / "vqacc.zip";
    // An older file already stands at the target path; the checks below pass only if it is
    // replaced.
    testsupport::writeFile(zip, "old");
    ASSERT_EQ(webexport::ZipFiles(zip, {file}, "Trevol5817"), webexport::ZipOk);
    const fs::path out = tmp.path() / "out.txt";
    // With -p unzip writes just the entry's bytes to the output, so the CR LF ending is compared
    // too.
    EXPECT_EQ(runCommand({"/usr/bin/unzip", "-P", "Trevol5817", "-p", zip.string(), "vqacc.sql"}, {}, out), 0);
    EXPECT_EQ(readText(out), "SELECT 1;\r\n");
    EXPECT_NE(runCommand({"/usr/bin/unzip", "-P", "wrong", "-t", zip.string()}, {}, out), 0);
    EXPECT_EQ(runCommand({"/usr/bin/unzip", "-Z1", zip.string()}, {}, out), 0);
    EXPECT_EQ(readText(out), "vqacc.sql\n");  // one entry, no folders

    // A missing source fails the call, and the good archive made above at the same path is gone as
    // well.
    EXPECT_NE(webexport::ZipFiles(zip, {tmp.path() / "missing.sql"}, "x"), webexport::ZipOk);
    EXPECT_FALSE(fs::exists(zip));
}

}  // namespace
}  // namespace webtest
