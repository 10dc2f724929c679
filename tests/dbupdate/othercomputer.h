#pragma once
// Another computer that updates a company data set through the server: this test program again,
// in a process of its own with its own computer name, temporary folders and engine lock folder,
// running the update runner's Execute with one step (a table of its own, version `to`). It says
// "held" on descriptor 3 once it has come to the point the test names ("backup": its safety
// backup is about to be taken, its mark written; "step": its step is about to run), and goes on
// when the test lets it go; it exits 0 when its update succeeded, 1 when not.
//
// A test program that starts it registers the child's part once:
//   TEST(DISABLED_OtherComputerUpdate, Runs) { othercomputer::runChild(); }
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/messages.h"
#include "dbupdate/updaterunner.h"
#include "dbupdate/updatescript.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace othercomputer {

inline constexpr const char* kComputer = "PC-UPDATER";
inline constexpr const char* kTable = "T_OTHER_COMPUTER";

struct Setup {
    std::string host, user, password, sysDir, dataDir;
    std::filesystem::path root;  // the computer's own folders go below it
    std::string hold;            // "backup" or "step"
    int from = 12, to = 13;      // the data set's major version before and after
};

class UpdatingComputer {
public:
    UpdatingComputer(const Setup& s, const std::string& testFilter) : m_output(s.root / "output.txt") {
        std::filesystem::create_directories(s.root / "lock");
        std::filesystem::permissions(s.root, std::filesystem::perms::owner_all);
        int go[2], report[2];
        if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("RENDO_TEST_OTHER_", 0) != 0 && v.rfind("GTEST_", 0) != 0 && v.rfind("FIREBIRD_LOCK=", 0) != 0 &&
                v.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                env.push_back(v);
        }
        env.push_back("FIREBIRD_LOCK=" + (s.root / "lock").string());
        env.push_back("XDG_RUNTIME_DIR=" + s.root.string());
        for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
                 {"HOST", s.host}, {"USER", s.user}, {"PASSWORD", s.password}, {"SYSDIR", s.sysDir}, {"DATADIR", s.dataDir},
                 {"ROOT", s.root.string()}, {"HOLD", s.hold}, {"FROM", std::to_string(s.from)}, {"TO", std::to_string(s.to)}})
            env.push_back("RENDO_TEST_OTHER_" + k + "=" + v);
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string all = "--gtest_also_run_disabled_tests";
        std::string filter = "--gtest_filter=" + testFilter;
        char* argv[] = {exe.data(), all.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, go[0], 0);
        posix_spawn_file_actions_adddup2(&fa, report[1], 3);
        posix_spawn_file_actions_addopen(&fa, 1, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        const int rc = posix_spawn(&m_pid, exe.c_str(), &fa, &attr, argv, envp.data());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        ::close(go[0]);
        ::close(report[1]);
        m_go = go[1];
        m_report = report[0];
        if (rc != 0) m_pid = -1;
    }
    ~UpdatingComputer() {
        if (m_go >= 0) ::close(m_go);
        if (m_report >= 0) ::close(m_report);
        if (m_pid > 0) {
            // Bounded: a child still running after the test's waits is ended with its group.
            if (!ended(120000)) {
                ::kill(-m_pid, SIGKILL);
                ended(-1);
            }
        }
    }
    UpdatingComputer(const UpdatingComputer&) = delete;
    UpdatingComputer& operator=(const UpdatingComputer&) = delete;

    // The next line it reports, waited for at most timeoutMs.
    std::string line(int timeoutMs) {
        std::string text;
        char c = 0;
        while (true) {
            pollfd p{m_report, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0 || ::read(m_report, &c, 1) != 1) return text + "<no answer>";
            if (c == '\n') return text;
            text += c;
        }
    }
    void go() {
        const char c = 'g';
        EXPECT_EQ(::write(m_go, &c, 1), 1);
    }
    // Its exit code once it has ended (waited for at most timeoutMs); -1 when it did not end so.
    int exitCode(int timeoutMs) {
        if (!ended(timeoutMs)) return -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }
    // As a power cut ends it: the process and its helpers at once.
    void kill() {
        if (m_pid <= 0) return;
        ::kill(-m_pid, SIGKILL);
        ended(-1);
    }
    std::string output() const {
        std::ifstream in(m_output);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    bool ended(int timeoutMs) {
        if (m_reaped) return true;
        for (int waited = 0;; waited += 50) {
            const pid_t r = ::waitpid(m_pid, &m_status, timeoutMs < 0 ? 0 : WNOHANG);
            if (r == m_pid) break;
            if (r < 0 && errno != EINTR) return false;
            if (timeoutMs >= 0 && waited >= timeoutMs) return false;
            if (timeoutMs >= 0) ::usleep(50000);
        }
        m_reaped = true;
        // Its isql or gbak may outlive it for a moment: the group is waited for too.
        for (int i = 0; i < 600 && ::kill(-m_pid, 0) == 0; ++i) ::usleep(50000);
        return true;
    }

    std::filesystem::path m_output;
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
    int m_go = -1, m_report = -1;
};

