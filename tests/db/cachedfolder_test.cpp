// The folders of the test cache: made once per key, kept only when made whole, copied per test.
#include "tests/support/cachedfolder.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Each test gets a temporary root of its own with the cache placed below it, so no entry outlives
// a test and every count of makes starts from an empty cache. Entries are expected at
// cache/kind/key.
class CachedFolder : public ::testing::Test {
protected:
    // Has to be set before the first cachedFolder call of a test. The cache folder itself is not
    // made here, so that first call also has to make the missing parents.
    void SetUp() override { ::setenv("RENDO_TEST_DB_CACHE", (root.path() / "cache").c_str(), 1); }
    // The variable is removed, not put back: a value set outside the program is gone after the
    // first test of this fixture.
    void TearDown() override { ::unsetenv("RENDO_TEST_DB_CACHE"); }
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
    // failed stat is recorded as a failure and gives 0, as st starts zeroed.
    unsigned modeOf(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }
    testsupport::TempDir root{"rendo-cachedfolder"};
};

}  // namespace

TEST_F(CachedFolder, AMakeThatFailsOrWasStoppedLeavesNothingAndIsMadeAgain) {
    const fs::path kind = root.path() / "cache" / "things";
    int makes = 0;
    auto make = [&](const fs::path& f) {
        ++makes;
        testsupport::writeFile(f / "whole", "made");
    };
    EXPECT_THROW(testsupport::cachedFolder("things", "k1",
                                           [&](const fs::path& f) {
                                               // Written before the throw, so that there is
                                               // something to take away.
                                               testsupport::writeFile(f / "half", "x");
                                               throw std::runtime_error("stopped");
                                           }),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(kind / "k1"));
    EXPECT_FALSE(fs::exists(kind / "k1.building")) << "a failed make is taken away";

    // A run killed while making leaves its temporary folder: the next request makes it afresh.
    fs::create_directories(kind / "k1.building");
    // The make below writes only "whole", so a "half" in the finished entry would show that the
    // leftover folder was used again.
    testsupport::writeFile(kind / "k1.building" / "half", "x");
    const fs::path entry = testsupport::cachedFolder("things", "k1", make);
    EXPECT_EQ(entry, kind / "k1");
    EXPECT_EQ(makes, 1);
    EXPECT_TRUE(fs::exists(entry / "whole"));
    EXPECT_FALSE(fs::exists(entry / "half")) << "nothing of the stopped make";
    EXPECT_FALSE(fs::exists(kind / "k1.building"));

    EXPECT_EQ(testsupport::cachedFolder("things", "k1", make), entry);
    EXPECT_EQ(makes, 1) << "made once";
    testsupport::cachedFolder("things", "k2", make);
    EXPECT_EQ(makes, 2) << "another key is another entry";
}

TEST_F(CachedFolder, ACopyKeepsTheModesAndIsItsOwn) {
    const fs::path entry = testsupport::cachedFolder("things", "k", [](const fs::path& f) {
        fs::create_directories(f / "sub");
        testsupport::writeFile(f / "sub" / "a.sql", "A");
        testsupport::writeFile(f / "b.sql", "B");
        // Set outright with replace, so the umask has no say. 0640 and 0750 differ from the common
        // 0644 and 0755, which a copy made with default modes would show.
        fs::permissions(f / "sub" / "a.sql", fs::perms(0640), fs::perm_options::replace);
        fs::permissions(f / "sub", fs::perms(0750), fs::perm_options::replace);
    });
    const fs::path copy = root.path() / "copy";
    fs::create_directories(copy);
    testsupport::copyFolderContents(entry, copy);
    EXPECT_EQ(testsupport::readFile(copy / "sub" / "a.sql"), "A");
    EXPECT_EQ(modeOf(copy / "sub" / "a.sql"), 0640u);
    // The setgid bit comes from the test's folder (shared with the database server), not the copy.
    EXPECT_EQ(modeOf(copy / "sub") & 0777u, 0750u);

    // A removal would reach the entry through a linked folder, and a rewrite could through a
    // linked file; the entry must notice neither.
    fs::remove(copy / "sub" / "a.sql");
    testsupport::writeFile(copy / "b.sql", "changed");
    EXPECT_EQ(testsupport::readFile(entry / "sub" / "a.sql"), "A") << "the entry stays as made";
    EXPECT_EQ(testsupport::readFile(entry / "b.sql"), "B");
    const fs::path second = root.path() / "second";
    // Unlike the first target, this one does not exist yet: the copy has to make it.
    testsupport::copyFolderContents(entry, second);
    EXPECT_EQ(testsupport::readFile(second / "b.sql"), "B");
}

TEST_F(CachedFolder, TheKeyFollowsEveryFieldAndTheFilesOfAFolder) {
    using testsupport::CacheKey;
    // Both sides join to "abc", so the key must also depend on where one field ends and the next
    // begins.
    EXPECT_NE(CacheKey().add("ab").add("c").hex(), CacheKey().add("a").add("bc").hex());
    const fs::path dir = root.path() / "src";
    fs::create_directories(dir / "x");
    testsupport::writeFile(dir / "x" / "one.sql", "1");
    const std::string before = CacheKey().addFolder(dir).hex();
    EXPECT_EQ(CacheKey().addFolder(dir).hex(), before);
    // The new content has the length of the old, so a key built from names and sizes alone would
    // miss the change.
    testsupport::writeFile(dir / "x" / "one.sql", "2");
    const std::string changed = CacheKey().addFolder(dir).hex();
    EXPECT_NE(changed, before);
    testsupport::writeFile(dir / "two.sql", "");
    EXPECT_NE(CacheKey().addFolder(dir).hex(), changed) << "a new empty file";
}

TEST_F(CachedFolder, AnEntryItsCheckFindsNotWholeIsMadeAgain) {
    const fs::path kind = root.path() / "cache" / "things";
    int makes = 0;
    auto make = [&](const fs::path& f) {
        ++makes;
        testsupport::writeFile(f / "record", "made");
    };
    auto whole = [](const fs::path& f) { return fs::exists(f / "record"); };
    fs::create_directories(kind / "k");
    // The entry lies under its final name, not as k.building, so its mere existence would pass for
    // a finished one; only the check passed as the fourth argument can tell.
    testsupport::writeFile(kind / "k" / "half", "x");
    const fs::path entry = testsupport::cachedFolder("things", "k", make, whole);
    EXPECT_EQ(makes, 1);
    EXPECT_TRUE(fs::exists(entry / "record"));
    EXPECT_FALSE(fs::exists(entry / "half")) << "nothing of the entry that was not whole";
    EXPECT_EQ(testsupport::cachedFolder("things", "k", make, whole), entry);
    EXPECT_EQ(makes, 1) << "a whole entry is kept";
}
