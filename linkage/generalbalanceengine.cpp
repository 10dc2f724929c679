#include "linkage/generalbalanceengine.h"

#include "db/transaction.h"
#include "linkage/balanceerrors.h"
#include "linkage/balancesettings.h"
#include "linkage/dbtrialbalance.h"

#include <stdexcept>

namespace linkage {

namespace {

void rollbackQuietly(db::Transaction& tr) {
    try {
        if (tr.isActive()) tr.rollback();
    } catch (const db::Error&) {
        // A connection that is gone has ended the transaction anyway.
    }
}

}  // namespace

// The engine of the company database the program has connected. It is installed where that
// connection is made (setGeneralBalanceEngine); without it the front has nothing to read.
BalanceEngine& defaultGeneralBalanceEngine() {
    throw std::logic_error("the company database is not connected to the balance engine");
}

GeneralBalanceEngine::GeneralBalanceEngine(db::Transaction& snapshot, db::Transaction& normal)
    : m_snapshot(snapshot), m_normal(normal) {}

void GeneralBalanceEngine::loadTrialBalance(BalanceLines& lines, SortKeys& sortKeys,
                                            const TrialBalanceRequest& request) {
    try {
        if (m_snapshot.isActive()) m_snapshot.commit();
        m_snapshot.start();
        const BalanceSettings settings = currentBalanceSettings();
        DbTrialBalanceReader reader(m_snapshot, settings);
        LoadTrialBalanceFrom(reader, lines, sortKeys, request, settings);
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

void GeneralBalanceEngine::calcPeriodRange(BalanceLines& lines, const PeriodRangeRequest& request) {
    db::TransactionGuard guard(m_normal);
    DbTotalNameSource names(m_normal);
    CalcPeriodRange(lines, request.openingFlag, request.presetRange, request.startPeriod, request.endPeriod,
                    currentBalanceSettings(), names);
    guard.commit();
}

void GeneralBalanceEngine::loadPriorYearAndBudget(BalanceLines&, SortKeys&, const TrialBalanceRequest&, int) {
    throw std::logic_error("the prior-year and budget figures are not available");
}

}  // namespace linkage
