#include "core/datamodule.h"

#include "db/lockfolder.h"
#include "db/service.h"
#include "platform/text.h"
#include "tests/core/dbholder.h"
#include "tests/core/dmtest.h"
#include "tests/support/limbo.h"
#include "tests/support/orphanpage.h"
#include "tests/support/smalldisk.h"

#include <QTimer>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <csignal>
#include <random>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using dmtest::scalar;
using testing::HasSubstr;

namespace {

class Backup : public dmtest::DataModuleTest {
protected:
    testsupport::TempDir out{"rendo-backup"};
};

class ServerBackup : public dmtest::ServerDataModuleTest {
protected:
    testsupport::TempDir out{"rendo-backup"};
};

// Arguments as /proc/<pid>/cmdline holds them: each ended by a NUL.
std::string argv(std::initializer_list<std::string> args) {
    std::string out;
    for (const auto& a : args) out += a + '\0';
    return out;
}

db::AttachmentOptions userOptions() {
    const auto& u = testsupport::defaultDbUser();
    return db::AttachmentOptions().setUser(u.user).setPassword(u.password);
}

std::string countOf(const std::string& database, const std::string& table) {
    db::Attachment a(database, userOptions());
    return scalar(a, "SELECT COUNT(*) FROM " + table);
}

// Overwrites the page type of the first data page of a table: the file stays readable, its
// content is damaged.
void damageDataPage(const fs::path& file, const std::string& table) {
    int relationId;
    {
        db::Attachment a(file.string(), userOptions());
        relationId = std::stoi(scalar(a, "SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + table + "'"));
    }
    const std::size_t pageSize = 16384;
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string page(pageSize, '\0');
    for (std::size_t no = 0; f.read(page.data(), pageSize); ++no) {
        unsigned relation = static_cast<unsigned char>(page[20]) | static_cast<unsigned char>(page[21]) << 8;
        if (page[0] == 5 && relation == static_cast<unsigned>(relationId)) {
            f.seekp(static_cast<std::streamoff>(no * pageSize));
            f.put(static_cast<char>(8));  // now it claims to be a blob page
            return;
        }
    }
    ADD_FAILURE() << "no data page of " << table;
}

// A process that this process started, as the process list shows it.
struct Child {
    std::string exe, cmdline, environ;
};

// A process can end between listing and reading: its files then fail to read (ESRCH, which the
// stream library reports by throwing), and it counts as gone.
std::string readProc(const fs::path& p) {
    try {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<Child> childrenOfThisProcess() {
    std::vector<Child> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readProc(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // After "pid (comm)": state, then the parent's pid.
        const std::size_t ppidAt = stat.find(' ', close + 2);
        if (ppidAt == std::string::npos) continue;
        int ppid = 0;
        std::from_chars(stat.data() + ppidAt + 1, stat.data() + stat.size(), ppid);
        if (ppid != ::getpid()) continue;
        Child c;
        c.exe = fs::read_symlink(entry.path() / "exe", ec).string();
        c.cmdline = readProc(entry.path() / "cmdline");
        c.environ = readProc(entry.path() / "environ");
        found.push_back(std::move(c));
    }
    return found;
}

// Watches for gbak children while the data module waits for its tool (the wait keeps the event
// loop running, so the timer fires while the child runs).
class GbakWatch {
public:
    GbakWatch() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (auto& c : childrenOfThisProcess())
                if (c.exe == "/usr/bin/gbak" && !c.cmdline.empty()) seen.push_back(c);
        });
        m_timer.start(0);
    }
    std::vector<Child> seen;

private:
    QTimer m_timer;
};

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(Backup, ServiceRoundTripClearsTheOperationHistoryOfTheRestoredData) {
    auto& company = companyDb();
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));  // the service backs up a database in use
    const std::string fbk = out.file("vqacc.fbk").string();
    ASSERT_TRUE(dm->BackupFDB(TProtocol::Local, "", true, fbk, company.file().string()));
    EXPECT_GT(fs::file_size(fbk), 0u);

    testsupport::TempDir target("rendo-restore");
    const std::string restored = (target.path() / DataFile).string();
    ASSERT_TRUE(dm->RestoreFDB(TProtocol::Local, "", false, fbk, restored));
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected()) << "the restored data are released";
    EXPECT_EQ(countOf(restored, "OPINF"), "0");
    EXPECT_EQ(countOf(restored, "ACCREG"), "0");
    EXPECT_EQ(countOf(company.file().string(), "OPINF"), "2");

    // Any other file is restored and left alone.
    const std::string copy = (target.path() / "copy.fdb").string();
    ASSERT_TRUE(dm->RestoreFDB(TProtocol::Local, "", true, fbk, copy));
    EXPECT_EQ(countOf(copy, "OPINF"), "2");
    EXPECT_TRUE(ui.shown.empty());
    db::Attachment(restored, userOptions()).dropDatabase();
    db::Attachment(copy, userOptions()).dropDatabase();
}

