#include "platform/termination.h"
#include "tests/support/childprocess.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Waits (at most ten seconds) until flag is set.
bool waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 1000 && !flag.load(); ++i) ::usleep(10'000);
    return flag.load();
}

}  // namespace

// The handler's work runs on the watcher while the thread that took the signal is still busy
// elsewhere, once per registration; one registered after the request runs at once.
TEST(Termination, ARequestRunsTheRegisteredWorkWhileTheMainThreadIsBlocked) {
    const auto result = testsupport::runInChild([] {
        static std::atomic<bool> first{false}, second{false}, late{false};
        static std::atomic<int> runs{0};
        platform::onTerminationRequest([] { first = true; ++runs; });
        platform::onTerminationRequest([] { second = true; ++runs; });
        // The main thread blocks in a call of its own (as in a database call) while the signal
        // arrives; only the watcher can act then.
        std::thread([] {
            ::usleep(50'000);
            ::kill(::getpid(), SIGTERM);
        }).detach();
        if (!waitFor(first) || !waitFor(second)) return 2;
        if (!platform::terminationRequested() || platform::terminationSignal() != SIGTERM) return 3;
        platform::onTerminationRequest([] { late = true; });
        if (!late.load()) return 4;
        ::raise(SIGTERM);
        ::usleep(100'000);
        return runs.load() == 2 ? 0 : 5;
    });
    EXPECT_EQ(result.status, 0);
}

// A request that the main thread cannot heed, stuck in a call that never returns, still ends the
// process within seconds, as the signal ends a program without a handler, after its last words;
// a thread that is merely busy is left to end the program itself.
TEST(Termination, AThreadStuckInACallDoesNotKeepTheProcessFromEnding) {
    int words[2];
    ASSERT_EQ(::pipe(words), 0);
    const pid_t stuck = ::fork();
    if (stuck == 0) {
        ::close(words[0]);
        const auto since = std::chrono::steady_clock::now();
        platform::endIfStuckAfterRequest(
            std::chrono::milliseconds(300),
            [since] { return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since); },
            [fd = words[1]] { (void)!::write(fd, "last", 4); });
        for (;;) ::pause();  // deaf: never looks at the request
    }
    ::close(words[1]);
    ::usleep(100'000);
    const auto sent = std::chrono::steady_clock::now();
    ::kill(stuck, SIGTERM);
    int st = 0;
    for (int i = 0; i < 1000 && ::waitpid(stuck, &st, WNOHANG) == 0; ++i) ::usleep(10'000);
    if (::waitpid(stuck, &st, WNOHANG) == 0) {
        ::kill(stuck, SIGKILL);
        ::waitpid(stuck, &st, 0);
        ADD_FAILURE() << "the stuck process did not end";
    }
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM) << "status " << st;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    char buf[8] = {};
    EXPECT_EQ(::read(words[0], buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "last");
    ::close(words[0]);

    // Busy, not stuck: its own wind-down decides.
    const auto busy = testsupport::runInChild([] {
        platform::endIfStuckAfterRequest(std::chrono::milliseconds(100), [] { return std::chrono::milliseconds(0); }, [] {});
        ::kill(::getpid(), SIGTERM);
        for (int i = 0; i < 100 && !platform::terminationRequested(); ++i) ::usleep(10'000);
        ::usleep(800'000);
        return platform::terminationRequested() ? 0 : 2;
    });
    EXPECT_EQ(busy.status, 0);
}
