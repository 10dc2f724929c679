#include "platform/termination.h"
#include "tests/support/childprocess.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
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