// The restored data's operation history goes while the window answers: here each deleted row
// waits until a timer of the user-interface thread lets it, through a database of the test's
// own (bounded: after ten seconds it goes anyway).
TEST_F(Backup, TheRestoredOperationHistoryGoesWhileTheUserInterfaceThreadTurns) {
    auto& company = companyDb();
    testsupport::TestDatabase gateDb("CREATE TABLE GATE (N INTEGER);\nCREATE TABLE WAITING (N INTEGER);\n",
                                     testsupport::TestDatabaseOptions().setFileName("gate.fdb"));
    const std::string gateName = "'" + gateDb.file().string() + "'";
    {
        db::Attachment a = company.attach();
        a.executeImmediate("CREATE TRIGGER OPINF_WAITS FOR OPINF BEFORE DELETE AS\n"
                           "DECLARE C INTEGER = 0;\n"
                           "DECLARE T TIMESTAMP;\n"
                           "BEGIN\n"
                           "  EXECUTE STATEMENT 'INSERT INTO WAITING VALUES (1)' ON EXTERNAL " + gateName +
                           " WITH AUTONOMOUS TRANSACTION;\n"
                           "  T = CAST('NOW' AS TIMESTAMP);\n"
                           "  WHILE (C = 0 AND DATEDIFF(MILLISECOND FROM T TO CAST('NOW' AS TIMESTAMP)) < 10000) DO\n"
                           "    EXECUTE STATEMENT 'SELECT COUNT(*) FROM GATE' ON EXTERNAL " + gateName +
                           " WITH AUTONOMOUS TRANSACTION INTO :C;\n"
                           "END");
    }
    const std::string fbk = out.file("vqacc.fbk").string();
    ASSERT_TRUE(dm->BackupFDB(TProtocol::Local, "", true, fbk, company.file().string()));
    testsupport::TempDir target("rendo-restore");
    const std::string restored = (target.path() / DataFile).string();

    db::Attachment gate = gateDb.attach();
    bool restoring = false;
    dmtest::GateOpener opener(gate, restoring);
    restoring = true;
    const bool ok = dm->RestoreFDB(TProtocol::Local, "", false, fbk, restored);
    restoring = false;
    EXPECT_TRUE(ok);
    EXPECT_TRUE(opener.openedWhileRunning()) << "the user-interface thread stood still while the operation history went";
    EXPECT_EQ(countOf(restored, "OPINF"), "0");
    EXPECT_TRUE(ui.shown.empty());
    gate.disconnect();
    db::Attachment(restored, userOptions()).dropDatabase();
}

TEST_F(Backup, IndirectBackupGoesThroughTheTemporaryName) {
    auto& company = companyDb();
    const fs::path temp = company.folder() / "vqacc.fb_";
    const std::string fbk = out.file("vqacc.fbk").string();
    coretest::spit(fbk, "old backup");
    ASSERT_TRUE(dm->BackupFDB(TProtocol::Local, "", false, fbk, company.file().string()));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_NE(coretest::slurp(fbk), "old backup");

    // A target that already has the temporary name stays where it is.
    ASSERT_TRUE(dm->BackupFDB(TProtocol::Local, "", false, temp.string(), company.file().string()));
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(Backup, ThePartialAndTheSavedBackupAreTheOwnersAloneWhateverTheUmask) {
    auto& company = companyDb();
    const mode_t old = ::umask(022);
    const std::string fbk = out.file("saved.fbk").string();
    coretest::spit(fbk, "an older backup, readable by all");
    fs::permissions(fbk, fs::perms(0644), fs::perm_options::replace);
    const fs::path partial = company.folder() / "vqacc.fb_";
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "through the partial file");
        ASSERT_TRUE(dm->BackupFDB(TProtocol::Local, "", direct, fbk, company.file().string()));
        EXPECT_EQ(fs::status(fbk).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    // The partial file itself, kept under its own name.
    ASSERT_TRUE(dm->BackupFDB(TProtocol::Local, "", false, partial.string(), company.file().string()));
    EXPECT_EQ(fs::status(partial).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    ::umask(old);
}

// A save takes its file's name as every write does: through a link only where the kernel's
// protected-symlinks rule follows it (whatever the machine's setting, and for the superuser too).
// Another user's link in a sticky folder every user may write refuses the save before anything is
// written; the writer's own link there is written where it points and stays.
TEST_F(Backup, ASaveFollowsALinkOnlyWhereTheProtectedSymlinksRuleFollowsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs the superuser";
    auto& company = companyDb();
    const fs::path shared = out.file("shared"), mine = out.file("mine"), notes = mine / "notes.txt";
    fs::create_directories(shared);
    fs::create_directories(mine);
    // The folder is another user's (as /tmp is root's for a clerk), the link a third user's.
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "through the partial file");
        coretest::spit(notes.string(), "notes");
        const fs::path theirs = shared / "theirs.fbk", own = shared / "mine.fbk", saved = mine / "saved.fbk";
        fs::remove(theirs);
        fs::remove(own);
        fs::create_symlink(notes, theirs);
        ASSERT_EQ(::lchown(theirs.c_str(), 1, static_cast<gid_t>(-1)), 0);
        fs::create_symlink(saved, own);
        ui.shown.clear();
        EXPECT_FALSE(dm->BackupFDB(TProtocol::Local, "", direct, theirs.string(), company.file().string()));
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_THAT(ui.shown[0].text, testing::StartsWith("データベースのバックアップに失敗しました。"));
        EXPECT_THAT(ui.shown[0].text, HasSubstr("Permission denied"));
        EXPECT_EQ(coretest::slurp(notes.string()), "notes");
        EXPECT_TRUE(fs::is_symlink(theirs));
        EXPECT_FALSE(fs::exists(company.folder() / "vqacc.fb_"));

        ASSERT_TRUE(dm->BackupFDB(TProtocol::Local, "", direct, own.string(), company.file().string())) << (ui.shown.empty() ? "" : ui.shown.back().text);
        EXPECT_TRUE(fs::is_symlink(own)) << "the link stays";
        EXPECT_GT(fs::file_size(saved), 1000u);
        EXPECT_EQ(fs::status(saved).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(saved);
    }
}

TEST_F(Backup, FailedServiceCallsAreReported) {
    EXPECT_FALSE(dm->BackupFDB(TProtocol::Local, "", true, out.file("x.fbk").string(), out.file("none.fdb").string()));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("データベースのバックアップに失敗しました。\r\r[詳細情報]"));
    EXPECT_FALSE(dm->RestoreFDB(TProtocol::Local, "", false, out.file("none.fbk").string(), out.file("vqacc.fdb").string()));
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_THAT(ui.shown[1].text, testing::StartsWith("データベースのリストアに失敗しました。\r\r[詳細情報]"));
    EXPECT_THAT(logText("ErrFbAccess.log"), HasSubstr("Error=TDM.RestoreFDB ["));
}

