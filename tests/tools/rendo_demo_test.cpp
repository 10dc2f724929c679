// rendo-demo as a command: into a fresh folder it creates everything the tool needs to start on
// the embedded default, prints the operators and the environment lines, and refuses a second run;
// a failed build leaves nothing behind.
#include "core/appinfo.h"
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"
#include "tools/demo/lib/demobuild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

struct CommandRun {
    int status = -1;  // the exit status, -1 when it did not exit
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

// The check program's answer as the tool reads it: its verdict line stands once written, also
// when the engine's shutdown after it ends the program by a crash (it does, now and then);
// otherwise its exit status.
::testing::AssertionResult checkAnswered(const CommandRun& run, const std::string& verdict, int status) {
    if (run.out.rfind(verdict + "\n", 0) != 0) return ::testing::AssertionFailure() << "no " << verdict << ": " << run.out << run.err;
    if (run.status == status) return ::testing::AssertionSuccess();
    if (run.status < 0 && run.signal != 0 && run.signal != SIGKILL)
        return ::testing::AssertionSuccess() << "ended by signal " << run.signal << " after its verdict";
    return ::testing::AssertionFailure() << "status " << run.status << " (signal " << run.signal << "): " << run.out << run.err;
}

// The test program's environment names this build's plugin (RENDO_UDR_MODULE); withoutPluginName
// runs the command without it, as scripts/run-demo does.
CommandRun runDemo(const std::vector<std::string>& args, const fs::path& scratch, bool withoutPluginName = false) {
    const fs::path exe = fs::path(RENDO_BUILD_DIR) / "bin" / "rendo-demo";
    std::vector<std::string> all{exe.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path out = scratch / "out.txt", err = scratch / "err.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!withoutPluginName || std::strncmp(*e, "RENDO_UDR_MODULE=", 17) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    CommandRun r;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

db::AttachmentOptions demoUser() { return db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword); }

// The plugin that a database's server-side file procedures are declared in (its module name).
std::string declaredPlugin(const fs::path& database) {
    db::Attachment a(database.string(), demoUser());
    db::Transaction tr(a);
    tr.start();
    db::Statement q(tr, "SELECT TRIM(RDB$ENTRYPOINT) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'FILEOPERATION'");
    q.execute();
    std::string entry = q.fetch() ? q.field(0).asStringTrimmed() : std::string("<none>");
    q.close();
    tr.rollback();
    return entry.substr(0, entry.find('!'));
}

std::map<std::string, std::string> exportsOf(const std::string& out) {
    std::map<std::string, std::string> env;
    std::regex line("^export ([A-Z_]+)='([^']*)'$");
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        std::string l = out.substr(start, end - start);
        std::smatch m;
        if (std::regex_match(l, m, line)) env[m[1]] = m[2];
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return env;
}

// Runs a program of the build as the ordinary user (when the tests run as root) with umask mask,
// this process's environment changed by env (an empty value takes a variable away); bounded: a
// run that has not ended after five minutes is killed.
CommandRun runAsOrdinaryUser(const std::string& program, const std::vector<std::string>& args, const fs::path& scratch,
                             mode_t mask, const std::map<std::string, std::string>& env) {
    // Run from where the user may run it: the checkout may lie in a folder closed to the user.
    const testsupport::TempDir programs("rendo-demo-programs");
    const fs::path placed = testsupport::placeForOrdinaryUser({fs::path(RENDO_BUILD_DIR) / "bin" / program}, programs.path());
    std::vector<std::string> all{placed.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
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
    const fs::path out = scratch / (program + "-out.txt"), err = scratch / (program + "-err.txt");
    CommandRun r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(125);
        ::umask(mask);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(testsupport::ordinaryGid()) != 0 ||
                                 ::setuid(testsupport::ordinaryUid()) != 0))
            ::_exit(126);
        if (::chdir(scratch.c_str()) != 0) ::_exit(125);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int st = 0;
    while (pid > 0 && ::waitpid(pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

}  // namespace

// The data-roots entry a demo installation in dir gets (as root): removed with the test, whatever
// happens to it.
struct DemoEntry {
    explicit DemoEntry(const fs::path& dir) : file(demo::dataRootEntry(dir / "common" / demo::HomeDirName / "data")) {}
    ~DemoEntry() { demo::unregisterDataRoot(file); }
    fs::path file;
};

TEST(RendoDemo, CreatesTheInstallationAndRefusesASecondRun) {
    testsupport::TempDir tmp("rendo-demo-cmd");
    const fs::path dir = tmp.path() / "demo";
    DemoEntry entry(dir);
    CommandRun run = runDemo({"--admin-password", "Adm!n-77", "--user-password", "tanto 2", dir.string()}, tmp.path());
    ASSERT_EQ(run.status, 0) << run.err;

    // The environment lines point the tool at the folder.
    auto env = exportsOf(run.out);
    EXPECT_EQ(env, (std::map<std::string, std::string>{{"RENDO_PROGRAM_DIR", (dir / "program").string()},
                                                      {"RENDO_COMMON_DATA_DIR", (dir / "common").string()},
                                                      {"RENDO_DOCUMENTS_DIR", (dir / "documents").string()},
                                                      {"RENDO_REGISTRY_FILE", (dir / "registry.ini").string()}}));
    EXPECT_NE(run.out.find("password: Adm!n-77"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("password: tanto 2"), std::string::npos) << run.out;

    // AppInfo.ini as the start-up reads it.
    TAppInfoRec info;
    ASSERT_EQ(LoadAppInfo(fs::path(env["RENDO_PROGRAM_DIR"]) / "zarufen-rendo", info), 1);
    EXPECT_EQ(OemTypeOf(info), 0);
    EXPECT_EQ(info.Zaimu.DataDefFile, "vqaccdef.fdb");
    EXPECT_EQ(info.Zaimu.DataFile, "vqacc.fdb");
    EXPECT_EQ(info.Zaimu.DataIniFile, "vqacc.ini");
    EXPECT_NO_THROW(AppInfoConstantsOf(info, 0));
    EXPECT_TRUE(fs::is_directory(dir / "print") && fs::is_directory(dir / "help") && fs::is_directory(dir / "sql"));

    // The registry: the accounting product's key of major version 12 under the family's key.
    platform::Registry reg(env["RENDO_REGISTRY_FILE"]);
    std::string found;
    for (const auto& sub : reg.subKeyNames(platform::RegistryRoot::LocalMachine, info.Application.RegKey))
        if (text::asciiLower(sub).find(text::asciiLower(info.Zaimu.RegKey) + "12") != std::string::npos) found = sub;
    ASSERT_FALSE(found.empty());
    const std::string key = info.Application.RegKey + "\\" + found;
    EXPECT_EQ(reg.readString(platform::RegistryRoot::LocalMachine, key, "Version").substr(0, 3), "12.");
    EXPECT_FALSE(reg.readString(platform::RegistryRoot::LocalMachine, key, "Product").empty());

    // The data folder and its application settings file, stand-alone.
    const fs::path dataRoot = fs::path(env["RENDO_COMMON_DATA_DIR"]) / info.Zaimu.HomeDir;
    platform::IniFile settings(dataRoot / (info.Zaimu.AppName + ".ini"));
    ASSERT_TRUE(settings.exists());
    // Both files hold the database password.
    for (const fs::path& secret : {settings.path(), fs::path(env["RENDO_PROGRAM_DIR"]) / "AppInfo.ini"})
        EXPECT_EQ(fs::status(secret).permissions(), fs::perms(0600)) << secret;
    EXPECT_EQ(settings.readString("APPLICATION", "CONNECT"), "0");
    EXPECT_EQ(settings.readString("LOCAL", "HOSTNAME", "x"), "");
    EXPECT_EQ(settings.readSection("LOCAL"),
              (std::vector<std::string>{"HOSTNAME", "GOGLOBAL", "GROUP", "SYSDIR", "USER", "PASSWORD"}));
    const fs::path sysDir = settings.readString("LOCAL", "SYSDIR");
    EXPECT_EQ(sysDir, dataRoot / "data");
    ASSERT_TRUE(fs::exists(sysDir / info.Zaimu.DataDefFile));
    EXPECT_TRUE(fs::exists(sysDir / "vqfileman.fdb"));
    // Made by a test, it declares the server-side procedures in this build's own plugin.
    EXPECT_EQ(declaredPlugin(sysDir / info.Zaimu.DataDefFile), testsupport::udrModuleName);
    for (const char* sub : {"ini", "log", "temp"}) EXPECT_TRUE(fs::is_directory(dataRoot / sub)) << sub;
    // Client/server mode: the server on this computer with the same data folder, and the server's
    // work folder for transfers ready below it.
    EXPECT_EQ(settings.readString("SERVER", "HOSTNAME"), "localhost");
    EXPECT_EQ(fs::path(settings.readString("SERVER", "SYSDIR")), sysDir);
    EXPECT_TRUE(fs::is_directory(sysDir / info.Zaimu.ServerTempDir)) << info.Zaimu.ServerTempDir;

    // The system database: the demo operators sign on with the printed passwords; the data list
    // names the three data sets.
    struct ListRow {
        int rec, dataType, codeType;
        std::string path, name;
    };
    std::vector<ListRow> list;
    {
        db::Attachment sys((sysDir / info.Zaimu.DataDefFile).string(), demoUser());
        db::Transaction tr(sys);
        tr.start();
        for (auto [code, pw] : {std::pair{10, "Adm!n-77"}, {11, "tanto 2"}}) {
            db::Statement q(tr, "SELECT NUM FROM LOGONUSERTEST('DEMO-PC', 10000, :OP, 2, :PW)");
            q.setInt("OP", code).setString("PW", pw);
            q.execute();
            ASSERT_TRUE(q.fetch());
            EXPECT_EQ(q.field(0).asInt(), 0) << "operator " << code;
            q.close();
        }
        db::Statement q(tr, "SELECT REC, DATATYPE, CODETYPE, PASNAME, SHOUGOU FROM DATALIST WHERE GROUPID = 10000 ORDER BY REC");
        q.execute();
        while (q.fetch())
            list.push_back({q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt(), q.field(3).asString(),
                            q.field(4).asString()});
        tr.rollback();
    }
    ASSERT_EQ(list.size(), 3u);
    const std::vector<std::string> dataInfoKeys = {
        "DATALISTNAME", "CODE", "DATAKBN", "CODEKBN", "SHOUGOU", "KANA", "NENDO", "KISHU", "KIMATU", "TANTO",
        "SITEN", "SITENCNT", "BUMON", "BUMONCNT", "SIWAKE", "TOTALSIWAKE", "VERSION1", "VERSION2", "GASSANKBN",
        "USEMYNUMBER", "CLOUD_SHARE"};
    const char* kishu[] = {"2024/04/01", "2024/01/01", "2024/04/01"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ListRow& row = list[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::path(row.path), sysDir / ("000" + std::to_string(row.rec)));
        platform::IniFile ini(fs::path(row.path) / info.Zaimu.DataIniFile);
        ASSERT_TRUE(ini.exists());
        EXPECT_EQ(ini.readSection("DATAINFO"), dataInfoKeys);
        EXPECT_EQ(ini.readInteger("DATASTS", "STATUS"), 1);
        EXPECT_EQ(ini.readInteger("DATAINFO", "DATAKBN"), row.dataType);
        EXPECT_EQ(ini.readInteger("DATAINFO", "CODEKBN"), row.codeType);
        EXPECT_EQ(ini.readString("DATAINFO", "SHOUGOU"), row.name);
        EXPECT_EQ(ini.readString("DATAINFO", "KISHU"), kishu[i]);
        EXPECT_EQ(ini.readString("DATAINFO", "VERSION1"), "12.0.0");

        db::Attachment company((fs::path(row.path) / info.Zaimu.DataFile).string(), demoUser());
        db::Transaction tr(company);
        tr.start();
        db::Statement q(tr,
                        "SELECT A.DATATYPE, A.SHOUGOU, V.MAJOR, (SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU = 1 AND "
                        "DELFLG = 0), (SELECT COUNT(*) FROM SISETUMST WHERE SCODE <> '') FROM ACCDEF1 A "
                        "JOIN ACCVERSION V ON V.REC = 1 WHERE A.REC = 1");
        q.execute();
        ASSERT_TRUE(q.fetch());
        EXPECT_EQ(q.field(0).asInt(), row.dataType);
        EXPECT_EQ(q.field(1).asString(), row.name);
        EXPECT_EQ(q.field(2).asInt(), 12);
        EXPECT_EQ(q.field(3).asInt64(), ini.readInteger("DATAINFO", "SIWAKE"));
        EXPECT_GT(q.field(3).asInt64(), 100);
        if (row.dataType == 3) {
            EXPECT_EQ(ini.readInteger("DATAINFO", "SITEN"), 1);
            EXPECT_EQ(ini.readInteger("DATAINFO", "SITENCNT"), q.field(4).asInt());
            EXPECT_EQ(q.field(4).asInt(), 4);
        }
        tr.rollback();
    }

    // --env prints the same lines for the existing installation.
    CommandRun again = runDemo({"--env", dir.string()}, tmp.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(exportsOf(again.out), env);

    // A second run into the same folder is refused and touches nothing.
    const auto before = fs::last_write_time(sysDir / info.Zaimu.DataDefFile);
    const std::string settingsBefore = readFile(settings.path());
    CommandRun second = runDemo({dir.string()}, tmp.path());
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.err.find("never overwritten"), std::string::npos) << second.err;
    EXPECT_EQ(fs::last_write_time(sysDir / info.Zaimu.DataDefFile), before);
    EXPECT_EQ(readFile(settings.path()), settingsBefore);
}

// The demo's entry in the server's data roots goes with the installation: --remove takes both,
// and an entry whose folder was removed otherwise (rm -rf) goes at the next build.
TEST(RendoDemo, TheDataRootsEntryGoesWithTheInstallation) {
    testsupport::TempDir tmp("rendo-demo-remove");
    const fs::path dir = tmp.path() / "demo";
    DemoEntry entry(dir);
    CommandRun run = runDemo({dir.string()}, tmp.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const bool listed = fs::exists(entry.file);
    if (::geteuid() == 0) {
        EXPECT_TRUE(listed) << run.out;
    }
    CommandRun removed = runDemo({"--remove", dir.string()}, tmp.path());
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(fs::exists(entry.file));
    // Only a demo installation is removed.
    testsupport::writeFile(tmp.file("keep.txt"), "keep");
    CommandRun refused = runDemo({"--remove", tmp.path().string()}, tmp.path());
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("holds no demo installation"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::exists(tmp.file("keep.txt")));

    if (!listed) return;
    // An installation removed by rm -rf: its entry goes when the demo next lists a folder.
    const fs::path gone = tmp.path() / "gone";
    DemoEntry stale(gone);
    testsupport::writeFile(stale.file, "# a removed demo\n" + (gone / "common" / "data").string() + "\n");
    DemoEntry kept(tmp.path());
    testsupport::writeFile(kept.file, "# a demo that is still there\n" + tmp.path().string() + "\n");
    demo::removeStaleDataRoots();
    EXPECT_FALSE(fs::exists(stale.file));
    EXPECT_TRUE(fs::exists(kept.file));
}

// The demo is the installed tool's stand-in: its databases declare the server-side procedures in
// the product's plugin (librendo_udr.so, which scripts/run-demo installs), whichever checkout
// built it; only the tests name their build's own.
TEST(RendoDemo, TheDemoDeclaresTheProductsPlugin) {
    testsupport::TempDir tmp("rendo-demo-plugin");
    const fs::path dir = tmp.path() / "demo";
    DemoEntry entry(dir);
    CommandRun run = runDemo({dir.string()}, tmp.path(), true);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path data = dir / "common" / demo::HomeDirName / "data";
    EXPECT_EQ(declaredPlugin(data / "vqaccdef.fdb"), "rendo_udr");
    EXPECT_NE(std::string(testsupport::udrModuleName), "rendo_udr") << "the tests never take the product's name";
    EXPECT_EQ(runDemo({"--remove", dir.string()}, tmp.path()).status, 0);
}

TEST(RendoDemo, AFailedBuildLeavesNothingBehind) {
    testsupport::TempDir tmp("rendo-demo-fail");
    demo::Options o;
    o.operators = demo::demoOperators("a-pass", "b-pass");
    o.schemaDir = testsupport::schemaDir();

    // Refused before anything is made: a folder with something in it, a bad operator, no scripts.
    testsupport::writeFile(tmp.file("stray.txt"), "keep me");
    o.dir = tmp.path();
    EXPECT_THROW(demo::createInstallation(o), demo::DemoError);
    EXPECT_EQ(readFile(tmp.file("stray.txt")), "keep me");
    o.dir = tmp.path() / "demo";
    demo::Options badOperator = o;
    badOperator.operators.front().code = 9;
    EXPECT_THROW(demo::createInstallation(badOperator), demo::DemoError);
    demo::Options noScripts = o;
    noScripts.schemaDir = tmp.path() / "nowhere";
    EXPECT_THROW(demo::createInstallation(noScripts), demo::DemoError);
    EXPECT_FALSE(fs::exists(o.dir));

    // A data set that cannot be written: the databases were built, then everything goes again.
    demo::Company broken = demo::soleProprietorCompany();
    broken.openings.push_back({" ", "1101", "077", " ", 1});
    o.companies = {broken};
    try {
        demo::createInstallation(o);
        ADD_FAILURE() << "the broken data set was accepted";
    } catch (const demo::DemoError& e) {
        EXPECT_NE(std::string(e.what()).find("opening"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(o.dir));
}

// A clerk who is no member of the server's group, on a computer where the server owns the
// engine's shared lock folder (here: a folder of the test that the clerk may not write), under
// the widest umask and the narrowest: the demo is built (its builder's engines and its own each
// take a lock folder of their own process, gone with it, or the clerk's FIREBIRD_LOCK), its
// folders are the clerk's alone and so is every database in it, the system database too; the
// check program runs there.
TEST(RendoDemo, AnOrdinaryUsersDemoIsItsOwnAndBuiltWhereTheServerOwnsTheSharedLockFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make a lock folder the clerk may not write";
    testsupport::TempDir tmp("rendo-demo-clerk");
    testsupport::giveToOrdinaryUser(tmp.path().string());
    const fs::path shared = tmp.path() / "shared-lock", own = tmp.path() / "tmp", mine = tmp.path() / "mine";
    const fs::path ownBase = own / ("rendo-" + std::to_string(testsupport::ordinaryUid()));
    for (const fs::path& d : {shared, own, mine}) fs::create_directories(d);
    testsupport::giveToOrdinaryUser(own.string());
    testsupport::giveToOrdinaryUser(mine.string());
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0770), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    struct Case {
        const char* what;
        mode_t mask;
        std::map<std::string, std::string> env;
        fs::path lockFolder;  // empty: folders of each process's own, below ownBase
    };
    // The schema scripts and the init files the builder reads, where the clerk may read them.
    const testsupport::TempDir sources("rendo-demo-sources");
    fs::copy(testsupport::schemaDir(), sources.path() / "schema", fs::copy_options::recursive);
    fs::copy(fs::path(RENDO_SOURCE_DIR) / "webexport" / "init", sources.path() / "init", fs::copy_options::recursive);
    testsupport::placeForOrdinaryUser({}, sources.path());
    const std::map<std::string, std::string> base = {
        {"RENDO_FIREBIRD_SHARED_LOCK", shared.string()}, {"FIREBIRD_LOCK", ""}, {"XDG_RUNTIME_DIR", ""}, {"TMPDIR", own.string()},
        {"RENDO_SCHEMA_DIR", (sources.path() / "schema").string()}, {"RENDO_DEMO_INIT_DIR", (sources.path() / "init").string()}};
    std::map<std::string, std::string> withMine = base;
    withMine["FIREBIRD_LOCK"] = mine.string();
    const std::vector<Case> cases = {{"lock folders of each process's own, umask 022", 022, base, {}},
                                     {"the clerk's FIREBIRD_LOCK, umask 077", 077, withMine, mine}};
    int n = 0;
    for (const Case& c : cases) {
        {
            SCOPED_TRACE(c.what);
            const mode_t mask = c.mask;
            const fs::path dir = tmp.path() / ("demo" + std::to_string(++n));
            const CommandRun run = runAsOrdinaryUser("rendo-demo", {dir.string()}, tmp.path(), mask, c.env);
            ASSERT_EQ(run.status, 0) << run.err;
            // Listing the clerk's folder among the server's data roots could never serve it.
            EXPECT_NE(run.out.find("# Stand-alone only: client/server mode needs a demo the database server"), std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find("sudo build/bin/rendo-demo"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("list " + (dir / "common").string()), std::string::npos) << run.out;
            if (c.lockFolder.empty()) {
                std::error_code ec;
                for (const auto& e : fs::directory_iterator(ownBase, ec))
                    EXPECT_FALSE(e.path().filename().string().starts_with("rendo-firebird-")) << "left: " << e.path();
                EXPECT_FALSE(fs::exists(ownBase / "firebird")) << "no folder the clerk's engines share";
            } else {
                EXPECT_TRUE(fs::exists(c.lockFolder / "fb_init")) << "the engines' lock files are there";
            }
            for (const auto& e : fs::directory_iterator(shared)) ADD_FAILURE() << "in the shared folder: " << e.path();
            int databases = 0;
            for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
                struct stat st {};
                ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
                if (S_ISDIR(st.st_mode)) {
                    EXPECT_EQ(st.st_mode & 07777, 0700u) << it->path();
                }
                if (it->path().extension() == ".fdb") {
                    EXPECT_EQ(st.st_mode & 07777, 0600u) << it->path();
                    ++databases;
                }
            }
            EXPECT_EQ(databases, 5) << "the system and file-manager databases and three companies";
            EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
            // The check program of the tool, on a company of the demo.
            const fs::path company = dir / "common" / demo::HomeDirName / "data" / "0001" / "vqacc.fdb";
            std::map<std::string, std::string> env = c.env;
            env["ISC_USER"] = demo::DbUser;
            env["ISC_PASSWORD"] = demo::DbPassword;
            const CommandRun check = runAsOrdinaryUser("rendo-validate", {company.string()}, tmp.path(), mask, env);
            EXPECT_TRUE(checkAnswered(check, "verdict: sound", 0));
        }
    }
    // An engine that cannot start (the clerk's FIREBIRD_LOCK is not the clerk's to write) says
    // nothing of the file: the check says so, and names the folder and the reason.
    std::map<std::string, std::string> env = base;
    env["FIREBIRD_LOCK"] = shared.string();
    const fs::path company = tmp.path() / "demo1" / "common" / demo::HomeDirName / "data" / "0001" / "vqacc.fdb";
    const CommandRun check = runAsOrdinaryUser("rendo-validate", {company.string()}, tmp.path(), 022, env);
    EXPECT_TRUE(checkAnswered(check, "verdict: not checked", 2));
    EXPECT_NE(check.out.find("Permission denied"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(shared.string()), std::string::npos) << check.out;
}
