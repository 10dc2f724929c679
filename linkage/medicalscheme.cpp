/*
 * Builds the total lines of a medical trial balance in two stages: account amounts are gathered
 * into totals by group code, then the derivation rules compute further totals from those.
 * mbGatherPairs decides which account feeds which total, and deriveAmount runs the rules on one
 * amount of the lines at a time, picked by a getter. SumMbPeriodTotals clears its slot on the
 * total lines before gathering, whereas SumMbBudgetTotals adds to what is there.
 * DeriveMbStartOpenings only derives, so it relies on the start openings that SumMbPeriodTotals
 * has gathered.
 */
#include "linkage/medicalscheme.h"

#include "linkage/balancefront.h"
#include "linkage/sjistext.h"

#include <charconv>

namespace linkage {

namespace {

TBALANCE& at(BalanceLines& lines, int n) { return lines[static_cast<std::size_t>(n)]; }

// With a total of 100 and an amount of 30, the sign of the kind gives 130 or 70; a kind without a
// sign leaves 100.
void addBySign(Currency& total, Currency amount, int kind) {
    switch (kindTotalSign(kind)) {
    case 1: total += amount; break;
    case -1: total -= amount; break;
    default: break;
    }
}

// Plain sums on one amount of the lines; a balance rule is the same formula here.
template <class Get>
struct MbAmountOps {
    BalanceLines& lines;
    // The getter must return a reference into the line itself, because v() is used for writing as
    // well as for reading.
    Get get;
    Currency& v(int n) { return get(at(lines, n)); }
    // Adds up in a local value, so a rule may name its target among the terms and still read the
    // old amount.
    Currency sum(MbTerms terms) {
        Currency r;
        for (const MbTerm& t : terms) r += t.sign >= 0 ? v(t.line) : -v(t.line);
        return r;
    }
    void add(int t, int s) { v(t) += v(s); }
    void become(int t, MbTerms terms) { v(t) = sum(terms); }
    void balance(int t, MbTerms terms) { become(t, terms); }
    // A single amount has no count of accounts. The member exists because the rules are written
    // once for every set of operations.
    void addCount(int, int) {}
    void copy(int t, int s) { v(t) = v(s); }
    // There is no separate closing here, so the rule sets the one amount.
    void closingOf(int t, MbTerms terms) { become(t, terms); }
};

template <class Get>
void deriveAmount(BalanceLines& lines, Get get, const MbRuleSet& rules) {
    MbAmountOps<Get> ops{lines, get};
    deriveMbTotalLines(ops, rules);
}

constexpr Currency ratioOf(int whole) { return Currency::fromUnits(whole); }

}  // namespace

// An account feeds a total when its code lies strictly between the previous total's code and the
// total's own. By GroupM1, with totals "1500" and "1900", an account "1200" goes to the first and
// "1700" to the second, while an account coded "1500" goes to neither. Pairs come out in the order
// of the total lines.
std::vector<std::pair<int, int>> mbGatherPairs(const BalanceLines& lines, bool byGroup3) {
    std::vector<std::pair<int, int>> pairs;
    const int last = static_cast<int>(lines.size()) - 1;
    std::string bound = "1000";
    for (int n = 1; n <= std::min(MbLastTotalLine, last); ++n) {
        const TKMKREC& t = lines[static_cast<std::size_t>(n)].Account;
        // Skipped before the bound moves, so a total line without a code does not cut the range of
        // the next one.
        if (t.GroupM1.empty()) continue;
        const std::string& own = byGroup3 ? t.Group3 : t.GroupM1;
        for (int a = MbFirstAccountLine; a <= last; ++a) {
            const TKMKREC& acc = lines[static_cast<std::size_t>(a)].Account;
            const std::string& g = byGroup3 ? acc.Group3 : acc.GroupM1;
            if (compareSjis(g, bound) > 0 && compareSjis(g, own) < 0) pairs.emplace_back(n, a);
        }
        bound = t.GroupM1;
    }
    return pairs;
}

// Bit n stands for rule n. The range is limited to 1 and the size of the set, and a first above
// last gives an empty set.
MbRuleSet mbRules(int first, int last) {
    MbRuleSet s;
    for (int n = std::max(first, 1); n <= last && n < static_cast<int>(s.size()); ++n) s.set(static_cast<std::size_t>(n));
    return s;
}

// The whole text must be a number: "1500" gives 1500, while "15A0", an empty code or one too large
// for an int gives 0, which lies outside every ratio band.
int mbGroupNumber(const std::string& groupCode) {
    int v = 0;
    const char* b = groupCode.data();
    const char* e = b + groupCode.size();
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || groupCode.empty()) return 0;
    return v;
}

