#include "linkage/generalbalanceengine.h"

#include <stdexcept>

namespace linkage {

BalanceEngine& defaultGeneralBalanceEngine() {
    static GeneralBalanceEngine engine;
    return engine;
}

void GeneralBalanceEngine::loadTrialBalance(BalanceLines&, SortKeys&, const TrialBalanceRequest&) {
    throw std::logic_error("the trial-balance load needs the company database");
}

void GeneralBalanceEngine::calcPeriodRange(BalanceLines&, const PeriodRangeRequest&) {
    throw std::logic_error("the period-range totals need the company database");
}

void GeneralBalanceEngine::loadPriorYearAndBudget(BalanceLines&, SortKeys&, const TrialBalanceRequest&, int) {
    throw std::logic_error("the prior-year and budget figures are not available");
}

}  // namespace linkage
