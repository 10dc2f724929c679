// An update killed (the program and its isql together, as a power cut does) at chosen moments,
// then run again: the data set is the old version whole, or the new one whole, or the run is
// refused with the safety backup named; never a mixture presented as done, never the accounts
// lost. The update runs in a child process of the test (this binary again, in a process group of
// its own) that kills its group at the named point; no point depends on timing.
#include "dbupdate/updaterunner.h"
#include "tests/dbupdate/companychart.h"
#include "tests/dbupdate/dbupdatetest.h"
#include "tests/core/dbholder.h"
#include "tests/dbupdate/metadata.h"
#include "tests/support/childprocess.h"

#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace dbupdatetest;

namespace {

const char* const kAtEnv = "RENDO_TEST_INTERRUPT_AT";
const char* const kRootEnv = "RENDO_TEST_INTERRUPT_ROOT";
const char* const kDataEnv = "RENDO_TEST_INTERRUPT_DATA";

// The data set starts after 11.0.1: the last two steps are pending.
constexpr int kStartPoint = 110001;
const char* const kStartVersion = "11.0.1";

std::string interruptAccDef() {
    return "INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, ACCTIME) "
           "VALUES (1, 1, 1, 1, DATE '2024-04-01', DATE '2025-03-31', DATE '2024-04-01', 99, 1, 0, CURRENT_TIMESTAMP);\n"
           "COMMIT;\n" +
           UpdateStepChart();
}

int chainVersion(const TDbUpdateListRec& r) { return r.Major * 10000 + r.Minor1 * 100 + r.Minor2; }

// The folders of the fixture below root, as the child needs them too.
void setFolders(const fs::path& root) {
    SystemDef.LogDir = (root / "log").string();
    SystemDef.TempDir = (root / "temp").string();
    SystemDef.WinTempDir = (root / "wintemp").string();
    SystemDef.SqlDir = (root / "sql").string();
    SystemDef.DocumentsDir = (root / "docs").string();
    AccInf.DATATYPE = 1;
    AccInf.CODETYPE = 1;
}

[[noreturn]] void killGroup() {
    ::kill(0, SIGKILL);
    for (;;) ::pause();
}

// Kills the group at the count-th change of a file of folder (a restore halfway through).
class FileWatch {
public:
    FileWatch(const std::string& folder, const std::string& name, int count) : m_name(name), m_count(count) {
        m_fd = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(m_fd, folder.c_str(), IN_MODIFY);
        m_thread = std::thread([this] { run(); });
        m_thread.detach();
    }

private:
    void run() {
        alignas(inotify_event) char buf[4096];
        int seen = 0;
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) continue;
            for (char* p = buf; p < buf + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                if (ev->len && m_name == ev->name && ++seen >= m_count) killGroup();
                p += sizeof(inotify_event) + ev->len;
            }
        }
    }
    std::string m_name;
    int m_count;
    int m_fd = -1;
    std::thread m_thread;
};

struct ChildView : IDbUpdateView {
    std::string at;
    std::unique_ptr<FileWatch> watch;
    void ShowBusy(const std::string& caption, const std::string&) override {
        // The backup's work runs on this thread while the runner processes events: the first
        // event after this one comes while the backup is under way, before the runner goes on.
        if (at == "backup" && caption == "データ更新の準備中") QTimer::singleShot(0, [] { killGroup(); });
        if (at == "restore" && caption == "更新前データの復元中")
            watch = std::make_unique<FileWatch>(SystemDef.DataDir, DataFile, 3);
    }
};

// The interruption points: "start:V" and "after:V" around step V, "fail:V" step V ran and is
// reported failed (so that the restore runs), "backup" and "restore" inside those.
TArrayDbUpdateListRec wrappedSteps(const std::string& at) {
    TArrayDbUpdateListRec steps = UserDbUpdateSteps();
    for (auto& st : steps) {
        const std::string v = VersionText(VersionOf(st));
        auto proc = st.UpdateProc;
        if (at == "start:" + v) st.UpdateProc = [] { return killGroup(), 0; };
        if (at == "after:" + v) st.UpdateProc = [proc] { return proc(), killGroup(), 0; };
        if (at == "restore" && v == "12.0.0") st.UpdateProc = [proc] { return proc(), kStepScriptFailed; };
    }
    return steps;
}

}  // namespace

