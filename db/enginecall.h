#pragma once
// How long the user-interface thread has been inside one call into the engine. A call that does
// not come back (an engine waiting for a mutex that a killed engine left held in its lock folder)
// leaves that thread deaf to everything, the request to end included; the program's end looks
// here to tell such a thread from one that is merely busy.
#include <chrono>

namespace db {

// Makes the calling thread the one whose calls into the engine watchedEngineCallDuration()
// measures (the program's user-interface thread; one thread per process).
void watchEngineCallsOfThisThread();

// How long the watched thread has been inside its current call into the engine; zero while it is
// outside one. Safe from any thread.
std::chrono::milliseconds watchedEngineCallDuration();

}  // namespace db
