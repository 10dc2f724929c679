// The server-side file procedures as the engine runs them: a database in a temporary folder,
// created by isql-fb with the embedded engine, the declarations of declare.sql and
// declare_fileman.sql, and calls whose answers are read back from isql's output. The data roots
// are given to the engine through RENDO_UDR_DATAROOTS in isql's environment.
#include "../fileconfine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <atomic>
#include <cstdio>
#include <thread>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace {

const char* kIsql = "/usr/bin/isql-fb";
// This checkout's plugin, under its own name (see the top-level CMakeLists.txt).
const std::string kModuleName = RENDO_UDR_MODULE_NAME;
const std::string kInstalled = "/usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/udr/lib" + kModuleName + ".so";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A declaration script as this checkout runs it: naming its own plugin.
std::string declarations(const fs::path& p) {
    std::string text = readFile(p);
    const std::string from = "'rendo_udr!", to = "'" + kModuleName + "!";
    for (std::size_t at = 0; from != to && (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

void writeFile(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

// Another local user (to own folders the test makes), when this process may give files away.
std::optional<uid_t> otherUser() {
    const passwd* pw = ::getpwnam("nobody");
    if (!pw || ::geteuid() != 0) return std::nullopt;
    return pw->pw_uid;
}

// Runs a command (no shell) and answers its standard output and error together.
std::string runCommand(const std::vector<std::string>& args, int* exitStatus = nullptr) {
    char tmpl[] = "/tmp/rendo-udr-cmd-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) return "mkstemp failed";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fd, 1);
    ::posix_spawn_file_actions_adddup2(&actions, fd, 2);
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    std::string out;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (exitStatus) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        out = readFile(tmpl);
    } else {
        out = "spawn failed";
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    ::unlink(tmpl);
    return out;
}

class UdrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The engine loads the installed copy; testing an older one would prove nothing.
        std::string built = readFile(RENDO_UDR_MODULE);
        std::string installed = readFile(kInstalled);
        if (built.empty() || built != installed)
            s_installError = "the installed UDR module " + kInstalled +
                             " is missing or differs from this build; run scripts/install-udr";
    }

    void SetUp() override {
        ASSERT_TRUE(s_installError.empty()) << s_installError;
        char tmpl[] = "/tmp/rendo-udr-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = fs::path(tmpl);
        m_root = m_dir / "root";
        m_outside = m_dir / "outside";
        fs::create_directories(m_root);
        fs::create_directories(m_outside);
        // The procedures act only for a database below a root: the database has a root of its own.
        // It is named as a data set's database, so that only its being attached protects it.
        m_dbDir = m_dir / "db";
        fs::create_directories(m_dbDir / "set");
        m_db = m_dbDir / "set" / "vqacc.fdb";
        std::string script = "SET NAMES UTF8;\nCREATE DATABASE '" + m_db.string() + "' DEFAULT CHARACTER SET UTF8;\n" +
                             declarations(fs::path(RENDO_UDR_SOURCE_DIR) / "declare.sql") +
                             declarations(fs::path(RENDO_UDR_SOURCE_DIR) / "declare_fileman.sql") +
                             "CREATE TABLE FILETRANS (CONTENT_ID VARCHAR(20) NOT NULL PRIMARY KEY, CONTENT BLOB SUB_TYPE BINARY);\n"
                             "COMMIT;\n";
        std::string out = isql(script, false);
        ASSERT_TRUE(fs::exists(m_db)) << out;
    }

    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Runs a script through isql-fb (embedded engine) with the roots in its environment ("-":
    // none; the database's folder is added unless told otherwise) and returns what it printed
    // (standard output and error together).
    std::string isql(const std::string& script, bool connect = true, const std::string& roots = {},
                     bool databaseRoot = true) {
        fs::path in = m_dir / "script.sql";
        fs::path out = m_dir / "script.out";
        fs::remove(out);  // isql appends to an existing output file
        writeFile(in, (connect ? "SET NAMES UTF8;\nCONNECT '" + m_db.string() + "';\nSET LIST ON;\n" : std::string()) + script);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("RENDO_UDR_DATAROOTS=", 0) != 0) env.emplace_back(*e);
        // "-": no roots in the environment, so that the roots files count.
        if (roots != "-")
            env.push_back("RENDO_UDR_DATAROOTS=" + (roots.empty() ? m_root.string() : roots) +
                          (databaseRoot ? ":" + m_dbDir.string() : std::string()));
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{kIsql, "-q", "-i", in.string(), "-o", out.string(), "-m"};
        std::vector<char*> argv;
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, kIsql, nullptr, nullptr, argv.data(), envp.data()) != 0) return "spawn failed";
        int status = 0;
        ::waitpid(pid, &status, 0);
        return readFile(out);
    }

    // The values of every "NAME  value" line of SET LIST output, in order.
    static std::vector<std::string> listValues(const std::string& output, const std::string& name) {
        std::vector<std::string> values;
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            if (line == name) values.emplace_back();  // an empty value
            if (line.rfind(name, 0) == 0 && line.size() > name.size() && line[name.size()] == ' ') {
                std::size_t v = line.find_first_not_of(' ', name.size());
                values.push_back(v == std::string::npos ? std::string() : line.substr(v));
            }
        }
        return values;
    }
    static std::string listValue(const std::string& output, const std::string& name) {
        std::vector<std::string> v = listValues(output, name);
        return v.empty() ? "<none>" : v.front();
    }

    static std::string fileOpSql(const std::string& mode, const fs::path& p1, const fs::path& p2 = {}) {
        return "SELECT WBOOL FROM FILEOPERATION('" + mode + "', '" + p1.string() + "', '" + p2.string() + "');\n";
    }
    static std::string dirTestSql(const std::string& mode, const fs::path& p) {
        return "SELECT WBOOL FROM DIRECTORYTEST('" + mode + "', '" + p.string() + "');\n";
    }
    // Runs the calls in one session, in order, and answers their WBOOL values joined: "1 0 1",
    // with "E" for a call that failed with an error.
    std::string wbools(const std::vector<std::string>& calls, std::string* output = nullptr) {
        std::string script;
        for (const std::string& s : calls) script += s;
        std::string out = isql(script);
        if (output) *output = out;
        std::string joined;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::string value;
            if (line.rfind("Statement failed", 0) == 0) value = "E";
            else if (line.rfind("WBOOL ", 0) == 0) value = line.substr(line.find_first_not_of(' ', 5));
            else continue;
            joined += (joined.empty() ? "" : " ") + value;
        }
        return joined;
    }

    static inline std::string s_installError;
    fs::path m_dir, m_root, m_outside, m_dbDir, m_db;
};

