#pragma once
// The period-range totals of the medical-corporation layout: every line's opening, debit, credit
// and closing over a range of periods, the prior-year comparison, the carry-forward of the
// balance sheet into the retained-earnings account for ranges that do not start the year, the
// cascade of the total lines, the twenty-one derivation rules, the names of the profit lines by
// sign and the composition ratios. It touches nothing but the lines, except for the names, which
// it asks of a name source.
#include "linkage/balancesettings.h"
#include "linkage/balancetypes.h"
#include "linkage/medicalscheme.h"
#include "linkage/trialbalance.h"

#include <optional>
#include <string>

namespace linkage {

// The names of the medical total lines by sign: the row of ACCTOTALNAME of a group code that
// belongs to the business division.
class MbTotalNameSource {
public:
    virtual ~MbTotalNameSource() = default;
    virtual std::optional<TotalNameRow> find(const std::string& kGroup, int businessDivision) = 0;
};

// The name of a line: for the profit lines ("3480", "6950", "7300", "8300", "9280", "9380",
// "9600") the plus or minus name by the sign of the closing (MODIFY 1; "医業" becomes "事業" for
// the corporation as a whole, divisions 0 and 255) or the plus name; otherwise, or without a row,
// the name as it is.
std::string MbTotalName(MbTotalNameSource& names, const std::string& groupCode, const std::string& name,
                        Currency closing, int businessDivision);

// Computes the range fields of every line and sub-line and of the total lines. Shows "事業区分の
// 設定が必要です。" for a business division it does not know and "期間番号は「1～16」です。" for a
// start before period 1; the computation goes on after either.
void CalcMbPeriodRange(BalanceLines& lines, int openingFlag, int presetRange, int startPeriod, int endPeriod,
                       int businessDivision, const BalanceSettings& settings, MbTotalNameSource& names);

}  // namespace linkage
