/*
 * Forwards trial-balance loads, period totals and prior-year loads to the general or the medical
 * engine, picked by the company's iryouHoujin setting. An engine registered through a setter takes
 * precedence over the default one. Nothing remembers the choice between calls, so lines loaded by
 * one engine must be totalled while the same company is still open.
 */
#include "linkage/balancefront.h"

#include "linkage/balancesettings.h"
#include "linkage/medicalbalanceengine.h"

#include <cmath>

namespace linkage {

namespace {

// Not owned: a registered engine must outlive its registration. Null selects the default engine.
BalanceEngine* g_general = nullptr;
BalanceEngine* g_medical = nullptr;

// The engine of the company open at the moment of the call.
BalanceEngine& engineForCurrentCompany() {
    return currentBalanceSettings().iryouHoujin ? medicalBalanceEngine() : generalBalanceEngine();
}

}  // namespace

BalanceEngine& defaultGeneralBalanceEngine();  // the engine over the company database

void setGeneralBalanceEngine(BalanceEngine* engine) { g_general = engine; }
void setMedicalBalanceEngine(BalanceEngine* engine) { g_medical = engine; }

BalanceEngine& generalBalanceEngine() { return g_general ? *g_general : defaultGeneralBalanceEngine(); }

BalanceEngine& medicalBalanceEngine() { return g_medical ? *g_medical : defaultMedicalBalanceEngine(); }

int ZanLineCapacity() { return currentBalanceSettings().iryouHoujin ? MedicalLineCapacity : GeneralLineCapacity; }

void ClearBalanceLine(TBALANCE& line) {
    // Starting from a blank record means a field added to TBALANCE is cleared unless it is carried
    // over here.
    TBALANCE cleared;
    // Kept as they are: the record numbers, the count of summed lines, the comparison and the
    // sub-line array; and the parts of the facility, department and sub-account records that
    // are not cleared.
    cleared.MasterRec = line.MasterRec;
    cleared.SubRec = line.SubRec;
    cleared.SummedCount = line.SummedCount;
    cleared.PriorComparison = line.PriorComparison;
    // Moved, not copied, since line is overwritten below. SubLineCount is not carried over, so it
    // becomes 0 while the old sub-lines stay in the vector.
    cleared.SubLines = std::move(line.SubLines);
    cleared.Facility.Text1 = std::move(line.Facility.Text1);
    cleared.Facility.Value = line.Facility.Value;
    cleared.Facility.Text2 = std::move(line.Facility.Text2);
    cleared.Facility.Text3 = std::move(line.Facility.Text3);
    cleared.Facility.Flag = line.Facility.Flag;
    cleared.Department.Number = line.Department.Number;
    cleared.SubAccount.Numbers[3] = line.SubAccount.Numbers[3];
    line = std::move(cleared);
}

void InitBalanceLines(BalanceLines& lines, SortKeys& sortKeys) {
    // Grows only: a longer key array keeps its length, and its surplus entries are not reset.
    if (sortKeys.size() < lines.size()) sortKeys.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ClearBalanceLine(lines[i]);
        sortKeys[i] = {HiddenKey, static_cast<std::int32_t>(i)};
    }
}

Currency RatioRound(double fraction) {
    double scaled = fraction * 10000000.0;
    // Counts in tenths of a percent, with the half step taking the fraction's sign: 0.12355 gives
    // 1235500, adding 5000 makes 1240500, and 124.05 truncates to 124.
    double t = std::trunc((fraction >= 0 ? scaled + 5000.0 : scaled - 5000.0) / 10000.0);
    // Far beyond any ratio a report shows; keeps the conversion defined.
    constexpr double Limit = 1e14;
    // Must come before the cast: NaN slips through both limit tests, and converting it to an
    // integer is undefined.
    if (std::isnan(t)) t = 0;
    if (t > Limit) t = Limit;
    if (t < -Limit) t = -Limit;
    // Raw units are ten-thousandths, so 124 becomes 124000, which is 12.4. At the limit the
    // product is 1e17, which still fits 64 bits.
    return Currency::fromRaw(static_cast<std::int64_t>(t) * 1000);
}

bool IsIryouDataKbn(std::string_view kindName) { return kindName == "医療法人" || kindName == "個人(クリニック)"; }

void ZanLoadTrialBalance(BalanceLines& lines, SortKeys& sortKeys, const std::string& facilityCode,
                         const std::string& departmentCode, int taxMode, int scope, int reportKind,
                         int closingKind, int allocation, int businessDivision, int generalOption,
                         const std::optional<SubLineRange>& subLineRange) {
    TrialBalanceRequest r;
    r.subLineRange = subLineRange;
    r.facilityCode = facilityCode;
    r.departmentCode = departmentCode;
    r.taxMode = taxMode;
    r.scope = scope;
    r.reportKind = reportKind;
    r.closingKind = closingKind;
    r.allocation = allocation;
    r.businessDivision = businessDivision;
    r.generalOption = generalOption;
    engineForCurrentCompany().loadTrialBalance(lines, sortKeys, r);
}

void ZanCalcPeriodRange(BalanceLines& lines, int openingFlag, int presetRange, int startPeriod, int endPeriod,
                        int businessDivision) {
    PeriodRangeRequest r;
    r.openingFlag = openingFlag;
    r.presetRange = presetRange;
    r.startPeriod = startPeriod;
    r.endPeriod = endPeriod;
    r.businessDivision = businessDivision;
    engineForCurrentCompany().calcPeriodRange(lines, r);
}

void ZanLoadPriorYearAndBudget(BalanceLines& lines, SortKeys& sortKeys, const std::string& facilityCode,
                               const std::string& departmentCode, int taxMode, int scope, int reportKind,
                               int allocation, int businessDivision, int generalOption, int closingKind,
                               int medicalOption) {
    TrialBalanceRequest r;
    r.facilityCode = facilityCode;
    r.departmentCode = departmentCode;
    r.taxMode = taxMode;
    r.scope = scope;
    r.reportKind = reportKind;
    r.allocation = allocation;
    r.businessDivision = businessDivision;
    r.generalOption = generalOption;
    // The closingKind parameter comes after generalOption here but before allocation in
    // ZanLoadTrialBalance; all are int, so swapped arguments compile silently.
    r.closingKind = closingKind;
    engineForCurrentCompany().loadPriorYearAndBudget(lines, sortKeys, r, medicalOption);
}

}  // namespace linkage