// A data root is taken only where no other local user can change what it names.
TEST_F(UdrTest, ARootIsTakenOnlyWhereNoOtherUserCanChangeWhatItNames) {
    const std::optional<uid_t> other = otherUser();
    if (!other) GTEST_SKIP() << "needs root to give folders to another user";
    const fs::path d = m_dir;
    fs::create_directories(d / "ok");
    fs::create_directory_symlink(d / "ok", d / "link");
    fs::create_directories(d / "theirs" / "sub");
    ASSERT_EQ(::chown((d / "theirs").c_str(), *other, static_cast<gid_t>(-1)), 0);
    fs::create_directories(d / "open");
    ::chmod((d / "open").c_str(), 0777);
    fs::create_directories(d / "sticky" / "mine");
    fs::create_directories(d / "sticky" / "claimed");
    ::chmod((d / "sticky").c_str(), 01777);
    ASSERT_EQ(::chown((d / "sticky" / "claimed").c_str(), *other, static_cast<gid_t>(-1)), 0);
    fs::create_directories(d / "group");
    ASSERT_EQ(::chown((d / "group").c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(65534)), 0);
    ::chmod((d / "group").c_str(), 0770);
    const group* server = ::getgrnam("firebird");
    fs::create_directories(d / "shared");
    if (server) {
        ASSERT_EQ(::chown((d / "shared").c_str(), static_cast<uid_t>(-1), server->gr_gid), 0);
        ::chmod((d / "shared").c_str(), 02770);
    }

    struct Case {
        std::string listed;
        const char* outcome;  // "root", "gone" (dropped quietly) or the reason's mark
    };
    const std::vector<Case> cases{
        {(d / "ok").string(), "root"},
        {(d / "ok").string() + "//", "root"},
        {(d / "gone").string(), "gone"},
        {(d / "link").string(), "is a symbolic link"},
        {(d / "link" / "sub").string(), "is a symbolic link"},
        {(d / "theirs").string(), "belongs to another user"},
        {(d / "theirs" / "sub").string(), "belongs to another user"},
        {(d / "open").string(), "is writable by every user"},
        {(d / "sticky").string(), "is writable by every user"},
        {(d / "sticky" / "mine").string(), "root"},
        {(d / "sticky" / "claimed").string(), "belongs to another user"},
        {(d / "group").string(), "is writable by the group"},
        {(d / "shared").string(), "root"},  // group-writable for the server's group
        {(d / "ok" / ".." / "ok").string(), "are not taken"},
        {"tmp/relative", "must be an absolute path"},
    };
    for (const Case& k : cases) {
        const rendo::udr::DataRoots r = rendo::udr::checkDataRoots(k.listed, ':', rendo::udr::RootTrust::ofThisProcess());
        const std::string outcome = !r.roots.empty() ? "root" : r.refused.empty() ? "gone" : r.refused.front().reason;
        EXPECT_NE(outcome.find(k.outcome), std::string::npos) << k.listed << ": " << outcome;
        if (std::string(k.outcome) == "root") {
            ASSERT_EQ(r.roots.size(), 1u) << k.listed;
            std::string canonical = k.listed;
            while (canonical.back() == '/') canonical.pop_back();
            EXPECT_EQ(r.roots.front(), canonical);
        }
    }
}

