// Writing a file through a temporary file and a rename: what the rename must not do that an
// in-place save would not (replace a write-protected file, turn a link into a plain file), names
// at the folder's limit that still show their target, what killed writes leave behind, and a
// file-size limit that fails the write instead of ending the process.
#include "platform/atomicfile.h"
#include "platform/inifile.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The order in which a folder is iterated is unspecified, so the names are sorted before tests
// compare them with a fixed list. Names that begin with a dot are included, which is how a
// leftover temporary file shows up in these comparisons.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Turns the outcome of a write into a number that a child can return as its exit status: 0 when
// nothing was thrown, otherwise the code of the std::system_error. An exception of another type
// passes through, so callers translate it first.
int errorOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

}  // namespace

TEST(AtomicFile, AWriteProtectedTargetIsRefusedAndKept) {
    // Checked as an ordinary user: the superuser may write any file in place.
    testsupport::TempDir dir("rendo-atomic");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> write;
    };
    const std::vector<Case> cases = {
        {"the XML file", [](const fs::path& f) { platform::writeFileAtomically(f, "new"); }},
        {"a settings file",
         [](const fs::path& f) {
             // errorOf catches std::system_error, so an IniError is turned into one here. Every
             // IniError becomes EACCES, so this case proves that the write was refused, not for
             // what reason.
             try {
                 platform::IniFile(f).writeString("LOCAL", "USER", "X");
             } catch (const platform::IniError&) {
                 throw std::system_error(EACCES, std::generic_category(), "ini");
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.file("target.txt");
        writeFile(file, "old\n");
        ::chmod(file.c_str(), 0444);
        // The writer has to be able to create files in the folder. Otherwise the folder itself
        // would refuse the temporary file, and the test would pass without the target's 0444 mode
        // having played a part.
        testsupport::giveToOrdinaryUser(dir.path().string());
        const auto r = testsupport::runInChild(
            [&] {
                const int err = errorOf([&] { c.write(file); });
                testsupport::report("error " + std::to_string(err));
                // The verdict is inverted on purpose: a write that goes through gives err 0 and so
                // exit status 1, and only EACCES gives 0.
                return err == EACCES ? 0 : 1;
            },
            true);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(readFile(file), "old\n");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"target.txt"}) << "no temporary file";
        // The next case starts from a fresh file, since the one left here is still read-only.
        fs::remove(file);
    }
    // A writable target is replaced and keeps its mode.
    const fs::path file = dir.file("open.txt");
    writeFile(file, "old");
    ::chmod(file.c_str(), 0640);
    platform::writeFileAtomically(file, "new");
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
}

TEST(AtomicFile, ALinkIsWrittenWhereItPoints) {
    testsupport::TempDir dir("rendo-atomic");
    fs::create_directories(dir.file("real"));
    writeFile(dir.file("real/file.xml"), "old");
    struct Case {
        const char* what;
        fs::path link;
        fs::path pointsTo;  // as stored in the link
        fs::path written;
    };
    // The order of the cases matters: chain.xml points to rel.xml, which the round before created,
    // so that write passes through two links to real/file.xml. A relative target counts from the
    // folder that holds the link, not from the working directory.
    const std::vector<Case> cases = {
        {"absolute", dir.file("abs.xml"), dir.file("real/file.xml"), dir.file("real/file.xml")},
        {"relative", dir.file("rel.xml"), "real/file.xml", dir.file("real/file.xml")},
        {"a chain", dir.file("chain.xml"), "rel.xml", dir.file("real/file.xml")},
        {"to a file not there yet", dir.file("new.xml"), "real/new.xml", dir.file("real/new.xml")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.pointsTo, c.link);
        // Three of the four cases write the same real/file.xml, so the text carries a number.
        // Without it, content left by the round before could pass for a write that never arrived.
        const std::string content = "content " + std::to_string(++n);
        platform::writeFileAtomically(c.link, content);
        EXPECT_TRUE(fs::is_symlink(c.link)) << "the link stays";
        // Compares the text stored in the link, so replacing a relative link with an absolute one
        // to the same file would fail here too.
        EXPECT_EQ(fs::read_symlink(c.link), c.pointsTo);
        EXPECT_EQ(readFile(c.written), content);
    }
    // The temporary file for a linked target belongs in the real folder, so this is where a
    // forgotten one would show. The list also proves that the dangling link had its target
    // created.
    EXPECT_EQ(namesIn(dir.file("real")), (std::vector<std::string>{"file.xml", "new.xml"}));
}

