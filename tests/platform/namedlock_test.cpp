#include "platform/namedlock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Runs the test binary itself as a second process that takes a name and holds it until its
// standard input closes; it reports "R" (held) or "N" (refused) on descriptor 3.
class LockHolder {
public:
    explicit LockHolder(const std::string& name) {
        int in[2], report[2];
        if (pipe(in) != 0 || pipe(report) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, report[1], 3);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, report[0]);
        setenv("RENDO_TEST_HOLD_LOCK", name.c_str(), 1);
        std::string exe = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=DISABLED_NamedLockChild.HoldsNameUntilStdinCloses";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {exe.data(), disabled.data(), filter.data(), nullptr};
        int rc = posix_spawn(&m_pid, exe.c_str(), &fa, nullptr, argv, environ);
        unsetenv("RENDO_TEST_HOLD_LOCK");
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(report[1]);
        if (rc != 0) throw std::runtime_error("spawn");
        m_stdin = in[1];
        char c = 0;
        m_held = read(report[0], &c, 1) == 1 && c == 'R';
        close(report[0]);
    }
    ~LockHolder() { finish(); }
    bool held() const { return m_held; }
    // Lets the child end normally.
    int finish() {
        if (m_stdin >= 0) { close(m_stdin); m_stdin = -1; }
        return reap();
    }
    void kill9() {
        if (m_pid > 0) ::kill(m_pid, SIGKILL);
        reap();
    }

private:
    int reap() {
        int status = 0;
        if (m_pid > 0) { waitpid(m_pid, &status, 0); m_pid = -1; }
        return status;
    }
    pid_t m_pid = -1;
    int m_stdin = -1;
    bool m_held = false;
};

class NamedLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/rendo-lock-test-XXXXXX";
        m_dir = mkdtemp(tmpl);
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) m_oldRuntime = old;
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        releaseProcessNamedLocks();
        if (m_oldRuntime) setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
    std::optional<std::string> m_oldRuntime;
};

}  // namespace

// The second process of the tests below, asked for by name: disabled in an ordinary run.
TEST(DISABLED_NamedLockChild, HoldsNameUntilStdinCloses) {
    const char* name = std::getenv("RENDO_TEST_HOLD_LOCK");
    if (!name) GTEST_SKIP() << "helper of the named-lock tests";
    char c = acquireNamedLockForProcess(name) ? 'R' : 'N';
    ASSERT_EQ(write(3, &c, 1), 1);
    close(3);
    char buf[16];
    while (read(0, buf, sizeof buf) > 0) {}
}

TEST_F(NamedLockTest, AnotherProcessHoldingTheNameIsSeen) {
    for (std::string_view name : {RendoLockName, AccountingLockName, AccountingToolsLockName}) {
        SCOPED_TRACE(std::string(name));
        EXPECT_FALSE(isNamedLockHeld(name));
        LockHolder other{std::string(name)};
        ASSERT_TRUE(other.held());
        EXPECT_TRUE(isNamedLockHeld(name));
        EXPECT_EQ(NamedLock::tryAcquire(name), nullptr);
        EXPECT_FALSE(acquireNamedLockForProcess(name));
        // Another name is not affected.
        EXPECT_FALSE(isNamedLockHeld(name == RendoLockName ? AccountingLockName : RendoLockName));
        other.finish();
        EXPECT_FALSE(isNamedLockHeld(name));
        EXPECT_TRUE(acquireNamedLockForProcess(name));
        releaseProcessNamedLocks();
    }
}

TEST_F(NamedLockTest, ProbingNeverTakesTheName) {
    // A probe in between must not make the other process's acquisition fail.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(isNamedLockHeld(RendoLockName));
    LockHolder other{std::string(RendoLockName)};
    EXPECT_TRUE(other.held());
}

TEST_F(NamedLockTest, OurOwnNameIsHeldAndRefusedToOthers) {
    ASSERT_TRUE(acquireNamedLockForProcess(RendoLockName));
    EXPECT_TRUE(acquireNamedLockForProcess(RendoLockName));  // again: still ours
    EXPECT_TRUE(isNamedLockHeld(RendoLockName));
    {
        LockHolder other{std::string(RendoLockName)};
        EXPECT_FALSE(other.held());
    }
    releaseProcessNamedLocks();
    EXPECT_FALSE(isNamedLockHeld(RendoLockName));
    LockHolder other{std::string(RendoLockName)};
    EXPECT_TRUE(other.held());
}