// The child's part: runs the update of the data set named by the environment and is killed at
// the point named there. Disabled in an ordinary run; the parent asks for it by name.
TEST(DISABLED_InterruptedUpdateChild, RunsUntilKilled) {
    const char* at = std::getenv(kAtEnv);
    if (!at) GTEST_SKIP() << "run by the interruption tests";
    resetProcessState();
    const auto& user = testsupport::defaultDbUser();
    SystemDef.DbUser = user.user;
    SystemDef.DbPassword = user.password;
    setFolders(std::getenv(kRootEnv));
    SystemDef.DataDir = std::getenv(kDataEnv);
    SystemDef.PCName = "TESTPC";
    SystemDef.GroupID = 1;
    SystemDef.OpCode = 1;
    SystemDef.OpKey = 10001;
    SystemDef.OpName = "山田";
    coretest::RecordingPresenter ui;
    TDM dm;
    DM = &dm;
    TDbUpdateRunner runner;
    runner.SetStepLists({}, wrappedSteps(at));
    runner.PrepareUpdate(1, kStartVersion);
    ChildView view;
    view.at = at;
    runner.Execute(&view);
    DM = nullptr;
    // Reaching this line means that the point never came.
    std::_Exit(3);
}

namespace {

// Answers the question about an interrupted run as told, and records every box.
struct AnsweringPresenter : coretest::RecordingPresenter {
    int answer = ui::mrYes;
    int questions = 0;
    int show(const ui::MessageRequest& r) override {
        shown.push_back(r);
        if (r.kind != ui::MsgKind::Confirmation) return ui::mrOk;
        ++questions;
        return answer;
    }
};

enum class Outcome { Old, New, Refused };

class InterruptedUpdate : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        assembleUpdateFiles(SystemDef.SqlDir);
        AccInf.DATATYPE = 1;
        AccInf.CODETYPE = 1;
        std::vector<ChainStep> chain;
        for (const auto& st : UserDbUpdateSteps())
            chain.push_back({chainVersion(st), *st.UpdateProc.target<int (*)()>()});
        const std::vector<fs::path> scripts{testsupport::schemaScript("companydb.sql"),
                                            testsupport::schemaDir() / "gen0" / "companydb-gen0.sql"};
        data = &companyDbAfter(scripts, interruptAccDef(), chain, kStartPoint);
        dm.reset();
        oldMetadata = metadata();
        oldAccounts = accounts();
        EXPECT_GT(std::stoi(oldAccounts), 0);
        dm = std::make_unique<TDM>();
        DM = dm.get();
    }

    // Runs the update in a child killed at the point; true when it was killed there.
    bool killedAt(const std::string& at) {
        const std::string exe = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args{exe, "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=DISABLED_InterruptedUpdateChild.RunsUntilKilled"};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "RENDO_TEST_INTERRUPT_", 21) != 0 && std::strncmp(*e, "GTEST_", 6) != 0) env.emplace_back(*e);
        env.push_back(std::string(kAtEnv) + "=" + at);
        env.push_back(std::string(kRootEnv) + "=" + root.path().string());
        env.push_back(std::string(kDataEnv) + "=" + SystemDef.DataDir);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (root.path() / "child.out").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) return false;
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        const bool killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
        if (!killed) ADD_FAILURE() << "the child ended otherwise (" << st << "):\n" << coretest::slurp(out);
        // The child leads its group; its isql, gbak or check program may still be ending and
        // hold the database when the child has been reaped.
        if (!testsupport::waitForGroupGone(pid)) {
            ADD_FAILURE() << "processes of the killed run still run after 30 s";
            return false;
        }
        return killed;
    }

    std::vector<std::string> metadata() {
        db::Attachment a = data->attach();
        return metadataLines(a);
    }
    std::string accounts() {
        db::Attachment a = data->attach();
        return scalar(a, "SELECT COUNT(*) FROM KAMOKUMST") + "/" + scalar(a, "SELECT COUNT(*) FROM ACCDEF1");
    }
    std::string version() {
        db::Attachment a = data->attach();
        return scalar(a, "SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION");
    }
    std::vector<std::string> templateMetadata() {
        auto& tmpl = add({testsupport::schemaScript("companydb.sql"), testsupport::schemaScript("company-procs.sql"),
                          testsupport::schemaScript("company-general.sql")},
                         "template.fdb");
        db::Attachment a = tmpl.attach();
        return metadataLines(a);
    }
    // The second run, as the dialog makes it after reading the version from the data set.
    int runAgain(int answer) {
        presenter.answer = answer;
        presenter.shown.clear();
        ui::setMessagePresenter(&presenter);
        // A half-restored file may not open: its version then reads as 0.0.0.
        DM->fnAccDatConnected("", SystemDef.DataDir, false);
        TDbUpdateRunner runner;
        runner.PrepareUpdate(1, "");
        EXPECT_TRUE(runner.UpdateNeeded()) << "the data set is not taken for done";
        const int r = runner.Execute(nullptr);
        dm.reset();
        dm = std::make_unique<TDM>();
        DM = dm.get();
        return r;
    }
    std::string lastBox() const { return presenter.shown.empty() ? std::string() : presenter.shown.back().text; }
    bool markStands() const { return fs::exists(TDbUpdateRunner::RunMarkFile(SystemDef.DataDir + "/" + DataFile)); }
    fs::path backup() const { return fs::path(SystemDef.TempDir) / "dataup.fbk"; }

    void expectOutcome(Outcome o) {
        dm.reset();
        EXPECT_EQ(accounts(), oldAccounts) << "the accounts are there";
        if (o == Outcome::Old) {
            EXPECT_EQ(version(), kStartVersion);
            EXPECT_TRUE(metadata() == oldMetadata) << metadataDiff(metadata(), oldMetadata);
        } else if (o == Outcome::New) {
            EXPECT_EQ(version(), "12.0.0");
            const auto want = templateMetadata();
            EXPECT_TRUE(metadata() == want) << metadataDiff(metadata(), want);
        }
        if (o == Outcome::Refused) {
            EXPECT_TRUE(markStands()) << "the next run still knows";
            EXPECT_TRUE(fs::exists(backup())) << "the only good copy stays";
            EXPECT_NE(lastBox().find(backup().string()), std::string::npos) << lastBox();
        } else {
            EXPECT_FALSE(markStands());
            EXPECT_FALSE(fs::exists(backup())) << "no safety backup is left behind";
        }
        dm = std::make_unique<TDM>();
        DM = dm.get();
    }

    testsupport::TestDatabase* data = nullptr;
    std::vector<std::string> oldMetadata;
    std::string oldAccounts;
    AnsweringPresenter presenter;
};

}  // namespace

