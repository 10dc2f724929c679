// The sign-on dialog, the data-server settings dialog and the password dialog as widgets, on the
// demo installation: stand-alone, and client/server through the server on localhost.
#include "controls/TxEdit.h"
#include "controls/TxPlButton.h"
#include "dataselect/TAppIniCreateBox.h"
#include "dataselect/TLogonBox.h"
#include "dataselect/TUpPasswordBox.h"
#include "core/dberror.h"
#include "dataselect/logon.h"
#include "platform/inifile.h"
#include "tests/controls/support.h"
#include "tests/dataselect/dstest.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <gmock/gmock.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using dstest::exec;
using dstest::rows;
using dstest::scalar;
using ::testing::ElementsAre;

namespace {

class Logon : public dstest::DataSelectTest {
protected:
    // Signs on through the dialog; the dialog's result.
    int signOn(TLogonBox& box, const QString& code, const QString& password) {
        box.KeepOnClose = true;  // shown modelessly here, and owned by the test
        box.show();
        box.txtOpCode->setText(code);
        box.txtPassword->setText(password);
        box.setResult(0);
        box.OKBtn->Click();
        return box.result();
    }
    std::string connectInSettings() const {
        return platform::IniFile(SystemDef.SettingsFile).readString("APPLICATION", "CONNECT", "<none>");
    }
    void useServer(const std::string& host) {
        platform::IniFile ini(SystemDef.SettingsFile);
        ini.writeString("SERVER", "HOSTNAME", host);
        ini.writeString("SERVER", "SYSDIR", SystemDef.SysDir);
        ini.writeString("APPLICATION", "CONNECT", "1");
    }
};

}  // namespace

TEST_F(Logon, StandAloneSignOnAndItsRefusals) {
    demoInstall({demo::corporationCompany()});
    // Operator 11 is signed on at another computer: its copy runs, its connection carries the row.
    db::Attachment other = attachDemoSystem();
    exec(other, "INSERT INTO LOGONUSERLIST (OPCODE, PCNAME, GROUPID, OPERATORCODE) VALUES (100000011, 'OTHERPC', 10000, 11)");
    scalar(other, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'LOGONUSERLIST', '100000011:OTHERPC') FROM RDB$DATABASE");
    TLogonBox box;
    ASSERT_TRUE(box.Initialized);
    EXPECT_TRUE(box.btnSA->isChecked()) << "CONNECT 0 presets stand-alone";
    EXPECT_EQ(box.Label1->text(), "ゼルマー財務 を利用するには、");
    EXPECT_TRUE(box.txtGroupID->isHidden());

    struct Refusal {
        const char* what;
        QString code, password;
        std::string message;
    } refusals[] = {
        {"code below 10", "9", "demo-admin", "コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。"},
        {"not a number", "", "demo-admin", "コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。"},
        {"wrong password", "10", "Demo-admin", "コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。"},
        {"signed on elsewhere", "11", "demo-user", "指定したユーザーは既にシステムへログインしているため、ログインできませんでした。"},
    };
    for (const Refusal& r : refusals) {
        ui.seen.clear();
        EXPECT_EQ(signOn(box, r.code, r.password), 0) << r.what;
        ASSERT_EQ(ui.seen.size(), 1u) << r.what << ui.texts();
        EXPECT_EQ(ui.seen[0].text, r.message) << r.what;
        EXPECT_FALSE(DM->IBDatabaseDEF.isConnected()) << r.what << ": no attachment is kept";
        EXPECT_EQ(SystemDef.OpKey, 0) << r.what;
        EXPECT_TRUE(box.isVisible()) << r.what;
    }
    EXPECT_EQ(connectInSettings(), "0");

    ui.seen.clear();
    ASSERT_EQ(signOn(box, "10", dstest::AdminPassword), ui::mrOk) << ui.texts();
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();
    EXPECT_TRUE(DM->IBDatabaseDEF.isConnected());
    EXPECT_EQ(SystemDef.OpKey, 100000010);
    EXPECT_EQ(SystemDef.OpCode, 10);
    EXPECT_EQ(SystemDef.JobLevel, 9);
    EXPECT_EQ(SystemDef.AllSisetuLogon, 1);
    EXPECT_EQ(SystemDef.MyNumberAdm, 1);
    EXPECT_FALSE(SystemDef.OpName.empty());
    EXPECT_EQ(SystemDef.ServerDataDir, "") << "stand-alone has no server folder";
    EXPECT_THAT(rows(DM->IBDatabaseDEF, "SELECT OPCODE, PCNAME FROM LOGONUSERLIST WHERE PCNAME = 'TESTPC'"),
                ElementsAre(ElementsAre("100000010", "TESTPC")));
    EXPECT_EQ(connectInSettings(), "0");
}

