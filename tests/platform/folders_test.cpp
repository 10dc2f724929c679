#include "platform/folders.h"
#include "platform/identity.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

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
