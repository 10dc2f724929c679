// The tool end to end: rendo-drive runs the real program (sign-on, data-selection screen, the five
// pages, the finish) as a separate process on a demo installation, and the tests look at what it
// left: the linkage file against the demo's ledger, the receiving program's settings file, the
// sign-on records, the answer of a calling program, and the stops of the start-up.
#include "demoledger.h"

#include "core/backuprestorethread.h"
#include "db/attachment.h"
#include "db/service.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/inifile.h"
#include "linkage/datachoice.h"
#include "linkage/startup.h"
#include "platform/namedlock.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sched.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

using namespace balancetest;
namespace fs = std::filesystem;

namespace {

struct DriveRun {
    int status = -1;
    std::string out;
};

struct DriveProcess {
    pid_t pid = -1;
    fs::path out;
    // Where the programs run by another user lie for the length of the run.
    std::shared_ptr<testsupport::TempDir> programs;
};

// How a run is started beyond its arguments and environment.
struct DriveStart {
    int descriptor3 = -1;   // passed to the driver as its descriptor 3 (a caller's answer pipe)
    bool blockAlarm = false;  // the driver starts with SIGALRM blocked, as a caller may start it
};

// Starts rendo-drive with the installation's environment lines (and the given overrides) and its
// own lock folder below scratch, so that runs of parallel tests never see each other's locks.
// As an ordinary user (asOrdinaryUser, when the tests run as root) the scratch folder is handed
// to that user, and the engine's lock files go there; the driver and the check program it starts
// run from a folder of their own that the user can pass, wherever the build lies.
DriveProcess startDrive(const demo::Installation& inst, const fs::path& scratch, const std::vector<std::string>& args,
                        std::map<std::string, std::string> overrides = {}, bool asOrdinaryUser = false,
                        const DriveStart& how = {}) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string line = *e;
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    env["RENDO_PROGRAM_DIR"] = inst.programDir.string();
    env["RENDO_COMMON_DATA_DIR"] = inst.commonDir.string();
    env["RENDO_DOCUMENTS_DIR"] = inst.documentsDir.string();
    env["RENDO_REGISTRY_FILE"] = inst.registryFile.string();
    env["XDG_RUNTIME_DIR"] = (scratch / "run").string();
    env["QT_QPA_PLATFORM"] = "offscreen";
    fs::create_directories(scratch / "run");
    fs::permissions(scratch / "run", fs::perms::owner_all, fs::perm_options::replace);
    if (asOrdinaryUser) {
        fs::create_directories(scratch / "lock");
        env["FIREBIRD_LOCK"] = (scratch / "lock").string();
        testsupport::giveToOrdinaryUser(scratch.string());
    }
    for (auto& [k, v] : overrides) env[k] = v;
    std::vector<std::string> envLines;
    for (auto& [k, v] : env) envLines.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& l : envLines) envp.push_back(l.data());
    envp.push_back(nullptr);

    DriveProcess p;
    const fs::path bin = fs::path(RENDO_BUILD_DIR) / "bin";
    fs::path drive = bin / "rendo-drive";
    if (asOrdinaryUser) {
        p.programs = std::make_shared<testsupport::TempDir>("rendo-drive-programs");
        drive = testsupport::placeForOrdinaryUser({drive, bin / "rendo-validate"}, p.programs->path());
    }
    std::vector<std::string> all{drive.string(), "--timeout", "240"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    p.out = scratch / "drive-out.txt";
    if (asOrdinaryUser) {
        p.pid = ::fork();
        if (p.pid == 0) {
            const int fd = ::open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(127);
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(testsupport::ordinaryGid()) != 0 ||
                                     ::setuid(testsupport::ordinaryUid()) != 0))
                ::_exit(127);
            // The test's own folder (below the checkout) may be closed to the user.
            if (::chdir(scratch.c_str()) != 0) ::_exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    } else {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (how.descriptor3 >= 0) posix_spawn_file_actions_adddup2(&fa, how.descriptor3, 3);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        if (how.blockAlarm) {
            sigset_t blocked;
            sigemptyset(&blocked);
            sigaddset(&blocked, SIGALRM);
            posix_spawnattr_setsigmask(&attr, &blocked);
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
        }
        if (posix_spawn(&p.pid, argv[0], &fa, &attr, argv.data(), envp.data()) != 0) p.pid = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
    }
    return p;
}