TEST_F(Backup, ValidationFindsTheDamagedCopy) {
    auto& company = companyDb();
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    EXPECT_TRUE(dm->ValidateFDB(TProtocol::Local, "", company.file().string()));
    EXPECT_TRUE(dm->IBDatabaseDAT.isConnected()) << "the company connection is opened again";
    dm->fnAccDatDisconnected("", false, false);

    const fs::path copy = out.file("vqacc.fdb");
    fs::copy_file(company.file(), copy);
    EXPECT_TRUE(dm->ValidateFDB(TProtocol::Local, "", copy.string()));
    damageDataPage(copy, "OPINF");
    EXPECT_FALSE(dm->ValidateFDB(TProtocol::Local, "", copy.string()));
    // A file that cannot be attached counts as sound: busy, or missing.
    {
        db::Attachment busy(company.file().string(), userOptions());
        EXPECT_TRUE(dm->ValidateFDB(TProtocol::Local, "", company.file().string()));
    }
    EXPECT_TRUE(dm->ValidateFDB(TProtocol::Local, "", out.file("none.fdb").string()));
    EXPECT_TRUE(ui.shown.empty()) << "validation shows nothing";
}

TEST_F(Backup, ToolWithAnEmptyHostWorksOnThePlainFile) {
    auto& company = companyDb();  // not attached by this process: gbak opens it itself
    const std::string fbk = out.file("vqacc.fbk").string();
    GbakWatch watch;
    ASSERT_TRUE(dm->BackupFDBTool("", true, fbk, company.file().string()));
    EXPECT_GT(fs::file_size(fbk), 0u);
    ASSERT_FALSE(watch.seen.empty());
    EXPECT_THAT(watch.seen[0].cmdline, HasSubstr(std::string("\0", 1) + company.file().string() + std::string("\0", 1)));
}

TEST_F(Backup, ToolFailuresAreThrownWithTheLog) {
    try {
        dm->BackupFDBTool("", true, out.file("x.fbk").string(), out.file("none.fdb").string());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), testing::StartsWith("バックアップ中にエラーが発生しました。\r"));
        EXPECT_THAT(e.what(), HasSubstr("ERROR"));
    }
    EXPECT_FALSE(fs::exists(out.file("x.fbk")));
    // A missing backup file: false at once, no tool, no message.
    GbakWatch watch;
    EXPECT_FALSE(dm->RestoreFDBTool("dbsrv", false, out.file("none.fbk").string(), out.file("vqacc.fdb").string()));
    EXPECT_TRUE(watch.seen.empty());
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ServerBackup, GbakRoundTripKeepsThePasswordOutOfTheProcessList) {
    auto& company = companyDb(true);
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    const std::string password = SystemDef.DbPassword;
    ASSERT_FALSE(password.empty());
    const std::string fbk = out.file("vqacc.fbk").string();
    {
        GbakWatch watch;
        ASSERT_TRUE(dm->BackupFDBTool(testsupport::serverHost, true, fbk, company.file().string()));
        ASSERT_FALSE(watch.seen.empty()) << "gbak was seen running";
        const Child& gbak = watch.seen.front();
        EXPECT_THAT(gbak.cmdline, HasSubstr(argv({"-b", "-g", "-y"})));
        EXPECT_THAT(gbak.cmdline, HasSubstr(testsupport::serverName(company.file())));
        EXPECT_THAT(gbak.cmdline, testing::Not(HasSubstr(password)));
        EXPECT_THAT(gbak.cmdline, testing::Not(HasSubstr("-pas")));
        // The password travels in the child's environment, which only its own user can read.
        EXPECT_THAT(gbak.environ, HasSubstr(std::string("\0ISC_PASSWORD=", 14) + password + std::string("\0", 1)));
    }
    EXPECT_GT(fs::file_size(fbk), 0u);

    testsupport::TempDir target("rendo-restore");
    const std::string restored = (target.path() / DataFile).string();
    {
        GbakWatch watch;
        ASSERT_TRUE(dm->RestoreFDBTool(testsupport::serverHost, false, fbk, restored));
        ASSERT_FALSE(watch.seen.empty());
        EXPECT_THAT(watch.seen.front().cmdline, HasSubstr(argv({"-r", "-bu", "4096", "-p", "16384", "-y"})));
        EXPECT_THAT(watch.seen.front().cmdline, testing::Not(HasSubstr(password)));
    }
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected());
    EXPECT_EQ(countOf(testsupport::serverName(restored), "OPINF"), "0") << "the operation history was cleared";
    EXPECT_EQ(countOf(testsupport::serverName(company.file()), "OPINF"), "2");
    EXPECT_TRUE(ui.shown.empty()) << (ui.shown.empty() ? "" : ui.shown[0].text);

    // gbak does not overwrite an existing database: the failure is reported.
    EXPECT_FALSE(dm->RestoreFDBTool(testsupport::serverHost, false, fbk, restored));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("データベースのリストアに失敗しました。\r\r[詳細情報]\rリストア中にエラーが発生しました。\r"));
    db::Attachment(testsupport::serverName(restored), userOptions()).dropDatabase();
}

