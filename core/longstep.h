#pragma once
// The one runner of the long steps. Work that blocks runs off the user-interface thread while
// that thread's event loop keeps turning: windows repaint, wait boxes and progress move, timers
// fire. Meanwhile no input reaches any window (keys, mouse, a window's close), so that no second
// click starts a second step, and the busy cursor shows. The caller waits for the end as before
// and gets the work's result, or its exception, on its own thread: messages come in the order
// and with the answers of a direct call.
//
// What may leave the user-interface thread (run):
//   - network calls: FTP commands and transfers, the requests to the relay web host and to the
//     analysis service, on connection objects nothing else uses meanwhile;
//   - the engine's services (backup, restore) on the service connection the work opens itself;
//   - statements on a database connection the work opens and closes itself (a company's chart
//     counted beside the data module's connection, a restored company's operation history);
//   - helper processes (gbak, isql, the check program): the wait for their end;
//   - file work (archive, cipher, zip) and pauses.
// What may not:
//   - anything on a database connection or transaction that the user-interface thread opened
//     (DM's, a screen's own, a loader's): statements, commits, connects, disconnects;
//   - messages, questions, dialogs, widgets, step boxes;
//   - writing the system's globals (SystemDef, AccInf, DM ...): the work reads what it was given.
// Work that must stay (a long run of statements on such a connection) calls keepAnswering()
// between its parts instead.
//
// Without an application object, off its thread, or inside another long step, the work runs
// directly on the calling thread.
//
// The end of the program: a termination request (platform/termination.h) reaches the work at its
// safe points through stopRequested(): a transfer breaks off (libcurl's progress callback), a
// wait for a reply gives up, and the step ends as that step's failure; its rollback then runs
// inside a Finishing scope, where the request is not seen. Work without a safe point (a service
// backup or restore, a helper process) runs to its end: none is cut off. The runner itself does
// not return before its work has ended, also when the request ends the application's event loops.
#include <functional>

namespace longstep {

// Runs work as above and rethrows what it threw.
void run(const std::function<void()>& work);

// For work on the user-interface thread between its parts: lets the event loop turn (at most
// every few tens of milliseconds), with input kept from the windows. Elsewhere nothing.
void keepAnswering();

// True once the program is asked to end, outside a Finishing scope: work stops at its next safe
// point. Safe from any thread.
bool stopRequested();

// While one exists, stopRequested() answers false: the clean-up of a step that was broken off
// (its remote and local files set back) runs to its end, each call bounded by its own time-outs.
class Finishing {
public:
    Finishing();
    ~Finishing();
    Finishing(const Finishing&) = delete;
    Finishing& operator=(const Finishing&) = delete;
};

}  // namespace longstep