namespace {

// A user who is neither the writer nor root (the owner of the shared folder), to plant links.
uid_t plantingUid() {
    const passwd* pw = ::getpwnam("daemon");
    // Uid 1 is used when there is no daemon account, and also when that account turns out to have
    // root's uid or the writer's, because a link planted by either of those would be one the rule
    // follows.
    const uid_t uid = pw ? pw->pw_uid : 1;
    return uid != 0 && uid != testsupport::ordinaryUid() ? uid : 1;
}

}  // namespace

TEST(AtomicFile, ALinkIsFollowedOnlyWhereTheProtectedSymlinksRuleFollowsIt) {
    // Another user plants links where the writer (an ordinary user) writes: in a sticky folder
    // that every user may write (as /tmp, owned by root) only the writer's own links and the
    // folder owner's are followed, whatever the machine's fs.protected_symlinks says.
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs the superuser";
    testsupport::TempDir dir("rendo-atomic");
    const uid_t writer = testsupport::ordinaryUid(), other = plantingUid();
    const fs::path home = dir.file("home"), shared = dir.file("shared"), theirs = dir.file("theirs");
    const fs::path notes = home / "notes.txt";
    for (const fs::path& d : {home, shared, theirs}) fs::create_directories(d);
    testsupport::giveToOrdinaryUser(dir.path().string());
    // The whole tree has just been given to the writer, so the owners of these two folders are set
    // afterwards. The sticky bit in 01777 lets every user add names to the shared folder but stops
    // them from removing or renaming those of others.
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(theirs.c_str(), other, 0), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0755), 0);
    // lchown changes the owner of the link itself, where chown would go through it to the target.
    // A group of -1 leaves the group as it is. The targets need not exist yet: notes.txt is first
    // written inside the loop below.
    auto plant = [](const fs::path& at, const fs::path& to, uid_t owner) {
        fs::create_symlink(to, at);
        ASSERT_EQ(::lchown(at.c_str(), owner, static_cast<gid_t>(-1)), 0);
    };
    plant(shared / "theirs.xml", notes, other);
    plant(shared / "theirs-new.xml", home / "new.txt", other);
    plant(shared / "theirs-folder", home, other);
    plant(shared / "mine.xml", notes, writer);
    plant(shared / "root.xml", notes, 0);
    plant(shared / "mine-to-theirs.xml", shared / "theirs.xml", writer);
    // This link lies in the writer's own home and belongs to the writer, so a check of the last
    // link alone would accept it. The foreign link is met only in the middle of its target, as a
    // folder, which means the rule must hold for each step of the resolved path.
    plant(home / "mine-to-theirs-folder.xml", shared / "theirs-folder" / "notes.txt", writer);
    plant(theirs / "theirs.xml", notes, other);
    struct Case {
        const char* what;
        // The path handed to the writer, which may be a link or pass through one; what counts is
        // whether the write reaches notes.txt.
        fs::path written;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"another user's link in a shared folder", shared / "theirs.xml", false},
        {"another user's link to a file not there yet", shared / "theirs-new.xml", false},
        {"another user's link as a folder on the path", shared / "theirs-folder" / "notes.txt", false},
        {"the writer's own link to another user's link", shared / "mine-to-theirs.xml", false},
        {"the writer's own link through another user's folder link", home / "mine-to-theirs-folder.xml", false},
        {"the writer's own link", shared / "mine.xml", true},
        {"the shared folder's owner's link", shared / "root.xml", true},
        {"another user's link in a folder only that user may write", theirs / "theirs.xml", true},
    };
    struct Writer {
        const char* what;
        std::function<void(const fs::path&)> write;
    };
    const std::vector<Writer> writers = {
        {"a file written at once", [](const fs::path& f) { platform::writeFileAtomically(f, "balances"); }},
        {"a file written in pieces",
         [](const fs::path& f) {
             platform::AtomicFile out(f);
             out.write("bala");
             out.write("nces");
             out.commit();
         }},
    };
    for (const Writer& w : writers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.what) + ": " + c.what);
            // A followed link replaces the content of notes.txt, so the file gets its text, owner
            // and mode back before each round. The name lists are taken after that, so they hold
            // notes.txt in the first round as well.
            writeFile(notes, "notes");
            testsupport::giveToOrdinaryUser(notes.string());
            ::chmod(notes.c_str(), 0644);
            const auto before = std::pair{namesIn(home), namesIn(shared)};
            const auto r = testsupport::runInChild(
                [&] {
                    const int err = errorOf([&] { w.write(c.written); });
                    testsupport::report("error " + std::to_string(err));
                    // The error number itself becomes the exit status, so the parent can tell a
                    // refusal with EACCES from any other failure.
                    return err;
                },
                true);
            if (c.followed) {
                EXPECT_EQ(r.status, 0) << r.output;
                EXPECT_EQ(readFile(notes), "balances") << "written where the link points";
            } else {
                EXPECT_EQ(r.status, EACCES) << r.output;
                EXPECT_EQ(readFile(notes), "notes") << "nothing touched";
                EXPECT_EQ(fs::status(notes).permissions(), fs::perms(0644));
            }
            EXPECT_FALSE(fs::exists(home / "new.txt"));
            EXPECT_EQ(std::pair(namesIn(home), namesIn(shared)), before) << "the links stay, no temporary file";
        }
    }
}

