#pragma once
// SIGTERM, SIGINT and SIGHUP ask the program to end: a handler notes the request and makes a pipe
// readable, so that the event loop can wind the program down (cancel, release, answer) and long
// steps can look at the request between their parts. Nothing else happens in the handler.
#include <chrono>
#include <functional>
#include <stdexcept>

namespace platform {

// Installs the handlers (once; later calls return the same descriptor). Returns the read end
// of the pipe that becomes readable at a request (non-blocking, close-on-exec).
int installTerminationHandlers();

// A request has arrived (safe to ask from any thread).
bool terminationRequested();
// The signal of the request, 0 before one.
int terminationSignal();

// A step that gives up because the program is asked to end.
class TerminationRequested : public std::runtime_error {
public:
    TerminationRequested() : std::runtime_error("the program is asked to end") {}
};

// Throws TerminationRequested once a request has arrived.
void throwIfTerminationRequested();

// A request the program cannot heed because its main thread is stuck in a call that does not
// return (the engine waiting for a mutex a killed engine left held in its lock folder): once
// stuckFor() (how long that thread has been in its current call) and the time since the request
// have both reached grace, lastWords() runs (what can still be undone: the caller's answer, this
// process's own folders) and the process ends as the signal ends a program without a handler.
// A thread that is merely busy comes back to its event loop and ends the program itself. Safe to
// call once, before or after a request.
void endIfStuckAfterRequest(std::chrono::milliseconds grace, std::function<std::chrono::milliseconds()> stuckFor,
                            std::function<void()> lastWords);

// Ends the process as sig ends a program that has no handler for it (at once, no clean-up).
[[noreturn]] void endBySignal(int sig);

// Runs fn once, on a watcher thread of its own, as soon as a request arrives (at once when one
// has already arrived): for what must happen while the thread that would look at the request is
// blocked in a long call, such as cancelling the database statement it waits for. fn must be
// safe to call from any thread and return promptly. Installs the handlers when they are not.
void onTerminationRequest(std::function<void()> fn);

}  // namespace platform
