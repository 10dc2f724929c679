// The embedded engine of an ordinary user: the lock folder of its own process that it takes (also
// where the database server owns the shared folder), removed at its end or, after a kill, by the
// next start; the shared folder where the engine is configured to share databases through it;
// engines with lock folders of their own on one database, also with the server; a folder another
// process holds; the leftovers of a killed engine in a kept folder; the message of an engine that
// cannot start, and the modes of the databases it makes.
//
// Each engine runs in a fresh copy of this test program (a case of EngineChild below), as the
// ordinary user when the tests run as root: an engine reads its lock folder once, when it starts.
// The shared folder is one of the test's own, which the ordinary user may not write.
#include "db/attachment.h"
#include "db/error.h"
#include "db/lockfolder.h"
#include "db/service.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/servershare.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <ctime>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaseVariable = "RENDO_TEST_ENGINE_CASE";
constexpr const char* kDatabaseVariable = "RENDO_TEST_ENGINE_DB";
constexpr int kInUse = 3;
constexpr auto kChildLimit = std::chrono::seconds(120);

db::AttachmentOptions childOptions() { return db::AttachmentOptions().setUser("SYSDBA").setCharset("NONE"); }

// One engine in a copy of this program. Its standard input ends its case where the case waits
// for that ("hold"); it reports on descriptor 3 ("R" once it holds the database).
class EngineChild {
public:
    // env: changes to this process's environment for the child; an empty value takes a variable
    // away. groups: the ordinary user's supplementary groups (a clerk of a client/server office is
    // in the server's group).
    EngineChild(const std::string& what, const fs::path& scratch, mode_t mask, std::map<std::string, std::string> env,
                std::vector<gid_t> groups = {}) {
        env[kCaseVariable] = what;
        std::vector<std::string> lines;
        for (char** e = environ; *e; ++e) {
            const std::string line = *e;
            const std::string name = line.substr(0, line.find('='));
            if (!env.count(name)) lines.push_back(line);
        }
        for (const auto& [k, v] : env)
            if (!v.empty()) lines.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& l : lines) envp.push_back(l.data());
        envp.push_back(nullptr);
        // Started from where the ordinary user may run it: the checkout may lie in a folder closed
        // to that user (a clone in a folder of mode 0700).
        std::string exe = testsupport::thisProgramForOrdinaryUser().string();
        std::string filter = "--gtest_filter=DISABLED_EngineChild.RunsItsCase";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {exe.data(), disabled.data(), filter.data(), nullptr};
        m_out = scratch / ("child-" + what + "-" + std::to_string(++s_count) + ".txt");
        int in[2], report[2];
        if (::pipe(in) != 0 || ::pipe(report) != 0) throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            const int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0 || ::dup2(in[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::dup2(report[1], 3) < 0)
                ::_exit(125);
            ::close(in[1]);
            ::close(report[0]);
            ::umask(mask);
            if (::geteuid() == 0 && (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(testsupport::ordinaryGid()) != 0 ||
                                     ::setuid(testsupport::ordinaryUid()) != 0))
                ::_exit(126);
            // The test's working folder (below the checkout) may be closed to the user too.
            if (::chdir(scratch.c_str()) != 0) ::_exit(125);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(report[1]);
        m_stdin = in[1];
        m_report = report[0];
    }
    ~EngineChild() { finish(); }
    EngineChild(const EngineChild&) = delete;
    EngineChild& operator=(const EngineChild&) = delete;

