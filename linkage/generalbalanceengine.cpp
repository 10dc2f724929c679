/*
 * Runs the general balance work in database transactions. A load reads its settings and rows in
 * the snapshot transaction; the period totals take their names from the normal one. The prior-year
 * step loads the trial balance first, then adds past figures and budgets to the same lines.
 */
#include "linkage/generalbalanceengine.h"

#include "core/dberror.h"
#include "db/transaction.h"
#include "linkage/balanceerrors.h"
#include "linkage/balancesettings.h"
#include "linkage/datamoduleengine.h"
#include "linkage/dbpriorbudget.h"
#include "linkage/dbtrialbalance.h"

#include <stdexcept>

namespace linkage {

// A function-local static: the engine is built on the first call, and later calls return the same
// object.
BalanceEngine& defaultGeneralBalanceEngine() {
    static DataModuleEngine<GeneralBalanceEngine> engine;
    return engine;
}

GeneralBalanceEngine::GeneralBalanceEngine(db::Transaction& snapshot, db::Transaction& normal)
    : m_snapshot(snapshot), m_normal(normal) {}

void GeneralBalanceEngine::loadTrialBalance(BalanceLines& lines, SortKeys& sortKeys,
                                            const TrialBalanceRequest& request) {
    LoadInSnapshot(m_snapshot, [&] {
        const BalanceSettings settings = currentBalanceSettings();
        DbTrialBalanceReader reader(m_snapshot, settings);
        LoadTrialBalanceFrom(reader, lines, sortKeys, request, settings);
    });
}

void GeneralBalanceEngine::calcPeriodRange(BalanceLines& lines, const PeriodRangeRequest& request) {
    // Declared outside the try block, so a database error is logged before the guard leaves scope
    // and rolls back.
    db::TransactionGuard guard(m_normal);
    try {
        DbTotalNameSource names(m_normal);
        CalcPeriodRange(lines, request.openingFlag, request.presetRange, request.startPeriod, request.endPeriod,
                        currentBalanceSettings(), names);
        guard.commit();
    } catch (const db::Error& e) {
        // Logged; shown only when the connection is lost. The guard rolls back what it started.
        HandleDbError(e, "pcBalanceSheet_Calcu", "");
        throw;
    }
}

void GeneralBalanceEngine::loadPriorYearAndBudget(BalanceLines& lines, SortKeys& sortKeys,
                                                  const TrialBalanceRequest& request, int) {
    // The load takes the adapted request, while the past figures below take the caller's own. The
    // unnamed last argument has no effect here.
    loadTrialBalance(lines, sortKeys, PriorYearTrialBalanceRequest(request));
    // The load has committed its snapshot; the past figures are read in a snapshot of their own.
    ReadInSnapshot(m_snapshot, [&] {
        DbPriorBudgetReader reader(m_snapshot);
        LoadPriorYearAndBudgetFrom(reader, lines, request, currentBalanceSettings());
    });
}

}  // namespace linkage
