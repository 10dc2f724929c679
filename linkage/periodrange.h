#pragma once
// Totals over a period range: from the per-period arrays that the trial-balance load filled,
// every line's opening, debit, credit and closing for the range, the composition ratios, the
// prior-year comparison, the gathering of the account lines into the total lines and the
// derivation of the remaining total lines. It touches nothing but the lines, except for the names
// of the five profit lines, which it asks of a name source.
#include "linkage/balancesettings.h"
#include "linkage/balancetypes.h"
#include "linkage/trialbalance.h"

#include <optional>
#include <string>

namespace linkage {

// Where the profit lines' names by sign come from: the rows of ACCTOTALNAME.
class TotalNameSource {
public:
    virtual ~TotalNameSource() = default;
    // The row of this group code, or nullopt when there is none.
    virtual std::optional<TotalNameRow> find(const std::string& kGroup) = 0;
};

// Computes the range fields of every line and sub-line and of the total lines. presetRange 1-6
// replaces startPeriod and endPeriod by a quarter or a half year; 0, -1 and 7 take them as given.
void CalcPeriodRange(BalanceLines& lines, int openingFlag, int presetRange, int startPeriod, int endPeriod,
                     const BalanceSettings& settings, TotalNameSource& names);

// Adds account line a into total line t: debit and credit always, opening, closing and
// comparison by a's kind.
void AddLineToTotal(TBALANCE& t, const TBALANCE& a);

// The name of a total line by the sign of its amount: with MODIFY 1 the plus or minus name (and
// "金額" when kingakuPlus is 1), otherwise the plus name; without a row the current name.
std::string TotalLineName(const std::optional<TotalNameRow>& row, const std::string& currentName, Currency amount,
                          int kingakuPlus);

// A whole amount rounded up (HasuRound mode 1): a positive amount with a fraction goes to the
// next whole amount; a negative one goes toward zero.
Currency roundUpToWhole(Currency amount);

// Composition ratios are held between -999.0 and 9999.0.
Currency clampRatio(Currency ratio);

// A sub-line's closing as a percentage of its line's closing, one decimal: the per-mille value
// rounded up to a whole number, then a tenth of it, limited as every ratio; 0 when the line
// closes at 0.
Currency SubLineRatio(Currency sub, Currency line);

}  // namespace linkage