// A listed root that is gone (a removed installation) and that a local user then makes again, as
// a link or as a folder of theirs, gives the procedures nothing outside.
TEST_F(UdrTest, AListedRootClaimedByAnotherUserIsRefused) {
    const std::optional<uid_t> other = otherUser();
    if (!other) GTEST_SKIP() << "needs root to give folders to another user";
    writeFile(m_outside / "secret.txt", "outside");
    const fs::path claimed = m_dir / "removed-installation";
    const std::string roots = m_root.string() + ":" + claimed.string();
    const auto calls = [&] {
        return isql(fileOpSql("FEXIST", claimed / "secret.txt") + "SELECT OCTET_LENGTH(SP_FILETOBLOB('" +
                        (claimed / "secret.txt").string() + "')) AS N FROM RDB$DATABASE;\n" +
                        dirTestSql("MKDIR", claimed / "made"),
                    true, roots);
    };
    std::string out = calls();
    EXPECT_NE(out.find("FILEOPERATION: refused: " + (claimed / "secret.txt").string()), std::string::npos) << out;

    fs::create_directory_symlink(m_outside, claimed);
    out = calls();
    EXPECT_EQ(listValue(out, "WBOOL"), "<none>") << out;
    EXPECT_EQ(listValue(out, "N"), "<none>") << out;
    EXPECT_FALSE(fs::exists(m_outside / "made")) << out;

    fs::remove(claimed);
    fs::create_directories(claimed);
    ASSERT_EQ(::chown(claimed.c_str(), *other, static_cast<gid_t>(-1)), 0);
    fs::copy_file(m_outside / "secret.txt", claimed / "secret.txt");
    out = calls();
    EXPECT_EQ(listValue(out, "WBOOL"), "<none>") << out;
    EXPECT_EQ(listValue(out, "N"), "<none>") << out;
    EXPECT_FALSE(fs::exists(claimed / "made")) << out;
}

