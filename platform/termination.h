#pragma once
// SIGTERM, SIGINT and SIGHUP ask the program to end: a handler notes the request and makes a pipe
// readable, so that the event loop can wind the program down (cancel, release, answer) and long
// steps can look at the request between their parts. Nothing else happens in the handler.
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

// Runs fn once, on a watcher thread of its own, as soon as a request arrives (at once when one
// has already arrived): for what must happen while the thread that would look at the request is
// blocked in a long call, such as cancelling the database statement it waits for. fn must be
// safe to call from any thread and return promptly. Installs the handlers when they are not.
void onTerminationRequest(std::function<void()> fn);

}  // namespace platform
