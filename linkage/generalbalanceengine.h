#pragma once
// The general balance engine: the trial-balance load over the SP_SISANHYO procedures of the
// company database and the period-range totals, for every company without the medical layout.
#include "linkage/balanceengine.h"

namespace linkage {

class GeneralBalanceEngine : public BalanceEngine {
public:
    void loadTrialBalance(BalanceLines& lines, SortKeys& sortKeys, const TrialBalanceRequest& request) override;
    void calcPeriodRange(BalanceLines& lines, const PeriodRangeRequest& request) override;
    void loadPriorYearAndBudget(BalanceLines& lines, SortKeys& sortKeys, const TrialBalanceRequest& request,
                                int medicalOption) override;
};

}  // namespace linkage
