/*
 * Destroying a reaper polls for the child's exit 200 times, 10 ms apart, before it kills and
 * blocks.
 */
#include "platform/childreaper.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <time.h>

namespace platform {

ChildReaper::~ChildReaper() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    const timespec pause{0, 10'000'000};
    for (int i = 0; i < 200; ++i) {
        const pid_t r = ::waitpid(m_pid, nullptr, WNOHANG);
        // ECHILD also ends the wait: no child is left to collect.
        if (r == m_pid || (r < 0 && errno != EINTR)) return;
        ::nanosleep(&pause, nullptr);
    }
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace platform
