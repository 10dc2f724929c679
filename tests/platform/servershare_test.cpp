// The modes of the folders and files the system makes for data sets: their owner's alone, or the
// database server's group's below a folder shared with it, whatever the umask and whatever mode
// they were copied with.
#include "platform/servershare.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

mode_t entryMode(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

gid_t groupOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_gid : static_cast<gid_t>(-1);
}

}  // namespace

TEST(DataModes, FoldersMadeAndDataCopiedTakeTheirFoldersModeWhateverTheUmask) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to give a folder to the server's group";
    const group* server = ::getgrnam(platform::DatabaseServerGroup);
    if (!server) GTEST_SKIP() << "no group " << platform::DatabaseServerGroup;
    testsupport::TempDir dir("rendo-datamodes");
    // A data set as a copy brings it: the engine's 0660, a settings file 0644, a folder 0755.
    const fs::path source = dir.file("source");
    fs::create_directories(source / "001");
    testsupport::writeFile(source / "vqacc.fdb", "db");
    testsupport::writeFile(source / "vqacc.ini", "ini");
    testsupport::writeFile(source / "001" / "vqacc.fdb", "child");
    fs::create_symlink("vqacc.fdb", source / "alias");
    ::chmod((source / "vqacc.fdb").c_str(), 0660);
    ::chmod((source / "vqacc.ini").c_str(), 0644);
    ::chmod((source / "001" / "vqacc.fdb").c_str(), 0666);
    ::chmod((source / "001").c_str(), 0755);
    const fs::path mine = dir.file("mine"), shared = dir.file("shared");
    fs::create_directories(mine);
    fs::create_directories(shared);
    testsupport::giveToOrdinaryUser(dir.path().string());
    ASSERT_EQ(::chmod(mine.c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), server->gr_gid), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02770), 0);
    struct Case {
        const char* what;
        fs::path folder;
        mode_t file, folderMode;
        gid_t group;
    };
    const std::vector<Case> cases = {
        {"a folder of the user's (0755)", mine, 0600, 0700, testsupport::ordinaryGid()},
        {"a folder shared with the server's group (2770)", shared, 0660, 02770, server->gr_gid},
    };
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mask == 022 ? ", umask 022" : ", umask 077"));
            const fs::path made = c.folder / ("made" + std::to_string(mask)), pasted = c.folder / ("pasted" + std::to_string(mask));
            const int status = testsupport::runAsClerk(
                [&] {
                    ::umask(mask);
                    std::error_code ec;
                    if (!platform::makeDataFolder(made / "a" / "b", ec)) return 1;
                    // A paste: the folder copied as it stands, then given its new place's modes.
                    if (!platform::makeDataFolder(pasted, ec)) return 2;
                    fs::copy(source, pasted, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
                    if (ec) return 3;
                    return platform::settleDataModes(pasted) ? 0 : 4;
                },
                server->gr_gid);
            ASSERT_EQ(status, 0);
            for (const fs::path& d : {made, made / "a", made / "a" / "b", pasted, pasted / "001"}) {
                EXPECT_EQ(entryMode(d), c.folderMode) << d;
                EXPECT_EQ(groupOf(d), c.group) << d;
            }
            for (const fs::path& f : {pasted / "vqacc.fdb", pasted / "vqacc.ini", pasted / "001" / "vqacc.fdb"}) {
                EXPECT_EQ(entryMode(f), c.file) << f;
                EXPECT_EQ(groupOf(f), c.group) << f;
            }
            EXPECT_TRUE(fs::is_symlink(pasted / "alias")) << "a link is left as it is";
            EXPECT_EQ(platform::dataFileMode(made), c.file);
        }
    }
    // A folder of another group is no shared folder, nor is one without the setgid bit (what is
    // made inside would not get the group).
    ::chmod(shared.c_str(), 0770);
    EXPECT_FALSE(platform::sharedWithDatabaseServer(shared));
    EXPECT_FALSE(platform::sharedWithDatabaseServer(mine));
}