    // Waits (bounded) for the child's report: true once it holds the database.
    bool held() {
        pollfd p{m_report, POLLIN, 0};
        char c = 0;
        return ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kChildLimit).count())) == 1 &&
               ::read(m_report, &c, 1) == 1 && c == 'R';
    }
    // Lets the child end and waits for it (bounded: killed after the limit); its exit status,
    // -1 when it did not exit.
    int finish(std::chrono::seconds limit = kChildLimit) {
        if (m_stdin >= 0) ::close(m_stdin), m_stdin = -1;
        if (m_report >= 0) ::close(m_report), m_report = -1;
        if (m_pid <= 0) return m_status;
        const auto until = std::chrono::steady_clock::now() + limit;
        int st = 0;
        while (::waitpid(m_pid, &st, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &st, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = -1;
        m_status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return m_status;
    }
    // Ends the child at once (its lock folder must be one of the test's or its own).
    void kill9() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        if (m_stdin >= 0) ::close(m_stdin), m_stdin = -1;
        if (m_report >= 0) ::close(m_report), m_report = -1;
    }
    std::string output() const { return testsupport::readFile(m_out); }
    // The value the child reported for key ("key: value" lines).
    std::string reported(const std::string& key) const {
        const std::string text = output(), mark = key + ": ";
        const std::size_t at = text.find(mark);
        return at == std::string::npos ? std::string() : text.substr(at + mark.size(), text.find('\n', at) - at - mark.size());
    }

private:
    static inline int s_count = 0;
    pid_t m_pid = -1;
    int m_stdin = -1, m_report = -1, m_status = -1;
    fs::path m_out;
};

struct Folder {
    fs::path path;
    uid_t owner;
    mode_t mode;
};

void make(const Folder& f) {
    fs::create_directories(f.path);
    const gid_t group = f.owner == 0 ? 0 : testsupport::ordinaryGid();
    ASSERT_EQ(::chown(f.path.c_str(), f.owner, group), 0);
    ASSERT_EQ(::chmod(f.path.c_str(), f.mode), 0);
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

gid_t groupOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_gid : static_cast<gid_t>(-1);
}

// The lock folders of one process each below base.
std::vector<fs::path> ownFoldersIn(const fs::path& base) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(base, ec))
        if (e.path().filename().string().starts_with(db::kOwnLockFolderPrefix)) found.push_back(e.path());
    return found;
}

// The engine's trace files in a lock folder.
std::vector<fs::path> traceFilesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().starts_with("fb_trace_")) found.push_back(e.path());
    return found;
}

