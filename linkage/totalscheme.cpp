/*
 * Decides which total line an account's amounts go into and which derivation rules a report runs.
 * gatherTargetLine walks Rows from the top and returns the first open interval that holds the
 * code. deriveRules builds the bit set that deriveTotalLines tests.
 */
#include "linkage/totalscheme.h"

#include "linkage/sjistext.h"

#include <array>

namespace linkage {

namespace {

struct GatherRow {
    int line;
    std::string_view above;
    std::string_view below;
};

// In the order the rows are tried; line 34's lower bound is given for the range totals and
// replaced for the prior-year and budget totals.
constexpr std::array<GatherRow, 44> Rows{{
    {1, "1000", "1120"},  {2, "1120", "1180"},  {3, "1180", "1280"},  {4, "1280", "1380"},
    {5, "1380", "1390"},  {6, "1390", "1580"},  {7, "1580", "1680"},  {8, "1680", "1780"},
    {9, "1780", "1790"},  {10, "1790", "1880"}, {11, "1880", "1900"}, {12, "1900", "2180"},
    {13, "2180", "2280"}, {14, "2280", "2380"}, {15, "2380", "2800"}, {16, "2800", "3180"},
    {17, "3180", "3210"}, {18, "3210", "3270"}, {19, "3270", "3280"}, {20, "3280", "3310"},
    {21, "3310", "3330"}, {23, "3380", "3480"}, {24, "3480", "3580"}, {25, "3580", "3680"},
    {26, "3680", "3800"}, {27, "3800", "3900"}, {28, "3900", "4800"}, {29, "4800", "5250"},
    {30, "5250", "5400"}, {31, "5400", "5580"}, {32, "5580", "5680"}, {46, "5680", "5688"},
    {33, "5688", "5780"}, {34, "5790", "5830"}, {36, "5800", "5900"}, {37, "5900", "6180"},
    {38, "6180", "6200"}, {39, "6200", "7180"}, {40, "7180", "7280"}, {41, "7280", "7300"},
    {42, "7300", "8180"}, {43, "8180", "8280"}, {44, "8280", "8290"}, {45, "8290", "8400"},
}};

}  // namespace

int gatherTargetLine(std::string_view groupM2, GatherScheme scheme) {
    bool budget = scheme == GatherScheme::Budget;
    bool started = !budget;
    for (const GatherRow& r : Rows) {
        if (!started) {
            if (r.line != 28) continue;
            started = true;
        }
        std::string_view above = r.above;
        if (r.line == 34 && scheme != GatherScheme::PeriodRange) above = "5780";
        if (compareSjis(groupM2, above) > 0 && compareSjis(groupM2, r.below) < 0) return r.line;
    }
    return 0;
}

DeriveRuleSet deriveRules(int first, int last) {
    DeriveRuleSet s;
    // Numbers outside 1 to 17 are dropped: deriveRules(16, 30) sets 16 and 17.
    for (int n = first; n <= last && n < static_cast<int>(s.size()); ++n)
        if (n >= 1) s.set(static_cast<std::size_t>(n));
    return s;
}

}  // namespace linkage
