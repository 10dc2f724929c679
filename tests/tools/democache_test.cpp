// The tests' cache of demo installations: a copy is the installation createInstallation builds in
// the copy's folder, built once per key; an interrupted build is never taken for a whole one.
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/inifile.h"
#include "tests/support/democache.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"
#include "tools/demo/lib/demobuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives one string per row, the columns joined with "|". The attachment lives only as long as the
// call, so the file is free again for the next one to open it. Rows come in the order the query
// gives them, so a query with several rows needs an ORDER BY to be comparable.
std::vector<std::string> rowsOf(const fs::path& db, const std::string& sql) {
    db::Attachment a(db.string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    db::Transaction tr(a);
    tr.start();
    db::Statement q(tr, sql);
    q.execute();
    std::vector<std::string> out;
    while (q.fetch()) {
        std::string row;
        // Trimmed, so that the blanks padding a CHAR column do not show up in the expected
        // strings.
        for (std::size_t i = 0; i < q.columnCount(); ++i) row += (i ? "|" : "") + q.field(i).asStringTrimmed();
        out.push_back(row);
    }
    q.close();
    tr.commit();
    return out;
}

// Paths relative to dir, folders included, so that trees in different places compare equal. Only
// names are compared, not contents.
std::set<std::string> filesUnder(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(fs::relative(e.path(), dir).string());
    return out;
}

// Gives each test an empty cache of its own under root. root is a member, so it exists before
// SetUp builds the cache path from it and is removed only after TearDown.
class DemoCache : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("RENDO_TEST_DB_CACHE", (root.path() / "cache").c_str(), 1); }
    void TearDown() override { ::unsetenv("RENDO_TEST_DB_CACHE"); }
    // Only the folder differs from call to call; everything else is the same, so that all these
    // installations share one cache entry.
    demo::Options options(const fs::path& dir) const {
        demo::Options o;
        o.dir = dir;
        o.operators = demo::demoOperators("demo-admin", "demo-user");
        o.companies = {demo::corporationCompany()};
        o.schemaDir = testsupport::schemaDir();
        return o;
    }
    std::size_t entries() const {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(testsupport::demoCacheDir()))
            if (e.is_directory() && e.path().extension().empty()) ++n;
        return n;
    }
    testsupport::TempDir root{"rendo-democache"};
};

}  // namespace

TEST_F(DemoCache, ACopyIsTheInstallationBuiltInItsFolder) {
    // Built directly, without the cache, as the reference that the copy is compared with.
    const demo::Installation built = demo::createInstallation(options(root.path() / "built"));
    const demo::Installation copy = testsupport::demoInstallation(options(root.path() / "copied"));
    EXPECT_EQ(copy.dir, root.path() / "copied");
    EXPECT_EQ(copy.sysDir, copy.dir / "common" / demo::HomeDirName / "data");
    // The expected path is the built one with its leading folder exchanged for the copy's.
    EXPECT_EQ(copy.settingsFile, built.settingsFile.string().replace(0, built.dir.string().size(), copy.dir.string()));
    ASSERT_EQ(copy.companies.size(), 1u);
    EXPECT_EQ(copy.companies[0].folder, copy.sysDir / "0001");
    EXPECT_EQ(copy.companies[0].entries, built.companies[0].entries);
    EXPECT_EQ(filesUnder(copy.dir), filesUnder(built.dir));

    // Every name of the folder follows the copy; the rest is as built.
    const auto moved = [&](std::vector<std::string> rows) {
        // PASNAME, PATH and the like may hold the installation's folder, so the expected rows are
        // the built ones with that folder renamed. A path the cache forgot to rewrite then shows
        // up as a difference.
        for (auto& r : rows) r = testsupport::democache_detail::replaced(r, built.dir.string(), copy.dir.string());
        return rows;
    };
    for (const char* sql : {"SELECT REC, PASNAME, ENTTEXT, SHOUGOU FROM DATALIST ORDER BY REC",
                            "SELECT REC, ORDERKBN, NAME, PATH FROM DATAPLACEMAN ORDER BY REC",
                            "SELECT GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD FROM OPERATOR ORDER BY 1, 2"}) {
        SCOPED_TRACE(sql);
        const auto want = moved(rowsOf(built.systemDatabase(), sql));
        // Without this, two empty results would count as equal and the comparison would prove
        // nothing.
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(rowsOf(copy.systemDatabase(), sql), want);
    }
    EXPECT_EQ(platform::IniFile(copy.settingsFile).readString("LOCAL", "SYSDIR"), copy.sysDir.string());
    EXPECT_EQ(rowsOf(copy.companies[0].folder / "vqacc.fdb", "SELECT COUNT(*), SUM(KINGAKU) FROM SIWAKE"),
              rowsOf(built.companies[0].folder / "vqacc.fdb", "SELECT COUNT(*), SUM(KINGAKU) FROM SIWAKE"));
    for (const auto& f : {fs::path("program/AppInfo.ini"), fs::path("common") / demo::HomeDirName / "data/0001/vqacc.ini"})
        EXPECT_EQ(fs::status(copy.dir / f).permissions(), fs::status(built.dir / f).permissions()) << f;
    // Just the entry made for "copied": the direct build left none behind.
    EXPECT_EQ(entries(), 1u);

    // A second copy comes from the same entry; a change to the first is not in it.
    {
        // The block closes this attachment, and with it the hold on the file, before the next
        // installation is made and read.
        db::Attachment a(copy.systemDatabase().string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        a.executeImmediate("UPDATE DATALIST SET ENTTEXT = 'changed' WHERE REC = 1");
    }
    const demo::Installation second = testsupport::demoInstallation(options(root.path() / "second"));
    EXPECT_EQ(entries(), 1u);
    const auto name = rowsOf(built.systemDatabase(), "SELECT ENTTEXT FROM DATALIST WHERE REC = 1");
    ASSERT_EQ(name.size(), 1u);
    // Both halves matter: PASNAME must name the second copy's own folder, and ENTTEXT must be the
    // built text, not 'changed', which would mean that the first copy shared its file with the
    // entry.
    EXPECT_EQ(rowsOf(second.systemDatabase(), "SELECT PASNAME, ENTTEXT FROM DATALIST WHERE REC = 1"),
              std::vector<std::string>{(second.sysDir / "0001").string() + "|" + name[0]});
}

TEST_F(DemoCache, AnInterruptedBuildIsBuiltAgain) {
    // What an interrupted run leaves: a half-built folder, and an entry folder without its record.
    const fs::path cache = testsupport::demoCacheDir();
    fs::create_directories(cache);
    demo::Options o = options(root.path() / "first");
    // The key has to be the one demoInstallation works out for the same options; otherwise the
    // leftovers below would lie under another name and not be met at all.
    const std::string key = testsupport::democache_detail::keyOf(o, o.schemaDir);
    fs::create_directories(cache / (key + ".building") / "demo");
    // The folder already has its final name, so its existence alone must not count as a finished
    // entry. Taking it would copy an empty "demo".
    fs::create_directories(cache / key / "demo");
    const demo::Installation inst = testsupport::demoInstallation(o);
    EXPECT_FALSE(fs::exists(cache / (key + ".building")));
    // entry.txt is the record that makes an entry whole, and it is what the folder set up above
    // lacked.
    EXPECT_TRUE(fs::exists(cache / key / "entry.txt"));
    // The one company of options() is listed, so the installation came from a full build and not
    // from the empty leftovers.
    EXPECT_EQ(rowsOf(inst.systemDatabase(), "SELECT COUNT(*) FROM DATALIST"), std::vector<std::string>{"1"});
}