// scripts/install-udr names every listed root the server's user would refuse.
TEST_F(UdrTest, InstallUdrNamesRefusedRoots) {
    if (!::getpwnam("firebird")) GTEST_SKIP() << "no firebird user";
    const fs::path folder = "/etc/zarufen-rendo/udr-dataroots.d";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path own = folder / ("udr-test-refused-" + std::to_string(::getpid()) + ".conf");
    fs::create_directory_symlink(m_root, m_dir / "link");
    writeFile(own, (m_dir / "link").string() + "\n" + (m_dir / "gone").string() + "\n");
    if (!fs::exists(own)) GTEST_SKIP() << folder << " cannot be written here";
    const std::string out = runCommand({RENDO_INSTALL_UDR, RENDO_UDR_MODULE, RENDO_UDR_ROOTS_TOOL});
    fs::remove(own);
    EXPECT_NE(out.find("install-udr: warning: data root " + (m_dir / "link").string() + ": " + (m_dir / "link").string() +
                       " is a symbolic link"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find((m_dir / "gone").string()), std::string::npos) << "a removed folder is no warning: " << out;
}

// The roots check answers --help with its usage, and a wrong call with the usage and a failure.
TEST(RootsTool, AnswersHelpWithItsUsage) {
    for (const char* ask : {"--help", "-h"}) {
        int status = -1;
        const std::string out = runCommand({RENDO_UDR_ROOTS_TOOL, ask}, &status);
        EXPECT_EQ(out.rfind("usage: rendo-udr-roots [USER]\n", 0), 0u) << ask << ": " << out;
        EXPECT_EQ(status, 0) << ask;
    }
    int status = -1;
    const std::string out = runCommand({RENDO_UDR_ROOTS_TOOL, "--what"}, &status);
    EXPECT_EQ(out.rfind("usage: rendo-udr-roots [USER]\n", 0), 0u) << out;
    EXPECT_EQ(status, 2);
}

// A database made outside the roots (by any login that may create one) cannot use the procedures.
TEST_F(UdrTest, ADatabaseOutsideTheRootsCannotUseTheProcedures) {
    writeFile(m_root / "in.txt", "inside");
    const std::string out =
        isql(fileOpSql("FEXIST", m_root / "in.txt") + dirTestSql("MKDIR", m_root / "made") +
                 "SELECT OCTET_LENGTH(SP_FILETOBLOB('" + (m_root / "in.txt").string() + "')) AS N FROM RDB$DATABASE;\n"
                 "SELECT SHORTNAME FROM LONGTOSHORTFILENAME('" + (m_root / "in.txt").string() + "');\n",
             true, {}, false);
    EXPECT_EQ(listValue(out, "WBOOL"), "<none>") << out;
    EXPECT_EQ(listValue(out, "N"), "<none>") << out;
    EXPECT_EQ(listValue(out, "SHORTNAME"), "") << out;
    EXPECT_FALSE(fs::exists(m_root / "made"));
    for (const char* procedure : {"FILEOPERATION", "DIRECTORYTEST", "SP_FILETOBLOB"})
        EXPECT_NE(out.find(std::string(procedure) + ": refused: " + m_db.string() +
                           " does not lie below a data root of the database server (the calling database; "),
                  std::string::npos)
            << procedure << "\n" << out;
}

// The write and delete operations never replace or remove a database an engine holds open (here
// the one the call runs in, which isql has attached), nor any ".fdb" but a data set's database.
TEST_F(UdrTest, NoDatabaseIsReplacedOrRemovedThatIsAttachedOrNotADataSets) {
    writeFile(m_root / "in.txt", "inside");
    writeFile(m_dbDir / "set" / "note.txt", "kept");
    fs::create_directories(m_root / "sys");
    fs::create_directories(m_root / "old");
    for (const char* name : {"vqaccdef.fdb", "vqfileman.fdb", "OTHER.FDB"}) writeFile(m_root / "sys" / name, name);
    writeFile(m_root / "old" / "vqacc.fdb", "unattached");
    struct stat before{};
    ASSERT_EQ(::stat(m_db.c_str(), &before), 0);
    const std::string blobToFile = "SELECT SP_BLOBTOFILE('%s', CAST('x' AS BLOB SUB_TYPE BINARY)) AS WRITTEN FROM RDB$DATABASE;\n";
    const auto blobSql = [&](const fs::path& p) {
        std::string sql = blobToFile;
        sql.replace(sql.find("%s"), 2, p.string());
        return sql;
    };
    struct Case {
        const char* what;
        std::string sql;
        const char* answer;
    };
    const std::vector<Case> cases{
        {"delete the attached database", fileOpSql("FDEL", m_db), "E"},
        {"copy over the attached database", fileOpSql("FCOPY", m_root / "in.txt", m_db), "E"},
        {"remove the folder of the attached database", dirTestSql("RMDIR", m_dbDir / "set"), "E"},
        {"delete a system database", fileOpSql("FDEL", m_root / "sys" / "vqaccdef.fdb"), "E"},
        {"delete another database", fileOpSql("FDEL", m_root / "sys" / "OTHER.FDB"), "E"},
        {"copy over a system database", fileOpSql("FCOPY", m_root / "in.txt", m_root / "sys" / "vqfileman.fdb"), "E"},
        {"copy to a new database name", fileOpSql("FCOPY", m_root / "in.txt", m_root / "new.fdb"), "E"},
        {"remove a folder of system databases", dirTestSql("RMDIR", m_root / "sys"), "E"},
        {"copy over a data set's database nobody holds", fileOpSql("FCOPY", m_root / "in.txt", m_root / "old" / "vqacc.fdb"), "1"},
        {"delete a data set's database nobody holds", fileOpSql("FDEL", m_root / "old" / "vqacc.fdb"), "1"},
    };
    std::vector<std::string> calls;
    std::string expected, labels;
    for (const Case& k : cases) {
        calls.push_back(k.sql);
        expected += (expected.empty() ? "" : " ") + std::string(k.answer);
        labels += std::string(k.what) + "; ";
    }
    std::string out;
    EXPECT_EQ(wbools(calls, &out), expected) << labels << "\n" << out;
    EXPECT_NE(out.find("a database engine holds the file open"), std::string::npos) << out;
    EXPECT_NE(out.find("a database file is never replaced or deleted here"), std::string::npos) << out;

    out = isql(blobSql(m_db) + blobSql(m_root / "sys" / "vqaccdef.fdb") + blobSql(m_root / "new.fdb") +
               blobSql(m_root / "written.fbk"));
    EXPECT_EQ(listValues(out, "WRITTEN"), std::vector<std::string>{"1"}) << "only the backup is written\n" << out;
    EXPECT_EQ(readFile(m_root / "written.fbk"), "x");

    struct stat after{};
    ASSERT_EQ(::stat(m_db.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the attached database is the same file";
    EXPECT_EQ(readFile(m_dbDir / "set" / "note.txt"), "kept") << "a refused folder loses nothing";
    for (const char* name : {"vqaccdef.fdb", "vqfileman.fdb", "OTHER.FDB"}) EXPECT_EQ(readFile(m_root / "sys" / name), name);
    EXPECT_FALSE(fs::exists(m_root / "new.fdb"));
    EXPECT_FALSE(fs::exists(m_root / "old" / "vqacc.fdb"));
    // The database still opens.
    EXPECT_EQ(listValue(isql("SELECT COUNT(*) AS N FROM FILETRANS;\n"), "N"), "0");
}

// FEXIST and DEXIST answer for the folder they checked: while a name inside the root is swapped
// between a folder and a link leading out, what exists only outside never answers 1.
TEST_F(UdrTest, ExistenceTestsTellNothingOfWhatLiesOutsideUnderLinkSwaps) {
    fs::create_directories(m_root / "sw");
    writeFile(m_root / "sw" / "inside.txt", "in");
    writeFile(m_outside / "only-outside.txt", "out");
    fs::create_directories(m_outside / "only-outside-dir");
    fs::create_directory_symlink(m_outside, m_root / "alt");
    const int calls = 3000;
    std::string script;
    for (int i = 0; i < calls; ++i)
        script += fileOpSql("FEXIST", m_root / "sw" / "only-outside.txt") + dirTestSql("DEXIST", m_root / "sw" / "only-outside-dir");
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        // Bounded: ends with the calls, or after this many swaps at the most.
        while (!stop && swaps < 50'000'000) {
            if (::renameat2(AT_FDCWD, (m_root / "sw").c_str(), AT_FDCWD, (m_root / "alt").c_str(), RENAME_EXCHANGE) != 0) break;
            ++swaps;
        }
    });
    const std::string out = isql(script);
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 1000) << "the swaps ran during the calls";
    long ones = 0, answers = 0;
    for (const std::string& v : listValues(out, "WBOOL")) {
        ++answers;
        if (v == "1") ++ones;
    }
    EXPECT_EQ(ones, 0) << answers << " answers";
    EXPECT_GT(answers, 0) << out.substr(0, 2000);
}

