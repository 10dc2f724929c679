#pragma once
// The total-line scheme of the general layout: which total line gathers an account (by its
// GroupM2 between two codes, both excluded, first match wins) and the seventeen rules that
// derive the remaining total lines from the gathered ones. The rules are written once, over an
// operations object, so that each report (range totals, prior-year slots, budgets) applies them
// to its own amounts.
#include <bitset>
#include <initializer_list>
#include <string_view>

namespace linkage {

enum class GatherScheme {
    PeriodRange,  // line 34 from "5790"
    PriorYear,    // line 34 from "5780"
    Budget,       // as PriorYear, rows from line 28 on only
};

// The total line that gathers an account of this GroupM2, or 0 when no row matches.
int gatherTargetLine(std::string_view groupM2, GatherScheme scheme = GatherScheme::PeriodRange);

struct DeriveTerm {
    int line;
    int sign;  // +1 or -1
};
using DeriveTerms = std::initializer_list<DeriveTerm>;

// Which of the rules 1-17 to apply (bit n for rule n).
using DeriveRuleSet = std::bitset<18>;
DeriveRuleSet deriveRules(int first, int last);

// Applies the chosen derivation rules in their order. Ops provides:
//   add(t, s)                 line t adds line s
//   become(t, terms)          line t becomes the sum of the terms
//   balance(t, terms)         line t becomes the terms' result by subtraction (a balance rule)
//   balancing(b, terms)       the balancing account line b of a corporation takes the result
//   copy(t, s)                line t becomes equal to line s
// balancingLine is the last account line of group "3340" (0 when there is none).
template <class Ops>
void deriveTotalLines(Ops& ops, bool corporation, int balancingLine, DeriveRuleSet rules) {
    if (rules[1]) ops.add(2, 1);
    if (rules[2]) ops.become(5, {{2, 1}, {3, 1}, {4, 1}});
    if (rules[3]) ops.become(9, {{6, 1}, {7, 1}, {8, 1}});
    if (rules[4]) ops.become(11, {{5, 1}, {9, 1}, {10, 1}});
    if (rules[5]) ops.become(15, {{12, 1}, {13, 1}, {14, 1}});
    if (rules[6]) ops.become(19, {{17, 1}, {18, 1}});
    if (corporation) {
        if (rules[7]) {
            ops.balancing(balancingLine, {{11, 1}, {15, -1}, {16, -1}, {19, -1}, {20, -1}, {21, -1},
                                          {23, -1}, {24, -1}, {25, -1}});
            ops.add(21, balancingLine);
            ops.become(22, {{20, 1}, {21, 1}});
            ops.add(23, 16);
            ops.add(23, 19);
            ops.add(23, 22);
            ops.become(26, {{23, 1}, {24, 1}, {25, 1}});
        }
    } else if (rules[8]) {
        ops.become(22, {{20, 1}, {21, 1}});
        ops.balance(23, {{11, 1}, {15, -1}, {16, -1}, {19, -1}, {22, -1}});
        ops.become(26, {{16, 1}, {19, 1}, {22, 1}, {23, 1}});
    }
    if (rules[9]) ops.become(27, {{15, 1}, {26, 1}});
    if (rules[10]) ops.become(47, {{31, 1}, {32, 1}, {46, 1}, {33, 1}});
    if (rules[11]) ops.become(35, {{31, 1}, {32, 1}, {46, 1}, {33, 1}, {34, 1}});
    if (rules[12]) {
        ops.add(30, 29);
        ops.add(30, 35);
        ops.copy(29, 35);
    }
    if (rules[13]) ops.balance(36, {{28, 1}, {30, -1}});
    if (rules[14]) ops.balance(38, {{36, 1}, {37, -1}});
    if (rules[15]) ops.balance(41, {{38, 1}, {39, 1}, {40, -1}});
    if (rules[16]) ops.balance(44, {{41, 1}, {42, 1}, {43, -1}});
    if (rules[17]) ops.balance(45, {{44, 1}, {45, -1}});
}

}  // namespace linkage
