#pragma once
// The three operations every balance engine offers, over the same line and key arrays. The
// general engine and the medical-corporation engine implement them for their layouts; the front
// (balancefront.h) picks one by the company's settings and forwards each request to it.
#include "linkage/balancetypes.h"

#include <string>

namespace linkage {

// The arguments of a trial-balance load. Each engine takes what its layout uses: the general
// engine ignores businessDivision, the medical engine generalOption.
struct TrialBalanceRequest {
    std::string facilityCode = " ";
    std::string departmentCode = " ";
    int taxMode = 0;        // passed as TAX: 0 tax included, 1 excluded
    int scope = 0;
    int reportKind = 0;
    int closingKind = 2;
    int allocation = 0;     // HAIBUN of the department procedures
    int businessDivision = 0;
    int generalOption = 0;
    // The range the caller will total: the standard layout's sub-lines then keep only their
    // range figures (see TrialBalanceReadOptions). Engines may ignore it.
    std::optional<SubLineRange> subLineRange;
};

struct PeriodRangeRequest {
    int openingFlag = 0;
    int presetRange = 0;
    int startPeriod = 1;    // period numbers 1-16
    int endPeriod = 16;
    int businessDivision = 0;
};

class BalanceEngine {
public:
    virtual ~BalanceEngine() = default;
    // Clears the lines, loads the current year's trial balance, names the total lines and sorts
    // the keys. The arrays grow when the company has more accounts than they hold.
    virtual void loadTrialBalance(BalanceLines& lines, SortKeys& sortKeys, const TrialBalanceRequest& request) = 0;
    // Totals the loaded lines over a range of periods.
    virtual void calcPeriodRange(BalanceLines& lines, const PeriodRangeRequest& request) = 0;
    // Loads the trial balance and then the prior years' and the budget figures.
    virtual void loadPriorYearAndBudget(BalanceLines& lines, SortKeys& sortKeys, const TrialBalanceRequest& request,
                                        int medicalOption) = 0;
};

// The engines the front forwards to. The general engine serves every company that does not keep
// the medical layout, the medical engine the others. Passing nullptr restores the engine of the
// data module's company database (which throws std::logic_error while there is no data module).
// Not owned.
void setGeneralBalanceEngine(BalanceEngine* engine);
void setMedicalBalanceEngine(BalanceEngine* engine);
BalanceEngine& generalBalanceEngine();
BalanceEngine& medicalBalanceEngine();

}  // namespace linkage