// A second copy of the installation (another program's engine, with a lock folder of its own,
// holds the system database; here isql) is told at its sign-on that the database is in use, not
// the engine's own words.
TEST_F(Logon, ASignOnWhileAnotherProgramHoldsTheSystemDatabaseSaysItIsInUse) {
    demoInstall({demo::corporationCompany()});
    DM->IBDatabaseDEF.disconnect();
    const fs::path lock = install->tmp.path() / "isql-lock";
    fs::create_directories(lock);
    fs::permissions(lock, fs::perms::owner_all, fs::perm_options::replace);
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    std::vector<std::string> args{"/usr/bin/isql-fb", "-q", "-user", SystemDef.DbUser, "-password", SystemDef.DbPassword,
                                  SystemDef.SysDir + "/" + DataDefFile};
    std::vector<std::string> env{"FIREBIRD_LOCK=" + lock.string(), "PATH=/usr/bin:/bin", "LANG=C"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    const std::string ask = "SELECT 'HELD' || 'BY ISQL' FROM RDB$DATABASE;\n";
    ASSERT_EQ(::write(in[1], ask.data(), ask.size()), static_cast<ssize_t>(ask.size()));
    // Bounded: the holder answers once it has the database.
    std::string said;
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    for (int i = 0; i < 3000 && said.find("HELDBY ISQL") == std::string::npos; ++i) {
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n > 0) said.append(buf, static_cast<std::size_t>(n));
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto endHolder = [&] {
        ::close(in[1]);
        int st = 0;
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(pid, &st, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid, SIGKILL);  // its engine has a lock folder of its own
        ::waitpid(pid, &st, 0);
    };
    if (said.find("HELDBY ISQL") == std::string::npos) {
        endHolder();
        ::close(out[0]);
        FAIL() << "isql did not take the database: " << said;
    }
    {
        TLogonBox box;
        ui.seen.clear();
        EXPECT_EQ(signOn(box, "10", dstest::AdminPassword), 0);
        EXPECT_TRUE(ui.saw("財務システムデータベースは他のプログラムが使用中です。")) << ui.texts();
        EXPECT_EQ(ui.texts().find("engine instance"), std::string::npos) << ui.texts();
        EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    }
    endHolder();
    ::close(out[0]);
}

// The dialog as it is drawn: each mode button holds its caption and stays clear of the next, and
// without the group field the code is the first row of its group, with no empty row above it.
TEST_F(Logon, CaptionsFitAndNoRowStandsEmpty) {
    demoInstall({demo::corporationCompany()});
    TLogonBox box;
    box.KeepOnClose = true;
    box.show();
    QApplication::processEvents();
    for (QRadioButton* b : {box.btnSA, box.btnCS}) EXPECT_TRUE(controls_test::captionFits(b)) << b->text().toStdString();
    EXPECT_LT(box.btnSA->geometry().right(), box.btnCS->geometry().left());
    EXPECT_LT(box.btnCS->geometry().right(), box.btnServerSettei->geometry().left());
    EXPECT_LE(box.btnServerSettei->geometry().right(), box.GroupBox2->contentsRect().right());
    ASSERT_TRUE(box.txtGroupID->isHidden());
    EXPECT_EQ(box.txtOpCode->y(), box.txtGroupID->y()) << "the code takes the hidden group's row";
    EXPECT_LT(box.txtPassword->geometry().bottom(), box.GroupBox1->height());
    EXPECT_GT(box.GroupBox2->y(), box.GroupBox1->geometry().bottom());
    EXPECT_LE(box.OKBtn->geometry().bottom(), box.height());
    box.hide();
}

TEST_F(Logon, ClientServerSignOnThroughTheServer) {
    if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
    demoInstall({demo::corporationCompany()}, true);
    useServer(testsupport::serverHost);
    ServerTempDir = "ZaimuTemp";
    TLogonBox box;
    ASSERT_TRUE(box.btnCS->isChecked()) << "CONNECT 1 presets client/server";
    EXPECT_EQ(ConnectMode, 1);
    EXPECT_TRUE(box.btnServerSettei->isEnabled());
    EXPECT_EQ(signOn(box, "11", "wrong"), 0);
    ASSERT_EQ(ui.seen.size(), 1u) << ui.texts();
    EXPECT_EQ(ui.seen[0].text, "コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    ui.seen.clear();
    ASSERT_EQ(signOn(box, "11", dstest::UserPassword), ui::mrOk) << ui.texts();
    EXPECT_TRUE(DM->IBDatabaseDEF.isRemote());
    EXPECT_EQ(SystemDef.HostName, "localhost");
    EXPECT_EQ(SystemDef.JobLevel, 1);
    EXPECT_EQ(SystemDef.ServerDataDir, SystemDef.SysDir + "/ZaimuTemp") << "below the data folder";
    EXPECT_EQ(connectInSettings(), "1");
    EXPECT_EQ(scalar(DM->IBDatabaseDEF, "SELECT COUNT(*) FROM LOGONUSERLIST WHERE OPCODE = 100000011"), "1");
    DM->IBDatabaseDEF.disconnect();

    // Back to stand-alone: the choice is written back.
    ui.seen.clear();
    TLogonBox again;
    again.btnSA->setChecked(true);
    EXPECT_EQ(ConnectMode, 0);
    ASSERT_EQ(signOn(again, "10", dstest::AdminPassword), ui::mrOk) << ui.texts();
    EXPECT_EQ(connectInSettings(), "0");
}

// A server named by the loopback address is the server on this computer: the sign-on and the data
// set go through it, never through the tool's embedded engine, which would hold the files
// exclusively and lock out every other clerk. The error log names the database once, with its host.
TEST_F(Logon, AServerNamedByTheLoopbackAddressIsReachedThroughTheServer) {
    if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
    demoInstall({demo::corporationCompany()}, true);
    useServer("127.0.0.1");
    TLogonBox box;
    ASSERT_TRUE(box.btnCS->isChecked());
    ASSERT_EQ(signOn(box, "10", dstest::AdminPassword), ui::mrOk) << ui.texts();
    EXPECT_TRUE(DM->IBDatabaseDEF.isRemote()) << DM->IBDatabaseDEF.databaseName();
    const std::string folder = companyFolder(1).string();
    ASSERT_TRUE(DM->fnAccDatConnected("", folder, false)) << ui.texts();
    EXPECT_TRUE(DM->IBDatabaseDAT.isRemote()) << DM->IBDatabaseDAT.databaseName();

    // Another clerk reaches both databases through the server meanwhile.
    for (const fs::path& file : {install->inst.systemDatabase(), companyFolder(1) / "vqacc.fdb"}) {
        db::Attachment other = db::Attachment(testsupport::serverName(file.string()),
                                              db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        EXPECT_TRUE(other.isConnected()) << file;
    }

    HandleDbError(db::Error(db::gds::lockConflict, -913, {"lock conflict"}, {db::gds::lockConflict}), "TDM.Test", "");
    const std::string log = testsupport::readFile(fs::path(SystemDef.LogDir) / "ErrFbAccess.log");
    EXPECT_NE(log.find(",DBName=" + DM->IBDatabaseDAT.databaseName() + ","), std::string::npos) << log;
    EXPECT_EQ(log.find("localhost:localhost:"), std::string::npos) << log;
    DM->fnAccDatDisconnected(folder, false, false);
}

// Two copies of operator 10 on one computer share its sign-on row (as clerks of a terminal server
// sharing its computer name do): the first to sign off leaves it to the other, so that a copy on
// another computer is still refused; the last one's sign-off removes it.
TEST_F(Logon, ASignOffRemovesOnlyItsOwnSignOn) {
    if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
    demoInstall({demo::corporationCompany()}, true);
    useServer(testsupport::serverHost);
    TDM& first = *dm;
    TDM second;
    TDM elsewhere;
    const logon::Entry entry{1, "", "10", dstest::AdminPassword};
    auto signOnAt = [&](TDM& copy, const char* computer) {
        DM = &copy;
        SystemDef.PCName = computer;
        return logon::NormalSignOn(entry);
    };
    // SystemDef stands for each copy's own: the sign-on of another copy changed it meanwhile.
    auto signOff = [&](TDM& copy, const char* computer) {
        DM = &copy;
        SystemDef.PCName = computer;
        SystemDef.OpKey = 100000010;
        copy.DeleteLogonInfo();
    };
    auto signOnRows = [&] {
        db::Attachment sys = attachDemoSystem(true);
        return rows(sys, "SELECT OPCODE, PCNAME FROM LOGONUSERLIST");
    };
    const char* refused = "指定したユーザーは既にシステムへログインしているため、ログインできませんでした。";

    ASSERT_EQ(signOnAt(first, "TESTPC"), logon::Outcome::SignedOn) << ui.texts();
    ASSERT_EQ(signOnAt(second, "TESTPC"), logon::Outcome::SignedOn) << ui.texts();
    EXPECT_THAT(signOnRows(), ElementsAre(ElementsAre("100000010", "TESTPC")));

    signOff(second, "TESTPC");
    EXPECT_THAT(signOnRows(), ElementsAre(ElementsAre("100000010", "TESTPC"))) << "the first copy still works";
    ui.seen.clear();
    EXPECT_EQ(signOnAt(elsewhere, "OTHERPC"), logon::Outcome::Stay);
    EXPECT_TRUE(ui.saw(refused)) << ui.texts();

    signOff(first, "TESTPC");
    EXPECT_TRUE(signOnRows().empty()) << "the last copy's sign-off removes the row";
    ui.seen.clear();
    EXPECT_EQ(signOnAt(elsewhere, "OTHERPC"), logon::Outcome::SignedOn) << ui.texts();
    signOff(elsewhere, "OTHERPC");
    EXPECT_TRUE(signOnRows().empty());
    DM = dm.get();
}

// A copy killed with kill -9 (or cut off) leaves its sign-on row and no connection that carries
// it: the operator signs on at another computer, and the row left behind goes. While the copy
// runs, the operator is refused elsewhere. Stand-alone (connections of this process) and through
// the server.
TEST_F(Logon, ARowThatNoLiveCopyCarriesGivesWayAtAnotherComputer) {
    const char* refused = "指定したユーザーは既にシステムへログインしているため、ログインできませんでした。";
    for (const bool viaServer : {false, true}) {
        SCOPED_TRACE(viaServer ? "through the server" : "stand-alone");
        if (viaServer && !serverAvailable()) continue;
        demoInstall({demo::corporationCompany()}, viaServer);
        const logon::Entry entry{viaServer ? 1 : 0, "", "10", dstest::AdminPassword};
        if (viaServer) useServer(testsupport::serverHost);
        TDM killed, elsewhere, other;
        auto signOnAt = [&](TDM& copy, const char* computer, const logon::Entry& e) {
            DM = &copy;
            SystemDef.PCName = computer;
            ui.seen.clear();
            return logon::NormalSignOn(e);
        };
        auto signOnRows = [&] {
            db::Attachment sys = attachDemoSystem(viaServer);
            return rows(sys, "SELECT OPCODE, PCNAME FROM LOGONUSERLIST ORDER BY OPCODE, PCNAME");
        };

        ASSERT_EQ(signOnAt(killed, "PC-A", entry), logon::Outcome::SignedOn) << ui.texts();
        ASSERT_EQ(signOnAt(other, "PC-C", {entry.kind, "", "11", dstest::UserPassword}), logon::Outcome::SignedOn)
            << ui.texts();
        EXPECT_EQ(signOnAt(elsewhere, "PC-B", entry), logon::Outcome::Stay) << "the copy at PC-A still runs";
        EXPECT_TRUE(ui.saw(refused)) << ui.texts();

        // Killed: its connection ends without a sign-off.
        killed.IBDatabaseDEF.disconnect();
        EXPECT_THAT(signOnRows(), ElementsAre(ElementsAre("100000010", "PC-A"), ElementsAre("100000011", "PC-C")));
        EXPECT_EQ(signOnAt(elsewhere, "PC-B", entry), logon::Outcome::SignedOn) << ui.texts();
        EXPECT_THAT(signOnRows(), ElementsAre(ElementsAre("100000010", "PC-B"), ElementsAre("100000011", "PC-C")))
            << "the row left behind went, the other operator's stayed";
        // And the new copy, running, refuses the operator at PC-A in turn.
        EXPECT_EQ(signOnAt(killed, "PC-A", entry), logon::Outcome::Stay);
        EXPECT_TRUE(ui.saw(refused)) << ui.texts();
        // A wrong password removes nothing.
        elsewhere.IBDatabaseDEF.disconnect();
        EXPECT_EQ(signOnAt(killed, "PC-A", {entry.kind, "", "10", "wrong"}), logon::Outcome::FocusCode);
        EXPECT_THAT(signOnRows(), ElementsAre(ElementsAre("100000010", "PC-B"), ElementsAre("100000011", "PC-C")));
        for (TDM* copy : {&killed, &elsewhere, &other}) copy->IBDatabaseDEF.disconnect();
        DM = dm.get();
    }
}

namespace {

// A database user of the server for the length of a test: the rights of the system's user on
// the demo system database, but none to see another user's connections (no administrator, not
// the database's owner). Made and dropped again by the system's user, an administrator of the
// local server (scripts/fbserver).
class OrdinaryDbUser {
public:
    explicit OrdinaryDbUser(db::Attachment& system) : m_systemName(system.databaseName()) {
        std::random_device random;
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
        name = "RENDO_T" + std::string(suffix);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
        password = std::string("p") + suffix;
        exec(system, "CREATE USER " + name + " PASSWORD '" + password + "' USING PLUGIN Srp");
        const char* grants[][2] = {
            {"SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0", "GRANT ALL ON "},
            {"SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
             "GRANT EXECUTE ON PROCEDURE "},
            {"SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
             "GRANT EXECUTE ON FUNCTION "},
            {"SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
             "GRANT USAGE ON GENERATOR "},
        };
        for (const auto& g : grants)
            for (const auto& r : rows(system, g[0])) exec(system, std::string(g[1]) + "\"" + r[0] + "\" TO USER " + name);
    }
    ~OrdinaryDbUser() {
        try {
            const auto& admin = testsupport::defaultDbUser();
            db::Attachment a(m_systemName, db::AttachmentOptions().setUser(admin.user).setPassword(admin.password));
            exec(a, "DROP USER " + name + " USING PLUGIN Srp");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the database user " << name << " was not dropped: " << e.what();
        }
    }
    OrdinaryDbUser(const OrdinaryDbUser&) = delete;
    OrdinaryDbUser& operator=(const OrdinaryDbUser&) = delete;

    std::string name, password;

private:
    std::string m_systemName;
};

}  // namespace

// Two installations that connect to the server as two database users ([Zaimu] DbUser): the engine
// shows an ordinary user only its own connections, so a row whose live connection it cannot see
// is never taken for stale. The operator signed on at PC-A is refused at PC-B; after PC-A's copy
// was killed its row still refuses PC-B (as before rows left behind gave way), and gives way to a
// sign-on of the system's user, who sees every connection. A sign-off of the ordinary user's copy
// removes its own row only.
TEST_F(Logon, ARowIsStaleOnlyWhereItsLiveConnectionCanBeSeen) {
    if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
    demoInstall({demo::corporationCompany()}, true);
    useServer(testsupport::serverHost);
    db::Attachment sys = attachDemoSystem(true);
    const OrdinaryDbUser clerk(sys);
    const auto& admin = testsupport::defaultDbUser();
    const char* refused = "指定したユーザーは既にシステムへログインしているため、ログインできませんでした。";
    const logon::Entry entry{1, "", "10", dstest::AdminPassword};
    TDM atA, atB, atC;
    auto signOnAt = [&](TDM& copy, const char* computer, const std::string& user, const std::string& password) {
        platform::IniFile ini(SystemDef.SettingsFile);
        ini.writeString("SERVER", "USER", user);
        ini.writeString("SERVER", "PASSWORD", password);
        DM = &copy;
        SystemDef.PCName = computer;
        ui.seen.clear();
        return logon::NormalSignOn(entry);
    };
    auto signOnRows = [&] { return rows(sys, "SELECT OPCODE, PCNAME FROM LOGONUSERLIST ORDER BY PCNAME"); };

    ASSERT_EQ(signOnAt(atA, "PC-A", admin.user, admin.password), logon::Outcome::SignedOn) << ui.texts();
    EXPECT_EQ(signOnAt(atB, "PC-B", clerk.name, clerk.password), logon::Outcome::Stay) << "PC-A's copy runs";
    EXPECT_TRUE(ui.saw(refused)) << ui.texts();
    EXPECT_THAT(signOnRows(), ElementsAre(ElementsAre("100000010", "PC-A")));

    atA.IBDatabaseDEF.disconnect();  // killed
    EXPECT_EQ(signOnAt(atB, "PC-B", clerk.name, clerk.password), logon::Outcome::Stay);
    EXPECT_TRUE(ui.saw(refused)) << "not certain, so not stale: " << ui.texts();
    EXPECT_EQ(signOnAt(atC, "PC-C", admin.user, admin.password), logon::Outcome::SignedOn) << ui.texts();
    EXPECT_THAT(signOnRows(), ElementsAre(ElementsAre("100000010", "PC-C")));
    SystemDef.OpKey = 100000010;
    atC.DeleteLogonInfo();
    atC.IBDatabaseDEF.disconnect();

    // The ordinary user's copy signs on, a row of a killed copy elsewhere appears, and the
    // ordinary user's sign-off takes its own row and leaves the other to one who can tell.
    ASSERT_EQ(signOnAt(atB, "PC-B", clerk.name, clerk.password), logon::Outcome::SignedOn) << ui.texts();
    exec(sys, "INSERT INTO LOGONUSERLIST (OPCODE, PCNAME, GROUPID, OPERATORCODE) VALUES (100000010, 'PC-X', 10000, 10)");
    SystemDef.OpKey = 100000010;
    SystemDef.PCName = "PC-B";
    atB.DeleteLogonInfo();
    EXPECT_THAT(signOnRows(), ElementsAre(ElementsAre("100000010", "PC-X")));
    atB.IBDatabaseDEF.disconnect();
    EXPECT_EQ(signOnAt(atC, "PC-C", admin.user, admin.password), logon::Outcome::SignedOn) << ui.texts();
    EXPECT_THAT(signOnRows(), ElementsAre(ElementsAre("100000010", "PC-C")));
    atC.IBDatabaseDEF.disconnect();
    DM = dm.get();
}

TEST_F(Logon, UnreachableOrUnsetServerIsDiagnosedAndNothingIsAttached) {
    demoInstall({demo::corporationCompany()});
    useServer("");
    TLogonBox box;
    ASSERT_TRUE(box.btnCS->isChecked());
    EXPECT_EQ(signOn(box, "10", dstest::AdminPassword), 0);
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_EQ(ui.seen[0].text,
              "データサーバーのコンピュータ名が設定されていません。\r[サーバー設定]ボタンを押して正しい情報を入力して下さい。");

    // A server that does not answer (the server listens on 127.0.0.1 only).
    useServer("127.0.0.9");
    ui.seen.clear();
    EXPECT_EQ(signOn(box, "10", dstest::AdminPassword), 0);
    ASSERT_EQ(ui.seen.size(), 1u) << ui.texts();
    EXPECT_EQ(ui.seen[0].source, "TMessageBox2");
    EXPECT_EQ(ui.seen[0].kind, ui::MsgKind::Information);
    EXPECT_EQ(ui.seen[0].text,
              "ログイン処理に失敗しました。以下の理由が考えられます。\r"
              "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。\r"
              "２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。\r"
              "３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。");
    EXPECT_FALSE(DM->IBDatabaseDEF.isConnected());
    EXPECT_EQ(connectInSettings(), "1") << "written only after a sign-on";
    EXPECT_EQ(ui.texts().find("mivbas"), std::string::npos) << "no password is shown";
}

// The server's folder for transfers lies where an installation can list it among the server's
// data roots: below the data folder, not at the root of the file system.
TEST(LogonServerFolder, LiesBelowTheDataFolderOrWhereTheInstallationSays) {
    struct Case {
        int mode;
        const char* sysDir;
        const char* temp;
        const char* want;
    } cases[] = {
        {1, "/srv/zaimu/ZaimuData", "ZaimuTemp", "/srv/zaimu/ZaimuData/ZaimuTemp"},
        {2, "/srv/zaimu/ZaimuData/", "ZaimuTemp", "/srv/zaimu/ZaimuData/ZaimuTemp"},
        {1, "/srv/zaimu/ZaimuData", "/srv/zaimu/temp", "/srv/zaimu/temp"},
        {1, "D:/ZaimuData", "ZaimuTemp", "D:/ZaimuTemp"},
        {0, "/srv/zaimu/ZaimuData", "ZaimuTemp", ""},
    };
    const std::string saved = ServerTempDir;
    for (const Case& c : cases) {
        ServerTempDir = c.temp;
        EXPECT_EQ(logon::ServerTempFolder(c.mode, c.sysDir), c.want) << c.sysDir << " " << c.temp;
    }
    ServerTempDir = saved;
}

TEST(LogonDiagnosis, LinesByErrorAndMode) {
    auto lines = logon::ConnectionFailureLines(true, 335544344, -902, "I/O error", 0);
    EXPECT_THAT(lines, ElementsAre("ログイン処理に失敗しました。以下の理由が考えられます。", "１）データファイルが見つからない。",
                                   "２）別のプロセスがデータファイルを使用中。"));
    lines = logon::ConnectionFailureLines(true, 335544472, -902, "login", 1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "財務システムデータベースの接続処理に失敗しました。");
    EXPECT_EQ(lines[1], "[例外内容]");
    EXPECT_EQ(lines[2].rfind("(IBXエラーコード:335544472) ", 0), 0u) << lines[2];
    EXPECT_EQ(logon::ConnectionFailureLines(true, 335544721, 0, "", 2).size(), 5u);
    EXPECT_THAT(logon::ConnectionFailureLines(false, 0, 0, "bad alloc", 1),
                ElementsAre("財務システムデータベースの接続処理に失敗しました。", "[例外内容]", "bad alloc"));
}

TEST_F(Logon, ServerSettingsDialogWritesTheModesSection) {
    demoInstall({demo::corporationCompany()});
    ServerDir = "ZaimuData";
    ConnectMode = 1;
    TAppIniCreateBox box;
    box.KeepOnClose = true;
    box.show();
    EXPECT_EQ(box.cmbDrive->count(), 24);
    EXPECT_EQ(box.cmbDrive->currentText(), "C:") << "a folder without a drive shows the first drive";
    EXPECT_EQ(box.txtDataPath->text(), "ZaimuData");
    EXPECT_TRUE(box.txtPassWord->isHidden());
    box.txtHostName->clear();
    box.setResult(0);
    const std::string before = platform::IniFile(SystemDef.SettingsFile).readString("SERVER", "SYSDIR");
    box.btnOK->Click();
    EXPECT_EQ(box.result(), 0);
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_EQ(ui.seen[0].text, "コンピュータ名が指定されていません。\r入力してください。");
    EXPECT_EQ(platform::IniFile(SystemDef.SettingsFile).readString("SERVER", "SYSDIR"), before) << "nothing written";

    box.txtHostName->setText("DBSRV");
    box.cmbDrive->setCurrentText("D:");
    box.btnOK->Click();
    EXPECT_EQ(box.result(), ui::mrOk);
    platform::IniFile ini(SystemDef.SettingsFile);
    EXPECT_EQ(ini.readString("SERVER", "HOSTNAME"), "dbsrv");
    EXPECT_EQ(ini.readString("SERVER", "SYSDIR"), "D:/ZaimuData");
    EXPECT_EQ(ini.readString("SERVER", "USER"), "ZELMAR");

    // Stand-alone: OK writes an empty host into LOCAL.
    ConnectMode = 0;
    box.show();
    box.txtHostName->setText("dbsrv");
    box.btnOK->Click();
    EXPECT_EQ(platform::IniFile(SystemDef.SettingsFile).readString("LOCAL", "HOSTNAME", "x"), "");
}

TEST(PasswordDialog, SetAndChangeModes) {
    dstest::Answering ui;
    TUpPasswordBox box;
    box.KeepOnClose = true;
    box.Prepare("");
    EXPECT_EQ(box.windowTitle(), "パスワードの設定");
    box.show();
    EXPECT_TRUE(box.txtPasswordNow->isHidden());
    QTest::keyClicks(box.txtPasswordNew1, "ab-1 2");
    EXPECT_EQ(box.txtPasswordNew1->text(), "ab12") << "a hyphen or a blank does not appear";
    box.txtPasswordNew2->setText("ab12");
    box.btnOk->Click();
    EXPECT_EQ(box.result(), ui::mrOk);
    EXPECT_EQ(box.NewPassword, "ab12");

    box.Prepare("ab12");
    EXPECT_EQ(box.windowTitle(), "パスワードの変更");
    box.show();
    box.setResult(0);
    box.txtPasswordNow->setText("ab13");
    box.txtPasswordNew1->setText("x9");
    box.txtPasswordNew2->setText("x9");
    box.btnOk->Click();
    EXPECT_EQ(box.result(), 0);
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_EQ(ui.seen[0].text, "現在のパスワードが入力されたパスワードと一致しません。");
    box.txtPasswordNow->setText("ab12");
    box.txtPasswordNew2->setText("x8");
    box.btnOk->Click();
    EXPECT_EQ(ui.seen.back().text, "入力されたパスワードは一致しません。");
    box.txtPasswordNew2->setText("x9");
    box.btnOk->Click();
    EXPECT_EQ(box.result(), ui::mrOk);
    EXPECT_EQ(box.NewPassword, "x9");
}
