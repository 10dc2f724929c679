#pragma once
// A helper process (isql, gbak, the check program) is waited for on every way out: a caller
// that leaves its wait by an exception (a failure in the events it handles meanwhile) must not
// leave the child behind, neither as a zombie nor as a program still at work on files the caller
// has given up.
#include <sys/types.h>

namespace platform {

class ChildReaper {
public:
    explicit ChildReaper(pid_t pid) : m_pid(pid) {}
    // Unless reaped: asks the child to end (SIGTERM, SIGKILL after two seconds) and waits for it.
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    // The caller's own wait has collected the child.
    void reaped() { m_pid = -1; }

private:
    pid_t m_pid;
};

}  // namespace platform