TEST(AtomicFile, TheTemporaryNameFitsBesideAnyNameAndShowsIt) {
    testsupport::TempDir dir("rendo-atomic");
    // Each character takes three bytes, so the loop stops at 83 characters, or 249 bytes. With
    // ".xml" the name has 253 bytes, too long to be shown whole, and a cut at an arbitrary byte
    // could split a character.
    std::string wide;
    while (wide.size() + 3 <= 251) wide += "\xe3\x81\x82";  // あ
    std::vector<std::string> names;
    // The lengths include ".xml", so 5 gives "n.xml". With a limit of 255, a name of 243 bytes is
    // the longest that still fits with the 12 bytes added to it, and 244 is the first that must be
    // cut.
    for (std::size_t length : {5u, 40u, 243u, 244u, 250u, 255u}) names.push_back(std::string(length - 4, 'n') + ".xml");
    names.push_back(wide + ".xml");
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path file = dir.file(name);
        {
            platform::AtomicFile f(file);
            const std::string temp = f.tempPath().filename().string();
            // A rename works only within one file system, so the temporary file has to be made in
            // the target's own folder.
            EXPECT_EQ(f.tempPath().parent_path(), dir.path());
            EXPECT_LE(temp.size(), platform::kMaxNameLength);
            // The 12 bytes are the leading dot, the five of ".~rnd" and a random ending of six.
            if (name.size() + 12 <= platform::kMaxNameLength) {
                EXPECT_EQ(temp.rfind("." + name + ".~rnd", 0), 0u) << temp;
            } else {
                // Cut at a character: what is shown of the name is the start of it.
                const std::size_t shown = temp.find('~') - 1;
                // The count of shown bytes is the position of '~' less the leading dot. In a cut
                // name the '~' must therefore follow the shown part directly: a dot between them
                // would be compared with the name and fail.
                EXPECT_EQ(name.compare(0, shown, temp, 1, shown), 0) << temp;
                // Looks at the first byte that was left out. In UTF-8 a byte of the form 10xxxxxx
                // continues a character, so finding one here means that the cut fell inside a
                // character. A cut after two bytes of e3 81 82 would leave 82, and 82 & C0 is 80.
                EXPECT_NE(static_cast<unsigned char>(name[shown]) & 0xC0, 0x80u) << temp;
            }
            f.write("data");
            f.commit();
        }
        EXPECT_EQ(readFile(file), "data");
        fs::remove(file);
    }
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(AtomicFile, AFileSizeLimitFailsTheWriteAndLeavesNothing) {
    testsupport::TempDir dir("rendo-atomic");
    const fs::path file = dir.file("big.xml");
    writeFile(file, "old");
    // The limit is set in a child because it holds for the whole process, and a lowered hard limit
    // can't be raised again without privilege. Going past it also sends SIGXFSZ, which ends a
    // process by default; the child then could not return 0.
    const auto r = testsupport::runInChild([&] {
        rlimit limit{4096, 4096};
        // Status 2 keeps a limit that could not be set apart from a write that gave the wrong
        // error, which returns 1.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const int err = errorOf([&] { platform::writeFileAtomically(file, std::string(100000, 'x')); });
        testsupport::report("error " + std::to_string(err));
        return err == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(r.status, 0) << "the process must live and see the error: " << r.output;
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.xml"});
}

TEST(AtomicFile, ANewFileIsItsOwnersAloneWhateverTheUmaskUnlessTheCallerSaysOtherwise) {
    // Written as an ordinary user, under the widest umask and the narrowest.
    testsupport::TempDir dir("rendo-atomic");
    testsupport::giveToOrdinaryUser(dir.path().string());
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> write;
        // The exact permission bits the new file must have under both masks.
        mode_t expected;
    };
    const std::vector<Case> cases = {
        {"a file written at once", [](const fs::path& f) { platform::writeFileAtomically(f, "data"); }, 0600},
        {"a file written in pieces",
         [](const fs::path& f) {
             platform::AtomicFile out(f);
             out.write("da");
             out.write("ta");
             out.commit();
         },
         0600},
        {"a settings file", [](const fs::path& f) { platform::IniFile(f).writeString("S", "K", "V"); }, 0600},
        {"a file meant for others", [](const fs::path& f) { platform::writeFileAtomically(f, "data", 0644); }, 0644},
    };
    // The two masks catch opposite mistakes. With 0, a file created with wide permissions would
    // stay open to others; with 077, a requested 0644 would shrink to 0600 if the mode were merely
    // passed to the call that creates the file.
    for (mode_t mask : {mode_t{0}, mode_t{077}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", umask " + std::to_string(mask));
            const fs::path file = dir.file("new.dat");
            // The umask belongs to the process, so it is changed in a child and the test's own
            // stays as it was.
            const auto r = testsupport::runInChild(
                [&] {
                    ::umask(mask);
                    c.write(file);
                    return 0;
                },
                true);
            ASSERT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(fs::status(file).permissions(), fs::perms(c.expected));
            fs::remove(file);
        }
    }
}

