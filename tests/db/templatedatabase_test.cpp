// The templates that test databases are copied from: built once per set of scripts and kept only
// when every script ran to its end.
#include "db/statement.h"
#include "db/transaction.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::size_t templatesIn(const fs::path& cache) {
    std::size_t n = 0;
    if (!fs::exists(cache)) return 0;
    for (const auto& e : fs::directory_iterator(cache))
        if (e.path().extension() == ".fdb") ++n;
    return n;
}

std::string tableCount(const testsupport::TestDatabase& d) {
    db::Attachment a = d.attach();
    db::Transaction tr(a);
    tr.start();
    db::Statement q(tr, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('FIRST_TABLE', 'LAST_TABLE')");
    q.execute();
    std::string n = q.fetch() ? q.field(0).asStringTrimmed() : "";
    q.close();
    tr.commit();
    return n;
}

class TemplateDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("RENDO_TEST_DB_CACHE", (root.path() / "cache").c_str(), 1);
        script = root.file("two-tables.sql");
        testsupport::writeFile(script, "CREATE TABLE FIRST_TABLE (A INTEGER);\nCREATE TABLE LAST_TABLE (B INTEGER);\n");
    }
    void TearDown() override {
        ::unsetenv("RENDO_TEST_DB_CACHE");
        ::unsetenv("RENDO_ISQL");
    }
    testsupport::TempDir root{"rendo-template"};
    fs::path script;
};

}  // namespace

// isql interrupted by SIGINT (a Ctrl+C of the test run reaches every process of it) ends with
// status 0, no output and its script not run: that run must not become the template.
TEST_F(TemplateDatabase, AnIsqlRunThatStopsBeforeTheEndOfItsScriptLeavesNoTemplate) {
    const fs::path stub = root.file("interrupted-isql");
    testsupport::writeFile(stub, "#!/bin/sh\n# connects, runs nothing and ends well, as an interrupted isql does\n"
                                 "for last; do :; done\nexec /usr/bin/isql-fb -q -i /dev/null \"$last\"\n");
    ::chmod(stub.c_str(), 0700);
    ::setenv("RENDO_ISQL", stub.c_str(), 1);
    EXPECT_THROW(testsupport::TestDatabase::fromScripts({script}), std::runtime_error);
    EXPECT_EQ(templatesIn(root.path() / "cache"), 0u) << "nothing is kept";

    ::unsetenv("RENDO_ISQL");
    testsupport::TestDatabase d = testsupport::TestDatabase::fromScripts({script});
    EXPECT_EQ(tableCount(d), "2") << "the next run builds the whole template";
    EXPECT_EQ(templatesIn(root.path() / "cache"), 1u);
    testsupport::TestDatabase again = testsupport::TestDatabase::fromScripts({script});
    EXPECT_EQ(tableCount(again), "2");
    EXPECT_EQ(templatesIn(root.path() / "cache"), 1u) << "built once";
}
