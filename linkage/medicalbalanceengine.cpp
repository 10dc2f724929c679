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
    try {
        if (m_snapshot.isActive()) m_snapshot.commit();
        m_snapshot.start();
        DbMbTrialBalanceReader reader(m_snapshot);
        LoadMbTrialBalanceFrom(reader, lines, sortKeys, request);
        m_snapshot.commit();
    } catch (const db::Error& e) {
        rollbackQuietly(m_snapshot);
        ShowBalanceDbError(e, "試算表読込");
        throw TrialBalanceLoadError(std::string("試算表読込: ") + e.what());
    } catch (...) {
        rollbackQuietly(m_snapshot);
        throw;
    }
}

void MedicalBalanceEngine::calcPeriodRange(BalanceLines& lines, const PeriodRangeRequest& request) {
    db::TransactionGuard guard(m_normal);
    DbMbTotalNameSource names(m_normal);
    CalcMbPeriodRange(lines, request.openingFlag, request.presetRange, request.startPeriod, request.endPeriod,
                      request.businessDivision, currentBalanceSettings(), names);
    if (names.failed())
        guard.rollback();
    else
        guard.commit();
}

void MedicalBalanceEngine::loadPriorYearAndBudget(BalanceLines& lines, SortKeys& sortKeys,
                                                  const TrialBalanceRequest& request, int medicalOption) {
    loadTrialBalance(lines, sortKeys, request);
    const bool started = !m_snapshot.isActive();
    if (started) m_snapshot.start();
    try {
        DbMbPriorBudgetReader reader(m_snapshot);
        LoadMbPriorYearAndBudgetFrom(reader, lines, request, medicalOption, currentBalanceSettings());
        if (started) m_snapshot.commit();
    } catch (...) {
        if (started) rollbackQuietly(m_snapshot);
        throw;
    }
}

}  // namespace linkage
