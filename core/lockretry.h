#pragma once
// Several clerks write the same rows of the system database at once (the sign-on list, their
// settings): a transaction that meets another's uncommitted change fails at once (nowait), and
// a row that another inserted meanwhile collides with our insert. Both are transient, so the
// writers run their work again after a short random pause, a bounded number of times; only a
// conflict that outlasts the tries reaches the caller, which reports it.
#include "db/error.h"
#include "db/transaction.h"

#include <utility>

namespace lockretry {

inline constexpr int kAttempts = 8;

// Lock conflict, deadlock, update conflict, lock time-out, a key another transaction has just
// committed, or a row it has just erased under our delete or update.
bool isTransient(const db::Error& error);

// Sleeps a random while that grows with the attempt (1, 2, ...), at most a few tenths of a second.
void pause(int attempt);

// Runs work (which reads before it writes, so that it may run again) in tr. When tr is inactive it
// is started, work runs and tr is committed; a transient failure rolls tr back, pauses and starts
// over. When tr is already active the work joins it and a transient failure runs only the work
// again in the same transaction: the failed statement undid itself, and a read-committed
// transaction sees the other clerk's row once it is committed. Other failures, and the last
// transient one, are thrown with tr rolled back when it was started here.
template <class Work>
void run(db::Transaction& tr, Work&& work) {
    const bool joined = tr.isActive();
    for (int attempt = 1;; ++attempt) {
        try {
            if (!joined) tr.start();
            work();
            if (!joined) tr.commit();
            return;
        } catch (const db::Error& e) {
            if (!joined && tr.isActive()) tr.rollback();
            if (attempt >= kAttempts || !isTransient(e)) throw;
        } catch (...) {
            if (!joined && tr.isActive()) tr.rollback();
            throw;
        }
        pause(attempt);
    }
}

}  // namespace lockretry