// A folder in which no file can be made, whoever asks: read-only for an ordinary user, immutable
// for root (which every mode lets through). False when neither can be had here.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const fs::path& folder) : m_folder(folder) {
        if (::geteuid() != 0) {
            m_done = ::chmod(folder.c_str(), 0555) == 0;
            return;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
    }
    ~UnwritableFolder() {
        if (!m_done) return;
        if (::geteuid() != 0) {
            ::chmod(m_folder.c_str(), 0755);
            return;
        }
        const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    explicit operator bool() const { return m_done; }

private:
    fs::path m_folder;
    bool m_done = false;
};

// A write whose temporary file cannot be made (a full or read-only folder) fails and takes
// nothing along: the file it would have replaced is not held afterwards, so the same call again
// meets the same refusal and never "an engine holds it", and the database it would have replaced
// still connects in the same engine.
TEST_F(UdrTest, AWriteWhoseTemporaryFileFailsHoldsNothingAfterwards) {
    const fs::path ro = m_root / "ro";
    fs::create_directories(ro);
    fs::copy_file(m_db, ro / "vqacc.fdb");  // a data set's database nobody holds
    writeFile(ro / "work.fbk", "old");
    writeFile(m_root / "in.txt", "inside");
    const std::string blobToFile =
        "SELECT SP_BLOBTOFILE('" + (ro / "work.fbk").string() + "', CAST('x' AS BLOB SUB_TYPE BINARY)) AS WRITTEN FROM RDB$DATABASE;\n";
    struct Case {
        const char* what;
        std::string call;
        bool database;  // the target is a database: it is connected afterwards
    };
    const std::vector<Case> cases{
        {"FCOPY over a data set's database", fileOpSql("FCOPY", m_root / "in.txt", ro / "vqacc.fdb"), true},
        {"FCOPY over a backup", fileOpSql("FCOPY", m_root / "in.txt", ro / "work.fbk"), false},
        {"SP_BLOBTOFILE over a backup", blobToFile, false},
    };
    UnwritableFolder unwritable(ro);
    if (!unwritable) GTEST_SKIP() << "no folder can be made unwritable here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script = c.call + c.call;
        if (c.database) script += "CONNECT '" + (ro / "vqacc.fdb").string() + "';\nSELECT COUNT(*) AS N FROM FILETRANS;\n";
        const std::string out = isql(script);
        std::size_t refusals = 0;
        for (std::size_t at = 0; (at = out.find("the file cannot be created", at)) != std::string::npos; ++at) ++refusals;
        EXPECT_EQ(refusals, 2u) << out;
        EXPECT_EQ(out.find("holds the file open"), std::string::npos) << out;
        if (c.database) {
            EXPECT_EQ(listValue(out, "N"), "0") << out;
        }
    }
    EXPECT_EQ(readFile(ro / "work.fbk"), "old");
}

