#pragma once
// SIGTERM, SIGINT and SIGHUP ask the program to end: a handler notes the request and makes a pipe
// readable, so that the event loop can wind the program down (cancel, release, answer) and long
// steps can look at the request between their parts. Nothing else happens in the handler.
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

}  // namespace platform
