#pragma once
// The total-line scheme of the medical-corporation layout: total lines 1-53 gather the account
// lines in a cascade (each total line takes the accounts whose group lies above the group of the
// total line before it and below its own), and twenty-one rules derive the remaining totals and
// line 54. As with the general scheme, the rules are written once over an operations object, so
// that the range totals, the period slots and the budgets apply them to their own amounts.
#include "linkage/balancetypes.h"

#include <bitset>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace linkage {

// Line numbers of the medical layout.
constexpr int MbLastTotalLine = 53;
constexpr int MbDerivedLine = 54;      // derived by the range totals (rule 21)
constexpr int MbLastFixedLine = 60;    // 55-60 are not used
constexpr int MbFirstAccountLine = 61;

// Divisions 2 and 4 gather by Group3 (the accounts' division groups); every other value by
// GroupM1.
constexpr bool mbGathersByGroup3(int businessDivision) { return businessDivision == 2 || businessDivision == 4; }

// The pairs (total line, account line) of the cascade over total lines 1-53, in order: the bound
// starts at "1000"; a total line without GroupM1 gathers nothing and leaves the bound; an account
// whose group text (GroupM1, or Group3 with byGroup3) lies strictly between the bound and the
// total line's own text goes into it; then the bound becomes the total line's GroupM1.
std::vector<std::pair<int, int>> mbGatherPairs(const BalanceLines& lines, bool byGroup3);

struct MbTerm {
    int line;
    int sign;  // +1 or -1
};
using MbTerms = std::initializer_list<MbTerm>;

// Which of the rules 1-21 to apply (bit n for rule n).
using MbRuleSet = std::bitset<22>;
MbRuleSet mbRules(int first, int last);

// Applies the chosen rules in their order. Ops provides:
//   add(t, s)            line t adds line s
//   become(t, terms)     line t becomes the sum of the terms
//   balance(t, terms)    line t becomes the terms' result as a balance (a profit or a remainder)
//   addCount(t, s)       line t's SummedCount adds line s's
//   copy(t, s)           line t takes line s's amounts
//   closingOf(t, terms)  line t's closing becomes the terms' closings
template <class Ops>
void deriveMbTotalLines(Ops& ops, const MbRuleSet& rules) {
    if (rules[1]) ops.add(2, 1);
    if (rules[2]) ops.become(5, {{2, 1}, {3, 1}, {4, 1}});
    if (rules[3]) ops.become(9, {{6, 1}, {7, 1}, {8, 1}});
    if (rules[4]) ops.become(11, {{5, 1}, {9, 1}, {10, 1}});
    if (rules[5]) ops.become(14, {{12, 1}, {13, 1}});
    if (rules[6]) ops.balance(19, {{11, 1}, {14, -1}, {15, -1}, {16, -1}, {17, -1}, {18, -1}, {22, -1}});
    if (rules[7]) ops.become(21, {{18, 1}, {19, 1}});
    if (rules[8]) ops.become(23, {{15, 1}, {16, 1}, {17, 1}, {21, 1}, {22, 1}});
    if (rules[9]) ops.become(24, {{14, 1}, {23, 1}});
    if (rules[10]) {
        ops.addCount(26, 25);
        ops.addCount(28, 27);
        ops.addCount(30, 29);
    }
    if (rules[11]) {
        ops.add(26, 25);
        ops.add(28, 27);
        ops.add(30, 29);
    }
    if (rules[12]) ops.become(32, {{26, 1}, {28, 1}, {30, 1}, {31, 1}});
    if (rules[13]) ops.become(41, {{33, 1}, {34, 1}, {35, 1}, {36, 1}, {37, 1}, {38, 1}, {39, 1}, {40, 1}});
    if (rules[14]) ops.balance(42, {{32, 1}, {41, -1}});
    if (rules[15]) ops.balance(45, {{42, 1}, {43, 1}, {44, -1}});
    if (rules[16]) ops.balance(48, {{45, 1}, {46, 1}, {47, -1}});
    if (rules[17]) ops.balance(49, {{48, 1}, {49, -1}});
    if (rules[18]) ops.balance(50, {{49, 1}, {50, 1}});
    if (rules[19]) ops.balance(53, {{50, 1}, {51, 1}, {52, -1}});
    if (rules[20]) ops.copy(20, 49);
    if (rules[21]) ops.closingOf(MbDerivedLine, {{49, 1}, {45, -1}, {46, -1}});
}

// The period totals of one slot (-32..16): StartOpening of lines 0-60 and the slot of lines
// 0-53 start from zero; the cascade (by Group3 for divisions 2 and 4) gathers the slot's balance
// and movement and StartOpening; rules 1-9 and 11-20 derive the slot; the ratios against lines
// 11, 24 and 32 (by GroupM1), where a ratio beyond 9999.0 or -999.0 becomes 0.
void SumMbPeriodTotals(BalanceLines& lines, int slot, int businessDivision);

// The budget totals of one budget period (1-15): the cascade by GroupM1 and the profit rules.
void SumMbBudgetTotals(BalanceLines& lines, int period);

// StartOpening of the balance-sheet totals (rules 1-9).
void DeriveMbStartOpenings(BalanceLines& lines);

// A group code read as a number; 0 when it is not one.
int mbGroupNumber(const std::string& groupCode);

}  // namespace linkage