void SumMbPeriodTotals(BalanceLines& lines, int slot, int businessDivision) {
    if (lines.size() <= static_cast<std::size_t>(MbLastFixedLine)) lines.resize(MbLastFixedLine + 1);
    const int last = static_cast<int>(lines.size()) - 1;
    // Start openings do not belong to a slot, yet they are gathered on each call. Emptying them
    // first keeps a loop over many slots from adding the same openings again and again.
    for (int n = 0; n <= MbLastFixedLine; ++n) at(lines, n).StartOpening = Currency();
    for (int n = 0; n <= MbLastTotalLine; ++n) {
        at(lines, n).BalanceByPeriod[slot] = Currency();
        at(lines, n).MovementByPeriod[slot] = Currency();
    }
    for (auto [t, a] : mbGatherPairs(lines, mbGathersByGroup3(businessDivision))) {
        TBALANCE& total = at(lines, t);
        const TBALANCE& acc = at(lines, a);
        const int kind = acc.Account.Kind;
        total.Account.Kind = kind;
        addBySign(total.BalanceByPeriod[slot], acc.BalanceByPeriod[slot], kind);
        addBySign(total.MovementByPeriod[slot], acc.MovementByPeriod[slot], kind);
        addBySign(total.StartOpening, acc.StartOpening, kind);
    }
    MbRuleSet rules = mbRules(1, 20);
    rules.reset(10);
    // Balance and movement are derived separately with the same rules, and both need the gathering
    // to be complete.
    deriveAmount(lines, [slot](TBALANCE& l) -> Currency& { return l.BalanceByPeriod[slot]; }, rules);
    deriveAmount(lines, [slot](TBALANCE& l) -> Currency& { return l.MovementByPeriod[slot]; }, rules);

    // Read after the rules have run, so that the ratios divide by the derived totals.
    const Currency assets = at(lines, 11).BalanceByPeriod[slot];
    const Currency liabilities = at(lines, 24).BalanceByPeriod[slot];
    const Currency revenue = at(lines, 32).BalanceByPeriod[slot];
    for (int n = 0; n <= last; ++n) {
        TBALANCE& l = at(lines, n);
        const int code = mbGroupNumber(l.Account.GroupM1);
        Currency base;
        if (code >= 1000 && code <= 1900)
            base = assets;
        else if (code >= 2000 && code <= 3900)
            base = liabilities;
        else if (code >= 4000 && code <= 9500)
            base = revenue;
        else
            continue;
        // Without a base the ratio of this slot keeps the value it had.
        if (base.isZero()) continue;
        Currency r = RatioRound(static_cast<double>(l.BalanceByPeriod[slot].raw()) / static_cast<double>(base.raw()));
        // A ratio out of the printable range is left out rather than limited.
        if (r > ratioOf(9999) || r < ratioOf(-999)) r = Currency();
        l.RatioByPeriod[slot] = r;
    }
}

// The totals are not cleared here, so a second call for the same period would add the accounts
// twice. Accounts are gathered by GroupM1 whatever the division, and only rules 11 to 19 apply, to
// each of the five amounts in turn.
void SumMbBudgetTotals(BalanceLines& lines, int period) {
    if (lines.size() <= static_cast<std::size_t>(MbLastFixedLine)) lines.resize(MbLastFixedLine + 1);
    const int j = period;
    for (auto [t, a] : mbGatherPairs(lines, false)) {
        TBALANCE& total = at(lines, t);
        const TBALANCE& acc = at(lines, a);
        const int kind = acc.Account.Kind;
        total.Account.Kind = kind;
        addBySign(total.BudgetByPeriod[j], acc.BudgetByPeriod[j], kind);
        addBySign(total.Budget1ByPeriod[j], acc.Budget1ByPeriod[j], kind);
        addBySign(total.Budget2ByPeriod[j], acc.Budget2ByPeriod[j], kind);
        addBySign(total.Budget3ByPeriod[j], acc.Budget3ByPeriod[j], kind);
        addBySign(total.ActualByMonth[j], acc.ActualByMonth[j], kind);
    }
    const MbRuleSet rules = mbRules(11, 19);
    deriveAmount(lines, [j](TBALANCE& l) -> Currency& { return l.BudgetByPeriod[j]; }, rules);
    deriveAmount(lines, [j](TBALANCE& l) -> Currency& { return l.Budget1ByPeriod[j]; }, rules);
    deriveAmount(lines, [j](TBALANCE& l) -> Currency& { return l.Budget2ByPeriod[j]; }, rules);
    deriveAmount(lines, [j](TBALANCE& l) -> Currency& { return l.Budget3ByPeriod[j]; }, rules);
    deriveAmount(lines, [j](TBALANCE& l) -> Currency& { return l.ActualByMonth[j]; }, rules);
}

// Nothing is gathered here: the start openings must already be on the total lines, and rules 1 to
// 9 then complete them.
void DeriveMbStartOpenings(BalanceLines& lines) {
    if (lines.size() <= static_cast<std::size_t>(MbLastFixedLine)) lines.resize(MbLastFixedLine + 1);
    deriveAmount(lines, [](TBALANCE& l) -> Currency& { return l.StartOpening; }, mbRules(1, 9));
}

}  // namespace linkage