TEST_F(NamedLockTest, AKilledHolderLeavesTheNameFree) {
    LockHolder other{std::string(AccountingLockName)};
    ASSERT_TRUE(other.held());
    other.kill9();
    EXPECT_FALSE(isNamedLockHeld(AccountingLockName));
    auto mine = NamedLock::tryAcquire(AccountingLockName);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(isNamedLockHeld(AccountingLockName));
    mine.reset();
    EXPECT_FALSE(isNamedLockHeld(AccountingLockName));
}

TEST_F(NamedLockTest, LockFolderAndNames) {
    EXPECT_EQ(lockDir(), m_dir / "rendo-locks");
    struct stat st{};
    ASSERT_EQ(stat(lockDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* bad : {"", "..", "a/b", "../x", "名前", "a b"})
        EXPECT_THROW(isNamedLockHeld(bad), std::invalid_argument) << bad;

    // Without a session folder of the user's own the locks live in the user's state folder, in
    // the home, where nobody else can take the place first: another user's folder of the usual
    // temporary name changes nothing.
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* name : {"TMPDIR", "HOME", "XDG_STATE_HOME"})
        saved[name] = std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt;
    const fs::path home = m_dir / "home", tmp = m_dir / "tmp";
    fs::create_directories(home);
    fs::create_directories(tmp);
    std::ofstream(tmp / ("rendo-" + std::to_string(geteuid()))) << "someone else's";
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_STATE_HOME");
    const fs::path inHome = home / ".local" / "state" / "rendo-locks";
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(lockDir(), inHome);
    ASSERT_EQ(stat(inHome.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(NamedLock::tryAcquire(RendoLockName), nullptr);
    // A session folder others may write into is not the user's own either.
    fs::create_directories(m_dir / "open-run");
    fs::permissions(m_dir / "open-run", fs::perms::all);
    setenv("XDG_RUNTIME_DIR", (m_dir / "open-run").c_str(), 1);
    EXPECT_EQ(lockDir(), inHome);
    unsetenv("XDG_RUNTIME_DIR");
    // The state folder where XDG_STATE_HOME names it.
    setenv("XDG_STATE_HOME", (m_dir / "state").c_str(), 1);
    fs::create_directories(m_dir / "state");
    fs::permissions(m_dir / "state", fs::perms::owner_all);
    EXPECT_EQ(lockDir(), m_dir / "state" / "rendo-locks");
    unsetenv("XDG_STATE_HOME");

    // The place taken all the same (a file, a link, a folder others may write into, and as the
    // superuser another user's folder): no lock folder, and the failure names the place.
    struct Taken {
        const char* what;
        std::function<void()> make;
    };
    std::vector<Taken> taken = {
        {"a file", [&] { std::ofstream(inHome) << "x"; }},
        {"a link", [&] { fs::create_directory(m_dir / "elsewhere"); fs::create_directory_symlink(m_dir / "elsewhere", inHome); }},
        {"open to others", [&] { fs::create_directory(inHome); fs::permissions(inHome, fs::perms::all); }},
    };
    if (geteuid() == 0)
        taken.push_back({"another user's", [&] {
                             fs::create_directory(inHome);
                             ASSERT_EQ(chown(inHome.c_str(), 65534, 65534), 0);
                         }});
    for (const Taken& t : taken) {
        SCOPED_TRACE(t.what);
        std::error_code ec;
        fs::remove_all(inHome, ec);
        fs::remove_all(m_dir / "elsewhere", ec);
        t.make();
        try {
            lockDir();
            ADD_FAILURE() << "a lock folder in a taken place";
        } catch (const LockFolderError& e) {
            EXPECT_EQ(e.folder(), inHome) << e.what();
        }
        EXPECT_THROW(NamedLock::tryAcquire(RendoLockName), LockFolderError);
    }
    for (const auto& [name, value] : saved)
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
}