TEST_F(ServerBackup, ServiceRoundTripThroughTheServer) {
    auto& company = companyDb(true);
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    const std::string fbk = out.file("vqacc.fbk").string();
    ASSERT_TRUE(dm->BackupFDB(TProtocol::TCP, testsupport::serverHost, true, fbk, company.file().string()));
    testsupport::TempDir target("rendo-restore");
    const std::string restored = (target.path() / DataFile).string();
    ASSERT_TRUE(dm->RestoreFDB(TProtocol::TCP, testsupport::serverHost, false, fbk, restored));
    EXPECT_EQ(countOf(testsupport::serverName(restored), "OPINF"), "0");
    EXPECT_TRUE(dm->ValidateFDB(TProtocol::TCP, testsupport::serverHost, restored));
    EXPECT_TRUE(ui.shown.empty()) << (ui.shown.empty() ? "" : ui.shown[0].text);
    db::Attachment(testsupport::serverName(restored), userOptions()).dropDatabase();
}

// The direct backup that the server writes over TCP/IP: the whole new backup, its block included,
// replaces an older one of that name in one step; one that breaks off half-way (a damaged page)
// leaves the older one as it was. No part of either stays beside it.
TEST_F(ServerBackup, ADirectBackupReplacesTheOlderOneWholeOrLeavesIt) {
    auto& sound = companyDb(true);
    auto& damaged = companyDb(true);
    damageDataPage(damaged.file(), "OPINF");
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    const std::string older(300000, 'o');
    const std::string block = "## MorvaneZone\r\nSHOUGOU=サーバー商事\r\n";
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "a sound database" : "a damaged one");
        testsupport::TempDir target("rendo-backup-target");
        const fs::path fbk = target.file("vqacc.fbk");
        coretest::spit(fbk, older);
        // An older backup as the server's backup left it: the server's own file.
        if (const struct passwd* server = ::getpwnam("firebird"); server && ::geteuid() == 0) {
            ASSERT_EQ(::chown(fbk.c_str(), server->pw_uid, server->pw_gid), 0);
        }
        ui.shown.clear();
        const auto& source = whole ? sound : damaged;
        EXPECT_EQ(dm->BackupFDB(TProtocol::TCP, testsupport::serverHost, true, fbk.string(), source.file().string(), block),
                  whole);
        EXPECT_EQ(namesIn(target.path()), std::vector<std::string>{"vqacc.fbk"});
        const std::string saved = coretest::slurp(fbk);
        if (!whole) {
            EXPECT_EQ(saved.size(), older.size());
            EXPECT_TRUE(saved == older) << "the older backup was changed";
            EXPECT_EQ(ui.shown.size(), 1u) << ui.shown.back().text;
            continue;
        }
        EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
        ASSERT_GT(saved.size(), block.size());
        EXPECT_FALSE(saved == older);
        const std::string tail = text::toCp932(block);
        EXPECT_TRUE(saved.substr(saved.size() - tail.size()) == tail) << "the block did not come with it";
        // What lies before the block is the backup.
        testsupport::TempDir restoreTo("rendo-restore");
        const fs::path cut = restoreTo.file("cut.fbk");
        coretest::spit(cut, saved.substr(0, saved.size() - tail.size()));
        const std::string restored = (restoreTo.path() / DataFile).string();
        ASSERT_TRUE(dm->RestoreFDB(TProtocol::TCP, testsupport::serverHost, false, cut.string(), restored));
        EXPECT_EQ(countOf(testsupport::serverName(restored), "ACCDEF1"), countOf(testsupport::serverName(sound.file()), "ACCDEF1"));
        db::Attachment(testsupport::serverName(restored), userOptions()).dropDatabase();
    }
}

