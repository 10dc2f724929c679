#pragma once
// A balance engine over the data module's company database, resolved at every request so that it
// follows the data module the program has at that moment. Engine is built from the snapshot and
// the normal transaction of the company database.
#include "core/datamodule.h"
#include "db/transaction.h"
#include "linkage/balanceengine.h"
#include "linkage/balanceerrors.h"

#include <stdexcept>
#include <string>

namespace linkage {

template <class Engine>
class DataModuleEngine : public BalanceEngine {
public:
    void loadTrialBalance(BalanceLines& lines, SortKeys& sortKeys, const TrialBalanceRequest& request) override {
        engine().loadTrialBalance(lines, sortKeys, request);
    }
    void calcPeriodRange(BalanceLines& lines, const PeriodRangeRequest& request) override {
        engine().calcPeriodRange(lines, request);
    }
    void loadPriorYearAndBudget(BalanceLines& lines, SortKeys& sortKeys, const TrialBalanceRequest& request,
                                int medicalOption) override {
        engine().loadPriorYearAndBudget(lines, sortKeys, request, medicalOption);
    }

private:
    static Engine engine() {
        if (!DM) throw std::logic_error("the balance engine needs the data module");
        return Engine(DM->IBTransactionDATSS, DM->IBTransactionDAT);
    }
};

// Rolls a transaction back where it is still active; a connection that is gone has ended it
// anyway.
inline void rollbackQuietly(db::Transaction& tr) {
    try {
        if (tr.isActive()) tr.rollback();
    } catch (const db::Error&) {
    }
}

// The trial-balance load of an engine in a fresh snapshot: a snapshot left active is committed
// first; a database error is shown and ends the load as a TrialBalanceLoadError.
template <class Load>
void LoadInSnapshot(db::Transaction& snapshot, Load&& load) {
    try {
        if (snapshot.isActive()) snapshot.commit();
        snapshot.start();
        load();
        snapshot.commit();
    } catch (const db::Error& e) {
        rollbackQuietly(snapshot);
        ShowBalanceDbError(e, "試算表読込");
        throw TrialBalanceLoadError(std::string("試算表読込: ") + e.what());
    } catch (...) {
        rollbackQuietly(snapshot);
        throw;
    }
}

// Reads in the snapshot, which is started here and ends here when it was not active.
template <class Read>
void ReadInSnapshot(db::Transaction& snapshot, Read&& read) {
    const bool started = !snapshot.isActive();
    if (started) snapshot.start();
    try {
        read();
        if (started) snapshot.commit();
    } catch (...) {
        if (started) rollbackQuietly(snapshot);
        throw;
    }
}

}  // namespace linkage