namespace detail {

inline std::string env(const char* name) {
    const char* v = std::getenv((std::string("RENDO_TEST_OTHER_") + name).c_str());
    return v ? v : "";
}

inline void holdHere() {
    const char* held = "held\n";
    if (::write(3, held, std::strlen(held)) < 0) std::_Exit(4);
    char c = 0;
    while (::read(0, &c, 1) < 0 && errno == EINTR) {
    }
}

struct Presenter : ui::MessagePresenter {
    Presenter() { ui::setMessagePresenter(this); }
    ~Presenter() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& r) override {
        std::cerr << "box: " << r.text << " | " << r.details << '\n';
        return ui::mrOk;
    }
};

struct View : IDbUpdateView {
    std::string hold;
    void ShowBusy(const std::string& caption, const std::string&) override {
        if (hold == "backup" && caption == "データ更新の準備中") holdHere();
    }
};

}  // namespace detail

// The child's part (see above).
inline void runChild() {
    const std::string hold = detail::env("HOLD");
    if (hold.empty()) GTEST_SKIP() << "started by the tests of two computers";
    resetProcessState();
    ConnectMode = 1;
    SystemDef.HostName = detail::env("HOST");
    SystemDef.DbUser = detail::env("USER");
    SystemDef.DbPassword = detail::env("PASSWORD");
    SystemDef.SysDir = detail::env("SYSDIR");
    SystemDef.DataDir = detail::env("DATADIR");
    const std::filesystem::path root = detail::env("ROOT");
    SystemDef.LogDir = (root / "log").string();
    SystemDef.TempDir = (root / "temp").string();
    SystemDef.WinTempDir = (root / "wintemp").string();
    SystemDef.SqlDir = (root / "sql").string();
    SystemDef.DocumentsDir = (root / "docs").string();
    for (const auto& d : {SystemDef.LogDir, SystemDef.TempDir, SystemDef.WinTempDir, SystemDef.SqlDir})
        std::filesystem::create_directories(d);
    SystemDef.PCName = kComputer;
    SystemDef.GroupID = 1;
    SystemDef.OpCode = 1;
    SystemDef.OpKey = 10001;
    SystemDef.OpName = "更新担当";
    const int from = std::stoi(detail::env("FROM")), to = std::stoi(detail::env("TO"));
    detail::Presenter presenter;
    TDM dm;
    DM = &dm;
    TDbUpdateListRec st;
    st.Major = to;
    st.BackupFlag = 1;
    st.Title = "Ver" + std::to_string(to);
    st.UpdateProc = [hold, to] {
        if (hold == "step") detail::holdHere();
        return dbupdate::RunInlineStep(1, {to, 0, 0}, true, {std::string("CREATE TABLE ") + kTable + " (ID INTEGER);", "COMMIT;"});
    };
    TDbUpdateRunner runner;
    runner.SetStepLists({}, {st});
    runner.PrepareUpdate(1, std::to_string(from) + ".0.0");
    detail::View view;
    view.hold = hold;
    const int r = runner.Execute(&view);
    DM = nullptr;
    std::cout.flush();
    std::_Exit(r == ui::mrOk ? 0 : 1);
}

}  // namespace othercomputer
