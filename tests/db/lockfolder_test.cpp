// The embedded engine of an ordinary user on a computer where the database server owns the shared
// lock folder: the folder it takes, two engines with lock folders of their own on one database,
// the message of an engine that cannot start, and the modes of the databases it makes.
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

#include <gtest/gtest.h>
#include <ibase.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <map>
#include <optional>
#include <poll.h>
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
    int finish() {
        if (m_stdin >= 0) ::close(m_stdin), m_stdin = -1;
        if (m_report >= 0) ::close(m_report), m_report = -1;
        if (m_pid <= 0) return m_status;
        const auto until = std::chrono::steady_clock::now() + kChildLimit;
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
        db::prepareEngineLockFolder();
        std::printf("lock: %s\n", std::getenv(db::kLockFolderVariable) ? std::getenv(db::kLockFolderVariable) : "");
        if (c == "create" || c == "make") {
            db::Attachment a = db::Attachment::create(database, childOptions());
            db::Transaction tr(a);
            tr.start();
            db::Statement(tr, "CREATE TABLE T (N INTEGER)").execute();
            tr.commit();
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
    std::_Exit(code);
}

TEST_F(OrdinaryEngine, StartsWithALockFolderTheUserMayWrite) {
    const fs::path runtime = scratch.path() / "run", mine = scratch.path() / "mine", open = scratch.path() / "open";
    make({runtime, testsupport::ordinaryUid(), 0700});
    make({mine, testsupport::ordinaryUid(), 0700});
    make({open, testsupport::ordinaryUid(), 0770});
    const fs::path ownFolder = own / ("rendo-" + std::to_string(testsupport::ordinaryUid())) / "firebird";
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        fs::path lockFolder;
    };
    auto with = [&](std::map<std::string, std::string> changes) {
        std::map<std::string, std::string> env = sharedNotWritable();
        for (auto& [k, v] : changes) env[k] = v;
        return env;
    };
    const std::vector<Case> cases = {
        {"the shared folder is not the user's to write", with({}), ownFolder},
        {"... with a runtime folder", with({{"XDG_RUNTIME_DIR", runtime.string()}}), runtime / "firebird"},
        {"the user's own FIREBIRD_LOCK", with({{db::kLockFolderVariable, mine.string()}}), mine},
        {"a shared folder the user may write", with({{db::kSharedLockFolderVariable, open.string()}}), open},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path database = data / ("lock" + std::to_string(++n) + ".fdb");
        std::map<std::string, std::string> env = c.env;
        env[kDatabaseVariable] = database.string();
        EngineChild child("create", scratch.path(), 022, env);
        EXPECT_EQ(child.finish(), 0) << child.output();
        EXPECT_EQ(child.reported("lock"), c.lockFolder.string()) << child.output();
        EXPECT_TRUE(fs::exists(c.lockFolder / "fb_init")) << "the engine's lock files are there";
        EXPECT_TRUE(fs::is_empty(shared)) << "nothing in the shared folder";
        EXPECT_TRUE(fs::exists(database));
    }
    EXPECT_EQ(modeOf(ownFolder), 0700u);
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
