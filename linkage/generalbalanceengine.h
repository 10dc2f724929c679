#pragma once
// The general balance engine: the trial-balance load over the SP_SISANHYO procedures of the
// company database and the period-range totals, for every company without the medical layout.
#include "linkage/balanceengine.h"

namespace db {
class Transaction;
}

namespace linkage {

class GeneralBalanceEngine : public BalanceEngine {
public:
    // snapshot: the company database's snapshot transaction, in which a load reads the whole
    // trial balance consistently; normal: its default transaction, for the profit lines' names.
    GeneralBalanceEngine(db::Transaction& snapshot, db::Transaction& normal);

    // A database failure is shown ("試算表読込") and then raised as TrialBalanceLoadError, with the
    // snapshot rolled back; any other failure rolls back and passes on.
    void loadTrialBalance(BalanceLines& lines, SortKeys& sortKeys, const TrialBalanceRequest& request) override;
    // The names of the profit lines are read in the default transaction (started and committed
    // here when it was not active); a database failure is logged (HandleDbError, source
    // "pcBalanceSheet_Calcu"), what was started here is rolled back, and the failure passes on.
    void calcPeriodRange(BalanceLines& lines, const PeriodRangeRequest& request) override;
    // Loads the trial balance (failures as there), then the two prior years and the budgets in
    // the snapshot transaction; a failure after the load passes to the caller, after what was
    // started here is rolled back.
    void loadPriorYearAndBudget(BalanceLines& lines, SortKeys& sortKeys, const TrialBalanceRequest& request,
                                int medicalOption) override;

private:
    db::Transaction& m_snapshot;
    db::Transaction& m_normal;
};

}  // namespace linkage
