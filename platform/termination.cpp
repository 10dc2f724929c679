#include "platform/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};

void onTerminationSignal(int sig) {
    const int saved = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
    if (g_pipe[1] >= 0) {
        const char c = 1;
        (void)!::write(g_pipe[1], &c, 1);
    }
    errno = saved;
}

}  // namespace

int installTerminationHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
        struct sigaction sa {};
        sa.sa_handler = onTerminationSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    });
    return g_pipe[0];
}

bool terminationRequested() { return g_signal.load() != 0; }

int terminationSignal() { return g_signal.load(); }

void throwIfTerminationRequested() {
    if (terminationRequested()) throw TerminationRequested();
}

}  // namespace platform
