/*
 * Runs the shell file operations against real files: the path guard, deletion for good or into the
 * trash, copying, moving, and the modes given to new files. The fixture points HOME and
 * XDG_DATA_HOME into a temporary folder, so home protection and the trash act on folders the test
 * made. Tests write files with put, call an operation, then read the result back with get and look
 * in ui.shown for the error messages. Two tests need more than the temporary folder: one a second
 * file system, the other superuser rights and the database server's group. These skip themselves
 * when the machine lacks it.
 */
#include "core/shellfileops.h"

#include "core/sysfolders.h"
#include "platform/servershare.h"
#include "scriptedui.h"
#include "tests/support/childprocess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <fstream>
#include <sstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::ScriptedPresenter;
using testing_support::TempDir;

namespace {

// Creates the parent folders first because ofstream does not. The stream is a temporary that
// closes at the end of the statement, so the data is readable by the next line. An existing file
// is truncated.
void put(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// A missing file gives an empty string, not an error. Comparing with non-empty text therefore also
// proves that the file exists, but an empty result alone would prove nothing.
std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ShellFileOps : public ::testing::Test {
protected:
    void SetUp() override {
        home = tmp.path / "home" / "user";
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        // The folder itself is not created here, so a test that expects files under xdg/Trash also
        // shows that the trash creates its own folders.
        setenv("XDG_DATA_HOME", (tmp.path / "xdg").c_str(), 1);
    }
    // Declared first and so destroyed last. The fixture is built anew for each test, which gives
    // each one an empty folder and an empty list of shown messages.
    TempDir tmp;
    fs::path home;
    ScriptedPresenter ui;
};

}  // namespace

TEST_F(ShellFileOps, RefusesRootSystemDirectoriesAndHomeAfterNormalising) {
    // The link's own path looks harmless; it can be refused only by following it to its target.
    fs::create_symlink("/", tmp.path / "toroot");
    fs::create_directories(tmp.path / "data");
    struct Case {
        std::string path;
        bool allowed;
    };
    // Refusal is not by prefix: /usr is refused while /usr/share/zarufen-rendo is allowed, and
    // home is refused while home/work is allowed. Neither home/work nor home/sub is created here,
    // so the answer must also come out right for paths that do not exist.
    const Case cases[] = {
        {"", false}, {"   ", false}, {"/", false}, {"//", false}, {"/usr", false}, {"/usr/", false},
        {"/usr/../usr/./", false}, {"/etc", false}, {"/var/lib", false}, {"/home", false}, {"/tmp", false},
        {"/proc/self", false}, {"/dev/null", false}, {"/tmp/*", false} /* judged by its folder */,
        {home.string(), false}, {home.string() + "/", false}, {(home / "sub" / "..").string(), false},
        {(tmp.path / "toroot").string(), false} /* a link to the root */,
        {(tmp.path / "data").string(), true}, {(tmp.path / "data" / "*").string(), true},
        {(home / "work").string(), true}, {"/usr/share/zarufen-rendo", true}, {"/var/lib/zarufen", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsShellTargetAllowed(c.path), c.allowed) << "'" << c.path << "'";

    // The rule for saving is looser than the rule for deleting: the home folder is refused as a
    // shell target above but accepted as a save folder here.
    EXPECT_TRUE(IsProtectedSaveFolder("/"));
    EXPECT_TRUE(IsProtectedSaveFolder("/usr/"));
    EXPECT_FALSE(IsProtectedSaveFolder(home.string())) << "saving into the home folder is normal";
    EXPECT_FALSE(IsProtectedSaveFolder((tmp.path / "data").string()));
}

TEST_F(ShellFileOps, DeleteRemovesTreesAndRefusesProtectedPaths) {
    EXPECT_FALSE(ShFileOpDelete("/", FO_DELETE, false, true));
    EXPECT_FALSE(ShFileOpDelete(home.string() + "/", FO_DELETE, false, true));
    // The protected path is reported before the operation is judged: a rename, which is not
    // carried out for an ordinary file either, still gets the protection message, with its own
    // verb.
    EXPECT_FALSE(ShFileOpDelete("/", FO_RENAME, false, true));
    // An ASSERT, because the indexes below would read past the end if fewer messages had been
    // shown.
    ASSERT_EQ(ui.shown.size(), 3u);
    EXPECT_EQ(ui.shown[0].text, "ルート・システムディレクトリは、削除できません。</> \r");
    EXPECT_EQ(ui.shown[0].kind, ui::MsgKind::Error);
    // The message quotes the path as the caller passed it, trailing slash included, not the
    // normalised form used for the decision.
    EXPECT_EQ(ui.shown[1].text, "ルート・システムディレクトリは、削除できません。<" + home.string() + "/> \r");
    EXPECT_EQ(ui.shown[2].text, "ルート・システムディレクトリは、変更できません。</> \r");
    EXPECT_TRUE(fs::exists(home));

    // A folder with contents; a link inside is removed, its target kept.
    const fs::path keep = tmp.path / "keep.txt";
    put(keep, "keep");
    put(tmp.path / "data" / "sub" / "f.txt", "f");
    // If deletion followed this link, keep.txt would be lost; the check on its content below
    // guards against that.
    fs::create_symlink(keep, tmp.path / "data" / "link");
    ui.shown.clear();
    // The third argument chooses the trash (true) or final removal (false), the fourth whether an
    // error is shown.
    EXPECT_TRUE(ShFileOpDelete((tmp.path / "data").string(), FO_DELETE, false, true));
    EXPECT_FALSE(fs::exists(tmp.path / "data"));
    EXPECT_EQ(get(keep), "keep");
    EXPECT_TRUE(ui.shown.empty());

    // Missing: false, with an error only when errors are to be shown.
    EXPECT_FALSE(ShFileOpDelete((tmp.path / "data").string(), FO_DELETE, false, false));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(ShFileOpDelete((tmp.path / "data").string(), FO_DELETE, false, true));
    EXPECT_EQ(ui.shown.size(), 1u);

    // Rename has no target and other operations are not carried out.
    EXPECT_FALSE(ShFileOpDelete(keep.string(), FO_RENAME, false, true));
    // Both calls return false and must leave the file as it was. An operation that is not
    // supported must never fall through to deletion.
    EXPECT_FALSE(ShFileOpDelete(keep.string(), FO_COPY, false, true));
    EXPECT_EQ(get(keep), "keep");
}

TEST_F(ShellFileOps, DeleteWithUndoMovesIntoTheTrash) {
    // The folder name has a blank and non-ASCII letters so that the escaping of the stored path is
    // put to the test.
    const fs::path file = tmp.path / "データ 1" / "vqacc.ini";
    put(file, "one");
    EXPECT_TRUE(ShFileOpDelete(file.string(), FO_DELETE, true, true));
    EXPECT_FALSE(fs::exists(file));
    const fs::path trash = tmp.path / "xdg" / "Trash";
    EXPECT_EQ(get(trash / "files" / "vqacc.ini"), "one");
    const std::string info = get(trash / "info" / "vqacc.ini.trashinfo");
    // rfind with start position 0 can match only at the beginning, so this is a starts-with check:
    // the header and the Path line must come first, in this order.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The original path, URL-escaped (the blank and the Japanese name).
    EXPECT_NE(info.find("Path=" + tmp.path.string() + "/%E3%83%87%E3%83%BC%E3%82%BF%201/vqacc.ini\n"), std::string::npos)
        << info;
    // Only the first two digits of the year are compared, as the rest depends on the clock.
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;

    // The same name again takes a free one; folders go in whole.
    put(file, "two");
    put(tmp.path / "folder" / "inner.txt", "inner");
    EXPECT_TRUE(ShFileOpDelete(file.string(), FO_DELETE, true, true));
    EXPECT_TRUE(ShFileOpDelete((tmp.path / "folder").string(), FO_DELETE, true, true));
    EXPECT_EQ(get(trash / "files" / "vqacc.ini"), "one");
    // The number goes after the whole name, extension included, and the info file takes the same
    // number. The two must stay in step, or an entry in the trash would lose its original path.
    EXPECT_EQ(get(trash / "files" / "vqacc.ini.2"), "two");
    EXPECT_TRUE(fs::exists(trash / "info" / "vqacc.ini.2.trashinfo"));
    EXPECT_EQ(get(trash / "files" / "folder" / "inner.txt"), "inner");
    EXPECT_TRUE(ui.shown.empty());
}

// A trash on another file system takes a copy, then the original is removed. When the original
// cannot be removed whole, the copy in the trash is the one whole copy of what went: it stays.
TEST_F(ShellFileOps, ATrashCopyStaysWhenTheOriginalCannotBeRemovedWhole) {
    const fs::path shm = "/dev/shm";
    struct stat a {}, b {};
    // Equal device numbers mean one file system, where a plain rename would do and the
    // copy-then-remove path would not be reached.
    if (::stat(shm.c_str(), &a) != 0 || ::stat(tmp.path.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    // The process id keeps test runs at the same time from sharing a folder.
    const fs::path data = shm / ("rendo-trash-" + std::to_string(::getpid()));
    fs::create_directories(data);
    // This folder lies outside tmp, so it needs its own clean-up. A destructor also runs when the
    // test leaves early, and the error_code overload keeps it from throwing.
    struct Remove {
        fs::path p;
        ~Remove() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{data};
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const fs::path src = tmp.path / "data" / "0001";
    // With many files beside the locked folder, removal may already have taken some of them when
    // it fails. Those then exist only in the trash copy.
    for (int i = 0; i < 20; ++i) put(src / ("f" + std::to_string(i)), "file " + std::to_string(i));
    put(src / "ro" / "inner", "inner");
    // The superuser is not bound by mode bits, so the 0555 folder stops the removal only when an
    // ordinary user tries it.
    testsupport::giveToOrdinaryUser(tmp.path.string());
    testsupport::giveToOrdinaryUser(data.string());
    ::chmod((src / "ro").c_str(), 0555);  // its file cannot be removed by its owner

    // The child returns 1 if the move claims success and 0 if it reports failure, so the status of
    // 0 expected below means that the failure was reported.
    const auto r = testsupport::runInChild([&] { return MoveToTrash(src.string()) ? 1 : 0; }, true);
    ::chmod((src / "ro").c_str(), 0755);
    EXPECT_EQ(r.status, 0) << "the move is not reported as done";
    const fs::path copy = data / "Trash" / "files" / "0001";
    // Only the copies are checked, since which of the originals were removed before the failure
    // depends on the order of removal.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(get(copy / ("f" + std::to_string(i))), "file " + std::to_string(i)) << i;
    EXPECT_EQ(get(copy / "ro" / "inner"), "inner");
    EXPECT_TRUE(fs::exists(data / "Trash" / "info" / "0001.trashinfo"));
    EXPECT_EQ(get(src / "ro" / "inner"), "inner") << "what could not be removed is still in place";
}

TEST_F(ShellFileOps, CopyAndMove) {
    const fs::path src = tmp.path / "src";
    put(src / "vqacc.fdb", "db");
    put(src / "vqacc.ini", "ini");
    put(src / "other.txt", "other");
    put(src / "sub" / "deep.txt", "deep");
    // The link is relative, so a copy of it points to the vqacc.fdb beside it in the new folder.
    fs::create_symlink("vqacc.fdb", src / "alias");

    // A single file to a new name in a folder that does not exist yet.
    EXPECT_TRUE(ShFileOpCopy((src / "vqacc.fdb").string(), (tmp.path / "new" / "copy.fdb").string(), FO_COPY));
    EXPECT_EQ(get(tmp.path / "new" / "copy.fdb"), "db");
    // Into an existing folder, and over an existing file.
    put(tmp.path / "new" / "vqacc.ini", "old");
    EXPECT_TRUE(ShFileOpCopy((src / "vqacc.ini").string(), (tmp.path / "new").string(), FO_COPY));
    EXPECT_EQ(get(tmp.path / "new" / "vqacc.ini"), "ini");
    // Files named like the database with any extension.
    EXPECT_TRUE(ShFileOpCopy((src / "vqacc.*").string(), (tmp.path / "work").string(), FO_COPY));
    EXPECT_EQ(get(tmp.path / "work" / "vqacc.fdb"), "db");
    EXPECT_EQ(get(tmp.path / "work" / "vqacc.ini"), "ini");
    EXPECT_FALSE(fs::exists(tmp.path / "work" / "other.txt"));
    // Every file and folder of a folder; links are copied as links.
    EXPECT_TRUE(ShFileOpCopy((src / "*").string(), (tmp.path / "all").string(), FO_COPY));
    EXPECT_EQ(get(tmp.path / "all" / "sub" / "deep.txt"), "deep");
    EXPECT_TRUE(fs::is_symlink(tmp.path / "all" / "alias"));
    // A folder to a new name.
    EXPECT_TRUE(ShFileOpCopy(src.string(), (tmp.path / "copy").string(), FO_COPY));
    // The target did not exist, so the source folder became it. Where the target exists, as work
    // does in the move below, the folder goes inside under its own name.
    EXPECT_EQ(get(tmp.path / "copy" / "sub" / "deep.txt"), "deep");
    EXPECT_TRUE(ui.shown.empty());

    // Onto itself, or a folder into itself: refused, nothing lost.
    EXPECT_FALSE(ShFileOpCopy((src / "vqacc.fdb").string(), (src / "vqacc.fdb").string(), FO_COPY));
    // The target is the folder the file is already in, so the move would end on the file itself.
    // Removing the source after such a copy would lose the data.
    EXPECT_FALSE(ShFileOpCopy((src / "vqacc.fdb").string(), src.string(), FO_MOVE));
    EXPECT_FALSE(ShFileOpCopy(src.string(), (src / "sub").string(), FO_COPY));
    EXPECT_EQ(get(src / "vqacc.fdb"), "db");
    EXPECT_EQ(ui.shown.size(), 3u);
    EXPECT_FALSE(fs::exists(src / "sub" / "src"));

    // Moves.
    EXPECT_TRUE(ShFileOpCopy((tmp.path / "new" / "copy.fdb").string(), (tmp.path / "moved.fdb").string(), FO_MOVE));
    EXPECT_FALSE(fs::exists(tmp.path / "new" / "copy.fdb"));
    EXPECT_EQ(get(tmp.path / "moved.fdb"), "db");
    EXPECT_TRUE(ShFileOpCopy((tmp.path / "copy").string(), (tmp.path / "work").string(), FO_MOVE));
    EXPECT_EQ(get(tmp.path / "work" / "copy" / "sub" / "deep.txt"), "deep");
    EXPECT_FALSE(fs::exists(tmp.path / "copy"));

    // A missing source and an operation other than move or copy.
    ui.shown.clear();
    EXPECT_FALSE(ShFileOpCopy((src / "none.*").string(), (tmp.path / "x").string(), FO_COPY));
    // A pattern that matches nothing counts as an error, not as an empty success.
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_FALSE(ShFileOpCopy((src / "vqacc.fdb").string(), (tmp.path / "y").string(), FO_DELETE));
    EXPECT_FALSE(fs::exists(tmp.path / "y"));
}

TEST_F(ShellFileOps, CopyRefusesProtectedSourceOrTarget) {
    put(tmp.path / "a.txt", "a");
    EXPECT_FALSE(ShFileOpCopy("/", (tmp.path / "x").string(), FO_COPY));
    // Home is refused as the target of a move even though saving into it is allowed.
    EXPECT_FALSE(ShFileOpCopy((tmp.path / "a.txt").string(), home.string(), FO_MOVE));
    EXPECT_FALSE(ShFileOpCopy("/etc/*", (tmp.path / "x").string(), FO_COPY));
    ASSERT_EQ(ui.shown.size(), 3u);
    EXPECT_EQ(ui.shown[0].text, "指定ディレクトリ[/->" + (tmp.path / "x").string() + "]の複写・移動はできません。 \r");
    EXPECT_EQ(ui.shown[1].text,
              "指定ディレクトリ[" + (tmp.path / "a.txt").string() + "->" + home.string() + "]の複写・移動はできません。 \r");
    EXPECT_TRUE(fs::exists(tmp.path / "a.txt"));
    EXPECT_FALSE(fs::exists(tmp.path / "x"));
}

TEST_F(ShellFileOps, FileCopyReplacesTheTarget) {
    put(tmp.path / "a.txt", "new");
    put(tmp.path / "b.txt", "old");
    EXPECT_TRUE(FileCopy((tmp.path / "a.txt").string(), (tmp.path / "b.txt").string()));
    EXPECT_EQ(get(tmp.path / "b.txt"), "new");
    EXPECT_FALSE(FileCopy((tmp.path / "a.txt").string(), (tmp.path / "a.txt").string()));
    EXPECT_EQ(get(tmp.path / "a.txt"), "new");
    EXPECT_FALSE(FileCopy((tmp.path / "missing").string(), (tmp.path / "c.txt").string()));
    // FileCopy does not create the target's folder, whereas ShFileOpCopy made the missing folder
    // "new" in the test above. It also shows no message and leaves reporting to the caller.
    EXPECT_FALSE(FileCopy((tmp.path / "a.txt").string(), (tmp.path / "no" / "c.txt").string()));
    EXPECT_TRUE(ui.shown.empty());
}

// As an ordinary user under the widest umask and the narrowest: copies of a data set (whatever
// their sources' modes: the engine makes databases 0660) and the folders made for them are the
// user's alone in a folder of the user's, and the database server's group's where the folder is
// shared with it (2770; the user is in that group, as the clerks of a client/server office are).
TEST_F(ShellFileOps, CopiesAndTheFoldersMadeForThemTakeTheirFoldersModeWhateverTheUmask) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to give a folder to the server's group";
    const group* server = ::getgrnam(platform::DatabaseServerGroup);
    if (!server) GTEST_SKIP() << "no group " << platform::DatabaseServerGroup;
    const fs::path src = tmp.path / "src";
    put(src / "vqacc.fdb", "db");
    put(src / "vqacc.ini", "ini");
    put(src / "sub" / "deep.txt", "deep");
    ::chmod((src / "vqacc.fdb").c_str(), 0660);
    ::chmod((src / "vqacc.ini").c_str(), 0644);
    ::chmod((src / "sub" / "deep.txt").c_str(), 0666);
    ::chmod((src / "sub").c_str(), 0755);
    const fs::path mine = tmp.path / "mine", shared = tmp.path / "shared";
    fs::create_directories(mine);
    fs::create_directories(shared);
    testsupport::giveToOrdinaryUser(tmp.path.string());
    ::chmod(tmp.path.c_str(), 0755);
    ::chmod(mine.c_str(), 0755);
    ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), server->gr_gid), 0);
    // The leading 2 is the set-group-ID bit: entries made inside take the folder's group, and new
    // subfolders inherit the bit. That is why 02770 is expected again for the folders made.
    ASSERT_EQ(::chmod(shared.c_str(), 02770), 0);
    struct Case {
        const char* what;
        fs::path folder;
        mode_t file, dir;
        gid_t group;
    };
    const std::vector<Case> cases = {
        {"a folder of the user's (0755)", mine, 0600, 0700, testsupport::ordinaryGid()},
        {"a folder shared with the server's group", shared, 0660, 02770, server->gr_gid},
    };
    // Masking with 07777 drops the file type but keeps the set-group-ID bit. A missing path gives
    // 0, which matches none of the expected modes.
    auto modeOf = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    auto groupOf = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_gid : static_cast<gid_t>(-1);
    };
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mask == 022 ? ", umask 022" : ", umask 077"));
            // The data folder the copies go into: as the case's folder.
            const fs::path in = c.folder / ("u" + std::to_string(mask));
            // The mask appears in decimal: 022 gives u18 and 077 gives u63, so the two passes
            // never meet each other's files.
            fs::create_directories(in);
            testsupport::giveToOrdinaryUser(in.string());
            // An owner of -1 leaves the owner alone, so only the group changes after the folder
            // was handed to the user.
            ASSERT_EQ(::chown(in.c_str(), static_cast<uid_t>(-1), groupOf(c.folder)), 0);
            ASSERT_EQ(::chmod(in.c_str(), modeOf(c.folder)), 0);
            const auto r = testsupport::runAsClerk(
                [&] {
                    ::umask(mask);
                    // The target starts at 0644, so copying over an existing file must correct its
                    // mode and not just replace its content.
                    put(in / "old.fdb", "old");
                    ::chmod((in / "old.fdb").c_str(), 0644);
                    // The chain stops at the first operation that fails, and the outcome comes
                    // back only as 0 or 1.
                    const bool ok = ShFileOpCopy((src / "*").string(), (in / "set").string(), FO_COPY) &&
                                    ShFileOpCopy(src.string(), (in / "whole").string(), FO_COPY) &&
                                    FileCopy((src / "vqacc.fdb").string(), (in / "one.fdb").string()) &&
                                    FileCopy((src / "vqacc.fdb").string(), (in / "old.fdb").string()) &&
                                    ForceFolder((in / "made" / "deeper").string());
                    return ok ? 0 : 1;
                },
                server->gr_gid);
            ASSERT_EQ(r, 0);
            for (const fs::path& d : {in / "set", in / "set" / "sub", in / "whole", in / "whole" / "sub", in / "made",
                                      in / "made" / "deeper"}) {
                EXPECT_EQ(modeOf(d), c.dir) << d;
                EXPECT_EQ(groupOf(d), c.group) << d;
            }
            // The sources were 0660, 0644 and 0666, yet one mode is expected for all: the folder
            // decides, not the source.
            for (const fs::path& f : {in / "set" / "vqacc.fdb", in / "set" / "vqacc.ini", in / "set" / "sub" / "deep.txt",
                                      in / "whole" / "vqacc.fdb", in / "one.fdb", in / "old.fdb"}) {
                EXPECT_EQ(modeOf(f), c.file) << f;
                EXPECT_EQ(groupOf(f), c.group) << f;
            }
            EXPECT_EQ(get(in / "old.fdb"), "db");
        }
    }
}