TEST_F(InterruptedUpdate, EveryInterruptionEndsOldWholeNewWholeOrRefused) {
    struct Case {
        const char* at;
        int answer;           // to the question of the second run
        Outcome second;       // after the second run
        bool asked;           // the second run asked about the interrupted run
    } const cases[] = {
        // The body of 11.1.0 stops halfway, its version row already written: refused, then restored.
        {"body:11.1.0", ui::mrNo, Outcome::Refused, true},
        {"start:12.0.0", ui::mrYes, Outcome::Old, true},
        {"backup", ui::mrYes, Outcome::New, false},
        {"restore", ui::mrYes, Outcome::Old, true},
        {"after:12.0.0", ui::mrYes, Outcome::Old, true},
    };
    const std::string pristine = (root.path() / "pristine.fdb").string();
    fs::copy_file(data->file(), pristine);
    const fs::path bodyFile = fs::path(SystemDef.SqlDir) / "1110" / "vqzup03.sql";
    const std::string bodyText = coretest::slurp(bodyFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        dm.reset();
        fs::copy_file(pristine, data->file(), fs::copy_options::overwrite_existing);
        dm = std::make_unique<TDM>();
        DM = dm.get();
        // The kill in a step's body comes from isql itself, between two statements of the body.
        coretest::spit(bodyFile, std::string(c.at) == "body:11.1.0" ? bodyText + "\r\nSHELL kill -9 0;\r\n" : bodyText);
        ASSERT_TRUE(killedAt(c.at));
        EXPECT_TRUE(markStands()) << "the killed run left its mark";
        coretest::spit(bodyFile, bodyText);

        const int r = runAgain(c.answer);
        EXPECT_EQ(presenter.questions > 0, c.asked) << lastBox();
        presenter.questions = 0;
        EXPECT_EQ(r, c.second == Outcome::New ? ui::mrOk : ui::mrRetry) << lastBox();
        if (c.second == Outcome::Old) {
            EXPECT_NE(lastBox().find("更新前のデータに戻しました。"), std::string::npos) << lastBox();
        }
        expectOutcome(c.second);
        if (c.second == Outcome::Refused) {
            // Asked again, the user puts the old data back.
            runAgain(ui::mrYes);
            expectOutcome(Outcome::Old);
        }
    }
}