DriveRun finishDrive(const DriveProcess& p) {
    DriveRun r;
    if (p.pid > 0) {
        int st = 0;
        waitpid(p.pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    r.out = testsupport::readFile(p.out);
    return r;
}

// Waits for the run within bound; its wait status, or -1 when it had to be killed (its engine's
// lock folder must be the test's or its own).
int waitWithin(DriveProcess& p, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    int st = 0;
    while (::waitpid(p.pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(p.pid, SIGKILL);
            ::waitpid(p.pid, &st, 0);
            p.pid = -1;
            return -1;
        }
        ::usleep(20000);
    }
    p.pid = -1;
    return st;
}

// Waits (bounded) until the run has printed text.
bool printed(const DriveProcess& p, const std::string& text) {
    for (int i = 0; i < 6000; ++i) {
        std::error_code ec;
        if (fs::exists(p.out, ec) && testsupport::readFile(p.out).find(text) != std::string::npos) return true;
        ::usleep(20000);
    }
    return false;
}

// A lock folder of the test that another process holds: its fb_init locked, as by an engine that
// sets the folder up (or stuck with the folder's mutex).
class HeldLockFolder {
public:
    explicit HeldLockFolder(const fs::path& folder) : m_folder(folder) {
        fs::create_directories(folder);
        m_fd = ::open((folder / "fb_init").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0) throw std::runtime_error("cannot hold " + folder.string());
    }
    ~HeldLockFolder() {
        if (m_fd >= 0) ::close(m_fd);
    }
    HeldLockFolder(const HeldLockFolder&) = delete;
    HeldLockFolder& operator=(const HeldLockFolder&) = delete;
    const fs::path& path() const { return m_folder; }

private:
    fs::path m_folder;
    int m_fd = -1;
};

DriveRun runDrive(const demo::Installation& inst, const fs::path& scratch, const std::vector<std::string>& args,
                  std::map<std::string, std::string> overrides = {}, bool asOrdinaryUser = false) {
    return finishDrive(startDrive(inst, scratch, args, std::move(overrides), asOrdinaryUser));
}

db::AttachmentOptions dbOptions() {
    return db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword);
}

// A message as rendo-drive prints it: its line breaks written as \r.
std::string oneLine(std::string text) {
    for (std::size_t at = 0; (at = text.find('\r', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\r");
    return text;
}

std::vector<std::string> signOn() { return {"--operator", "10", "--password", "demo-admin"}; }

int logonRows(const demo::Installation& inst) {
    db::Attachment a;
    a.connect(inst.systemDatabase().string(), dbOptions());
    db::Transaction t(a);
    db::TransactionGuard guard(t);
    db::Statement q(t, "SELECT COUNT(*) FROM LOGONUSERLIST");
    q.execute();
    const int n = q.fetch() ? q.field(0).asInt() : -1;
    q.close();
    guard.commit();
    return n;
}

class Drive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_demo = new DemoData({demo::corporationCompany(), demo::soleProprietorCompany(), demo::medicalCompany()});
    }
    static void TearDownTestSuite() {
        delete s_demo;
        s_demo = nullptr;
    }
    static DemoData* s_demo;
    testsupport::TempDir scratch{"rendo-drive-test"};
};

DemoData* Drive::s_demo = nullptr;

}  // namespace

TEST_F(Drive, EachDemoCompanyGivesItsLedgerAndIsRecorded) {
    // The receiving program takes corporations and medical corporations: the sole proprietor
    // is not offered.
    {
        std::vector<std::string> args = signOn();
        args.insert(args.end(), {"--data", "2001"});
        const DriveRun r = runDrive(s_demo->inst, scratch.path(), args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("data selection: 2001 is not listed"), std::string::npos) << r.out;
    }
    for (int rec : {1, 3}) {
        const demo::Company& c = s_demo->place(rec).company;
        SCOPED_TRACE(c.name);
        const fs::path file = scratch.path() / ("company" + std::to_string(rec) + ".xml");
        std::vector<std::string> args = signOn();
        for (const char* a : {"--end-period", "15", "--tax", "included"}) args.emplace_back(a);
        args.insert(args.end(), {"--data", c.code, "--file", file.string()});
        const DriveRun r = runDrive(s_demo->inst, scratch.path(), args);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("中間ファイルが作成されました。"), std::string::npos) << r.out;

        Ledger ledger(c, false, 16);
        const std::vector<FileAccount> accounts = readAccounts(file);
        ASSERT_FALSE(accounts.empty());
        const bool general = c.dataType != 3;
        for (const FileAccount& f : accounts) {
            const demo::Account* a = c.accountByUser(f.code);
            ASSERT_NE(a, nullptr) << f.code;
            EXPECT_EQ(f.name, a->name);
            // In the general layout the balancing account takes the year's result on its opening.
            const std::int64_t want = general && a->groupM2 == "3340" ? ledger.balance(a->kcode) + ledger.profit()
                                                                      : ledger.balance(a->kcode);
            EXPECT_EQ(f.zandaka, fileText(want, a->kind)) << f.code;
            for (const auto& sub : f.subs) EXPECT_EQ(sub[2], fileText(ledger.balance(a->kcode, sub[0]), a->kind));
        }

        // The receiving program's settings file names the company and the file.
        const platform::IniFile ini(s_demo->inst.commonDir / demo::HomeDirName / "ini" / "Zarufen.ini");
        EXPECT_EQ(ini.readString("UTIWAKESYO", "KOMONSAKI"), c.name);
        EXPECT_EQ(ini.readString("UTIWAKESYO", "EXPORTFILE"), file.string());
        // The sign-on record is gone after the close.
        EXPECT_EQ(logonRows(s_demo->inst), 0);
    }
}

TEST_F(Drive, TheDemoClerkUsesItsCompanyAndIsRefusedTheOther) {
    // Operator 11 holds a default facility and its licence in the corporation only.
    const fs::path file = scratch.path() / "clerk.xml";
    std::vector<std::string> args{"--operator", "11", "--password", "demo-user", "--data", "1001", "--file", file.string()};
    const DriveRun r = runDrive(s_demo->inst, scratch.path(), args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("中間ファイルが作成されました。"), std::string::npos) << r.out;
    EXPECT_FALSE(readAccounts(file).empty());
    const platform::IniFile ini(s_demo->inst.commonDir / demo::HomeDirName / "ini" / "Zarufen.ini");
    EXPECT_EQ(ini.readString("UTIWAKESYO", "KOMONSAKI"), s_demo->place(1).company.name);

    // The medical corporation is refused with the rights message; declining another choice
    // writes nothing.
    const fs::path none = scratch.path() / "refused.xml";
    args = {"--operator", "11", "--password", "demo-user", "--data", "3001",
            "--answer", std::string(linkage::kChooseAnotherLine) + "=no", "--file", none.string()};
    const DriveRun refused = runDrive(s_demo->inst, scratch.path(), args);
    EXPECT_NE(refused.status, 0) << refused.out;
    EXPECT_NE(refused.out.find(linkage::kNoRightLine), std::string::npos) << refused.out;
    EXPECT_FALSE(fs::exists(none));
    EXPECT_EQ(logonRows(s_demo->inst), 0);
}

