#pragma once
// The one entry through which the balance loader asks for account balances. A company keeps the
// general layout or the medical-corporation layout; the front picks the engine from the company
// settings at every call, sizes and clears the line arrays, and offers the percentage rounding
// both engines use.
#include "linkage/balanceengine.h"
#include "linkage/balancetypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace linkage {

// Minimum number of balance lines to allocate: 700 for the medical layout, 500 otherwise.
int ZanLineCapacity();

// Clears every line and gives entry i the hidden key and line number i. The key array is made at
// least as long as the line array.
void InitBalanceLines(BalanceLines& lines, SortKeys& sortKeys);

// Empties the texts and zeroes the numbers of one line; MasterRec, SubRec, SummedCount,
// PriorComparison and the sub-line array keep their values.
void ClearBalanceLine(TBALANCE& line);

// A fraction as a percentage with one decimal, rounded half away from zero (0.12355 -> 12.4).
Currency RatioRound(double fraction);

// True for the data kinds of the medical layout, "医療法人" and "個人(クリニック)", exactly.
bool IsIryouDataKbn(std::string_view kindName);

// Forwarders: each reads the layout flag once and calls exactly one engine.
void ZanLoadTrialBalance(BalanceLines& lines, SortKeys& sortKeys, const std::string& facilityCode,
                         const std::string& departmentCode, int taxMode, int scope, int reportKind,
                         int closingKind, int allocation, int businessDivision, int generalOption,
                         const std::optional<SubLineRange>& subLineRange = std::nullopt);
void ZanCalcPeriodRange(BalanceLines& lines, int openingFlag, int presetRange, int startPeriod, int endPeriod,
                        int businessDivision);
void ZanLoadPriorYearAndBudget(BalanceLines& lines, SortKeys& sortKeys, const std::string& facilityCode,
                               const std::string& departmentCode, int taxMode, int scope, int reportKind,
                               int allocation, int businessDivision, int generalOption, int closingKind,
                               int medicalOption);

}  // namespace linkage