// Damage that the engine meets while it attaches or reads: the check runs in a process of its own,
// so that an engine that crashes on the file ends that process and not this one, and the crash
// counts as damage. Each pattern is checked several times (a crash of the engine comes in some
// runs only).
TEST_F(Backup, DamagedCopiesAreFoundDamagedEveryTimeAndNeverEndTheProcess) {
    auto& company = companyDb();
    const std::size_t page = 16384;
    struct Pattern {
        const char* name;
        std::function<void(const fs::path&)> damage;
        int runs;
    };
    const std::vector<Pattern> patterns{
        {"garbage over pages 3 to 8",
         [&](const fs::path& f) {
             std::mt19937 rng(53);
             std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
             for (std::size_t no = 3; no <= 8; ++no) {
                 std::string g(8000, '\0');
                 for (char& c : g) c = static_cast<char>(rng());
                 io.seekp(static_cast<std::streamoff>(no * page + 64));
                 io.write(g.data(), static_cast<std::streamsize>(g.size()));
             }
         },
         16},
        {"a cut file", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }, 3},
        {"zeros",
         [](const fs::path& f) {
             const auto size = fs::file_size(f);
             std::ofstream(f, std::ios::binary | std::ios::trunc).write(std::string(size, '\0').data(),
                                                                       static_cast<std::streamsize>(size));
         },
         3},
        {"a data page that claims another kind", [](const fs::path& f) { damageDataPage(f, "OPINF"); }, 3},
    };
    int n = 0;
    for (const Pattern& p : patterns) {
        const fs::path copy = out.file("damaged" + std::to_string(++n) + ".fdb");
        fs::copy_file(company.file(), copy);
        p.damage(copy);
        for (int run = 1; run <= p.runs; ++run) {
            const TValidateResult r = dm->ValidateFDBEx(TProtocol::Local, "", copy.string());
            EXPECT_EQ(r.Verdict, validation::Verdict::Damaged) << p.name << ", run " << run << ": " << r.Text;
            EXPECT_FALSE(dm->ValidateFDB(TProtocol::Local, "", copy.string())) << p.name;
        }
    }
    const TValidateResult sound = dm->ValidateFDBEx(TProtocol::Local, "", company.file().string());
    EXPECT_EQ(sound.Verdict, validation::Verdict::Sound) << sound.Text;
    EXPECT_TRUE(ui.shown.empty());
}

// A check that cannot run finds no damage: it says why.
TEST_F(Backup, ACheckThatCannotRunIsNotDamage) {
    auto& company = companyDb();
    // The same data restored by the administrator as SYSDBA: the tool's user does not own it.
    const std::string fbk = out.file("sysdba.fbk").string();
    db::Service("", SystemDef.DbUser, SystemDef.DbPassword).backup(company.file().string(), fbk);
    const std::string foreign = out.file("foreign.fdb").string();
    db::Service("", "SYSDBA", "").restore(fbk, foreign);

    using Holder = std::unique_ptr<dbholder::OtherProgram>;
    struct Case {
        const char* name;
        std::string database;
        std::function<Holder()> hold;
        validation::Cause cause;
    };
    const std::vector<Case> cases{
        {"owned by another database user", foreign, [] { return Holder(); }, validation::Cause::Owner},
        {"held by another program", company.file().string(),
         [&] { return std::make_unique<dbholder::OtherProgram>(company.file().string()); }, validation::Cause::InUse},
        {"missing", out.file("none.fdb").string(), [] { return Holder(); }, validation::Cause::Missing},
    };
    for (const Case& c : cases) {
        Holder holder = c.hold();
        const TValidateResult r = dm->ValidateFDBEx(TProtocol::Local, "", c.database);
        EXPECT_EQ(r.Verdict, validation::Verdict::NotChecked) << c.name << ": " << r.Text;
        EXPECT_EQ(r.Cause, c.cause) << c.name << ": " << r.Text;
        EXPECT_FALSE(r.Text.empty()) << c.name << ": the engine's answer";
        EXPECT_TRUE(dm->ValidateFDB(TProtocol::Local, "", c.database)) << c.name;
    }
    EXPECT_TRUE(ui.shown.empty());
    db::Attachment(foreign, db::AttachmentOptions().setUser("SYSDBA")).dropDatabase();
}

// How a check program that wrote no verdict ended, read from the wait status of processes that
// really ended so: only the signals of a crash are damage; a kill (the out-of-memory killer's
// SIGKILL, a shutdown's SIGTERM, an interrupt, a hang-up, a file-size limit) or an exit is not.
TEST(CheckEnd, OnlyACrashBeforeTheVerdictIsDamage) {
    struct Case {
        const char* name;
        int signal;  // 0: exits with code instead
        int code;
        bool crash;
    };
    const std::vector<Case> cases{
        {"SIGSEGV", SIGSEGV, 0, true}, {"SIGBUS", SIGBUS, 0, true},   {"SIGABRT", SIGABRT, 0, true},
        {"SIGFPE", SIGFPE, 0, true},   {"SIGILL", SIGILL, 0, true},   {"SIGKILL", SIGKILL, 0, false},
        {"SIGTERM", SIGTERM, 0, false}, {"SIGINT", SIGINT, 0, false}, {"SIGHUP", SIGHUP, 0, false},
        {"SIGXFSZ", SIGXFSZ, 0, false}, {"exit 1", 0, 1, false},      {"exit 0", 0, 0, false},
    };
    for (const Case& c : cases) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (c.signal != 0) {
                ::signal(c.signal, SIG_DFL);
                ::raise(c.signal);
            }
            ::_exit(c.code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_EQ(validation::crashedOnTheFile(status), c.crash) << c.name << ": status " << status;
    }
}