// A program of the killed run that still holds the data set (isql, gbak, the check program) when
// the update runs again: the connect and the restore of the safety backup say the data is in use
// (as a check before the restore cannot see another process's engine), nothing is put back, and
// the mark and the safety backup stay; once it has let go, the run puts the old data back.
TEST_F(InterruptedUpdate, ADataSetStillHeldByTheKilledRunIsInUse) {
    const char* const inUse = "このデータは他のプログラムが使用中です。";
    const char* const restoreInUse = "このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。";
    ASSERT_TRUE(killedAt("start:12.0.0"));
    ASSERT_TRUE(markStands());
    dm.reset();
    {
        dbholder::OtherProgram straggler(data->file().string());
        dm = std::make_unique<TDM>();
        DM = dm.get();
        presenter.answer = ui::mrYes;
        presenter.shown.clear();
        ui::setMessagePresenter(&presenter);
        EXPECT_FALSE(DM->fnAccDatConnected("", SystemDef.DataDir, false));
        ASSERT_FALSE(presenter.shown.empty());
        EXPECT_NE(presenter.shown.front().text.find(inUse), std::string::npos) << presenter.shown.front().text;
        presenter.shown.clear();
        TDbUpdateRunner runner;
        runner.PrepareUpdate(1, "");
        EXPECT_EQ(runner.Execute(nullptr), ui::mrRetry);
        int restoreSaidInUse = 0;
        std::string all;
        for (const auto& r : presenter.shown) {
            all += r.text + "\n";
            restoreSaidInUse += r.text.find(restoreInUse) != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(restoreSaidInUse, 1) << all;
        EXPECT_TRUE(markStands());
        EXPECT_TRUE(fs::exists(backup()));
        dm.reset();
    }
    dm = std::make_unique<TDM>();
    DM = dm.get();
    EXPECT_EQ(runAgain(ui::mrYes), ui::mrRetry) << lastBox();
    EXPECT_NE(lastBox().find("更新前のデータに戻しました。"), std::string::npos) << lastBox();
    expectOutcome(Outcome::Old);
}

// The end of a group's leader is not the end of its group: a process of the group that holds a
// lock on a file (as isql or gbak of a killed run holds the database) outlives the leader, and
// the wait for the group ends only when that process has let go.
TEST(KilledGroup, IsGoneOnlyWhenItsLastProcessHasEnded) {
    testsupport::TempDir tmp("rendo-killed-group");
    const std::string held = (tmp.path() / "held").string();
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t leader = ::fork();
    ASSERT_GE(leader, 0);
    if (leader == 0) {
        ::setpgid(0, 0);
        if (::fork() == 0) {
            // The member: takes the lock, says so, and holds it until the test lets go.
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(held.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
            if (::write(ready[1], "R", 1) != 1) ::_exit(2);
            char c;
            while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(release[1]);
        char c = 0;
        ::_exit(::read(ready[0], &c, 1) == 1 && c == 'R' ? 0 : 2);
    }
    ::setpgid(leader, leader);  // whichever of the two comes first
    ::close(ready[1]);
    ::close(release[0]);
    int st = 0;
    while (::waitpid(leader, &st, 0) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;

    // The leader is reaped; its group still holds the file.
    EXPECT_EQ(testsupport::runningInGroup(leader).size(), 1u);
    const int fd = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the member holds the file";

    ::close(release[1]);
    EXPECT_TRUE(testsupport::waitForGroupGone(leader));
    EXPECT_TRUE(testsupport::runningInGroup(leader).empty());
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "nothing of the group holds the file";
    ::close(fd);
}