TEST(AtomicFile, TheNextWriteOfATargetRemovesWhatKilledWritesOfItLeftAndNothingElse) {
    testsupport::TempDir dir("rendo-atomic");
    // At 254 bytes this name can't be shown whole, nor can its 255-byte neighbour with an "x"
    // added below. The two differ only in their last byte, so counting exactly two leftovers also
    // demands that their prefixes differ in spite of the cut.
    const std::string longName = std::string(250, 'n') + ".xml";
    // A write killed halfway: its temporary file stays, named after its target.
    auto killedWrite = [&](const std::string& target) {
        // SIGKILL can't be caught, so neither commit() nor the destructor of f runs, and the
        // temporary file stays as a crash would leave it. The parent sees -1 because the child did
        // not exit by itself.
        const auto r = testsupport::runInChild([&] {
            platform::AtomicFile f(dir.file(target));
            f.write("partial balances");
            ::raise(SIGKILL);
            return 0;
        });
        EXPECT_EQ(r.status, -1) << "killed";
    };
    struct Case {
        const char* what;
        std::string target;
        std::function<void(const fs::path&)> write;
    };
    const std::vector<Case> cases = {
        {"the XML file", "out.xml", [](const fs::path& f) { platform::writeFileAtomically(f, "whole"); }},
        {"a data set's settings file", "vqacc.ini",
         [](const fs::path& f) { platform::IniFile(f).writeString("DATASTS", "STATUS", "1"); }},
        {"a name too long to be shown whole", longName, [](const fs::path& f) { platform::writeFileAtomically(f, "whole"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Left by killed writes of this target (each write clears what the one before left, so the
        // second is made by hand) and of others, and files that only look alike.
        killedWrite("other.xml");
        killedWrite(c.target + "x");
        killedWrite(c.target);
        writeFile(dir.file(platform::tempNamePrefix(c.target) + "Zz9Yx8"), "partial");
        // Each name misses the pattern in one way: no target shown, nothing in common, an ending
        // of three characters instead of six, and no leading dot.
        const std::vector<std::string> unrelated = {".~rndAbC123", "notes.txt", platform::tempNamePrefix(c.target) + "AbC",
                                                    platform::tempNamePrefix(c.target).substr(1) + "AbC123"};
        for (const std::string& n : unrelated) writeFile(dir.file(n), "keep");
        // "Folder" has six letters, so this name fits the pattern completely. It must survive
        // because it is a folder and not a regular file.
        fs::create_directory(dir.file(platform::tempNamePrefix(c.target) + "Folder"));
        std::vector<std::string> left;
        for (const std::string& n : namesIn(dir.path()))
            if (n.rfind(platform::tempNamePrefix(c.target), 0) == 0 && n.size() == platform::tempNamePrefix(c.target).size() + 6 &&
                fs::is_regular_file(dir.file(n)))
                left.push_back(n);
        // One file comes from the killed write and one was made by hand. The check guards the test
        // itself: if the pattern matched nothing, the comparison below would pass without any
        // cleaning having been needed.
        ASSERT_EQ(left.size(), 2u) << "the temporary name shows the target";
        const std::vector<std::string> before = namesIn(dir.path());

        // A write of the target that is running meanwhile keeps its file.
        platform::AtomicFile running(dir.file(c.target));
        running.write("running");
        c.write(dir.file(c.target));
        // A set keeps the names sorted, as namesIn does, and inserting the target does no harm
        // should it be there already.
        std::set<std::string> expected(before.begin(), before.end());
        for (const std::string& n : left) expected.erase(n);
        expected.insert(c.target);
        expected.insert(running.tempPath().filename().string());
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>(expected.begin(), expected.end()));
        // This commit comes after the one in c.write, so its content replaces the other. It also
        // proves that the temporary file was still there to be renamed.
        running.commit();
        EXPECT_EQ(readFile(dir.file(c.target)), "running");
        // The leftovers of other targets and the lookalikes were meant to survive, so the folder
        // is emptied before the next case counts its own.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
    }
}

TEST(AtomicFile, WritersOfOneTargetAtOnceNeverTakeEachOthersFile) {
    // Each clears what killed writes left before it starts: a running write is never taken for
    // one of them.
    testsupport::TempDir dir("rendo-atomic");
    const fs::path file = dir.file("vqacc.ini");
    constexpr int Writers = 4, Writes = 150;
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        // The children are forked directly because they have to run side by side, while runInChild
        // returns only once its child has ended. They leave through _exit, so the copies of dir
        // and of the test's state are not torn down in each child.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < Writes; ++i) {
                try {
                    platform::writeFileAtomically(file, "writer " + std::to_string(w) + std::string(4000, 'x'));
                } catch (const std::system_error&) {
                    // A temporary file removed by another writer would make the rename fail, which
                    // is counted here. The loop goes on, so the other writers keep their
                    // competition to the end.
                    ++failed;
                }
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    // Which writer comes last is open, but every version has the same 4008 bytes, so a mixed or
    // shortened file shows by its size. This relies on the writer's number having one digit.
    EXPECT_EQ(readFile(file).size(), std::string("writer 0").size() + 4000);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"vqacc.ini"});
}

namespace {

gid_t plantingGid() {
    const passwd* pw = ::getpwuid(plantingUid());
    // Without an account entry the uid's number serves as the group.
    return pw ? pw->pw_gid : plantingUid();
}

// Runs body in a forked child as the planting user until stop() (bounded: it ends itself after
// a few minutes should the test die first). Body answers whether it did its work.
class OtherUsersLoop {
public:
    explicit OtherUsersLoop(const std::function<bool()>& body) {
        // No data passes through this pipe. The parent holds the write end, and closing it in
        // stop() shows up as a hang-up on the read end the child polls. The child closes its own
        // copy of the write end first, or that hang-up would not come.
        int fds[2];
        if (::pipe(fds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[1]);
            ::alarm(300);
            const gid_t gid = plantingGid();
            // The order is needed: once setuid has given up root, the process may no longer change
            // its groups. Status 121 marks a loop that could not become the other user.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(plantingUid()) != 0) ::_exit(121);
            bool worked = false;
            for (unsigned n = 0;; ++n) {
                if (body()) worked = true;
                // The pipe is looked at in the first round and then every 64th, so nearly all the
                // time goes into body. The timeout of 0 keeps poll from waiting.
                if ((n & 63) == 0) {
                    pollfd p{fds[0], POLLIN, 0};
                    // Status 3 means that the loop ran but body did not succeed once, in which
                    // case the test has shown nothing.
                    if (::poll(&p, 1, 0) != 0) ::_exit(worked ? 0 : 3);
                }
            }
        }
        ::close(fds[0]);
        m_stop = fds[1];
    }
    // Ends the loop also when a failed ASSERT leaves the test before stop() is called.
    ~OtherUsersLoop() { stop(); }
    // The loop's exit status: 0 when it ran until stopped and its body worked.
    int stop() {
        // A second call, such as the destructor's after an explicit stop(), returns the stored
        // status. Setting m_pid to -1 below prevents waiting again for a pid that may since belong
        // to another process.
        if (m_pid <= 0) return m_status;
        ::close(m_stop);
        int st = 0;
        // A child ended by a signal, as by its alarm, gives -1. The wait lasts until every copy of
        // the write end is closed, so a process forked while the loop runs must have ended before
        // stop() is called.
        m_status = ::waitpid(m_pid, &st, 0) == m_pid && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        m_pid = -1;
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_stop = -1;
    int m_status = -1;
};

}  // namespace

TEST(AtomicFile, AFolderSwappedForALinkMeanwhileNeverTakesTheWriteElsewhere) {
    // Another user keeps swapping a folder of theirs in a shared folder (sticky and writable by
    // every user, as /tmp) with a link of theirs to the writer's private home, while the writer
    // (an ordinary user) writes a file into that folder: each write lands in the folder that was
    // checked, or is refused, and the writer's own file of that name is never touched.
    if (::geteuid() != 0) GTEST_SKIP() << "swapping another user's link needs the superuser";
    testsupport::TempDir dir("rendo-atomic");
    const fs::path home = dir.file("home"), shared = dir.file("shared"), folder = shared / "folder", link = shared / "link";
    fs::create_directories(home);
    fs::create_directories(folder);
    writeFile(home / "notes.txt", "notes");
    testsupport::giveToOrdinaryUser(dir.path().string());
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // the other user passes it too
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chown(folder.c_str(), plantingUid(), plantingGid()), 0);
    // The folder belongs to the other user, so the writer needs 0777 to create files there when
    // the name leads to the real folder.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    fs::create_symlink(home, link);
    ASSERT_EQ(::lchown(link.c_str(), plantingUid(), plantingGid()), 0);
    struct Writer {
        const char* what;
        std::function<void(const fs::path&)> write;
    };
    const std::vector<Writer> writers = {
        {"a file replaced", [](const fs::path& f) { platform::writeFileAtomically(f, "balances"); }},
        {"a log appended",
         [](const fs::path& f) {
             // O_CREAT is needed because the real folder starts without notes.txt. The result of
             // the write below is dropped, since the test judges by what happens to the home; the
             // "!" quiets the warning that a plain cast to void may leave.
             const int fd = platform::openChecked(f, O_WRONLY | O_APPEND | O_CREAT);
             (void)!::write(fd, "line\n", 5);
             ::close(fd);
         }},
    };
    constexpr int kWrites = 1000;
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        // RENAME_EXCHANGE swaps the two names in one step, so the path is at each moment either
        // the folder or the link and never missing. The sticky bit permits it because both entries
        // belong to the planting user. Which of the two holds the name when the loop stops doesn't
        // matter to the next writer.
        OtherUsersLoop swapper(
            [&] { return ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0; });
        const auto r = testsupport::runInChild(
            [&] {
                int written = 0;
                for (int i = 0; i < kWrites; ++i) {
                    try {
                        w.write(folder / "notes.txt");
                        ++written;
                    } catch (const std::system_error&) {
                        // Refused: the folder was the other user's link at that moment.
                    }
                    // Checked after each attempt, refused ones included, so a stray write is
                    // reported with its number. The child can look into the 0700 home because it
                    // runs as the writer.
                    if (readFile(home / "notes.txt") != "notes" || namesIn(home) != std::vector<std::string>{"notes.txt"}) {
                        testsupport::report("the home was written at write " + std::to_string(i));
                        return 1;
                    }
                }
                testsupport::report(std::to_string(written) + " of " + std::to_string(kWrites) + " written");
                // If every write had been refused the home would be untouched as well, so at least
                // one has to land for the run to count.
                return written > 0 ? 0 : 2;
            },
            true);
        EXPECT_EQ(swapper.stop(), 0) << "the other user's swaps ran throughout";
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(readFile(home / "notes.txt"), "notes");
        EXPECT_EQ(namesIn(home), std::vector<std::string>{"notes.txt"});
    }
}

