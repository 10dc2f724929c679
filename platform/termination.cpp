/*
 * Turns SIGTERM, SIGINT and SIGHUP into a request that the program can poll, wait for on a pipe,
 * or answer with registered functions. The handler records the signal, writes a byte to the pipe
 * and posts a semaphore; a watcher thread wakes from that semaphore and runs the functions outside
 * signal context. Registration and firing share one mutex, so that a function is queued before the
 * request or run at once after it. endBySignal finally ends the process by the signal itself.
 */
#include "platform/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <semaphore.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

// 0 means that no request has come; otherwise the first signal received.
std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};
// Posted by the handler (sem_post is safe there) for the watcher thread.
sem_t g_wake;
// Set only once the semaphore is initialised, so that the handler does not post one that is not.
std::atomic<bool> g_wakeReady{false};

// The watcher's state, never destroyed: the thread may still wait while the program exits.
struct Watchers {
    std::mutex mutex;
    std::vector<std::function<void()>> pending;
    bool fired = false;
    bool started = false;
};
Watchers& watchers() {
    static Watchers* w = new Watchers;
    return *w;
}

void runWatchers() {
    Watchers& w = watchers();
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(w.mutex);
        w.fired = true;
        // Taken out under the mutex but run after it is released, so that a function may itself
        // call onTerminationRequest without a deadlock.
        due.swap(w.pending);
    }
    for (auto& fn : due) fn();
}

void watch() {
    // The signals go to the other threads; this one only waits for the handler's post.
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The semaphore counts posts, so a signal that came before the wait is not lost. The flag is
    // tested again after each wake because sem_wait can also return with EINTR.
    while (!terminationRequested()) {
        if (::sem_wait(&g_wake) != 0 && errno != EINTR) return;
    }
    runWatchers();
}

void onTerminationSignal(int sig) {
    // The handler can interrupt code that is about to read errno, so its value is put back at the
    // end.
    const int saved = errno;
    int none = 0;
    // Succeeds only while the value is 0: SIGINT after SIGTERM leaves SIGTERM recorded.
    g_signal.compare_exchange_strong(none, sig);
    // The pipe does not block, so a full one drops the byte instead of hanging the handler.
    if (g_pipe[1] >= 0) {
        const char c = 1;
        (void)!::write(g_pipe[1], &c, 1);
    }
    if (g_wakeReady.load()) ::sem_post(&g_wake);
    errno = saved;
}

}  // namespace

int installTerminationHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The pipe and the semaphore come before sigaction, since the handler may run as soon as
        // it is installed. Without a pipe the result is -1 and the flag still works.
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
        if (::sem_init(&g_wake, 0, 0) == 0) g_wakeReady.store(true);
        struct sigaction sa {};
        sa.sa_handler = onTerminationSignal;
        sigemptyset(&sa.sa_mask);
        // Many interrupted system calls resume instead of failing with EINTR, so a blocked thread
        // should also wait on the pipe to notice the request.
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

void endBySignal(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    // A thread started by the watcher inherits its blocked signals, and a blocked signal would
    // stay pending instead of ending the process.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void endIfStuckAfterRequest(std::chrono::milliseconds grace, std::function<std::chrono::milliseconds()> stuckFor,
                            std::function<void()> lastWords) {
    onTerminationRequest([grace, stuckFor = std::move(stuckFor), lastWords = std::move(lastWords)] {
        // Its own thread: the watcher must return promptly to the other requests' functions.
        std::thread([grace, stuckFor, lastWords] {
            const auto requested = std::chrono::steady_clock::now();
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // Both must reach grace: the time since the request and the time stuckFor reports.
                // Work that still moves on is therefore not cut off, however long it takes.
                if (std::chrono::steady_clock::now() - requested >= grace && stuckFor() >= grace) break;
            }
            lastWords();
            endBySignal(terminationSignal());
        }).detach();
    });
}

void onTerminationRequest(std::function<void()> fn) {
    installTerminationHandlers();
    Watchers& w = watchers();
    {
        std::lock_guard lock(w.mutex);
        if (!w.fired) {
            w.pending.push_back(std::move(fn));
            // The thread starts with the first function queued. If the signal came just before,
            // watch sees the flag at once and runs the function without waiting.
            if (!w.started && g_wakeReady.load()) {
                w.started = true;
                std::thread(watch).detach();
            }
            return;
        }
    }
    // The request has been handled already, so fn runs here on the caller's thread, with the mutex
    // released.
    fn();
}

}  // namespace platform
