#include "platform/folders.h"
#include "platform/identity.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
public:
    void set(const char* name, const std::string& value) { remember(name); setenv(name, value.c_str(), 1); }
    void unset(const char* name) { remember(name); unsetenv(name); }
    ~EnvGuard() {
        for (auto& [name, old] : m_old)
            if (old) setenv(name.c_str(), old->c_str(), 1);
            else unsetenv(name.c_str());
    }

private:
    void remember(const char* name) {
        if (m_old.count(name)) return;
        const char* v = std::getenv(name);
        m_old[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> m_old;
};

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/rendo-folders-test-XXXXXX";
        m_dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
    EnvGuard env;
};

mode_t modeOf(const fs::path& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A process of its own (this test binary again) that takes the private temporary folder, reports
// it on descriptor 3 and ends normally once its standard input closes.
class TempDirUser {
public:
    TempDirUser() {
        int in[2], report[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, report[1], 3);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        std::string exe = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=DISABLED_TempDirChild.TakesTheFolderUntilStdinCloses";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {exe.data(), disabled.data(), filter.data(), nullptr};
        setenv("RENDO_TEST_TEMP_CHILD", "1", 1);
        const int rc = posix_spawn(&m_pid, exe.c_str(), &fa, nullptr, argv, environ);
        unsetenv("RENDO_TEST_TEMP_CHILD");
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(report[1]);
        if (rc != 0) throw std::runtime_error("spawn");
        m_stdin = in[1];
        char buf[4096];
        ssize_t n;
        std::string said;
        while ((n = ::read(report[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<std::size_t>(n));
        ::close(report[0]);
        while (!said.empty() && said.back() == '\n') said.pop_back();
        m_folder = said;
    }
    ~TempDirUser() { finish(); }
    const fs::path& folder() const { return m_folder; }
    void finish() {
        if (m_stdin >= 0) ::close(m_stdin), m_stdin = -1;
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0), m_pid = -1;
    }
    void kill9() {
        if (m_pid > 0) ::kill(m_pid, SIGKILL);
        finish();
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    fs::path m_folder;
};

bool heldByAProcess(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

}  // namespace

// The process of the test below, asked for by name: disabled in an ordinary run.
TEST(DISABLED_TempDirChild, TakesTheFolderUntilStdinCloses) {
    if (!std::getenv("RENDO_TEST_TEMP_CHILD")) GTEST_SKIP() << "helper of the temporary-folder tests";
    const std::string folder = tempDir().string();
    (void)!::write(3, folder.data(), folder.size());
    ::close(3);
    char buf[16];
    while (::read(0, buf, sizeof buf) > 0) {
    }
}

TEST_F(FoldersTest, DefaultsFollowTheExecutableAndTheSystem) {
    for (const char* v : {"RENDO_PROGRAM_DIR", "RENDO_COMMON_DATA_DIR", "RENDO_DOCUMENTS_DIR", "RENDO_REGISTRY_FILE"})
        env.unset(v);
    fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(executablePath(), exe);
    EXPECT_EQ(programDir(), exe.parent_path());
    EXPECT_EQ(installDir(), exe.parent_path().parent_path());
    EXPECT_EQ(commonAppDataDir(), "/var/lib");
    EXPECT_EQ(registryFilePath(), "/var/lib/rendo/registry.ini");
    env.set("HOME", m_dir.string());
    env.set("XDG_CONFIG_HOME", (m_dir / "config").string());
    EXPECT_EQ(documentsDir(), m_dir / "Documents");
    // The user-dirs file of XDG names the documents folder.
    fs::create_directories(m_dir / "config");
    std::ofstream(m_dir / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n";
    EXPECT_EQ(documentsDir(), m_dir / "Papiere");
}

TEST_F(FoldersTest, OverridesWinAndLoseTrailingSeparators) {
    env.set("RENDO_PROGRAM_DIR", (m_dir / "inst" / "bin").string() + "/");
    env.set("RENDO_COMMON_DATA_DIR", (m_dir / "common").string() + "//");
    env.set("RENDO_DOCUMENTS_DIR", (m_dir / "docs").string());
    env.unset("RENDO_REGISTRY_FILE");
    EXPECT_EQ(programDir(), m_dir / "inst" / "bin");
    EXPECT_EQ(installDir(), m_dir / "inst");
    EXPECT_EQ(commonAppDataDir(), m_dir / "common");
    EXPECT_EQ(documentsDir(), m_dir / "docs");
    EXPECT_EQ(registryFilePath(), m_dir / "common" / "rendo" / "registry.ini");
    env.set("RENDO_REGISTRY_FILE", (m_dir / "reg.ini").string());
    EXPECT_EQ(registryFilePath(), m_dir / "reg.ini");
    // Set but empty counts as not set.
    env.set("RENDO_COMMON_DATA_DIR", "");
    EXPECT_EQ(commonAppDataDir(), "/var/lib");
}

TEST_F(FoldersTest, TemporaryFolderIsPrivate) {
    env.set("TMPDIR", m_dir.string());
    const fs::path usual = m_dir / ("rendo-" + std::to_string(geteuid()));
    EXPECT_EQ(tempRootDir(), m_dir);
    EXPECT_EQ(tempDir(), usual);
    EXPECT_EQ(modeOf(usual), 0700u);

    // A folder of ours with a wider mode is narrowed.
    fs::permissions(usual, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(tempDir(), usual);
    EXPECT_EQ(modeOf(usual), 0700u);

    // A link in the usual place is never followed: a fresh private folder is used instead.
    fs::remove(usual);
    fs::create_directory(m_dir / "elsewhere");
    fs::create_directory_symlink(m_dir / "elsewhere", usual);
    fs::path fresh = tempDir();
    EXPECT_NE(fresh, usual);
    EXPECT_EQ(fresh.parent_path(), m_dir);
    EXPECT_EQ(modeOf(fresh), 0700u);
    EXPECT_EQ(tempDir(), fresh);  // the same one for the rest of the process

    // A TMPDIR that names no folder falls back to /tmp.
    env.set("TMPDIR", (m_dir / "missing").string());
    EXPECT_EQ(tempRootDir(), "/tmp");
}

// Where the usual name is taken, the fresh folder a process takes instead is its own: held while
// it runs, removed at its end; the one a killed process left goes when the next one is made,
// never one a process still holds.
TEST_F(FoldersTest, AFreshTemporaryFolderGoesWithItsProcess) {
    env.set("TMPDIR", m_dir.string());
    env.unset("XDG_RUNTIME_DIR");
    std::ofstream(m_dir / ("rendo-" + std::to_string(geteuid()))) << "someone else's";
    auto fresh = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(m_dir))
            if (e.path().filename().string().starts_with("rendo-" + std::to_string(geteuid()) + "-")) found.push_back(e.path());
        return found;
    };
    fs::path endedFolder, killedFolder;
    {
        TempDirUser ended, killed;
        endedFolder = ended.folder();
        killedFolder = killed.folder();
        ASSERT_NE(endedFolder, killedFolder);
        for (const fs::path& f : {endedFolder, killedFolder}) {
            EXPECT_EQ(f.parent_path(), m_dir);
            EXPECT_EQ(modeOf(f), 0700u) << f;
            EXPECT_TRUE(heldByAProcess(f)) << f;
        }
        ended.finish();
        EXPECT_FALSE(fs::exists(endedFolder)) << "removed at the process's end";
        killed.kill9();
        EXPECT_TRUE(fs::exists(killedFolder));
        EXPECT_FALSE(heldByAProcess(killedFolder));
        TempDirUser next;
        EXPECT_FALSE(fs::exists(killedFolder)) << "the killed process's folder goes at the next one";
        EXPECT_EQ(fresh(), std::vector<fs::path>{next.folder()});
    }
    EXPECT_TRUE(fresh().empty());
}

TEST_F(FoldersTest, RegistryValuesByKeyPathAndName) {
    const fs::path file = m_dir / "sub" / "registry.ini";
    Registry reg(file);
    const auto HKLM = RegistryRoot::LocalMachine;
    const std::string lua = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    EXPECT_FALSE(reg.keyExists(HKLM, lua));  // no file: an empty registry
    EXPECT_FALSE(reg.readValue(HKLM, lua, "EnableLUA"));

    reg.writeInteger(HKLM, lua, "EnableLUA", 1);
    reg.writeString(HKLM, "SOFTWARE\\Morvane\\Zaimu12", "Product", "ゼルマー財務");
    reg.writeString(HKLM, "SOFTWARE\\Morvane\\Zaimu12", "Version", "12.3.0");
    reg.writeString(HKLM, "SOFTWARE\\Morvane\\zaimu09", "Version", "9.0.0");
    reg.writeString(HKLM, "SOFTWARE\\Morvane\\Tools\\Deep", "Type", "x");

    auto v = reg.readValue(HKLM, lua, "enablelua");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, RegistryValue::Kind::Integer);
    EXPECT_EQ(v->number, 1u);
    EXPECT_EQ(reg.readString(HKLM, lua, "EnableLUA"), "");  // not a string value

    // Paths compare without case; stray backslashes do not matter.
    EXPECT_EQ(reg.readString(HKLM, "\\software\\MORVANE\\\\Zaimu12\\", "PRODUCT"), "ゼルマー財務");
    EXPECT_TRUE(reg.keyExists(HKLM, "SOFTWARE\\Morvane"));  // exists through its subkeys
    EXPECT_FALSE(reg.keyExists(RegistryRoot::CurrentUser, "SOFTWARE\\Morvane"));
    EXPECT_EQ(reg.subKeyNames(HKLM, "SOFTWARE\\Morvane"), (std::vector<std::string>{"Tools", "zaimu09", "Zaimu12"}));
    EXPECT_TRUE(reg.subKeyNames(HKLM, "SOFTWARE\\Nothing").empty());

    // The file is an ordinary CP932 ini file, as regedit would export the integer.
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(data.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]"), std::string::npos);
    EXPECT_NE(data.find("EnableLUA=dword:00000001"), std::string::npos);
    EXPECT_NE(data.find("Product=\x83\x5B\x83\x8B\x83\x7D\x81\x5B\x8D\xE0\x96\xB1"), std::string::npos);

    // A second object reads what the first wrote; hand-written decimal text stays a string.
    std::ofstream(file, std::ios::app) << "[HKEY_LOCAL_MACHINE\\X]\r\nN=1\r\nD=DWORD:0000000A\r\n";
    Registry again(file);
    EXPECT_EQ(again.readValue(HKLM, "X", "N")->kind, RegistryValue::Kind::String);
    EXPECT_EQ(again.readValue(HKLM, "X", "D")->number, 10u);

    // What cannot be stored faithfully is refused, not changed.
    EXPECT_THROW(reg.writeString(HKLM, "X", "S", "dword:00000001"), std::invalid_argument);
    EXPECT_THROW(reg.writeString(HKLM, "X", "S", " padded "), std::invalid_argument);
    EXPECT_THROW(reg.writeString(HKLM, "X", "a=b", "v"), std::invalid_argument);
    EXPECT_THROW(reg.writeString(HKLM, "X", "", "v"), std::invalid_argument);
}

TEST(Identity, ComputerAndUserName) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(computerName(), host);
    EXPECT_FALSE(computerName().empty());
    struct passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(userName(), pw->pw_name);
}
