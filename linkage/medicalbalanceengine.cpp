/*
 * Runs the medical balance work in database transactions: loads and past figures in the snapshot,
 * names for the period totals in the normal one. Every step writes into the caller's lines, so the
 * trial balance must be loaded before the prior years and budgets are added.
 */
#include "linkage/medicalbalanceengine.h"

#include "db/transaction.h"
#include "linkage/balanceerrors.h"
#include "linkage/balancesettings.h"
#include "linkage/datamoduleengine.h"
#include "linkage/dbmedicalbalance.h"

#include <stdexcept>

namespace linkage {

BalanceEngine& defaultMedicalBalanceEngine() {
    static DataModuleEngine<MedicalBalanceEngine> engine;
    return engine;
}

MedicalBalanceEngine::MedicalBalanceEngine(db::Transaction& snapshot, db::Transaction& normal)
    : m_snapshot(snapshot), m_normal(normal) {}

void MedicalBalanceEngine::loadTrialBalance(BalanceLines& lines, SortKeys& sortKeys,
                                            const TrialBalanceRequest& request) {
    LoadInSnapshot(m_snapshot, [&] {
        DbMbTrialBalanceReader reader(m_snapshot);
        LoadMbTrialBalanceFrom(reader, lines, sortKeys, request);
    });
}

void MedicalBalanceEngine::calcPeriodRange(BalanceLines& lines, const PeriodRangeRequest& request) {
    db::TransactionGuard guard(m_normal);
    DbMbTotalNameSource names(m_normal);
    CalcMbPeriodRange(lines, request.openingFlag, request.presetRange, request.startPeriod, request.endPeriod,
                      request.businessDivision, currentBalanceSettings(), names);
    // A failed name query is reported through this flag, not by an exception, so the totals are
    // already complete when the transaction's end is chosen.
    if (names.failed())
        guard.rollback();
    else
        guard.commit();
}

void MedicalBalanceEngine::loadPriorYearAndBudget(BalanceLines& lines, SortKeys& sortKeys,
                                                  const TrialBalanceRequest& request, int medicalOption) {
    // The request passes unchanged; medicalOption matters only to the second step.
    loadTrialBalance(lines, sortKeys, request);
    ReadInSnapshot(m_snapshot, [&] {
        DbMbPriorBudgetReader reader(m_snapshot);
        LoadMbPriorYearAndBudgetFrom(reader, lines, request, medicalOption, currentBalanceSettings());
    });
}

}  // namespace linkage