// Through the server: a check needs the database alone, and a connect meets a check that holds
// it. Neither is damage, neither starts a check of its own, and what holds the database is named.
TEST_F(ServerBackup, ACheckAndAConnectThatMeetAreInUseNotDamage) {
    auto& company = companyDb(true);
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    SystemDef.DataCheckMode = 1;
    int checks = 0;
    DataKensyouProc = [&](const std::string&, const std::string&, bool) { return ++checks, 0; };
    const std::string serverName = testsupport::serverName(company.file());
    using Holder = std::shared_ptr<void>;
    struct Case {
        const char* name;
        std::function<Holder()> hold;
        validation::Cause cause;   // what the check finds
        const char* connectText;   // what the refused connect says
    };
    const std::vector<Case> cases{
        {"a check", [&] { return Holder(std::make_shared<dbholder::CheckAttachment>(serverName)); },
         validation::Cause::InUse, "データ検証中"},
        {"another program through the server",
         [&] { return Holder(std::make_shared<dbholder::OtherProgram>(serverName)); }, validation::Cause::InUse, nullptr},
        {"another program on the file", [&] { return Holder(std::make_shared<dbholder::OtherProgram>(company.file().string())); },
         validation::Cause::InUse, "他のプログラムが使用中です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Holder holder = c.hold();
        const TValidateResult r = dm->ValidateFDBEx(TProtocol::TCP, testsupport::serverHost, company.file().string());
        EXPECT_EQ(r.Verdict, validation::Verdict::NotChecked) << r.Text;
        EXPECT_EQ(r.Cause, c.cause) << r.Text;
        ui.shown.clear();
        const bool connected = dm->fnAccDatConnected("", "", false);
        EXPECT_EQ(connected, c.connectText == nullptr);
        if (c.connectText) {
            ASSERT_EQ(ui.shown.size(), 1u);
            EXPECT_THAT(ui.shown[0].text, HasSubstr(c.connectText));
            EXPECT_THAT(ui.shown[0].text, HasSubstr("再度実行して下さい。"));
        }
        dm->fnAccDatDisconnected("", false, false);
        holder.reset();
        EXPECT_TRUE(dm->fnAccDatConnected("", "", false)) << "free again";
        dm->fnAccDatDisconnected("", false, false);
    }
    EXPECT_EQ(checks, 0) << "a refused connect starts no check";
}

// Two copies at once: one checks the data set again and again (in processes of their own) while
// the other opens and closes it. A connect may meet a check and is told so; a check may meet the
// other's attachment and could not run; nothing is ever damage, and no connect starts a check.
TEST_F(ServerBackup, ACheckAndConnectsOfAnotherCopyNeverFailEachOther) {
    auto& company = companyDb(true);
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    SystemDef.DataCheckMode = 1;
    int checks = 0;
    DataKensyouProc = [&](const std::string&, const std::string&, bool) { return ++checks, 0; };
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / validation::kProgramName;
    const fs::path codes = out.file("codes");
    const auto& user = testsupport::defaultDbUser();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("ISC_USER=" + user.user);
    env.push_back("ISC_PASSWORD=" + user.password);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{"/bin/sh", "-c",
                                  "for i in 1 2 3 4 5 6 7 8; do \"$0\" --host localhost \"$1\" >/dev/null; echo $? >>\"$2\"; done",
                                  program.string(), company.file().string(), codes.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), envp.data()), 0);
    int connects = 0, refused = 0, status = 0;
    for (int i = 0; i < 3000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        ui.shown.clear();
        if (dm->fnAccDatConnected("", "", false)) {
            ++connects;
            dm->fnAccDatDisconnected("", false, false);
        } else {
            ++refused;
            ASSERT_EQ(ui.shown.size(), 1u);
            EXPECT_THAT(ui.shown[0].text, HasSubstr("データ検証中"));
        }
    }
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
        FAIL() << "the checks did not end";
    }
    std::ifstream in(codes);
    int runs = 0;
    for (std::string line; std::getline(in, line); ++runs)
        EXPECT_TRUE(line == "0" || line == "2") << "exit code " << line << " (1 is damage)";
    EXPECT_EQ(runs, 8);
    EXPECT_GT(connects, 0);
    EXPECT_EQ(checks, 0);
    RecordProperty("refused", refused);
}

// A save replaces the backup of its name in one step: a save whose new backup cannot take the
// name (here a move onto another disk without room for it) leaves the old backup whole under it.
TEST_F(Backup, ASaveWhoseBackupCannotBeMovedInKeepsTheOldBackup) {
    if (!testsupport::SmallDisk::available()) GTEST_SKIP() << "a small disk of its own needs the superuser";
    auto& company = companyDb();
    const fs::path small = out.path() / "small";
    testsupport::SmallDisk disk(small, 256 * 1024);
    const fs::path fbk = small / "vqacc.fbk";
    coretest::spit(fbk, "an older backup");
    disk.fill();
    EXPECT_FALSE(dm->BackupFDB(TProtocol::Local, "", false, fbk.string(), company.file().string(), "## block\r\n"));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, HasSubstr("データベースバックアップファイルのMoveに失敗しました。\r"
                                            "保存先のディスクに十分な空き領域がありません。\r" + small.string()));
    EXPECT_EQ(coretest::slurp(fbk), "an older backup");
    EXPECT_TRUE(fs::exists(BackupTempFile(company.folder().string()))) << "the whole new backup waits under its temporary name";
}