TEST(AtomicFile, AnotherUsersFileInASharedFolderIsNeitherReadNorWritten) {
    // In a sticky folder every user may write (as /tmp), a file that belongs neither to the
    // writer (an ordinary user) nor to the folder's owner may have been put there for the writer:
    // it is not read as settings, not replaced, not appended to. The writer's own file is.
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's file needs the superuser";
    testsupport::TempDir dir("rendo-atomic");
    const fs::path shared = dir.file("shared");
    fs::create_directories(shared);
    testsupport::giveToOrdinaryUser(dir.path().string());
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    struct File {
        const char* name;
        uid_t owner;
        // Whether the writer may use the file; it has to hold for each of the uses below.
        bool usable;
    };
    const std::vector<File> files = {{"theirs.ini", plantingUid(), false}, {"mine.ini", testsupport::ordinaryUid(), true}};
    struct Use {
        const char* what;
        std::function<void(const fs::path&)> use;
    };
    const std::vector<Use> uses = {
        {"read as settings", [](const fs::path& f) { (void)platform::IniFile(f).readString("S", "K"); }},
        {"a settings key written", [](const fs::path& f) { platform::IniFile(f).writeString("S", "K", "mine"); }},
        {"replaced", [](const fs::path& f) { platform::writeFileAtomically(f, "[S]\r\nK=mine\r\n"); }},
        {"appended to",
         [](const fs::path& f) {
             const int fd = platform::openChecked(f, O_WRONLY | O_APPEND | O_CREAT);
             (void)!::write(fd, "K2=mine\r\n", 9);
             ::close(fd);
         }},
        {"opened to be read", [](const fs::path& f) { ::close(platform::openChecked(f, O_RDONLY)); }},
    };
    const std::string planted = "[S]\r\nK=planted\r\n";
    for (const File& f : files) {
        for (const Use& u : uses) {
            SCOPED_TRACE(std::string(f.name) + " " + u.what);
            const fs::path file = shared / f.name;
            // The file is planted again for each use, because the uses of the writer's own file
            // change it. Mode 0666 lets any user read and write it, so the mode bits can't be what
            // causes a refusal.
            writeFile(file, planted);
            ASSERT_EQ(::chown(file.c_str(), f.owner, static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
            const auto r = testsupport::runInChild(
                [&] {
                    try {
                        u.use(file);
                    } catch (const platform::IniError& e) {
                        testsupport::report(e.what());
                        // An IniError is recognised by its text here, so this phrase must be kept
                        // in step with the message. Any other IniError gives 1 and fails the test.
                        return std::string(e.what()).find("belongs to another user of a shared folder") != std::string::npos ? EACCES : 1;
                    } catch (const std::system_error& e) {
                        testsupport::report(e.what());
                        return e.code().value();
                    }
                    return 0;
                },
                true);
            if (f.usable) {
                EXPECT_EQ(r.status, 0) << r.output;
            } else {
                EXPECT_EQ(r.status, EACCES) << r.output;
                // The user has to learn which file was refused, so the message must contain its
                // full path.
                EXPECT_NE(r.output.find(file.string()), std::string::npos) << "names the file: " << r.output;
                EXPECT_EQ(readFile(file), planted) << "untouched";
            }
            EXPECT_EQ(namesIn(shared), std::vector<std::string>{f.name}) << "no temporary file";
            fs::remove(file);
        }
    }
}

TEST(AtomicFile, ARewriteKeepsTheFilesOwner) {
    // As an in-place save: the superuser rewriting a user's file leaves it the user's, with its
    // group and mode, also where the write makes it its owner's alone.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs the superuser";
    testsupport::TempDir dir("rendo-atomic");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> write;
        // The mode expected after the rewrite, starting from 0640. The last case asks for the old
        // mode to be replaced, so it ends at 0600 while owner and group still have to stay.
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"a file written at once", [](const fs::path& f) { platform::writeFileAtomically(f, "new"); }, 0640},
        {"a file written in pieces",
         [](const fs::path& f) {
             platform::AtomicFile out(f);
             out.write("ne");
             out.write("w");
             out.commit();
         },
         0640},
        {"a settings file", [](const fs::path& f) { platform::IniFile(f).writeString("S", "K", "new"); }, 0640},
        {"a file with a secret",
         [](const fs::path& f) { platform::writeFileAtomically(f, "new", 0600, platform::ExistingMode::Replace); }, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.file("Zarufen.ini");
        writeFile(file, "[S]\r\nK=old\r\n");
        ASSERT_EQ(::chown(file.c_str(), testsupport::ordinaryUid(), testsupport::ordinaryGid()), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        // Runs in the test process itself, which is the superuser here. A new file put in place by
        // a rename would belong to root unless the owner were carried over.
        c.write(file);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, testsupport::ordinaryUid());
        EXPECT_EQ(st.st_gid, testsupport::ordinaryGid());
        // The mask drops the file type from st_mode and keeps the permissions together with the
        // setuid, setgid and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        // Searches for the text instead of comparing the whole content, because the settings file
        // keeps its section and key around the value. The old content has no "new" in it.
        EXPECT_NE(readFile(file).find("new"), std::string::npos);
        fs::remove(file);
    }
    // A new file is the writer's.
    platform::writeFileAtomically(dir.file("new.txt"), "x");
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}
