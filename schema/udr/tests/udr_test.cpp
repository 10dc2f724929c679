// The server-side file procedures as the engine runs them: a database in a temporary folder,
// created by isql-fb with the embedded engine, the declarations of declare.sql and
// declare_fileman.sql, and calls whose answers are read back from isql's output. The data roots
// are given to the engine through RENDO_UDR_DATAROOTS in isql's environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace {

const char* kIsql = "/usr/bin/isql-fb";
const char* kInstalled = "/usr/lib/x86_64-linux-gnu/firebird/3.0/plugins/udr/librendo_udr.so";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << data;
}

class UdrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The engine loads the installed copy; testing an older one would prove nothing.
        std::string built = readFile(RENDO_UDR_MODULE);
        std::string installed = readFile(kInstalled);
        if (built.empty() || built != installed)
            s_installError = std::string("the installed UDR module ") + kInstalled +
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
        m_db = m_dir / "udr.fdb";
        std::string script = "SET NAMES UTF8;\nCREATE DATABASE '" + m_db.string() + "' DEFAULT CHARACTER SET UTF8;\n" +
                             readFile(fs::path(RENDO_UDR_SOURCE_DIR) / "declare.sql") +
                             readFile(fs::path(RENDO_UDR_SOURCE_DIR) / "declare_fileman.sql") +
                             "CREATE TABLE FILETRANS (CONTENT_ID VARCHAR(20) NOT NULL PRIMARY KEY, CONTENT BLOB SUB_TYPE BINARY);\n"
                             "COMMIT;\n";
        std::string out = isql(script, false);
        ASSERT_TRUE(fs::exists(m_db)) << out;
    }

    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Runs a script through isql-fb (embedded engine) with the roots in its environment and
    // returns what it printed (standard output and error together).
    std::string isql(const std::string& script, bool connect = true, const std::string& roots = {}) {
        fs::path in = m_dir / "script.sql";
        fs::path out = m_dir / "script.out";
        fs::remove(out);  // isql appends to an existing output file
        writeFile(in, (connect ? "SET NAMES UTF8;\nCONNECT '" + m_db.string() + "';\nSET LIST ON;\n" : std::string()) + script);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("RENDO_UDR_DATAROOTS=", 0) != 0) env.emplace_back(*e);
        env.push_back("RENDO_UDR_DATAROOTS=" + (roots.empty() ? m_root.string() : roots));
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
    // Runs the calls in one session, in order, and answers their WBOOL values joined: "1 0 1".
    std::string wbools(const std::vector<std::string>& calls) {
        std::string script;
        for (const std::string& s : calls) script += s;
        std::string out = isql(script);
        std::string joined;
        for (const std::string& v : listValues(out, "WBOOL")) joined += (joined.empty() ? "" : " ") + v;
        return joined;
    }

    static inline std::string s_installError;
    fs::path m_dir, m_root, m_outside, m_db;
};