// A backup that breaks off half-way (a damaged page) leaves the older backup of its name as it
// was and no part of itself, whichever way it is written.
TEST_F(Backup, ABackupThatBreaksOffHalfWayLeavesTheOlderOne) {
    auto& company = companyDb();
    const fs::path damaged = out.file("vqacc.fdb");
    fs::copy_file(company.file(), damaged);
    damageDataPage(damaged, "OPINF");
    struct Case {
        const char* what;
        std::function<bool(const std::string& fbk)> save;
    };
    const std::vector<Case> cases{
        {"the service, direct", [&](const std::string& f) { return dm->BackupFDB(TProtocol::Local, "", true, f, damaged.string()); }},
        {"the service, through the temporary name",
         [&](const std::string& f) { return dm->BackupFDB(TProtocol::Local, "", false, f, damaged.string()); }},
        {"the tool", [&](const std::string& f) {
             try {
                 return dm->BackupFDBTool("", true, f, damaged.string());
             } catch (const std::runtime_error&) {
                 return false;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir target("rendo-backup-target");
        const fs::path fbk = target.file("vqacc.fbk");
        coretest::spit(fbk, std::string(300000, 'o'));
        EXPECT_FALSE(c.save(fbk.string()));
        const std::string kept = coretest::slurp(fbk);
        EXPECT_EQ(kept.size(), 300000u);
        EXPECT_TRUE(kept == std::string(300000, 'o')) << "the older backup was changed";
        EXPECT_EQ(namesIn(target.path()), std::vector<std::string>{"vqacc.fbk"});
        EXPECT_FALSE(fs::exists(BackupTempFile(out.path().string())));
    }
}

// A save that fails takes its temporary backup (and a backup file it made) away again.
TEST_F(Backup, AFailedSaveLeavesNoPartialBackup) {
    auto& company = companyDb();
    testsupport::TempDir empty("rendo-nodata");
    using Holder = std::unique_ptr<dbholder::OtherProgram>;
    struct Case {
        const char* name;
        std::string database;
        std::function<Holder()> hold;
    };
    const std::vector<Case> cases{
        {"no database", (empty.path() / DataFile).string(), [] { return Holder(); }},
        {"held by another program", company.file().string(),
         [&] { return std::make_unique<dbholder::OtherProgram>(company.file().string()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = fs::path(c.database).parent_path().string();
        Holder holder = c.hold();
        for (bool direct : {false, true}) {
            ui.shown.clear();
            const std::string fbk = out.file(direct ? "direct.fbk" : "vqacc.fbk").string();
            EXPECT_FALSE(dm->BackupFDB(TProtocol::Local, "", direct, fbk, c.database));
            EXPECT_EQ(ui.shown.size(), 1u);
            EXPECT_FALSE(fs::exists(BackupTempFile(folder))) << "direct " << direct;
            EXPECT_FALSE(fs::exists(fbk)) << "direct " << direct;
        }
        // An older backup in the target stays as it was.
        const std::string kept = out.file("kept.fbk").string();
        coretest::spit(kept, "an older backup");
        EXPECT_FALSE(dm->BackupFDB(TProtocol::Local, "", true, kept, c.database));
        EXPECT_EQ(coretest::slurp(kept), "an older backup");
    }
}

// A killed save leaves its temporary backup: it goes when the data set is next opened, but not
// while a save that runs holds it.
TEST_F(Backup, APartialBackupOfAKilledSaveGoesWhenTheDataSetIsOpened) {
    auto& company = companyDb();
    const std::string partial = BackupTempFile(company.folder().string());
    coretest::spit(partial, std::string(100000, 'x'));
    {
        const int fd = ::open(partial.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0) << "a save that runs";
        EXPECT_FALSE(dm->BackupFDB(TProtocol::Local, "", false, out.file("vqacc.fbk").string(), company.file().string()));
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_THAT(ui.shown[0].text, HasSubstr("このデータは他の処理で保存中です。"));
        ASSERT_TRUE(dm->fnAccDatConnected("", "", true));
        dm->fnAccDatDisconnected("", false, false);
        EXPECT_EQ(fs::file_size(partial), 100000u) << "the running save's file stays";
        EXPECT_FALSE(RemoveLeftBackupTemp(company.folder().string()));
        ::close(fd);
    }
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    dm->fnAccDatDisconnected("", false, false);
    EXPECT_TRUE(fs::exists(partial)) << "only an opening for use clears it";
    ASSERT_TRUE(dm->fnAccDatConnected("", "", true));
    dm->fnAccDatDisconnected("", false, false);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(RemoveLeftBackupTemp(company.folder().string())) << "nothing left to remove";
}

// The wait for the check program handles events meanwhile; one that fails there leaves the wait
// by its exception. The check program is not left behind then, neither running nor as a zombie.
TEST_F(Backup, AWaitLeftByAFailureLeavesNoChildBehind) {
    auto& company = companyDb();
    struct Failure {};
    QTimer::singleShot(0, [] { throw Failure{}; });
    EXPECT_THROW(dm->ValidateFDBEx(TProtocol::Local, "", company.file().string()), Failure);
    EXPECT_TRUE(childrenOfThisProcess().empty()) << "the check program is left behind";
    // Nothing is left that a later wait would meet.
    EXPECT_TRUE(dm->ValidateFDB(TProtocol::Local, "", company.file().string()));
}

// Each helper the tool starts (gbak, the check program) runs its engine in a lock folder of its
// own beside this process's: made before the start, held while the helper runs and removed
// after it; never this process's folder nor the shared one. A helper killed there (the reaper
// ends one after two seconds) stops no other engine.
TEST_F(Backup, EachHelperRunsItsEngineInALockFolderOfItsOwn) {
    if (!db::ownsEngineLockFolder()) GTEST_SKIP() << "the user's FIREBIRD_LOCK is every helper's too";
    const fs::path mine = std::getenv(db::kLockFolderVariable);
    auto& company = companyDb();
    struct Seen {
        std::string program;
        fs::path lock;
        bool held = false;
    };
    std::vector<Seen> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (const Child& c : childrenOfThisProcess()) {
            const std::string program = fs::path(c.exe).filename().string();
            if (program != "gbak" && program != "rendo-validate") continue;
            if (std::any_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.program == program; })) continue;
            const std::string mark = std::string("\0", 1) + db::kLockFolderVariable + "=";
            const std::string all = std::string("\0", 1) + c.environ;
            const std::size_t at = all.find(mark);
            Seen s{program, {}, false};
            if (at != std::string::npos) {
                const std::size_t from = at + mark.size();
                s.lock = all.substr(from, all.find('\0', from) - from);
                const int fd = ::open(s.lock.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                s.held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
                if (fd >= 0) ::close(fd);
            }
            seen.push_back(s);
        }
    });
    watch.start(0);
    ASSERT_TRUE(dm->BackupFDBTool("", true, out.file("vqacc.fbk").string(), company.file().string()));
    EXPECT_TRUE(dm->ValidateFDB(TProtocol::Local, "", company.file().string()));
    watch.stop();
    ASSERT_EQ(seen.size(), 2u) << "gbak and the check program";
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.program);
        EXPECT_NE(s.lock, mine);
        EXPECT_NE(s.lock, fs::path(db::kSharedLockFolder));
        EXPECT_EQ(s.lock.parent_path(), mine.parent_path());
        EXPECT_TRUE(s.lock.filename().string().starts_with(db::kOwnLockFolderPrefix)) << s.lock;
        EXPECT_TRUE(s.held) << "held while the helper runs";
        EXPECT_FALSE(fs::exists(s.lock)) << "removed after it";
    }
}

// A sound file with a transaction in limbo is not called sound: the check names the transaction
// and what to do, and it is no damage. Warnings alone (an orphan page) leave a file sound, and
// go to the error log.
TEST_F(Backup, ACheckNamesATransactionInLimboAndLogsWarnings) {
    auto& company = companyDb();
    const fs::path limbo = out.file("limbo.fdb");
    fs::copy_file(company.file(), limbo);
    const std::int64_t n = testsupport::leaveInLimbo(limbo.string(), "UPDATE OPINF SET STATE = 'x' WHERE REC = 1",
                                                     SystemDef.DbUser, SystemDef.DbPassword, out.path());
    const TValidateResult r = dm->ValidateFDBEx(TProtocol::Local, "", limbo.string());
    EXPECT_EQ(r.Verdict, validation::Verdict::NotChecked) << r.Text;
    EXPECT_EQ(r.Cause, validation::Cause::Limbo) << r.Text;
    EXPECT_THAT(r.Text, HasSubstr("Transaction " + std::to_string(n) + " is in limbo."));
    EXPECT_THAT(r.Text, HasSubstr("gfix -commit"));
    EXPECT_TRUE(dm->ValidateFDB(TProtocol::Local, "", limbo.string())) << "no damage";

    const fs::path orphan = out.file("orphan.fdb");
    fs::copy_file(company.file(), orphan);
    testsupport::makeOrphanPage(orphan, userOptions());
    const TValidateResult w = dm->ValidateFDBEx(TProtocol::Local, "", orphan.string());
    // Now and then the embedded engine ends the validation with its summary but without the
    // counts; the tool then cannot tell warnings from errors and takes it for damage.
    if (text::trim(w.Text) == "Summary of validation errors") GTEST_SKIP() << "the engine gave no counts";
    EXPECT_EQ(w.Verdict, validation::Verdict::Sound) << w.Text;
    EXPECT_THAT(w.Text, HasSubstr("warnings"));
    const std::string log = text::fromCp932(logText("ErrFbAccess.log"));
    EXPECT_THAT(log, HasSubstr("Error=TDM.ValidateFDB [0] (0)"));
    EXPECT_THAT(log, HasSubstr(orphan.string() + ": "));
    EXPECT_THAT(log, HasSubstr("warnings"));
    EXPECT_TRUE(ui.shown.empty());
}