// A copy is 0600 whatever the source's mode, and so is a file it replaces.
TEST_F(UdrTest, ACopyIsOnlyTheOwnersWhateverTheSourcesMode) {
    writeFile(m_root / "open.fbk", "data");
    ::chmod((m_root / "open.fbk").c_str(), 0777);
    writeFile(m_root / "old.fbk", "old");
    ::chmod((m_root / "old.fbk").c_str(), 0644);
    EXPECT_EQ(wbools({fileOpSql("FCOPY", m_root / "open.fbk", m_root / "new.fbk"),
                      fileOpSql("FCOPY", m_root / "open.fbk", m_root / "old.fbk")}),
              "1 1");
    for (const char* name : {"new.fbk", "old.fbk"}) {
        struct stat st{};
        ASSERT_EQ(::stat((m_root / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(readFile(m_root / name), "data");
    }
}

// A refusal names the path whole (a NUL shown as \0), and a name too long for the file system is
// refused as too long.
TEST_F(UdrTest, APathThatCannotBeJudgedIsRefusedForWhatItIs) {
    const std::string longName(300, 'n');
    const std::string out = isql("SELECT WBOOL FROM FILEOPERATION('FEXIST', '" + m_root.string() +
                                 "/a' || ASCII_CHAR(0) || 'b.txt', '');\n" +
                                 fileOpSql("FEXIST", m_root / longName) + dirTestSql("DEXIST", "relative/x"));
    EXPECT_NE(out.find("FILEOPERATION: the path holds a NUL character: " + m_root.string() + "/a\\0b.txt"), std::string::npos)
        << out;
    EXPECT_NE(out.find("FILEOPERATION: a name in the path is too long (300 bytes, at most 255)"), std::string::npos) << out;
    EXPECT_NE(out.find("DIRECTORYTEST: the path is not absolute: relative/x"), std::string::npos) << out;
    EXPECT_EQ(listValue(out, "WBOOL"), "<none>") << out;
}

TEST_F(UdrTest, RefusesPathsThatDoNotResolveBelowADataRootWithAnError) {
    // A refusal is an error naming where the roots come from; 0 means only "not there".
    writeFile(m_root / "in.txt", "inside");
    writeFile(m_outside / "secret.txt", "outside");
    fs::create_symlink(m_outside, m_root / "escape");              // a folder link leading out
    fs::create_symlink(m_outside / "secret.txt", m_root / "s.txt");  // a file link leading out
    fs::create_symlink(m_outside / "nothing", m_root / "dangling");

    struct Case {
        const char* what;
        std::string mode;
        fs::path p1, p2;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"file inside", "FEXIST", m_root / "in.txt", {}, "1"},
        {"mode in any case", "fexist", m_root / "in.txt", {}, "1"},
        {"missing file inside", "FEXIST", m_root / "none.txt", {}, "0"},
        {"missing file in a missing folder inside", "FEXIST", m_root / "gone" / "vqacc.fdb", {}, "0"},
        {"file outside", "FEXIST", m_outside / "secret.txt", {}, "E"},
        {"missing file outside", "FEXIST", m_outside / "none.txt", {}, "E"},
        {"dot-dot leading out", "FEXIST", m_root / ".." / "outside" / "secret.txt", {}, "E"},
        {"dot-dot staying in", "FEXIST", m_root / ".." / "root" / "in.txt", {}, "1"},
        {"out through a link and back in", "FEXIST", m_root / "escape" / ".." / "root" / "in.txt", {}, "1"},
        {"folder link leading out", "FEXIST", m_root / "escape" / "secret.txt", {}, "E"},
        {"file link leading out", "FEXIST", m_root / "s.txt", {}, "E"},
        {"relative path", "FEXIST", "in.txt", {}, "E"},
        {"delete outside", "FDEL", m_outside / "secret.txt", {}, "E"},
        {"delete through a link", "FDEL", m_root / "escape" / "secret.txt", {}, "E"},
        {"copy out of a root", "FCOPY", m_root / "in.txt", m_outside / "copy.txt", "E"},
        {"copy into a root from outside", "FCOPY", m_outside / "secret.txt", m_root / "copy.txt", "E"},
        {"copy through a folder link", "FCOPY", m_root / "in.txt", m_root / "escape" / "copy.txt", "E"},
        {"copy onto a dangling link", "FCOPY", m_root / "in.txt", m_root / "dangling", "0"},
        {"copy with no target", "FCOPY", m_root / "in.txt", {}, "E"},
        {"unknown mode", "FMOVE", m_root / "in.txt", m_root / "x.txt", "0"},
    };
    std::vector<std::string> calls;
    std::string expected, labels;
    for (const Case& k : cases) {
        calls.push_back(fileOpSql(k.mode, k.p1, k.p2));
        expected += (expected.empty() ? "" : " ") + std::string(k.expected);
        labels += std::string(k.what) + "; ";
    }
    // Folders: a link leading out, outside, and a data root itself (inside, but never removed).
    for (const auto& [mode, p, answer] : std::vector<std::tuple<std::string, fs::path, std::string>>{
             {"DEXIST", m_root / "escape", "E"}, {"DEXIST", m_root / "nowhere", "0"},
             {"MKDIR", m_root / "escape" / "new", "E"}, {"MKDIR", m_outside / "new", "E"}, {"RMDIR", m_outside, "E"},
             {"RMDIR", m_root, "0"}, {"RMDIR", m_root / "escape", "E"}, {"MKDIR", "rel/new", "E"}}) {
        calls.push_back(dirTestSql(mode, p));
        expected += " " + answer;
        labels += mode + " " + p.string() + "; ";
    }
    std::string out;
    EXPECT_EQ(wbools(calls, &out), expected) << labels << "\n" << out;
    EXPECT_NE(out.find("FILEOPERATION: refused: " + (m_outside / "secret.txt").string()), std::string::npos) << out;
    EXPECT_NE(out.find("the data roots are listed in the environment variable RENDO_UDR_DATAROOTS"), std::string::npos) << out;

    EXPECT_EQ(readFile(m_outside / "secret.txt"), "outside");
    EXPECT_FALSE(fs::exists(m_outside / "copy.txt"));
    EXPECT_FALSE(fs::exists(m_outside / "new"));
    EXPECT_FALSE(fs::exists(m_outside / "nothing"));
    EXPECT_TRUE(fs::exists(m_root / "in.txt"));
}

TEST_F(UdrTest, NoRootsConfiguredRefusesEverything) {
    writeFile(m_root / "in.txt", "inside");
    // A roots list naming only a folder that does not exist leaves no root at all.
    std::string out = isql("SELECT WBOOL FROM FILEOPERATION('FEXIST', '" + (m_root / "in.txt").string() + "', '');\n",
                           true, (m_dir / "missing").string());
    EXPECT_EQ(listValue(out, "WBOOL"), "<none>") << out;
    EXPECT_NE(out.find("FILEOPERATION: refused: "), std::string::npos) << out;
}

TEST_F(UdrTest, TheProceduresRunThisCheckoutsOwnPlugin) {
    // Checkouts share the machine's plugin folder: every checkout's module (a plain clone's as a
    // worktree's) has a name of its own; the product's name is the demo's and the installed tool's.
    EXPECT_NE(kModuleName, "rendo_udr") << "the tests must not take the product's name";
    EXPECT_TRUE(fs::is_regular_file(kInstalled));
    const std::string out = isql(
        "SELECT TRIM(RDB$ENTRYPOINT) AS ENTRY FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'FILEOPERATION';\n"
        "SELECT TRIM(RDB$ENTRYPOINT) AS ENTRY FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'SP_FILETOBLOB';\n");
    EXPECT_EQ(listValues(out, "ENTRY"), (std::vector<std::string>{kModuleName + "!fileoperation", kModuleName + "!sp_filetoblob"}))
        << out;
}

TEST_F(UdrTest, WithoutTheEnvironmentTheRootsFileAndItsFolderCount) {
    // Each installation lists its data folders in a file of its own beside the main file.
    const fs::path folder = "/etc/zarufen-rendo/udr-dataroots.d";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path own = folder / ("udr-test-" + std::to_string(::getpid()) + ".conf");
    writeFile(own, "# a test's root\n" + m_root.string() + "\n" + m_dbDir.string() + "\n");
    if (!fs::exists(own)) GTEST_SKIP() << folder << " cannot be written here";
    writeFile(m_root / "in.txt", "inside");
    const std::string out = isql(fileOpSql("FEXIST", m_root / "in.txt") + fileOpSql("FEXIST", m_outside / "x.txt"), true, "-");
    fs::remove(own);
    EXPECT_EQ(listValue(out, "WBOOL"), "1") << out;
    EXPECT_NE(out.find("the data roots are listed in /etc/zarufen-rendo/udr-dataroots.conf, " + folder.string() + "/*.conf"),
              std::string::npos)
        << out;
}

TEST_F(UdrTest, FileAndFolderOperationsInsideARoot) {
    const fs::path data = m_root / "データ" / "会社1";  // created with its missing parent
    EXPECT_EQ(wbools({dirTestSql("DEXIST", data), dirTestSql("MKDIR", data), dirTestSql("MKDIR", data),
                      dirTestSql("DEXIST", data), dirTestSql("DEXIST", m_root)}),
              "0 1 1 1 1")
        << "missing, created, an existing folder is success, exists, a root exists";
    EXPECT_TRUE(fs::is_directory(data));

    const std::string bytes("db\0bytes", 8);
    writeFile(data / "vqacc.fdb", bytes);
    writeFile(m_root / "old.fd_", "old");
    EXPECT_EQ(wbools({fileOpSql("FEXIST", data / "vqacc.fdb"), fileOpSql("FEXIST", data),
                      fileOpSql("FCOPY", data / "vqacc.fdb", m_root / "copy.fd_"),
                      fileOpSql("FCOPY", data / "vqacc.fdb", m_root / "old.fd_"),
                      fileOpSql("FCOPY", data / "vqacc.fdb", m_root / "nofolder" / "x.fd_"),
                      // A copy onto itself is refused: a move made of copy and delete would lose it.
                      fileOpSql("FCOPY", data / "vqacc.fdb", m_root / "データ" / ".." / "データ" / "会社1" / "vqacc.fdb")}),
              "1 0 1 1 0 0")
        << "file exists, a folder is not a file, copy, copy over an existing file, no target folder, onto itself";
    EXPECT_EQ(readFile(m_root / "copy.fd_"), bytes);
    EXPECT_EQ(readFile(m_root / "old.fd_"), bytes);
    EXPECT_EQ(readFile(data / "vqacc.fdb"), bytes);

    EXPECT_EQ(wbools({fileOpSql("FDEL", m_root / "copy.fd_"), fileOpSql("FDEL", m_root / "copy.fd_"),
                      fileOpSql("FDEL", data)}),
              "1 0 0")
        << "deleted, a missing file cannot be deleted, FDEL never removes a folder";
    EXPECT_FALSE(fs::exists(m_root / "copy.fd_"));
    EXPECT_TRUE(fs::is_directory(data));

    // RMDIR takes the folder with its contents; a link inside is removed, not followed.
    writeFile(m_outside / "keep.txt", "keep");
    fs::create_symlink(m_outside, data / "link");
    fs::create_directories(data / "sub");
    writeFile(data / "sub" / "f.txt", "f");
    // Links inside the root that stay inside are followed.
    fs::create_directories(m_root / "real");
    fs::create_directory_symlink(m_root / "real", m_root / "alias");
    EXPECT_EQ(wbools({dirTestSql("RMDIR", m_root / "データ"), dirTestSql("RMDIR", m_root / "データ"),
                      fileOpSql("FCOPY", m_root / "old.fd_", m_root / "alias" / "via.fd_")}),
              "1 0 1");
    EXPECT_FALSE(fs::exists(m_root / "データ"));
    EXPECT_EQ(readFile(m_outside / "keep.txt"), "keep");
    EXPECT_TRUE(fs::exists(m_root / "real" / "via.fd_"));
}

TEST_F(UdrTest, LongToShortFileNameGivesTheResolvedPath) {
    fs::create_directories(m_root / "a");
    std::string script;
    for (const fs::path& p : {m_root / "a" / ".." / "a" / "vqacc.fdb", m_root / "a" / "", m_outside / "x.fdb"})
        script += "SELECT SHORTNAME FROM LONGTOSHORTFILENAME('" + p.string() + "');\n";
    std::string out = isql(script);
    // Outside the roots the answer is empty.
    EXPECT_EQ(listValues(out, "SHORTNAME"),
              (std::vector<std::string>{(m_root / "a" / "vqacc.fdb").string(), (m_root / "a").string(), ""}))
        << out;
}

TEST_F(UdrTest, FileToBlobAndBackRoundTripABinaryFile) {
    std::string data(300 * 1024 + 17, '\0');  // several blob segments, every byte value
    std::mt19937 gen(42);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i < 256 ? i : gen());
    fs::create_directories(m_root / "work");
    writeFile(m_root / "work" / "vqacc.10003", data);

    std::string out = isql(
        "INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES('VQZ_10003', SP_FILETOBLOB('" +
        (m_root / "work" / "vqacc.10003").string() + "'));\n"
        "COMMIT;\n"
        "SELECT OCTET_LENGTH(CONTENT) AS LEN FROM FILETRANS WHERE CONTENT_ID='VQZ_10003';\n"
        "SELECT SP_BLOBTOFILE('" + (m_root / "work" / "restored.fbk").string() +
        "', CONTENT) AS WRITTEN FROM FILETRANS WHERE CONTENT_ID='VQZ_10003';\n");
    EXPECT_EQ(listValue(out, "LEN"), std::to_string(data.size())) << out;
    EXPECT_EQ(listValue(out, "WRITTEN"), std::to_string(data.size())) << out;
    EXPECT_TRUE(readFile(m_root / "work" / "restored.fbk") == data) << "the restored file differs";

    // Refusals are errors, and a refused write leaves nothing behind.
    writeFile(m_outside / "secret.fbk", "secret");
    out = isql("INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES('X', SP_FILETOBLOB('" +
               (m_outside / "secret.fbk").string() + "'));\n"
               "SELECT COUNT(*) AS N FROM FILETRANS WHERE CONTENT_ID='X';\n"
               "SELECT SP_BLOBTOFILE('" + (m_outside / "out.fbk").string() +
               "', CONTENT) AS WRITTEN FROM FILETRANS WHERE CONTENT_ID='VQZ_10003';\n"
               "SELECT SP_BLOBTOFILE('" + (m_root / "work" / "restored.fbk").string() +
               "', NULL) AS WRITTEN FROM RDB$DATABASE;\n");
    EXPECT_NE(out.find("SP_FILETOBLOB: refused: " + (m_outside / "secret.fbk").string() + " does not lie below a data root"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("SP_BLOBTOFILE: refused: " + (m_outside / "out.fbk").string() + " does not lie below a data root"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("SP_BLOBTOFILE: no content"), std::string::npos) << out;
    EXPECT_EQ(listValue(out, "N"), "0");
    EXPECT_FALSE(fs::exists(m_outside / "out.fbk"));
    EXPECT_TRUE(readFile(m_root / "work" / "restored.fbk") == data) << "a failed call must not touch the file";
    std::vector<std::string> leftovers;
    for (const auto& e : fs::directory_iterator(m_root / "work")) leftovers.push_back(e.path().filename().string());
    EXPECT_EQ(leftovers.size(), 2u) << "no temporary files stay behind";
}

}  // namespace