// Dates a file back by minutes.
void makeOlder(const fs::path& p, int minutes) {
    const timespec times[2] = {{std::time(nullptr) - minutes * 60, 0}, {std::time(nullptr) - minutes * 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// A root folder of Firebird's configuration (the FIREBIRD variable names it) with the system's
// files and the given lines added to firebird.conf.
fs::path firebirdRoot(const fs::path& dir, const std::string& lines) {
    fs::create_directories(dir);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/etc/firebird/3.0", ec))
        if (e.path().extension() == ".conf") fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    if (fs::exists("/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg"))
        fs::create_symlink("/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg", dir / "firebird.msg", ec);
    std::ofstream(dir / "firebird.conf", std::ios::app) << "\n" << lines << "\n";
    testsupport::giveToOrdinaryUser(dir.string());
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (!fs::is_symlink(e.symlink_status())) fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    return dir;
}

// True when a process holds the folder (the lock a process keeps on its own lock folder).
bool heldByAProcess(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

class OrdinaryEngine : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make a folder the ordinary user may not write";
        testsupport::giveToOrdinaryUser(scratch.path().string());
        make({shared, 0, 0770});
        make({own, testsupport::ordinaryUid(), 0700});
        make({data, testsupport::ordinaryUid(), 0755});
    }
    // An engine that may not write the shared lock folder and has no FIREBIRD_LOCK.
    std::map<std::string, std::string> sharedNotWritable() const {
        return {{db::kSharedLockFolderVariable, shared.string()}, {db::kLockFolderVariable, ""},
                {"XDG_RUNTIME_DIR", ""}, {"TMPDIR", own.string()}};
    }
    testsupport::TempDir scratch{"rendo-engine"};
    const fs::path shared = scratch.path() / "shared-lock", own = scratch.path() / "tmp", data = scratch.path() / "data";
};

}  // namespace

// The cases the tests above run in a copy of this program (disabled: it is no test of its own).
TEST(DISABLED_EngineChild, RunsItsCase) {
    const char* what = std::getenv(kCaseVariable);
    if (!what) GTEST_SKIP() << "helper of the embedded-engine tests";
    const std::string c = what, database = std::getenv(kDatabaseVariable) ? std::getenv(kDatabaseVariable) : "";
    int code = 0;
    try {
        if (c == "mode") {
            std::printf("exclusive: %s\n", db::engineOpensDatabasesExclusively() ? "yes" : "no");
            std::fflush(stdout);
            std::_Exit(0);
        }
        db::prepareEngineLockFolder();
        const char* lock = std::getenv(db::kLockFolderVariable);
        std::printf("lock: %s\n", lock ? lock : "");
        std::printf("own: %s\n", db::ownsEngineLockFolder() ? "yes" : "no");
        std::fflush(stdout);
        if (c == "create" || c == "make") {
            db::Attachment a = db::Attachment::create(database, childOptions());
            db::Transaction tr(a);
            tr.start();
            db::Statement(tr, "CREATE TABLE T (N INTEGER)").execute();
            tr.commit();
            std::printf("lock files: %s\n", lock && fs::exists(fs::path(lock) / "fb_init") ? "there" : "missing");
            a.disconnect();
        }
        if (c == "make") {
            // A backup, and the database restored from it beside it.
            db::Service svc("", "SYSDBA", "");
            const std::string backup = database + ".fbk", restored = fs::path(database).replace_extension(".restored.fdb");
            svc.backup(database, backup);
            svc.restore(backup, restored, db::RestoreOptions().setCreate(true));
        }
        if (c == "hold" || c == "attach") {
            db::Attachment a(database, childOptions());
            if (c == "hold") {
                (void)!::write(3, "R", 1);
                char buf[16];
                while (::read(0, buf, sizeof buf) > 0) {
                }
                db::Transaction tr(a);
                tr.start();
                db::Statement(tr, "INSERT INTO T VALUES (7)").execute();
                tr.commit();
            }
            a.disconnect();
        }
    } catch (const db::Error& e) {
        std::printf("error: %s\n", e.statusText().c_str());
        if (const auto failure = db::engineStartFailure(e))
            std::printf("start failure: %s|%s\n", failure->path.c_str(), failure->reason.c_str());
        code = e.hasGdsCode(335545107) ? kInUse : 1;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
        code = 2;
    }
    std::fflush(stdout);
    fb_shutdown(10000, fb_shutrsn_app_stopped);
    // As the programs that end so do.
    db::releaseEngineLockFolder(false);
    std::_Exit(code);
}

// In its Super server mode (the default) the engine runs in a folder of its own process, made
// 0700 below the session's runtime folder or in the private temporary folder, never in the shared
// one, also where the user may write it; the user's FIREBIRD_LOCK is kept. Where the engine is
// configured to share databases through the lock folder, the shared folder stays, and a folder of
// the user's own only where the shared one is not the user's to write.
TEST_F(OrdinaryEngine, StartsWithALockFolderTheUserMayWrite) {
    const fs::path runtime = scratch.path() / "run", mine = scratch.path() / "mine", open = scratch.path() / "open";
    make({runtime, testsupport::ordinaryUid(), 0700});
    make({mine, testsupport::ordinaryUid(), 0700});
    make({open, testsupport::ordinaryUid(), 0770});
    const std::string classic = firebirdRoot(scratch.path() / "classic", "ServerMode = Classic").string();
    const fs::path temporary = own / ("rendo-" + std::to_string(testsupport::ordinaryUid()));
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        fs::path lockFolder;  // for a folder of the process's own: where it is made
        bool ownFolder;
    };
    auto with = [&](std::map<std::string, std::string> changes) {
        std::map<std::string, std::string> env = sharedNotWritable();
        for (auto& [k, v] : changes) env[k] = v;
        return env;
    };
    const std::vector<Case> cases = {
        {"the shared folder is not the user's to write", with({}), temporary, true},
        {"... with a runtime folder", with({{"XDG_RUNTIME_DIR", runtime.string()}}), runtime, true},
        {"a shared folder the user may write", with({{db::kSharedLockFolderVariable, open.string()}}), temporary, true},
        {"the user's own FIREBIRD_LOCK", with({{db::kLockFolderVariable, mine.string()}}), mine, false},
        {"sharing engines, the shared folder not the user's", with({{"FIREBIRD", classic}}), temporary / "firebird", false},
        {"sharing engines, a shared folder the user may write",
         with({{"FIREBIRD", classic}, {db::kSharedLockFolderVariable, open.string()}}), open, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path database = data / ("lock" + std::to_string(++n) + ".fdb");
        std::map<std::string, std::string> env = c.env;
        env[kDatabaseVariable] = database.string();
        EngineChild child("create", scratch.path(), 022, env);
        EXPECT_EQ(child.finish(), 0) << child.output();
        const fs::path used = child.reported("lock");
        EXPECT_EQ(child.reported("lock files"), "there") << child.output();
        if (c.ownFolder) {
            EXPECT_EQ(used.parent_path(), c.lockFolder) << child.output();
            EXPECT_TRUE(used.filename().string().starts_with(db::kOwnLockFolderPrefix)) << used;
            EXPECT_EQ(child.reported("own"), "yes");
            EXPECT_FALSE(fs::exists(used)) << "removed at the process's end";
        } else {
            EXPECT_EQ(used, c.lockFolder) << child.output();
            EXPECT_EQ(child.reported("own"), "no");
        }
        EXPECT_TRUE(fs::is_empty(shared)) << "nothing in the shared folder";
        EXPECT_TRUE(fs::exists(database));
    }
    EXPECT_EQ(modeOf(temporary / "firebird"), 0700u);
}

// Each process has a folder of its own (0700, the user's, held while it runs): two at once never
// share one. A killed engine's folder, with what the engine left in it, is removed by the next
// start; a live one's never is.
TEST_F(OrdinaryEngine, EachProcessHasAFolderOfItsOwnThatAKilledOneLeavesToTheNextStart) {
    const fs::path runtime = scratch.path() / "run";
    make({runtime, testsupport::ordinaryUid(), 0700});
    std::map<std::string, std::string> env = sharedNotWritable();
    env["XDG_RUNTIME_DIR"] = runtime.string();
    for (const char* name : {"a.fdb", "b.fdb", "c.fdb"}) {
        env[kDatabaseVariable] = (data / name).string();
        EngineChild made("create", scratch.path(), 022, env);
        ASSERT_EQ(made.finish(), 0) << made.output();
    }
    EXPECT_TRUE(ownFoldersIn(runtime).empty()) << "each process's folder went with it";

    env[kDatabaseVariable] = (data / "a.fdb").string();
    EngineChild killed("hold", scratch.path(), 022, env);
    ASSERT_TRUE(killed.held()) << killed.output();
    env[kDatabaseVariable] = (data / "b.fdb").string();
    EngineChild alive("hold", scratch.path(), 022, env);
    ASSERT_TRUE(alive.held()) << alive.output();
    const fs::path killedFolder = killed.reported("lock"), aliveFolder = alive.reported("lock");
    ASSERT_NE(killedFolder, aliveFolder);
    for (const fs::path& f : {killedFolder, aliveFolder}) {
        EXPECT_EQ(f.parent_path(), runtime);
        EXPECT_EQ(modeOf(f), 0700u) << f;
        struct stat st {};
        ASSERT_EQ(::lstat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_uid, testsupport::ordinaryUid()) << f;
        EXPECT_TRUE(heldByAProcess(f)) << f;
        EXPECT_TRUE(fs::exists(f / "fb_init")) << f;
    }
    // The engine's own folder: the kill stops no other engine.
    killed.kill9();
    ASSERT_TRUE(fs::exists(killedFolder));
    EXPECT_FALSE(heldByAProcess(killedFolder));

    env[kDatabaseVariable] = (data / "c.fdb").string();
    EngineChild next("attach", scratch.path(), 022, env);
    EXPECT_EQ(next.finish(), 0) << next.output();
    EXPECT_FALSE(fs::exists(killedFolder)) << "the killed engine's folder goes at the next start";
    EXPECT_TRUE(fs::exists(aliveFolder / "fb_init")) << "the live one's stays";
    EXPECT_EQ(alive.finish(), 0) << alive.output();
    EXPECT_TRUE(ownFoldersIn(runtime).empty());
}

// A lock folder that another process holds (its fb_init locked, as an engine does while it sets
// the folder up, or a killed engine's mutex left held) stops no engine: today's engine does not
// start in it.
TEST_F(OrdinaryEngine, AFolderAnotherProcessHoldsStopsNoEngine) {
    const fs::path open = scratch.path() / "open";
    make({open, testsupport::ordinaryUid(), 0770});
    testsupport::writeFile(open / "fb_init", "");
    testsupport::giveToOrdinaryUser((open / "fb_init").string());
    const int init = ::open((open / "fb_init").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(init, 0);
    ASSERT_EQ(::flock(init, LOCK_EX), 0);
    std::map<std::string, std::string> env = sharedNotWritable();
    env[db::kSharedLockFolderVariable] = open.string();
    env[kDatabaseVariable] = (data / "free.fdb").string();
    EngineChild child("create", scratch.path(), 022, env);
    EXPECT_EQ(child.finish(std::chrono::seconds(60)), 0) << child.output();
    EXPECT_NE(child.reported("lock"), open.string()) << child.output();
    EXPECT_TRUE(fs::exists(data / "free.fdb"));
    ::close(init);
}

// The database builder's isql and gfix runs each take a lock folder of their own, held while they
// run and gone afterwards: a shared folder that another process holds stops no build.
TEST(DatabaseBuilder, RunsBesideALockFolderAnotherProcessHoldsAndLeavesNoFolderOfItsRuns) {
    testsupport::TempDir scratch{"rendo-builder-lock"};
    const fs::path held = scratch.path() / "shared-lock", runtime = scratch.path() / "run", out = scratch.path() / "db";
    for (const fs::path& d : {held, runtime, out}) fs::create_directories(d);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const int init = ::open((held / "fb_init").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ASSERT_GE(init, 0);
    ASSERT_EQ(::flock(init, LOCK_EX), 0);
    std::map<std::string, std::string> env = {{db::kLockFolderVariable, ""},
                                              {db::kOwnLockFolderVariable, ""},
                                              {db::kSharedLockFolderVariable, held.string()},
                                              {"XDG_RUNTIME_DIR", runtime.string()},
                                              {"ISC_USER", testsupport::defaultDbUser().user},
                                              {"ISC_PASSWORD", testsupport::defaultDbUser().password}};
    std::vector<std::string> lines;
    for (char** e = environ; *e; ++e) {
        const std::string line = *e;
        if (!env.count(line.substr(0, line.find('=')))) lines.push_back(line);
    }
    for (const auto& [k, v] : env)
        if (!v.empty()) lines.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& l : lines) envp.push_back(l.data());
    envp.push_back(nullptr);
    std::string builder = (testsupport::schemaDir() / "build-databases").string(), only = "--company-only", dir = out.string();
    char* argv[] = {builder.data(), only.data(), dir.data(), nullptr};
    const fs::path log = scratch.path() / "build.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(125);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    ::setpgid(pid, pid);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int st = 0;
    while (::waitpid(pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            // Its engines run in the test's folder or in their own.
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            ADD_FAILURE() << "the build did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(init);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << testsupport::readFile(log);
    EXPECT_TRUE(fs::exists(out / "vqacc.fdb")) << testsupport::readFile(log);
    EXPECT_TRUE(ownFoldersIn(runtime).empty()) << "each run's folder went with it";
    for (const auto& e : fs::directory_iterator(held))
        if (e.path().filename() != "fb_init") ADD_FAILURE() << "in the held folder: " << e.path();
}

// What Firebird's configuration says of the engine's mode: its Super server mode (also by default
// and for a value it does not know) opens each database exclusively, the other two share them.
TEST_F(OrdinaryEngine, TheEnginesModeIsReadFromItsConfiguration) {
    struct Case {
        const char* line;
        const char* exclusive;
    };
    const std::vector<Case> cases = {
        {"", "yes"},
        {"ServerMode = Super", "yes"},
        {"ServerMode = ThreadedDedicated", "yes"},
        {"ServerMode = SuperClassic", "no"},
        {"ServerMode = threadedshared", "no"},
        {"ServerMode = Classic", "no"},
        {"ServerMode=MultiProcess", "no"},
        {"ServerMode = Whatever", "yes"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const fs::path root = firebirdRoot(scratch.path() / ("root" + std::to_string(++n)), c.line);
        EngineChild child("mode", scratch.path(), 022, {{"FIREBIRD", root.string()}});
        EXPECT_EQ(child.finish(), 0) << child.output();
        EXPECT_EQ(child.reported("exclusive"), c.exclusive) << child.output();
    }
}

// An empty trace file that a killed engine left in a folder that is kept (the user's
// FIREBIRD_LOCK) goes at the next start once no engine holds it; the one engines of the folder use
// stays, and so does a younger one (an engine is about to name it) and what is not empty.
TEST_F(OrdinaryEngine, TheTraceFileAKilledEngineLeftInAKeptFolderGoes) {
    const fs::path kept = scratch.path() / "kept";
    make({kept, testsupport::ordinaryUid(), 0700});
    std::map<std::string, std::string> env = sharedNotWritable();
    env[db::kLockFolderVariable] = kept.string();
    for (const char* name : {"a.fdb", "b.fdb"}) {
        env[kDatabaseVariable] = (data / name).string();
        EngineChild made("create", scratch.path(), 022, env);
        ASSERT_EQ(made.finish(), 0) << made.output();
    }
    EXPECT_TRUE(traceFilesIn(kept).empty()) << "the last engine to leave removes it";

    // The only engine of the folder killed: its trace file stays behind.
    env[kDatabaseVariable] = (data / "a.fdb").string();
    {
        EngineChild killed("hold", scratch.path(), 022, env);
        ASSERT_TRUE(killed.held()) << killed.output();
        killed.kill9();
    }
    const std::vector<fs::path> left = traceFilesIn(kept);
    ASSERT_EQ(left.size(), 1u);
    makeOlder(left[0], 5);
    // Strays beside it: an old empty one, a young empty one, an old one with content.
    const fs::path stray = kept / "fb_trace_Stray1", young = kept / "fb_trace_Young1", full = kept / "fb_trace_Full01";
    testsupport::writeFile(stray, "");
    testsupport::writeFile(young, "");
    testsupport::writeFile(full, "x");
    testsupport::giveToOrdinaryUser(kept.string());
    makeOlder(stray, 5);
    makeOlder(full, 5);

    EngineChild alive("hold", scratch.path(), 022, env);
    ASSERT_TRUE(alive.held()) << alive.output();
    EXPECT_FALSE(fs::exists(left[0])) << "no engine held the killed one's trace file";
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(fs::exists(young));
    EXPECT_TRUE(fs::exists(full));
    std::vector<fs::path> inUse = traceFilesIn(kept);
    std::erase_if(inUse, [&](const fs::path& p) { return p == young || p == full; });
    ASSERT_EQ(inUse.size(), 1u) << "the live engine's";
    makeOlder(inUse[0], 5);
    env[kDatabaseVariable] = (data / "b.fdb").string();
    EngineChild next("attach", scratch.path(), 022, env);
    EXPECT_EQ(next.finish(), 0) << next.output();
    EXPECT_TRUE(fs::exists(inUse[0])) << "the trace file engines of the folder use stays";
    EXPECT_EQ(alive.finish(), 0) << alive.output();
}

TEST_F(OrdinaryEngine, TwoEnginesWithLockFoldersOfTheirOwnNeverHoldOneDatabaseAtOnce) {
    // The engine locks the database file itself: a second engine, whatever its lock folder, is
    // refused as long as the first holds the file, and the first's work is whole afterwards.
    const fs::path lockA = scratch.path() / "lockA", database = data / "vqacc.fdb";
    make({lockA, testsupport::ordinaryUid(), 0700});
    std::map<std::string, std::string> first = sharedNotWritable(), second = sharedNotWritable();
    first[db::kLockFolderVariable] = lockA.string();
    first[kDatabaseVariable] = second[kDatabaseVariable] = database.string();
    {
        EngineChild made("create", scratch.path(), 022, first);
        ASSERT_EQ(made.finish(), 0) << made.output();
    }
    for (const char* order : {"the first holds it", "the second holds it"}) {
        SCOPED_TRACE(order);
        const bool firstHolds = std::string(order) == "the first holds it";
        EngineChild holder("hold", scratch.path(), 022, firstHolds ? first : second);
        ASSERT_TRUE(holder.held()) << holder.output();
        EngineChild other("attach", scratch.path(), 022, firstHolds ? second : first);
        EXPECT_EQ(other.finish(), kInUse) << other.output();
        EXPECT_NE(other.output().find("Database already opened with engine instance"), std::string::npos) << other.output();
        EXPECT_NE(holder.reported("lock"), other.reported("lock")) << "two lock folders";
        EXPECT_EQ(holder.finish(), 0) << holder.output();
    }
    // Both holders' rows are there, and the file is sound.
    EngineChild after("attach", scratch.path(), 022, second);
    EXPECT_EQ(after.finish(), 0) << after.output();
    db::Attachment a(database.string(), childOptions());
    db::Transaction tr(a);
    tr.start();
    db::Statement q(tr, "SELECT COUNT(*) FROM T WHERE N = 7");
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.field(0).asInt(), 2);
    q.close();
    tr.commit();
    a.disconnect();
    const db::ValidationResult check = db::Service("", "SYSDBA", "").validate(database.string());
    EXPECT_FALSE(check.errorsFound) << check.text;
}

// Nor do the server and an engine with a folder of its own: whichever holds the database, the
// other is refused, and the first's work is whole.
TEST_F(OrdinaryEngine, TheServerAndAnEngineWithAFolderOfItsOwnNeverHoldOneDatabaseAtOnce) {
    if (!testsupport::serverReachable()) {
        const char* required = std::getenv("RENDO_REQUIRE_SERVER");
        if (required && *required) FAIL() << "the Firebird server on localhost:3050 is not reachable";
        GTEST_SKIP() << "no server on localhost (scripts/fbserver start)";
    }
    const group* server = ::getgrnam(platform::DatabaseServerGroup);
    if (!server) GTEST_SKIP() << "no group " << platform::DatabaseServerGroup;
    testsupport::TestDatabase database("CREATE TABLE T (N INTEGER);", testsupport::TestDatabaseOptions().setViaServer(true));
    const auto& user = testsupport::defaultDbUser();
    const db::AttachmentOptions viaServer = db::AttachmentOptions().setUser(user.user).setPassword(user.password);
    std::map<std::string, std::string> env = sharedNotWritable();
    env[kDatabaseVariable] = database.file().string();
    {
        db::Attachment held(database.name(), viaServer);
        EngineChild other("attach", scratch.path(), 022, env, {server->gr_gid});
        EXPECT_EQ(other.finish(), kInUse) << other.output();
        EXPECT_NE(other.output().find("Database already opened with engine instance"), std::string::npos) << other.output();
        EXPECT_EQ(other.reported("own"), "yes");
        held.disconnect();
    }
    {
        EngineChild holder("hold", scratch.path(), 022, env, {server->gr_gid});
        ASSERT_TRUE(holder.held()) << holder.output();
        EXPECT_THROW(db::Attachment(database.name(), viaServer), db::Error) << "the server is refused";
        EXPECT_EQ(holder.finish(), 0) << holder.output();
    }
    db::Attachment a(database.name(), viaServer);
    db::Transaction tr(a);
    tr.start();
    db::Statement q(tr, "SELECT COUNT(*) FROM T WHERE N = 7");
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.field(0).asInt(), 1);
    q.close();
    tr.commit();
    a.disconnect();
}

TEST_F(OrdinaryEngine, AnEngineThatCannotStartNamesItsLockFolderAndTheSystemsReason) {
    const fs::path closed = scratch.path() / "closed";
    make({closed, 0, 0700});
    std::map<std::string, std::string> env = sharedNotWritable();
    env[db::kLockFolderVariable] = closed.string();
    env[kDatabaseVariable] = (data / "never.fdb").string();
    EngineChild child("create", scratch.path(), 022, env);
    EXPECT_EQ(child.finish(), 1) << child.output();
    EXPECT_EQ(child.reported("lock"), closed.string()) << "the user's FIREBIRD_LOCK is kept";
    EXPECT_EQ(child.reported("start failure"), closed.string() + "/|Permission denied") << child.output();
    EXPECT_FALSE(fs::exists(data / "never.fdb"));
}

// As an ordinary user under the widest umask and the narrowest: a database the engine makes (0660
// whatever the umask) and one it restores are the user's alone in a folder of the user's, and
// the server's group's where the folder is shared with it (the user is in that group, as the
// clerks of a client/server office are).
TEST_F(OrdinaryEngine, ADatabaseItMakesOrRestoresTakesItsFoldersModeWhateverTheUmask) {
    const group* server = ::getgrnam(platform::DatabaseServerGroup);
    if (!server) GTEST_SKIP() << "no group " << platform::DatabaseServerGroup;
    const fs::path lock = scratch.path() / "lock", sharedData = scratch.path() / "shared-data";
    make({lock, testsupport::ordinaryUid(), 0700});
    make({sharedData, testsupport::ordinaryUid(), 02770});
    ASSERT_EQ(::chown(sharedData.c_str(), static_cast<uid_t>(-1), server->gr_gid), 0);
    ASSERT_EQ(::chmod(sharedData.c_str(), 02770), 0);
    struct Case {
        const char* what;
        fs::path folder;
        mode_t mode;
        gid_t group;
    };
    const std::vector<Case> cases = {
        {"a folder of the user's (0755)", data, 0600, testsupport::ordinaryGid()},
        {"a folder shared with the server's group (2770)", sharedData, 0660, server->gr_gid},
    };
    for (mode_t mask : {mode_t{022}, mode_t{077}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", umask 0" + std::to_string(mask == 022 ? 22 : 77));
            const fs::path database = c.folder / ("made" + std::to_string(mask) + ".fdb");
            EngineChild child("make", scratch.path(), mask,
                              {{db::kLockFolderVariable, lock.string()}, {kDatabaseVariable, database.string()}},
                              {server->gr_gid});
            ASSERT_EQ(child.finish(), 0) << child.output();
            for (const fs::path& made : {database, fs::path(database).replace_extension(".restored.fdb")}) {
                EXPECT_EQ(modeOf(made), c.mode) << made;
                EXPECT_EQ(groupOf(made), c.group) << made;
            }
            EXPECT_EQ(modeOf(database.string() + ".fbk"), 0600u) << "a backup is its owner's alone";
        }
    }
}