TEST_F(Drive, ACallingProgramGetsTheAnswerAndNamesTheFile) {
    const fs::path file = scratch.path() / "called.xml";
    std::vector<std::string> args = signOn();
    args.insert(args.end(), {"--data", "1001", "--caller", "4660,7," + file.string()});
    const DriveRun r = runDrive(s_demo->inst, scratch.path(), args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("answer: 4660,7,0"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("page: page4"), std::string::npos) << "the file page is skipped\n" << r.out;
    EXPECT_TRUE(fs::is_regular_file(file));

    // Cancelled at the first page: answer 1 and no file.
    const fs::path other = scratch.path() / "cancelled.xml";
    args = signOn();
    args.insert(args.end(), {"--cancel-at", "1", "--caller", "4660,7," + other.string()});
    const DriveRun c = runDrive(s_demo->inst, scratch.path(), args);
    EXPECT_EQ(c.status, 1) << c.out;
    EXPECT_NE(c.out.find("answer: 4660,7,1"), std::string::npos) << c.out;
    EXPECT_FALSE(fs::exists(other));
}

// A data set refused as in use leaves the selection screen open: the driver cancels it once the
// screen has handled its choice, and the run ends with its own answer (cancelled), also when the
// programs run slowly. Here they share one processor with a busy loop, which makes each step of
// the screen long enough for the driver's looks to fall inside it.
TEST_F(Drive, ADataSetInUseIsRefusedAndTheRunEndsWithItsOwnStatusAlsoWhenSlow) {
    const fs::path ini = s_demo->place(1).folder / "vqacc.ini";
    const std::string kept = testsupport::readFile(ini);
    platform::IniFile(ini).writeInteger("DATASTS", "STATUS", 2);
    struct Restore {
        fs::path file;
        std::string bytes;
        ~Restore() { testsupport::writeFile(file, bytes); }
    } restore{ini, kept};

    // One processor for this thread's children: the busy loop and the driver.
    cpu_set_t own;
    ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &own)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const pid_t busy = ::fork();
    if (busy == 0) {
        ::alarm(600);  // never outlives a test that lost it
        volatile unsigned long spins = 0;
        for (;;) spins = spins + 1;
    }
    std::vector<std::string> args = signOn();
    args.insert(args.end(), {"--data", "1001", "--timeout", "150"});
    const DriveProcess p = startDrive(s_demo->inst, scratch.path(), args);
    ::sched_setaffinity(0, sizeof own, &own);
    const DriveRun r = finishDrive(p);
    ::kill(busy, SIGKILL);
    ::waitpid(busy, nullptr, 0);

    EXPECT_NE(r.out.find("このデータは使用中のため処理が行えません。"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("timeout"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("exit: 1"), std::string::npos) << r.out;
    EXPECT_EQ(logonRows(s_demo->inst), 0);
}

TEST_F(Drive, TheStartStopsWithItsMessage) {
    const fs::path run = scratch.path() / "run";
    fs::create_directories(run);
    auto holding = [&](std::string_view name) {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        const std::string saved = old ? old : "";
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        auto lock = platform::NamedLock::tryAcquire(name);
        if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        return lock;
    };
    {
        auto lock = holding(platform::RendoLockName);
        ASSERT_TRUE(lock);
        const DriveRun r = runDrive(s_demo->inst, scratch.path(), signOn());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find("アプリケーションは既に起動しています。"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("dialog: TLogonBox"), std::string::npos) << r.out;
    }
    {
        auto lock = holding(platform::AccountingLockName);
        ASSERT_TRUE(lock);
        const DriveRun r = runDrive(s_demo->inst, scratch.path(), signOn());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find(oneLine(linkage::kAccountingRunningMessage)), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("dialog: TLogonBox"), std::string::npos) << r.out;
    }

    // No application information file in the program folder.
    const fs::path empty = scratch.path() / "empty-program";
    fs::create_directories(empty);
    DriveRun r = runDrive(s_demo->inst, scratch.path(), signOn(), {{"RENDO_PROGRAM_DIR", empty.string()}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(oneLine(linkage::kAppInfoMissingMessage)), std::string::npos) << r.out;

    // An accounting product older than the tool needs stops at the version gate.
    const fs::path registry = scratch.path() / "registry.ini";
    fs::copy_file(s_demo->inst.registryFile, registry);
    {
        platform::IniFile ini(registry);
        for (const std::string& section : ini.readSections())
            if (!ini.readString(section, "Version").empty()) ini.writeString(section, "Version", "11.9.9");
    }
    r = runDrive(s_demo->inst, scratch.path(), signOn(), {{"RENDO_REGISTRY_FILE", registry.string()}});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("バージョン:12.0.0以降をインストールしてください。"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("dialog: TLogonBox"), std::string::npos) << r.out;
}

TEST_F(Drive, AFileOrFolderThatFailsGivesItsMessageAndTheAnswer2) {
    // Each case ended with "terminate called" and no answer line.
    const fs::path zarufen = s_demo->inst.commonDir / demo::HomeDirName / "ini" / "Zarufen.ini";
    const fs::path run = scratch.path() / "bad-run";
    fs::create_directories(run);
    testsupport::writeFile(run / "rendo-locks", "not a folder");
    const fs::path home = scratch.path() / "bad-home";
    fs::create_directories(home / ".local" / "state");
    testsupport::writeFile(home / ".local" / "state" / "rendo-locks", "not a folder");
    // Without a session folder the run's temporary files (and Qt's stand-in for the session
    // folder) stay in the test's folder.
    const fs::path tmp = scratch.path() / "tmp";
    fs::create_directories(tmp);
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the receiving program's settings saved in UTF-8", {}, "連動先の設定ファイルを読み込めませんでした。\\r" + zarufen.string()},
        {"XDG_RUNTIME_DIR that cannot hold the locks", {{"XDG_RUNTIME_DIR", run.string()}},
         "起動の確認に使うフォルダを作成できませんでした。\\r" + (run / "rendo-locks").string() + "\\r"},
        {"a home that cannot hold the locks", {{"XDG_RUNTIME_DIR", ""}, {"HOME", home.string()}, {"TMPDIR", tmp.string()}},
         "起動の確認に使うフォルダを作成できませんでした。\\r" + (home / ".local" / "state" / "rendo-locks").string() + "\\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool utf8 = c.env.empty();
        if (utf8) testsupport::writeFile(zarufen, "[UTIWAKESYO]\r\nKOMONSAKI=株式会社デモ商事\r\n");
        const fs::path file = scratch.path() / "never.xml";
        std::vector<std::string> args = signOn();
        args.insert(args.end(), {"--data", "1001", "--caller", "4660,7," + file.string()});
        const DriveRun r = runDrive(s_demo->inst, scratch.path(), args, c.env);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(r.out.find("terminate called"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("answer: 4660,7,2"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(file));
        if (utf8) {
            EXPECT_EQ(testsupport::readFile(zarufen), "[UTIWAKESYO]\r\nKOMONSAKI=株式会社デモ商事\r\n") << "left as it was";
            fs::remove(zarufen);
        }
    }
}

// SIGTERM, SIGINT and SIGHUP end the tool as a cancel would, wherever they come: the answer 1, no
// file, the data set released and the sign-on row removed.
TEST_F(Drive, ASignalEndsTheRunAsACancel) {
    const fs::path settings = s_demo->place(1).folder / "vqacc.ini";
    const std::string statusBefore = platform::IniFile(settings).readString("DATASTS", "STATUS");
    struct Case {
        const char* signal;
        const char* point;
    };
    const fs::path saved = scratch.path() / "saved";
    for (const Case& c : {Case{"TERM", "signon"}, Case{"TERM", "save"}, Case{"INT", "page3"}, Case{"HUP", "export"},
                          Case{"TERM", "export"}}) {
        SCOPED_TRACE(std::string(c.signal) + " at " + c.point);
        const fs::path file = scratch.path() / "signalled.xml";
        std::vector<std::string> args = signOn();
        args.insert(args.end(), {"--data", "1001", "--signal", std::string(c.signal) + "@" + c.point, "--caller",
                                 "4660,7," + file.string()});
        if (std::string(c.point) == "save") args.insert(args.end(), {"--save-to", saved.string()});
        const DriveRun r = runDrive(s_demo->inst, scratch.path(), args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("answer: 4660,7,1"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("signal ")), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(logonRows(s_demo->inst), 0) << r.out;
        EXPECT_EQ(platform::IniFile(settings).readString("DATASTS", "STATUS"), statusBefore) << r.out;
        // No error box: nothing failed, the run was cancelled.
        EXPECT_EQ(r.out.find("message Error"), std::string::npos) << r.out;
        // A save that ran is whole or absent: no partial file beside the data set.
        EXPECT_FALSE(fs::exists(s_demo->place(1).folder / "vqacc.fb_"));
        std::error_code ec;
        if (fs::exists(saved / "vqacc.fbk", ec)) {
            EXPECT_EQ(fs::status(saved / "vqacc.fbk").permissions(), fs::perms(0600));
        }
    }
}

// Two copies of operator 10 on this computer save the one data set through the server at the same
// moment, three rounds. Each save is whole, with its information block, or refused as in use with
// its own message and nothing written: never a failed transfer, never a success without the block.
// The server's work folder and the transfer table hold nothing afterwards.
TEST(DriveClientServer, TwoCopiesSaveOneDataSetAtOnce) {
    if (!testsupport::serverReachable()) {
        const char* required = std::getenv("RENDO_REQUIRE_SERVER");
        if (required && *required) FAIL() << "the Firebird server on localhost:3050 is not reachable";
        GTEST_SKIP() << "no server on localhost (scripts/fbserver start)";
    }
    DemoData demoData({demo::corporationCompany()});
    testsupport::TempDir scratch{"rendo-drive-saves"};
    struct Listed {
        fs::path file;
        ~Listed() { demo::unregisterDataRoot(file); }
    } listed{demo::registerDataRoot(demoData.inst)};
    {
        platform::IniFile ini(demoData.inst.settingsFile);
        ini.writeString("SERVER", "HOSTNAME", testsupport::serverHost);
        ini.writeString("SERVER", "SYSDIR", demoData.inst.sysDir.string());
    }
    constexpr int kCopies = 2;
    constexpr int kRounds = 3;
    int whole = 0;
    for (int round = 1; round <= kRounds; ++round) {
        std::vector<DriveProcess> copies;
        std::vector<fs::path> saved;
        for (int i = 0; i < kCopies; ++i) {
            const fs::path own = scratch.path() / ("round" + std::to_string(round) + "-copy" + std::to_string(i));
            saved.push_back(own / "saved");
            fs::create_directories(saved.back());
            std::vector<std::string> args = signOn();
            args.insert(args.end(), {"--client-server", "--data", "1001", "--save-to", saved.back().string(),
                                     "--cancel-at", "3", "--timeout", "120"});
            copies.push_back(startDrive(demoData.inst, own, args));
        }
        for (int i = 0; i < kCopies; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", copy " + std::to_string(i));
            const DriveRun r = finishDrive(copies[static_cast<std::size_t>(i)]);
            const fs::path backup = saved[static_cast<std::size_t>(i)] / "vqacc.fbk";
            EXPECT_EQ(r.out.find("バックアップファイルの転送処理"), std::string::npos) << r.out;
            if (r.out.find("data selection: save answered 1") != std::string::npos) {
                ++whole;
                TBackupRestoreThread info;
                EXPECT_TRUE(info.ReadDataInfo(backup.string(), false)) << "a saved backup has its block\n" << r.out;
                EXPECT_EQ(info.Shougou, demo::corporationCompany().name);
            } else if (r.out.find("data selection: save answered -1") != std::string::npos) {
                // The other copy's check held the data set as its information was read.
                EXPECT_NE(r.out.find("このデータは、他のオペレータが使用中のため保存処理を行うことが出来ません。"),
                          std::string::npos)
                    << r.out;
                EXPECT_FALSE(fs::exists(backup)) << r.out;
            } else {
                // Or already as its state was asked for: refused before the target was known.
                EXPECT_NE(r.out.find("data selection: save answered 0"), std::string::npos) << r.out;
                EXPECT_NE(r.out.find("使用中"), std::string::npos) << r.out;
                EXPECT_FALSE(fs::exists(backup)) << r.out;
            }
        }
        EXPECT_TRUE(fs::is_empty(demoData.inst.serverTempDir)) << "round " << round;
        db::Attachment a;
        a.connect(testsupport::serverName((demoData.inst.sysDir / "vqfileman.fdb").string()), dbOptions());
        db::Transaction t(a);
        db::TransactionGuard guard(t);
        db::Statement q(t, "SELECT COUNT(*) FROM FILETRANS");
        q.execute();
        ASSERT_TRUE(q.fetch());
        EXPECT_EQ(q.field(0).asInt(), 0) << "round " << round;
        q.close();
        guard.commit();
    }
    std::cout << "[ saves ] " << whole << " of " << kCopies * kRounds << " whole" << std::endl;
}

// A signal while the balances' procedure runs cancels the statement: the run ends as a cancel at
// once, not when the totals are done. Here the procedure never ends by itself.
TEST(DriveSignal, ASignalDuringTheTotalsCancelsTheRunningStatement) {
    DemoData demoData({demo::corporationCompany()});
    testsupport::TempDir scratch{"rendo-drive-totals"};
    const fs::path folder = demoData.place(1).folder;
    {
        std::string sql = testsupport::readFile(testsupport::schemaDir() / "company-general.sql");
        const std::size_t from = sql.find("CREATE OR ALTER PROCEDURE SP_SISANHYO (");
        ASSERT_NE(from, std::string::npos);
        const std::size_t to = sql.find("END^", from);
        sql = sql.substr(from, to + 3 - from);
        const std::size_t body = sql.find("AS\nBEGIN\n");
        ASSERT_NE(body, std::string::npos);
        sql.insert(body + 9, "  WHILE (1 = 1) DO BEGIN END\n");
        db::Attachment a((folder / "vqacc.fdb").string(), dbOptions());
        a.executeImmediate(sql);
    }
    const std::string statusBefore = platform::IniFile(folder / "vqacc.ini").readString("DATASTS", "STATUS");
    const fs::path file = scratch.path() / "totals.xml";
    std::vector<std::string> args = signOn();
    args.insert(args.end(), {"--timeout", "90", "--data", "1001", "--signal", "TERM@totals", "--caller",
                             "4660,7," + file.string()});
    const DriveRun r = runDrive(demoData.inst, scratch.path(), args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("signal " + std::to_string(SIGTERM) + " during the totals"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("answer: 4660,7,1"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("message Error"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(logonRows(demoData.inst), 0) << r.out;
    EXPECT_EQ(platform::IniFile(folder / "vqacc.ini").readString("DATASTS", "STATUS"), statusBefore) << r.out;
}

// --help is an answer (standard output, status 0); a wrong option stays an error.
TEST(DriveOptions, HelpIsAnAnswerAndAWrongOptionAnError) {
    testsupport::TempDir scratch{"rendo-drive-options"};
    struct Case {
        const char* option;
        int status;
        const char* out;
        const char* err;
    };
    for (const Case& c : {Case{"--help", 0, "usage: rendo-drive", ""},
                          Case{"--no-such-option", 64, "", "rendo-drive: unknown option --no-such-option\nusage: rendo-drive"}}) {
        SCOPED_TRACE(c.option);
        const std::string exe = (fs::path(RENDO_BUILD_DIR) / "bin" / "rendo-drive").string();
        std::vector<std::string> all{exe, c.option};
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path out = scratch.path() / "out.txt", err = scratch.path() / "err.txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid;
        int st = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), c.status);
        const std::string o = testsupport::readFile(out), e = testsupport::readFile(err);
        EXPECT_EQ(o.rfind(c.out, 0), 0u) << o;
        EXPECT_EQ(e.rfind(c.err, 0), 0u) << e;
        if (!*c.out) {
            EXPECT_EQ(o, "");
        }
        if (!*c.err) {
            EXPECT_EQ(e, "");
        }
    }
}

// A save on the selection screen leaves it as the screen's own save does: F12 then chooses the
// saved data set.
TEST_F(Drive, ADataSetSavedFirstIsThenChosen) {
    const fs::path saved = scratch.path() / "saved", file = scratch.path() / "saved-then-chosen.xml";
    fs::create_directories(saved);
    std::vector<std::string> args = signOn();
    args.insert(args.end(), {"--data", "1001", "--save-to", saved.string(), "--file", file.string()});
    const DriveRun r = runDrive(s_demo->inst, scratch.path(), args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("data selection: save answered 1"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("dialog stays open"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_regular_file(saved / "vqacc.fbk")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(file)) << r.out;
}

// A program that a test runs as the ordinary user runs from a folder of its own, which that user
// can pass, also where the build lies in a folder the user cannot pass (a clone in a folder of
// mode 0700, a home of 0750).
TEST(DriveAsAnotherUser, AProgramOfAClosedFolderRunsFromOneTheUserCanPass) {
    testsupport::TempDir closed{"rendo-closed-checkout"};
    fs::permissions(closed.path(), fs::perms::owner_all, fs::perm_options::replace);
    const fs::path bin = closed.path() / "build" / "bin";
    fs::create_directories(bin);
    fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec,
                    fs::perm_options::replace);
    const fs::path program = bin / "says-ran";
    testsupport::writeFile(program, "#!/bin/sh\necho ran\n");
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    auto runAsOrdinaryUser = [](const fs::path& p) {
        return testsupport::runInChild([&] { return ::execl(p.c_str(), p.c_str(), static_cast<char*>(nullptr)), 127; },
                                       true)
            .status;
    };
    // The superuser's folder of mode 0700 is closed to the ordinary user (to anyone else, the
    // user is the test's own, who passes it).
    if (::geteuid() == 0) {
        EXPECT_EQ(runAsOrdinaryUser(program), 127);
    }
    testsupport::TempDir programs{"rendo-programs"};
    const fs::path placed = testsupport::placeForOrdinaryUser({program}, programs.path());
    EXPECT_EQ(placed, programs.path() / "says-ran");
    EXPECT_EQ(runAsOrdinaryUser(placed), 0);
}

// F12 on a data set whose settings file cannot be read shows the screen's error and the run goes
// on (here: to the cancel), as the tool does. Run as an ordinary user: the superuser reads a file
// whatever its mode.
TEST(DriveDamage, AnUnreadableSettingsFileOfTheChosenDataSetIsAnError) {
    DemoData demoData({demo::corporationCompany()});
    testsupport::TempDir scratch{"rendo-drive-unreadable"};
    const fs::path ini = demoData.place(1).folder / "vqacc.ini";
    ASSERT_EQ(::chmod(ini.c_str(), 0), 0);
    testsupport::giveToOrdinaryUser(demoData.tmp.path().string());
    std::vector<std::string> args = signOn();
    args.insert(args.end(), {"--data", "1001"});
    const DriveRun r = runDrive(demoData.inst, scratch.path(), args, {}, true);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("message Error -> ok: " + oneLine("データの設定ファイルを読み込めませんでした。\r" + ini.string() +
                                                           "\r\r[詳細情報]\rcannot read " + ini.string())),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("exit: 1"), std::string::npos) << r.out;
}

TEST(DriveDamage, ADamagedCompanyIsMarked) {
    DemoData demoData({demo::corporationCompany()});
    testsupport::TempDir scratch{"rendo-drive-damage"};
    const fs::path folder = demoData.place(1).folder;
    {
        // The header page overwritten: the file no longer opens as a database.
        std::fstream f(folder / "vqacc.fdb", std::ios::in | std::ios::out | std::ios::binary);
        const std::string zeros(4096, '\0');
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    std::vector<std::string> args = signOn();
    args.insert(args.end(), {"--data", "1001", "--answer", "データの接続に失敗しました。=cancel"});
    const DriveRun r = runDrive(demoData.inst, scratch.path(), args);
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_EQ(platform::IniFile(folder / "vqacc.ini").readString("DATASTS", "STATUS"), "10") << r.out;
    db::Attachment a;
    a.connect(demoData.inst.systemDatabase().string(), dbOptions());
    db::Transaction t(a);
    db::TransactionGuard guard(t);
    db::Statement q(t, "SELECT DATA_STATUS FROM DATALIST WHERE REC=1");
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.field(0).asInt(), 1);
    q.close();
    guard.commit();
}

// Another engine holding a database: isql as the ordinary user, with a lock folder of its own.
// It holds the database from the moment it answered its first query until finished.
class DatabaseHolder {
public:
    DatabaseHolder(const fs::path& database, const fs::path& lockFolder, const fs::path& out) : m_out(out) {
        int in[2];
        if (::pipe(in) != 0) return;
        std::string isql = "/usr/bin/isql-fb", quiet = "-q", user = "-user", name = demo::DbUser, db = database.string();
        char* argv[] = {isql.data(), quiet.data(), user.data(), name.data(), db.data(), nullptr};
        std::string lock = "FIREBIRD_LOCK=" + lockFolder.string(), path = "PATH=/usr/bin:/bin";
        char* envp[] = {lock.data(), path.data(), nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(in[0], 0) < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(125);
            ::close(in[1]);
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(testsupport::ordinaryGid()) != 0 ||
                                     ::setuid(testsupport::ordinaryUid()) != 0))
                ::_exit(126);
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        ::close(in[0]);
        m_stdin = in[1];
        const std::string query = "SELECT 'HE' || 'LD' FROM RDB$DATABASE;\n";
        (void)!::write(m_stdin, query.data(), query.size());
    }
    ~DatabaseHolder() { finish(); }
    // Waits (bounded) until the holder has the database.
    bool holds() const {
        for (int i = 0; i < 3000; ++i) {
            std::error_code ec;
            if (fs::exists(m_out, ec) && testsupport::readFile(m_out).find("HELD") != std::string::npos) return true;
            ::usleep(10000);
        }
        return false;
    }
    // Lets it go (bounded: killed after a minute); its exit status.
    int finish() {
        if (m_stdin >= 0) ::close(m_stdin), m_stdin = -1;
        if (m_pid <= 0) return m_status;
        int st = 0;
        for (int i = 0; i < 6000 && ::waitpid(m_pid, &st, WNOHANG) == 0; ++i) ::usleep(10000);
        if (::waitpid(m_pid, &st, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &st, 0);
        }
        m_pid = -1;
        m_status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return m_status;
    }

private:
    fs::path m_out;
    pid_t m_pid = -1;
    int m_stdin = -1, m_status = -1;
};

// A clerk who is no member of the server's group, on a computer where the server owns the
// engine's shared lock folder (here: a folder of the test that the clerk may not write): the tool
// runs with a lock folder of its own process; another engine with a lock folder of its own still
// never opens the clerk's data set at the same time (the tool says it is in use, and the data set
// is whole afterwards); an engine that cannot start names its folder and the system's reason.
TEST(DriveOrdinaryUser, TheToolRunsWhereTheServerOwnsTheSharedLockFolderAndSharesNoDatabase) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make a lock folder the clerk may not write";
    DemoData demoData({demo::corporationCompany()});
    testsupport::TempDir scratch{"rendo-drive-clerk"}, locks{"rendo-drive-locks"};
    const fs::path shared = locks.path() / "shared", closed = locks.path() / "closed", lockA = locks.path() / "other";
    for (const fs::path& d : {shared, closed, lockA}) fs::create_directories(d);
    ASSERT_EQ(::chmod(locks.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0770), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    testsupport::giveToOrdinaryUser(lockA.string());
    testsupport::giveToOrdinaryUser(demoData.tmp.path().string());
    const std::map<std::string, std::string> clerk = {{"FIREBIRD_LOCK", ""}, {"RENDO_FIREBIRD_SHARED_LOCK", shared.string()}};
    const fs::path database = demoData.place(1).folder / "vqacc.fdb";
    auto exportTo = [&](const fs::path& file, std::vector<std::string> more = {}) {
        std::vector<std::string> args = signOn();
        args.insert(args.end(), {"--data", "1001", "--file", file.string()});
        args.insert(args.end(), more.begin(), more.end());
        return runDrive(demoData.inst, scratch.path(), args, clerk, true);
    };

    const fs::path first = scratch.path() / "first.xml";
    DriveRun r = exportTo(first);
    ASSERT_EQ(r.status, 0) << r.out;
    // The tool's engine ran in a folder of its own process, gone with it.
    for (const auto& e : fs::directory_iterator(scratch.path() / "run"))
        EXPECT_FALSE(e.path().filename().string().starts_with("rendo-firebird-")) << "left: " << e.path();
    EXPECT_FALSE(fs::exists(scratch.path() / "run" / "firebird")) << "no folder the clerk's engines share";
    EXPECT_TRUE(fs::is_empty(shared));
    const std::vector<FileAccount> before = readAccounts(first);
    ASSERT_FALSE(before.empty());

    {
        DatabaseHolder holder(database, lockA, scratch.path() / "holder.txt");
        ASSERT_TRUE(holder.holds()) << testsupport::readFile(scratch.path() / "holder.txt");
        const fs::path refused = scratch.path() / "refused.xml";
        r = exportTo(refused, {"--answer", std::string(linkage::kChooseAnotherLine) + "=no"});
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("このデータは他のプログラムが使用中です。"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(refused));
        EXPECT_EQ(holder.finish(), 0) << testsupport::readFile(scratch.path() / "holder.txt");
    }
    const fs::path again = scratch.path() / "again.xml";
    r = exportTo(again);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<FileAccount> after = readAccounts(again);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].zandaka, before[i].zandaka) << after[i].code;
    const db::ValidationResult check = db::Service("", demo::DbUser, demo::DbPassword).validate(database.string());
    EXPECT_FALSE(check.errorsFound) << check.text;

    // The clerk's own FIREBIRD_LOCK is kept: one the clerk may not write stops the sign-on, and
    // the message names the folder and the reason.
    std::map<std::string, std::string> unwritable = clerk;
    unwritable["FIREBIRD_LOCK"] = closed.string();
    r = runDrive(demoData.inst, scratch.path(), signOn(), unwritable, true);
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("データベースエンジンを起動できませんでした。<" + closed.string() + "/> Permission denied"),
              std::string::npos)
        << r.out;
}

// Runs a program of the build (no shell) with this process's environment and the given changes
// (an empty value takes a variable away), its output into out; its wait status, -1 when it had to
// be killed within bound (its engine's lock folder must be the test's or its own).
int runWithin(const std::vector<std::string>& args, const std::map<std::string, std::string>& changes, const fs::path& out,
              std::chrono::seconds bound) {
    std::vector<std::string> lines;
    for (char** e = environ; *e; ++e) {
        const std::string line = *e;
        if (!changes.count(line.substr(0, line.find('=')))) lines.push_back(line);
    }
    for (const auto& [k, v] : changes)
        if (!v.empty()) lines.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& l : lines) envp.push_back(l.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = args;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    DriveProcess p;
    p.out = out;
    if (posix_spawn(&p.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return p.pid > 0 ? waitWithin(p, bound) : -1;
}

// A lock folder that another process holds (its fb_init locked: an engine setting it up, or one
// stuck with its mutex) stops neither the tool nor the check program: each process's engine runs
// in a folder of its own. Here it is the shared folder, which the tool's engine took before.
TEST_F(Drive, ALockFolderAnotherProcessHoldsStopsNeitherTheToolNorTheCheck) {
    HeldLockFolder held(scratch.path() / "shared-lock");
    const std::map<std::string, std::string> env = {{"FIREBIRD_LOCK", ""}, {"RENDO_FIREBIRD_OWN_LOCK", ""},
                                                    {"RENDO_FIREBIRD_SHARED_LOCK", held.path().string()}};
    const fs::path file = scratch.path() / "made.xml";
    std::vector<std::string> args = signOn();
    args.insert(args.end(), {"--data", "1001", "--file", file.string(), "--timeout", "90"});
    DriveProcess p = startDrive(s_demo->inst, scratch.path(), args, env);
    const int st = waitWithin(p, std::chrono::seconds(150));
    const std::string out = testsupport::readFile(p.out);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
    EXPECT_NE(out.find("exit: 0"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(file)) << out;

    std::map<std::string, std::string> check = env;
    check["ISC_USER"] = demo::DbUser;
    check["ISC_PASSWORD"] = demo::DbPassword;
    const fs::path checkOut = scratch.path() / "check.out";
    const int checked = runWithin({(fs::path(RENDO_BUILD_DIR) / "bin" / "rendo-validate").string(),
                                   (s_demo->place(1).folder / "vqacc.fdb").string()},
                                  check, checkOut, std::chrono::seconds(120));
    EXPECT_TRUE(WIFEXITED(checked) && WEXITSTATUS(checked) == 0) << testsupport::readFile(checkOut);
    EXPECT_EQ(testsupport::readFile(checkOut).rfind("verdict: sound", 0), 0u) << testsupport::readFile(checkOut);
}

// Asked to end while its main thread is stuck inside the engine (the user's own lock folder, held
// by another process), the tool still ends within seconds, as the signal ends a program: the
// caller hears "cancelled" and no file is made; what the run holds is left as a kill leaves it.
TEST_F(Drive, ATerminationEndsARunStuckInsideTheEngine) {
    HeldLockFolder held(scratch.path() / "held-lock");
    int answer[2];
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const fs::path file = scratch.path() / "never.xml";
    std::vector<std::string> args = signOn();
    args.insert(args.end(), {"--", "3,4660,7," + file.string()});
    DriveProcess p = startDrive(s_demo->inst, scratch.path(), args, {{"FIREBIRD_LOCK", held.path().string()}}, false,
                                DriveStart{answer[1], false});
    ::close(answer[1]);
    ASSERT_TRUE(printed(p, "sign-on: operator 10")) << testsupport::readFile(p.out);
    ::kill(p.pid, SIGTERM);
    const int st = waitWithin(p, std::chrono::seconds(60));
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM) << "status " << st << "\n" << testsupport::readFile(p.out);
    std::string line;
    char buf[64];
    ssize_t n;
    while ((n = ::read(answer[0], buf, sizeof buf)) > 0) line.append(buf, static_cast<std::size_t>(n));
    ::close(answer[0]);
    EXPECT_EQ(line, "4660,7,1\n");
    EXPECT_FALSE(fs::exists(file));
}

// The driver's time-out ends its run whatever the run does: here stuck inside the engine, and
// also when the driver was started with SIGALRM blocked, as a calling program may start it.
TEST_F(Drive, TheTimeOutEndsARunStuckInsideTheEngine) {
    HeldLockFolder held(scratch.path() / "held-lock");
    for (const bool blockAlarm : {false, true}) {
        SCOPED_TRACE(blockAlarm ? "SIGALRM blocked" : "as usual");
        std::vector<std::string> args = signOn();
        args.insert(args.end(), {"--timeout", "3"});
        DriveProcess p = startDrive(s_demo->inst, scratch.path(), args, {{"FIREBIRD_LOCK", held.path().string()}}, false,
                                    DriveStart{-1, blockAlarm});
        const int st = waitWithin(p, std::chrono::seconds(60));
        const std::string out = testsupport::readFile(p.out);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 124) << "status " << st << "\n" << out;
        EXPECT_NE(out.find("timeout"), std::string::npos) << out;
    }
}

// Without a session folder, another user who made the clerk's usual temporary folder first (a
// folder, a link, a file) keeps the clerk from nothing: the one-copy check lives in the clerk's
// home, where nobody else can take its place first, and the fresh temporary folder the run takes
// instead goes with it; the ones killed runs left go too, never one that a run still holds. A
// place taken in the home is refused with a message that names it.
TEST(DriveOrdinaryUser, AnotherUsersTemporaryFolderStopsNoStartAndTheRunLeavesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make folders of another user";
    DemoData demoData({demo::corporationCompany()});
    testsupport::TempDir scratch{"rendo-drive-taken"};
    // The clerk's places apart from the run's scratch folder, which is handed to the clerk whole.
    testsupport::TempDir places{"rendo-drive-places"};
    ASSERT_EQ(::chmod(places.path().c_str(), 0755), 0);
    testsupport::giveToOrdinaryUser(demoData.tmp.path().string());
    const fs::path tmp = places.path() / "tmp", home = places.path() / "home", elsewhere = places.path() / "elsewhere";
    for (const fs::path& d : {tmp, home, elsewhere}) fs::create_directories(d);
    testsupport::giveToOrdinaryUser(home.string());
    ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
    const std::string usual = "rendo-" + std::to_string(testsupport::ordinaryUid());
    const fs::path taken = tmp / usual;
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"a folder", [&] { fs::create_directory(taken); ::chmod(taken.c_str(), 0700); }},
        {"a link", [&] { fs::create_directory_symlink(elsewhere, taken); }},
        {"a file", [&] { testsupport::writeFile(taken, "someone else's"); }},
    };
    const std::map<std::string, std::string> clerk = {
        {"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp.string()}, {"HOME", home.string()}, {"FIREBIRD_LOCK", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(taken, ec);
        c.make();
        // What a killed run left, and a fresh folder that a running one holds.
        const fs::path left = tmp / (usual + "-Left01"), running = tmp / (usual + "-Runs01");
        for (const fs::path& d : {left, running}) {
            fs::create_directories(d / "rendo-firebird-Left01");
            ::chmod(d.c_str(), 0700);
            testsupport::giveToOrdinaryUser(d.string());
        }
        const int hold = ::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(hold, 0);
        ASSERT_EQ(::flock(hold, LOCK_EX), 0);
        const fs::path file = scratch.path() / "taken.xml";
        fs::remove(file, ec);
        std::vector<std::string> args = signOn();
        args.insert(args.end(), {"--data", "1001", "--file", file.string()});
        const DriveRun r = runDrive(demoData.inst, scratch.path(), args, clerk, true);
        ::close(hold);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(fs::exists(file)) << r.out;
        const fs::path locks = home / ".local" / "state" / "rendo-locks";
        EXPECT_TRUE(fs::exists(locks / "ZARUFEN_RENDO.lock")) << r.out;
        EXPECT_EQ(fs::status(locks).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_FALSE(fs::exists(left)) << "left by a killed run";
        EXPECT_TRUE(fs::exists(running)) << "held by a run";
        for (const auto& e : fs::directory_iterator(tmp))
            // (runtime-<user>: the stand-in Qt makes for a missing session folder)
            if (e.path() != running && e.path() != taken && !e.path().filename().string().starts_with("runtime-"))
                ADD_FAILURE() << "left behind: " << e.path();
        fs::remove_all(running, ec);
    }

    // The home's place taken by another user: refused, naming it.
    const fs::path locks = home / ".local" / "state" / "rendo-locks";
    fs::remove_all(locks);
    fs::create_directory(locks);
    ASSERT_EQ(::chmod(locks.c_str(), 0700), 0);
    const DriveRun r = runDrive(demoData.inst, scratch.path(), signOn(), clerk, true);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("起動の確認に使うフォルダを作成できませんでした。\\r" + locks.string() + "\\r"), std::string::npos) << r.out;
}

// Clerks of one office sign on at the same moment through the server: ten copies at once, three
// rounds. Each copy writes the sign-on row and the operator's settings (the same rows for every
// copy of operator 10 on this computer); a lock conflict between them must never cost a sign-on
// or drop a write. Every copy reaches the data selection, closes it without an error and signs
// off; the last one leaves no row.
TEST(DriveClientServer, TenCopiesSignOnAtOnce) {
    if (!testsupport::serverReachable()) {
        const char* required = std::getenv("RENDO_REQUIRE_SERVER");
        if (required && *required) FAIL() << "the Firebird server on localhost:3050 is not reachable";
        GTEST_SKIP() << "no server on localhost (scripts/fbserver start)";
    }
    DemoData demoData({demo::corporationCompany()});
    testsupport::TempDir scratch{"rendo-drive-copies"};
    // As rendo-demo does: the data folder is listed among the server's data roots.
    struct Listed {
        fs::path file;
        ~Listed() { demo::unregisterDataRoot(file); }
    } listed{demo::registerDataRoot(demoData.inst)};
    {
        platform::IniFile ini(demoData.inst.settingsFile);
        ini.writeString("SERVER", "HOSTNAME", testsupport::serverHost);
        ini.writeString("SERVER", "SYSDIR", demoData.inst.sysDir.string());
    }
    constexpr int kCopies = 10;
    constexpr int kRounds = 3;
    for (int round = 1; round <= kRounds; ++round) {
        std::vector<DriveProcess> copies;
        for (int i = 0; i < kCopies; ++i) {
            const fs::path own = scratch.path() / ("copy" + std::to_string(i));
            std::vector<std::string> args = signOn();
            args.insert(args.end(), {"--client-server", "--timeout", "90"});
            copies.push_back(startDrive(demoData.inst, own, args));
        }
        for (int i = 0; i < kCopies; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", copy " + std::to_string(i));
            const DriveRun r = finishDrive(copies[static_cast<std::size_t>(i)]);
            EXPECT_NE(r.out.find("sign-on: operator 10 client/server"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("dialog: TDataSentakuBox"), std::string::npos) << "signed on\n" << r.out;
            EXPECT_EQ(r.out.find("message Error"), std::string::npos) << r.out;
            EXPECT_EQ(r.status, 1) << "closed as a cancel\n" << r.out;
        }
        db::Attachment a;
        a.connect(testsupport::serverName(demoData.inst.systemDatabase().string()), dbOptions());
        db::Transaction t(a);
        db::TransactionGuard guard(t);
        db::Statement q(t, "SELECT COUNT(*) FROM LOGONUSERLIST");
        q.execute();
        ASSERT_TRUE(q.fetch());
        EXPECT_EQ(q.field(0).asInt(), 0) << "round " << round;
        q.close();
        guard.commit();
    }
}
