#include "platform/childreaper.h"

#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Whether pid is a child of this process that nobody has collected yet (running, or ended and
// not waited for).
bool uncollected(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Should the reaper fail, the child still goes: the test leaves nothing behind. (Only a child
// nobody collected: a collected one's number may be another process's by now.)
struct LeaveNothing {
    pid_t pid;
    ~LeaveNothing() {
        if (!uncollected(pid)) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// A child that waits until it is ended; stubborn: it ignores SIGTERM. Ready when it returns.
pid_t forkedChild(bool stubborn) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (stubborn) ::signal(SIGTERM, SIG_IGN);
        ::alarm(120);  // ends by itself should nobody end it
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    const bool ok = pid > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    return ok ? pid : -1;
}

// A helper program started as the tool starts isql and gbak (posix_spawn); stubborn: SIGTERM is
// ignored through its exec. Ready when it returns.
pid_t spawnedHelper(bool stubborn) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const std::string script = std::string(stubborn ? "trap '' TERM; " : "") + "echo r >&3; exec sleep 120";
    std::vector<std::string> args{"/bin/sh", "-c", script};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    char c = 0;
    const bool ok = rc == 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    return ok ? pid : -1;
}

}  // namespace

// A helper given up on is asked to end and waited for: nothing of it stays behind, not even one
// that ignores the polite request, whether its caller leaves the scope as planned or by a failure
// before its own wait collected it. The reaper alone collects it here: nothing else waits.
TEST(ChildReaper, AChildGivenUpIsEndedAndWaitedFor) {
    struct Child {
        const char* what;
        std::function<pid_t()> start;
    };
    const std::vector<Child> children = {
        {"a child that ends at SIGTERM", [] { return forkedChild(false); }},
        {"a child that ignores SIGTERM", [] { return forkedChild(true); }},
        {"a helper program", [] { return spawnedHelper(false); }},
        {"a helper program that ignores SIGTERM", [] { return spawnedHelper(true); }},
    };
    struct Failure {};
    for (const Child& c : children) {
        for (const bool failed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (failed ? ", its caller failed" : ", its caller gave it up"));
            const pid_t pid = c.start();
            ASSERT_GT(pid, 0);
            const LeaveNothing guard{pid};
            ASSERT_TRUE(uncollected(pid));
            try {
                platform::ChildReaper reaper(pid);
                if (failed) throw Failure{};
            } catch (const Failure&) {
            }
            errno = 0;
            EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "collected by the reaper";
            EXPECT_EQ(errno, ECHILD);
        }
    }
}