TEST_F(UdrTest, RefusesPathsThatDoNotResolveBelowADataRoot) {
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
        {"file outside", "FEXIST", m_outside / "secret.txt", {}, "0"},
        {"dot-dot leading out", "FEXIST", m_root / ".." / "outside" / "secret.txt", {}, "0"},
        {"dot-dot staying in", "FEXIST", m_root / ".." / "root" / "in.txt", {}, "1"},
        {"out through a link and back in", "FEXIST", m_root / "escape" / ".." / "root" / "in.txt", {}, "1"},
        {"folder link leading out", "FEXIST", m_root / "escape" / "secret.txt", {}, "0"},
        {"file link leading out", "FEXIST", m_root / "s.txt", {}, "0"},
        {"relative path", "FEXIST", "in.txt", {}, "0"},
        {"delete outside", "FDEL", m_outside / "secret.txt", {}, "0"},
        {"delete through a link", "FDEL", m_root / "escape" / "secret.txt", {}, "0"},
        {"copy out of a root", "FCOPY", m_root / "in.txt", m_outside / "copy.txt", "0"},
        {"copy into a root from outside", "FCOPY", m_outside / "secret.txt", m_root / "copy.txt", "0"},
        {"copy through a folder link", "FCOPY", m_root / "in.txt", m_root / "escape" / "copy.txt", "0"},
        {"copy onto a dangling link", "FCOPY", m_root / "in.txt", m_root / "dangling", "0"},
        {"copy with no target", "FCOPY", m_root / "in.txt", {}, "0"},
        {"unknown mode", "FMOVE", m_root / "in.txt", m_root / "x.txt", "0"},
    };
    std::vector<std::string> calls;
    std::string expected, labels;
    for (const Case& k : cases) {
        calls.push_back(fileOpSql(k.mode, k.p1, k.p2));
        expected += (expected.empty() ? "" : " ") + std::string(k.expected);
        labels += std::string(k.what) + "; ";
    }
    // Folders: a link leading out, outside, and a data root itself (never removed).
    for (const auto& [mode, p] : std::vector<std::pair<std::string, fs::path>>{
             {"DEXIST", m_root / "escape"}, {"MKDIR", m_root / "escape" / "new"}, {"MKDIR", m_outside / "new"},
             {"RMDIR", m_outside}, {"RMDIR", m_root}, {"RMDIR", m_root / "escape"}, {"MKDIR", "rel/new"}}) {
        calls.push_back(dirTestSql(mode, p));
        expected += " 0";
        labels += mode + " " + p.string() + "; ";
    }
    EXPECT_EQ(wbools(calls), expected) << labels;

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
    EXPECT_EQ(listValue(out, "WBOOL"), "0") << out;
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
    writeFile(m_root / "old.fdb", "old");
    EXPECT_EQ(wbools({fileOpSql("FEXIST", data / "vqacc.fdb"), fileOpSql("FEXIST", data),
                      fileOpSql("FCOPY", data / "vqacc.fdb", m_root / "copy.fdb"),
                      fileOpSql("FCOPY", data / "vqacc.fdb", m_root / "old.fdb"),
                      fileOpSql("FCOPY", data / "vqacc.fdb", m_root / "nofolder" / "x.fdb"),
                      // A copy onto itself is refused: a move made of copy and delete would lose it.
                      fileOpSql("FCOPY", data / "vqacc.fdb", m_root / "データ" / ".." / "データ" / "会社1" / "vqacc.fdb")}),
              "1 0 1 1 0 0")
        << "file exists, a folder is not a file, copy, copy over an existing file, no target folder, onto itself";
    EXPECT_EQ(readFile(m_root / "copy.fdb"), bytes);
    EXPECT_EQ(readFile(m_root / "old.fdb"), bytes);
    EXPECT_EQ(readFile(data / "vqacc.fdb"), bytes);

    EXPECT_EQ(wbools({fileOpSql("FDEL", m_root / "copy.fdb"), fileOpSql("FDEL", m_root / "copy.fdb"),
                      fileOpSql("FDEL", data)}),
              "1 0 0")
        << "deleted, a missing file cannot be deleted, FDEL never removes a folder";
    EXPECT_FALSE(fs::exists(m_root / "copy.fdb"));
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
                      fileOpSql("FCOPY", m_root / "old.fdb", m_root / "alias" / "via.fdb")}),
              "1 0 1");
    EXPECT_FALSE(fs::exists(m_root / "データ"));
    EXPECT_EQ(readFile(m_outside / "keep.txt"), "keep");
    EXPECT_TRUE(fs::exists(m_root / "real" / "via.fdb"));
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
    EXPECT_NE(out.find("SP_FILETOBLOB: the path is not below a data root"), std::string::npos) << out;
    EXPECT_NE(out.find("SP_BLOBTOFILE: the path is not below a data root"), std::string::npos) << out;
    EXPECT_NE(out.find("SP_BLOBTOFILE: no content"), std::string::npos) << out;
    EXPECT_EQ(listValue(out, "N"), "0");
    EXPECT_FALSE(fs::exists(m_outside / "out.fbk"));
    EXPECT_TRUE(readFile(m_root / "work" / "restored.fbk") == data) << "a failed call must not touch the file";
    std::vector<std::string> leftovers;
    for (const auto& e : fs::directory_iterator(m_root / "work")) leftovers.push_back(e.path().filename().string());
    EXPECT_EQ(leftovers.size(), 2u) << "no temporary files stay behind";
}

}  // namespace
