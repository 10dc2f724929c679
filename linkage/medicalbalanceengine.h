#pragma once
// The medical-corporation engine: the trial-balance load over the medical procedures of the
// company database, the period-range totals of the medical layout and its prior-year and budget
// figures, for every company whose settings mark the medical layout (DATATYPE 3, CODETYPE 1).
#include "linkage/balanceengine.h"

namespace db {
class Transaction;
}

namespace linkage {

class MedicalBalanceEngine : public BalanceEngine {
public:
    // snapshot: the company database's snapshot transaction, in which a load reads consistently;
    // normal: its default transaction, for the names of the profit lines.
    MedicalBalanceEngine(db::Transaction& snapshot, db::Transaction& normal);

    // A database failure is shown ("試算表読込") and then raised as TrialBalanceLoadError, with the
    // snapshot rolled back; any other failure rolls back and passes on.
    void loadTrialBalance(BalanceLines& lines, SortKeys& sortKeys, const TrialBalanceRequest& request) override;
    // The names of the profit lines are read in the default transaction (started and committed
    // here when it was not active; rolled back instead after a failure of the names, which is
    // shown as "合計名称読込" while the totals go on).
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

// The medical engine over the data module's company database (the front's default).
BalanceEngine& defaultMedicalBalanceEngine();

}  // namespace linkage
