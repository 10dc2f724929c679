/*
 * Fills the balance lines with the figures of two earlier years, of the periods before the data
 * start and of the budgets, then builds the total lines for them. LoadPriorYearAndBudgetFrom
 * drives it: early slots are cleared, statements chosen, their rows read into lines and sub-lines,
 * short earlier years adjusted, and only then totals gathered and derived. All steps share the
 * BalanceLines, where slots -15 to 0 hold the year before, -31 to -16 the one before that and -32
 * its opening. Budgets and gathered totals are added to what is there, so a second run over the
 * same lines counts them twice.
 */
#include "linkage/priorbudget.h"

#include "core/calendar.h"
#include "linkage/balancefront.h"
#include "linkage/periodrange.h"
#include "linkage/sjistext.h"
#include "linkage/totalscheme.h"
#include "platform/text.h"

namespace linkage {

namespace {

// Signed on purpose: an empty list gives -1, so the loops that run up to this index do not start.
int lastIndex(const BalanceLines& lines) { return static_cast<int>(lines.size()) - 1; }

TBALANCE& at(BalanceLines& lines, int n) { return lines[static_cast<std::size_t>(n)]; }

// A negative count reads as 0 and a count beyond the array is cut to its size: 5 with three
// sub-lines present gives 3.
std::size_t subLineCount(const TBALANCE& l) {
    std::size_t n = l.SubLineCount > 0 ? static_cast<std::size_t>(l.SubLineCount) : 0;
    return std::min(n, l.SubLines.size());
}

// The line a row of a statement belongs to (0 when none) and its sub-line (-1 when none).
template <class Row>
std::pair<int, int> lineOfRow(const BalanceLines& lines, const Row& row, const PriorRowMatch& m) {
    if (!m.standard) return {FindLineByGroup(lines, row.kGroup, row.subRec, m.firstAccountLine, m.byGroup4), -1};
    int n = FindAccountLine(lines, row.kCode, m.firstAccountLine);
    return {n, FindSubLine(lines[static_cast<std::size_t>(n)], row.hCode)};
}

// One year of a row into a line or a sub-line: c periods from slot `from`.
template <class L>
void writeYear(L& l, const PriorYearRow& row, int from, int count, bool openingIntoMovement) {
    // Several rows may fall on one line, so the first balance adds to the slot and the later ones
    // are rebuilt from the summed movements. Openings 100 and 50 with periods 10, 5 and 1, 2 give
    // balances 110, 115 after the first row and 161, 168 after the second. Slots must therefore be
    // written in ascending order, and a count of 0 or less writes nothing.
    for (int i = 1; i <= count; ++i) {
        const int s = from + i - 1;
        const Currency z = row.zan[static_cast<std::size_t>(i - 1)];
        if (i == 1) {
            l.BalanceByPeriod[s] = l.BalanceByPeriod[s] + row.kishu + z;
            l.MovementByPeriod[s] += z;
            if (openingIntoMovement) l.MovementByPeriod[s] += row.kishu;
        } else {
            l.MovementByPeriod[s] += z;
            l.BalanceByPeriod[s] = l.BalanceByPeriod[s - 1] + l.MovementByPeriod[s];
        }
    }
}

// Plain sums on one amount of the lines: the rules of the scheme applied to a period slot, the
// opening or a budget period. A rule by subtraction is the same formula here.
template <class Get>
struct AmountOps {
    BalanceLines& lines;
    Get get;
    // The accessor has to return a reference into the line, since the rules write through it as
    // well as read.
    Currency& v(int n) { return get(at(lines, n)); }
    Currency sum(DeriveTerms terms) {
        Currency r;
        for (const DeriveTerm& t : terms) r += t.sign >= 0 ? v(t.line) : -v(t.line);
        return r;
    }
    void add(int t, int s) { v(t) += v(s); }
    // The terms are summed in full before the line is written, so a line may stand among its own
    // terms.
    void become(int t, DeriveTerms terms) { v(t) = sum(terms); }
    void balance(int t, DeriveTerms terms) { become(t, terms); }
    // With a single amount there is no debit or credit to reconcile, so the balancing account
    // simply takes the result of the terms, unlike in the range totals.
    void balancing(int b, DeriveTerms terms) { become(b, terms); }
    void copy(int t, int s) { v(t) = v(s); }
};

// Runs the shared rules over one field of the lines. Each field needs its own call, and the rules
// do not mix fields.
template <class Get>
void deriveAmount(BalanceLines& lines, Get get, bool corporation, int balancingLine, DeriveRuleSet rules) {
    AmountOps<Get> ops{lines, get};
    deriveTotalLines(ops, corporation, balancingLine, rules);
}

// The kind decides whether an account raises or lowers its total; a kind without a sign leaves the
// total as it was.
void addBySign(Currency& total, Currency amount, int kind) {
    switch (kindTotalSign(kind)) {
    case 1: total += amount; break;
    case -1: total -= amount; break;
    default: break;
    }
}

// Both bounds are excluded: group "1900" is not between "1000" and "1900".
bool strictlyBetween(const std::string& g, const char* above, const char* below) {
    return compareSjis(g, above) > 0 && compareSjis(g, below) < 0;
}

}  // namespace

int FindAccountLine(const BalanceLines& lines, const std::string& accountCode, int first) {
    for (int n = first; n <= lastIndex(lines); ++n)
        if (lines[static_cast<std::size_t>(n)].Account.KCode == accountCode) return n;
    return 0;
}

// Group and SubRec must both match, since one group can hold several lines told apart by SubRec.
int FindLineByGroup(const BalanceLines& lines, const std::string& groupCode, int subRec, int first, bool byGroup4) {
    for (int n = first; n <= lastIndex(lines); ++n) {
        const TBALANCE& l = lines[static_cast<std::size_t>(n)];
        const std::string& g = byGroup4 ? l.Account.Group4 : l.Account.GroupM2;
        if (g == groupCode && l.SubRec == subRec) return n;
    }
    return 0;
}

// -1 stands for "none" here because 0 is a valid sub-line index.
int FindSubLine(const TBALANCE& line, const std::string& subCode) {
    for (std::size_t i = 0; i < subLineCount(line); ++i)
        if (line.SubLines[i].HCode == subCode) return static_cast<int>(i);
    return -1;
}

// Empties slot 0 and the current-year slots before the data start, in lines and sub-lines.
// ReadPriorYearRows refills exactly the slots from 1 up with the rows of year 0, using the same
// period number: if it is 5, slots 0 to 4 are cleared and 1 to 4 refilled. This must run before
// the reading, because slot 0 also receives the last period of the year before and the first
// balance of a year is added to its slot.
void ClearBeforeDataStart(BalanceLines& lines, int kaisiNo) {
    const int n = MonthIndexToKikanNo(kaisiNo - 1);
    for (TBALANCE& l : lines) {
        for (int s = 0; s <= n - 1; ++s) {
            l.MovementByPeriod[s] = Currency();
            l.BalanceByPeriod[s] = Currency();
            for (std::size_t i = 0; i < subLineCount(l); ++i) {
                l.SubLines[i].MovementByPeriod[s] = Currency();
                l.SubLines[i].BalanceByPeriod[s] = Currency();
            }
        }
    }
}

void ApplyExpenseClasses(BalanceLines& lines, const std::vector<std::pair<std::string, std::string>>& classes,
                         int first) {
    for (const auto& [kCode, keihKubu] : classes) {
        int n = FindAccountLine(lines, kCode, first);
        if (n != 0) at(lines, n).Account.ExpenseClass = keihKubu;
    }
}

// Writes each row into the slots of its year: year 0 from slot 1, year 1 from -15, year 2 from
// -31. When one set of statements is read in several passes, clearStartOpenings may be true only
// for the first, or the openings of the earlier passes are lost.
void ReadPriorYearRows(BalanceLines& lines, const std::vector<PriorYearRow>& rows, const PriorRowMatch& match,
                       const BalanceSettings& settings, bool clearStartOpenings) {
    // When the data start with the first period, the lines keep the StartOpening they already
    // have.
    if (clearStartOpenings && settings.kaisiNo > 1)
        for (TBALANCE& l : lines) l.StartOpening = Currency();
    for (const PriorYearRow& row : rows) {
        auto [n, sub] = lineOfRow(lines, row, match);
        TBALANCE& line = at(lines, n);
        THOJOUTIWAKE* s = sub >= 0 ? &line.SubLines[static_cast<std::size_t>(sub)] : nullptr;
        int from = 1, count = 0;
        switch (row.nendo) {
        case 0:
            // Year 0 covers only the periods before the data start, the same ones that
            // ClearBeforeDataStart emptied.
            count = MonthIndexToKikanNo(settings.kaisiNo - 1) - 1;
            line.StartOpening += row.kishu;
            if (s) s->StartOpening = row.kishu;
            break;
        case 1:
            from = -15;
            count = 16;
            break;
        case 2:
            from = -31;
            count = 16;
            // The older year's opening needs a slot of its own, since no year lies before it.
            // ApplyShorterEarlierYears reads it when that year ends before its first period.
            line.BalanceByPeriod[-32] += row.kishu;
            if (s) s->BalanceByPeriod[-32] += row.kishu;
            break;
        default:
            continue;  // no other year is kept
        }
        // For this account the opening also counts as movement of the first period: opening 100
        // and first period 10 give a movement of 110 instead of 10, while the balance is 110
        // either way.
        const bool openingIntoMovement = match.medical && line.Account.KCode == "9301";
        writeYear(line, row, from, count, openingIntoMovement);
        if (s) writeYear(*s, row, from, count, openingIntoMovement);
    }
}

// Handles earlier years shorter than sixteen periods. The periods after the year's end are
// emptied, but period 16 keeps its closing balance, and its movement is recomputed as the step
// from the last real period, so that balances and movements still agree. Call it once all rows are
// read: a later row would fill the emptied slots again.
void ApplyShorterEarlierYears(BalanceLines& lines, const BalanceSettings& settings) {
    // A start date that is not set is taken as twelve months before the start of the following
    // year.
    const Date p = !settings.zKishu.isNull() ? settings.zKishu : IncMonthClip(-12, settings.kishu);
    const Date q = !settings.zzKishu.isNull() ? settings.zzKishu : IncMonthClip(-12, p);
    // The number of the period, counted from the older year's start, in which the next year
    // begins. With e = 7, slots -25 to -17 (periods 7 to 15) are emptied and the movement of -16
    // becomes its balance less that of slot -26, period 6. With e = 1 the subtracted slot is the
    // opening in -32. Any number outside 1 to 15 leaves the year as read.
    const int e = SimeKikanNo(settings.sime, q, p);
    if (e >= 1 && e <= 15) {
        for (TBALANCE& l : lines) {
            for (int s = e - 32; s <= -17; ++s) {
                l.BalanceByPeriod[s] = Currency();
                l.MovementByPeriod[s] = Currency();
            }
            l.MovementByPeriod[-16] = l.BalanceByPeriod[-16] - l.BalanceByPeriod[e - 33];
        }
    }
    // The same for the year before, sixteen slots higher: f = 7 empties -9 to -1 and measures slot
    // 0 against -10. With f = 1 it measures against -16, the closing of the older year, so the
    // older year is settled first.
    const int f = SimeKikanNo(settings.sime, p, settings.kishu);
    if (f >= 1 && f <= 15) {
        for (TBALANCE& l : lines) {
            for (int s = f - 16; s <= -1; ++s) {
                l.BalanceByPeriod[s] = Currency();
                l.MovementByPeriod[s] = Currency();
            }
            l.MovementByPeriod[0] = l.BalanceByPeriod[0] - l.BalanceByPeriod[f - 17];
        }
    }
}

// Adds budget rows to the lines and their sub-lines. Amounts accumulate, so the rows of several
// departments add up on one line.
void ReadBudgetRows(BalanceLines& lines, const std::vector<BudgetRow>& rows, const PriorRowMatch& match) {
    for (const BudgetRow& row : rows) {
        auto [n, sub] = lineOfRow(lines, row, match);
        TBALANCE& line = at(lines, n);
        THOJOUTIWAKE* s = sub >= 0 ? &line.SubLines[static_cast<std::size_t>(sub)] : nullptr;
        for (int j = 1; j <= 15; ++j) {
            const Currency y = row.yosan[static_cast<std::size_t>(j - 1)];
            line.BudgetByPeriod[j] += y;
            if (s) s->BudgetByPeriod[j] += y;
        }
        // The other layouts take the first budget only; the three separate budgets and the actual
        // figures stay untouched.
        if (!match.standard) continue;
        auto budgets = [&](auto& l) {
            for (int j = 1; j <= 15; ++j) {
                const auto k = static_cast<std::size_t>(j - 1);
                l.Budget1ByPeriod[j] += row.yosan[k];
                l.Budget2ByPeriod[j] += row.yosan2[k];
                l.Budget3ByPeriod[j] += row.yosan3[k];
            }
        };
        // The adjustment periods' actual figures fold into the last month of their quarter,
        // unless that month is marked.
        auto actuals = [&](auto& l) {
            for (int j = 1; j <= 16; ++j) {
                const int m = j == 4 ? 3 : j == 8 ? 7 : j == 12 ? 11 : j == 16 ? 15 : j;
                // Months come before their adjustment period, so a mark from the same row already
                // counts: a non-zero mark in period 3 makes period 4 of that row drop out. Marks
                // are summed over rows, so one from an earlier row blocks it too. A period that is
                // its own month is added whatever the mark.
                if (m == j || l.ActualKindByMonth[m] == 0) {
                    l.ActualByMonth[m] += row.jisseki[static_cast<std::size_t>(j - 1)];
                    l.ActualKindByMonth[m] += row.jkubun[static_cast<std::size_t>(j - 1)];
                }
            }
        };
        budgets(line);
        actuals(line);
        if (s) {
            budgets(*s);
            actuals(*s);
        }
    }
}

// StartOpening does not depend on the slot, yet it is added on each call; SumPeriodTotals resets
// it beforehand. The total also takes over the kind of the account gathered last.
void AddPeriodToTotal(TBALANCE& total, const TBALANCE& account, int slot) {
    const int kind = account.Account.Kind;
    total.Account.Kind = kind;
    addBySign(total.BalanceByPeriod[slot], account.BalanceByPeriod[slot], kind);
    addBySign(total.MovementByPeriod[slot], account.MovementByPeriod[slot], kind);
    addBySign(total.StartOpening, account.StartOpening, kind);
}

// Gathers the accounts into the total lines of one slot, derives the other totals and then the
// ratios. The slot's own totals are not reset, so call it once per slot. Returns the last line of
// group "3340", or 0, for DeriveStartOpenings to use.
int SumPeriodTotals(BalanceLines& lines, int slot, bool corporation) {
    const int last = lastIndex(lines);
    // Without this reset, a run over all slots would add every account's opening once per slot.
    for (int n = 0; n <= std::min(last, LastFixedLine); ++n) at(lines, n).StartOpening = Currency();
    int balancingLine = 0;
    for (int n = FirstAccountLine; n <= last; ++n)
        if (at(lines, n).Account.GroupM2 == "3340") balancingLine = n;

    for (int n = FirstAccountLine; n <= last; ++n) {
        const TBALANCE& a = at(lines, n);
        int t = gatherTargetLine(a.Account.GroupM2, GatherScheme::PriorYear);
        if (t != 0) AddPeriodToTotal(at(lines, t), a, slot);
    }

    DeriveRuleSet rules = deriveRules(1, 17);
    // Rule 10 is left out for both movement and balance, whereas the range totals run the full
    // set.
    rules.reset(10);
    deriveAmount(lines, [slot](TBALANCE& l) -> Currency& { return l.MovementByPeriod[slot]; }, corporation,
                 balancingLine, rules);
    deriveAmount(lines, [slot](TBALANCE& l) -> Currency& { return l.BalanceByPeriod[slot]; }, corporation,
                 balancingLine, rules);

    // The bases are themselves total lines, so they can be read only after gathering and deriving.
    const Currency assets = at(lines, 11).BalanceByPeriod[slot];
    const Currency liabilities = at(lines, 27).BalanceByPeriod[slot];
    const Currency sales = at(lines, 28).BalanceByPeriod[slot];
    for (int n = 0; n <= last; ++n) {
        TBALANCE& l = at(lines, n);
        const std::string& g = l.Account.GroupM2;
        Currency base;
        if (strictlyBetween(g, "1000", "1900"))
            base = assets;
        else if (strictlyBetween(g, "2000", "3900"))
            base = liabilities;
        else if (strictlyBetween(g, "4000", "8400"))
            base = sales;
        else
            continue;
        // Avoids a division by zero; the ratio keeps its earlier value.
        if (base.isZero()) continue;
        // Both raw values carry the same scale, which cancels out in the quotient.
        l.RatioByPeriod[slot] = ClampRatio(
            RatioRound(static_cast<double>(l.BalanceByPeriod[slot].raw()) / static_cast<double>(base.raw())));
    }
    return balancingLine;
}

// Relies on the openings that the last SumPeriodTotals call gathered; before that the total lines
// hold no usable openings. Only rules 1 to 9 apply to an opening.
void DeriveStartOpenings(BalanceLines& lines, bool corporation, int balancingLine) {
    deriveAmount(lines, [](TBALANCE& l) -> Currency& { return l.StartOpening; }, corporation, balancingLine,
                 deriveRules(1, 9));
}

// Covers the period's actual figures as well as its budgets, all by the sign of the account's
// kind.
void AddBudgetToTotal(TBALANCE& total, const TBALANCE& account, int period) {
    const int kind = account.Account.Kind;
    addBySign(total.BudgetByPeriod[period], account.BudgetByPeriod[period], kind);
    addBySign(total.Budget1ByPeriod[period], account.Budget1ByPeriod[period], kind);
    addBySign(total.Budget2ByPeriod[period], account.Budget2ByPeriod[period], kind);
    addBySign(total.Budget3ByPeriod[period], account.Budget3ByPeriod[period], kind);
    addBySign(total.ActualByMonth[period], account.ActualByMonth[period], kind);
}

// Works on one period from 1 to 15 and, like the slot totals, adds to what is there, so it runs
// once per period and after all budget rows are read.
void SumBudgetTotals(BalanceLines& lines, int period, bool corporation) {
    const int last = lastIndex(lines);
    for (int n = FirstAccountLine; n <= last; ++n) {
        const TBALANCE& a = at(lines, n);
        int t = gatherTargetLine(a.Account.GroupM2, GatherScheme::Budget);
        if (t != 0) AddBudgetToTotal(at(lines, t), a, period);
    }
    // Budgets use rules 11 to 17 only, and 0 is passed as there is no balancing line to fill.
    const DeriveRuleSet rules = deriveRules(11, 17);
    const int j = period;
    deriveAmount(lines, [j](TBALANCE& l) -> Currency& { return l.BudgetByPeriod[j]; }, corporation, 0, rules);
    deriveAmount(lines, [j](TBALANCE& l) -> Currency& { return l.Budget1ByPeriod[j]; }, corporation, 0, rules);
    deriveAmount(lines, [j](TBALANCE& l) -> Currency& { return l.Budget2ByPeriod[j]; }, corporation, 0, rules);
    deriveAmount(lines, [j](TBALANCE& l) -> Currency& { return l.Budget3ByPeriod[j]; }, corporation, 0, rules);
    deriveAmount(lines, [j](TBALANCE& l) -> Currency& { return l.ActualByMonth[j]; }, corporation, 0, rules);
}

// Shares the limits of the range ratios: 12000 becomes 9999 and -1500 becomes -999.
Currency ClampRatio(Currency ratio) { return clampRatio(ratio); }

// Picks the procedures by scope and layout. A combination without a branch leaves both statements
// unset, and the loader then reads nothing. The standard flag is stored with each statement.
PriorBudgetStatements ChoosePriorBudgetStatements(int scope, int reportKind, const std::string& departmentCode) {
    const bool department = !text::trim(departmentCode).empty();
    const bool standard = reportKind == ReportStandard;
    PriorBudgetStatements st;
    auto set = [&](const char* prior, const char* budget) {
        if (prior) st.priorYear = PriorBudgetStatement{prior, standard};
        if (budget) st.budget = PriorBudgetStatement{budget, standard};
    };
    switch (scope) {
    case 0:
        // The department code matters for the choice in scope 0 only, and a code of blanks counts
        // as none.
        if (department) {
            if (reportKind == 0)
                set("SELECT * FROM SP_Kanendo_BumonGokei( :TAX,:BCODE)", "SELECT * FROM SP_Yosan_BumonGokei(:TAX,:BCODE)");
            else if (reportKind == 1)
                set("SELECT * FROM SP_Kanendo_BumonGokei_A4( :TAX,:BCODE)", "SELECT * FROM SP_Yosan_BumonGokei_A4(:BCODE)");
        } else {
            if (reportKind == 0)
                set("SELECT * FROM SP_KANENDO_ZANDAKA( :TAX,'')", "SELECT * FROM SP_YOSAN( :TAX,'' )");
            else if (reportKind == 1)
                set("SELECT * FROM SP_KANENDO_ZANDAKA_A4( :TAX,'')", "SELECT * FROM SP_YOSAN_A4( '' )");
            else if (reportKind == 2)
                set("SELECT * FROM SP_KANENDO_ZANDAKA_A3( :TAX,'')", nullptr);
        }
        break;
    // Scopes 1, 3 and 4 use the A4 procedures for every layout other than 0, while scopes 0 and 2
    // name each layout they serve.
    case 1:
        if (reportKind == 0)
            set("SELECT * FROM SP_KANENDO_GROUPZANDAKA( :TAX, :GCODE)", "SELECT * FROM SP_YOSAN_GROUP( :TAX,:GCODE )");
        else
            set("SELECT * FROM SP_KANENDO_GROUPZANDAKA_A4( :TAX, :GCODE)", "SELECT * FROM SP_YOSAN_GROUP_A4( :GCODE )");
        break;
    case 2:
        if (reportKind == 0)
            set("SELECT * FROM SP_KANENDO_ZANDAKA( :TAX, :SCODE)", "SELECT * FROM SP_YOSAN( :TAX, :SCODE) ");
        else if (reportKind == 1)
            set("SELECT * FROM SP_KANENDO_ZANDAKA_A4( :TAX, :SCODE)", "SELECT * FROM SP_YOSAN_A4(:SCODE)");
        else if (reportKind == 2)
            set("SELECT * FROM SP_KANENDO_ZANDAKA_A3( :TAX, :SCODE)", nullptr);
        break;
    case 3:
        if (reportKind == 0)
            set("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA( :TAX, :SCODE,:BCODE,:HAIBUN)",
                "SELECT * FROM SP_YOSAN_BUMON( :TAX,:SCODE,:BCODE,:HAIBUN ) ");
        else
            set("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA_A4( :TAX, :SCODE,:BCODE,:HAIBUN)",
                "SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE,:BCODE,:HAIBUN)");
        break;
    case 4:
        if (reportKind == 0)
            set("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA( :TAX,:SCODE,:BCODE,:HAIBUN)",
                "SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE,:BCODE,:HAIBUN)");
        else
            set("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA_A4( :TAX,:SCODE,:BCODE,:HAIBUN)",
                "SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE,:BCODE,:HAIBUN)");
        // The statements take the same parameters as in scope 3, but the loader runs them once for
        // each department of the group.
        st.perDepartment = true;
        break;
    default:
        break;
    }
    return st;
}

// Works on a copy, so the caller's request is unchanged. The closing kind is chosen from the
// original generalOption, which the copy then replaces by -1.
TrialBalanceRequest PriorYearTrialBalanceRequest(const TrialBalanceRequest& request) {
    TrialBalanceRequest r = request;
    r.closingKind = request.generalOption == 1 ? 3 : 2;
    r.generalOption = -1;
    return r;
}

void LoadPriorYearAndBudgetFrom(PriorBudgetReader& reader, BalanceLines& lines, const TrialBalanceRequest& request,
                                const BalanceSettings& settings) {
    // The total lines must exist even if no account was loaded, since they are addressed by fixed
    // numbers.
    if (lines.size() <= static_cast<std::size_t>(LastFixedLine)) lines.resize(LastFixedLine + 1);
    // 1. The procedures' tax parameter.
    int k = request.taxMode;
    // Under this option the request's own tax mode is ignored and the reader decides between 1 and
    // 0.
    if (request.generalOption == 1) k = reader.kurikosi1() == 1 ? 1 : 0;
    // 2, 3.
    ClearBeforeDataStart(lines, settings.kaisiNo);
    ApplyExpenseClasses(lines, reader.expenseClasses(), FirstAccountLine);

    // 4. The statements of the scope and layout.
    const PriorBudgetStatements st = ChoosePriorBudgetStatements(request.scope, request.reportKind, request.departmentCode);
    PriorBudgetParams params;
    params.tax = k;
    params.sCode = request.facilityCode;
    params.bCode = request.departmentCode;
    // The facility code fills both parameters; the group statements of scope 1 read it as :GCODE.
    params.gCode = request.facilityCode;
    params.haibun = request.allocation;
    std::vector<PriorBudgetParams> passes;
    // A group without departments yields no passes: nothing is read, but the totals below are
    // still built.
    if (st.perDepartment) {
        for (const std::string& d : reader.groupDepartments(request.departmentCode)) {
            PriorBudgetParams p = params;
            p.bCode = d;
            passes.push_back(p);
        }
    } else if (st.priorYear || st.budget) {
        passes.push_back(params);
    }
    PriorRowMatch match;
    match.standard = request.reportKind == ReportStandard;
    if (st.priorYear && !passes.empty()) {
        bool first = true;
        for (const PriorBudgetParams& p : passes) {
            // Only the first pass may clear the openings, so that the departments' openings add
            // up.
            ReadPriorYearRows(lines, reader.priorYearRows(*st.priorYear, p), match, settings, first);
            first = false;
        }
        // Placed after the loop because each pass rebuilds balances from the slot before; emptied
        // slots in between would break that chain.
        ApplyShorterEarlierYears(lines, settings);
    }
    if (st.budget)
        for (const PriorBudgetParams& p : passes) ReadBudgetRows(lines, reader.budgetRows(*st.budget, p), match);

    // 5-7. Total lines of every period slot, of the opening and of every budget period.
    const bool corporation = settings.isCorporation();
    int balancingLine = 0;
    // The balancing line depends on the account groups alone, so every slot returns the same one
    // and keeping the last is enough.
    for (int s = PeriodSlots::Low; s <= 16; ++s) balancingLine = SumPeriodTotals(lines, s, corporation);
    // Must follow the slot loop, whose last round leaves each opening gathered exactly once.
    DeriveStartOpenings(lines, corporation, balancingLine);
    for (int j = 1; j <= 15; ++j) SumBudgetTotals(lines, j, corporation);
}

}  // namespace linkage
