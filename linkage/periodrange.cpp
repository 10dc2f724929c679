#include "linkage/periodrange.h"

#include "core/dberror.h"
#include "linkage/balanceerrors.h"
#include "linkage/balancefront.h"
#include "linkage/sjistext.h"
#include "linkage/totalscheme.h"

#include <cstdio>
#include <stdexcept>

namespace linkage {

namespace {

constexpr Currency ratioOf(int whole, int tenth = 0) { return Currency::fromRaw(whole * Currency::Scale + tenth * 1000); }

bool hasSlot(int p) { return PeriodSlots::contains(p); }

// The sub-lines a reader may look at: as many as the count says, never past the array.
std::size_t subLineCount(const TBALANCE& l) {
    std::size_t n = l.SubLineCount > 0 ? static_cast<std::size_t>(l.SubLineCount) : 0;
    return std::min(n, l.SubLines.size());
}

// The five amounts that the derivation rules move.
struct RangeOps {
    BalanceLines& lines;
    TBALANCE& at(int n) { return lines[static_cast<std::size_t>(n)]; }

    struct Five {
        Currency opening, debit, credit, closing, prior;
    };
    Five sum(DeriveTerms terms) {
        Five f;
        for (const DeriveTerm& t : terms) {
            const TBALANCE& l = at(t.line);
            if (t.sign >= 0) {
                f.opening += l.RangeOpening;
                f.debit += l.RangeDebit;
                f.credit += l.RangeCredit;
                f.closing += l.RangeClosing;
                f.prior += l.PriorComparison;
            } else {
                f.opening -= l.RangeOpening;
                f.debit -= l.RangeDebit;
                f.credit -= l.RangeCredit;
                f.closing -= l.RangeClosing;
                f.prior -= l.PriorComparison;
            }
        }
        return f;
    }
    void add(int t, int s) {
        TBALANCE& l = at(t);
        OnLine(l, [&] {
            Five f = sum({{s, 1}});
            l.RangeOpening += f.opening;
            l.RangeDebit += f.debit;
            l.RangeCredit += f.credit;
            l.RangeClosing += f.closing;
            l.PriorComparison += f.prior;
        });
    }
    void become(int t, DeriveTerms terms) {
        TBALANCE& l = at(t);
        OnLine(l, [&] {
            Five f = sum(terms);
            l.RangeOpening = f.opening;
            l.RangeDebit = f.debit;
            l.RangeCredit = f.credit;
            l.RangeClosing = f.closing;
            l.PriorComparison = f.prior;
        });
    }
    void copy(int t, int s) { become(t, {{s, 1}}); }
    // A line computed by subtraction shows the range's result as a credit movement alone.
    void balance(int t, DeriveTerms terms) {
        TBALANCE& l = at(t);
        OnLine(l, [&] {
            Five f = sum(terms);
            l.RangeOpening = f.opening;
            l.RangeClosing = f.closing;
            l.RangeDebit = Currency();
            l.RangeCredit = l.RangeClosing - l.RangeOpening;
            l.PriorComparison = f.prior;
        });
    }
    // The balancing account keeps its own debit; its credit makes the closing.
    void balancing(int b, DeriveTerms terms) {
        TBALANCE& l = at(b);
        OnLine(l, [&] {
            Five f = sum(terms);
            l.RangeOpening = f.opening;
            l.RangeClosing = f.closing;
            l.PriorComparison = f.prior;
            l.RangeCredit = l.RangeClosing - l.RangeOpening + l.RangeDebit;
        });
    }
};

// The total line whose opening gathers an account's opening in the rebuild for data that starts
// within the fiscal year (bounds excluded; 0 when none matches).
int openingRebuildLine(const std::string& g) {
    struct R {
        const char* above;
        const char* below;
        int line;
    };
    static constexpr R Rows[] = {
        {"1000", "1900", 11}, {"1900", "2800", 15}, {"2800", "3180", 16}, {"3180", "3210", 17},
        {"3210", "3270", 18}, {"3270", "3280", 19}, {"3280", "3310", 20}, {"3310", "3330", 21},
        {"3380", "3480", 23}, {"3480", "3580", 24}, {"3580", "3680", 25}, {"3680", "3800", 26},
    };
    for (const R& r : Rows)
        if (compareSjis(g, r.above) > 0 && compareSjis(g, r.below) < 0) return r.line;
    return 0;
}

bool strictlyBetween(const std::string& g, const char* above, const char* below) {
    return compareSjis(g, above) > 0 && compareSjis(g, below) < 0;
}

}  // namespace

Currency roundUpToWhole(Currency amount) {
    std::int64_t raw = amount.raw();
    std::int64_t whole = raw / Currency::Scale;  // toward zero
    if (raw > 0 && raw % Currency::Scale != 0) ++whole;
    return Currency::fromUnits(whole);
}

Currency clampRatio(Currency ratio) {
    if (ratio > ratioOf(9999)) return ratioOf(9999);
    if (ratio < ratioOf(-999)) return ratioOf(-999);
    return ratio;
}

// The sub-line's closing as a percentage of the line's, one decimal: per mille, rounded up to a
// whole number, then a tenth of it.
Currency SubLineRatio(Currency sub, Currency line) {
    if (line.isZero()) return Currency();
    // sub / line * 1000 as a currency value, to the nearest 1/10000.
    __int128 num = static_cast<__int128>(sub.raw()) * 1000 * Currency::Scale;
    __int128 den = line.raw();
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den;
    __int128 r = num % den;
    if (2 * (r < 0 ? -r : r) >= den) q += num < 0 ? -1 : 1;
    constexpr __int128 Limit = static_cast<__int128>(1) << 62;
    if (q > Limit) q = Limit;
    if (q < -Limit) q = -Limit;
    Currency perMille = roundUpToWhole(Currency::fromRaw(static_cast<std::int64_t>(q)));
    // A tenth of a whole number of per mille: units * 1000 raw.
    return clampRatio(Currency::fromRaw(perMille.units() * 1000));
}

void AddLineToTotal(TBALANCE& t, const TBALANCE& a) {
    ++t.SummedCount;
    t.RangeDebit += a.RangeDebit;
    t.RangeCredit += a.RangeCredit;
    t.Account.Kind = a.Account.Kind;
    switch (kindTotalSign(a.Account.Kind)) {
    case 1:
        t.RangeOpening += a.RangeOpening;
        t.RangeClosing += a.RangeClosing;
        t.PriorComparison += a.PriorComparison;
        break;
    case -1:
        t.RangeOpening -= a.RangeOpening;
        t.RangeClosing -= a.RangeClosing;
        t.PriorComparison -= a.PriorComparison;
        break;
    default:
        break;
    }
}

std::string TotalLineName(const std::optional<TotalNameRow>& row, const std::string& currentName, Currency amount,
                          int kingakuPlus) {
    if (!row) return currentName;
    const std::string suffix = kingakuPlus == 1 ? "金額" : "";
    if (row->modify == 1) return (amount >= Currency() ? row->plusName : row->minusName) + suffix;
    return row->plusName;
}

void CalcPeriodRange(BalanceLines& lines, int openingFlag, int presetRange, int startPeriod, int endPeriod,
                     const BalanceSettings& settings, TotalNameSource& names) {
    // 1. A start before the first period is reported; the sums go on with the numbers given.
    if (startPeriod < 1 && presetRange == 0) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "期間番号は「1～16」です。 [%d-%d]", startPeriod, endPeriod);
        ShowMsgLines(msg, ui::MsgKind::Error);
    }
    // 2. Quarters and halves.
    switch (presetRange) {
    case 1: startPeriod = 1; endPeriod = 4; break;
    case 2: startPeriod = 5; endPeriod = 8; break;
    case 3: startPeriod = 9; endPeriod = 12; break;
    case 4: startPeriod = 13; endPeriod = 16; break;
    case 5: startPeriod = 1; endPeriod = 8; break;
    case 6: startPeriod = 9; endPeriod = 16; break;
    default: break;
    }
    if (lines.size() <= static_cast<std::size_t>(LastFixedLine)) lines.resize(LastFixedLine + 1);
    const int last = static_cast<int>(lines.size()) - 1;
    auto L = [&](int n) -> TBALANCE& { return lines[static_cast<std::size_t>(n)]; };
    const bool partialYear = presetRange == 2 || presetRange == 3 || presetRange == 4 || presetRange == 6 ||
                             presetRange == 7;

    const SubLineRange made{openingFlag, startPeriod, endPeriod};
    // 3. Range fields start from zero on every line, total lines included.
    for (TBALANCE& l : lines) {
        l.RangeOpening = l.RangeDebit = l.RangeCredit = l.RangeClosing = l.RangeRatio = l.PriorComparison = Currency();
        for (std::size_t i = 0; i < subLineCount(l); ++i) {
            THOJOUTIWAKE& s = l.SubLines[i];
            s.RangeClosing = Currency();
            if (s.RangeMadeFor) {
                // The load made these figures and kept no period arrays: only the same range
                // can be totalled.
                if (!(*s.RangeMadeFor == made))
                    throw std::logic_error("the sub-lines were totalled for another period range");
                continue;
            }
            s.RangeOpening = s.RangeDebit = s.RangeCredit = Currency();
        }
    }

    // 4. Openings, movements and the prior-year comparison of the account lines.
    for (int n = FirstAccountLine; n <= last; ++n) {
        TBALANCE& l = L(n);
        const int kind = l.Account.Kind;
        const std::size_t subs = subLineCount(l);
        OnLine(l, [&] {
            if (openingFlag != 1) {
                l.RangeOpening = l.YearOpening;
                for (int p = 1; p <= startPeriod - 1; ++p) {
                    if (!hasSlot(p)) break;
                    l.RangeOpening += kindMovement(kind, l.DebitByPeriod[p], l.CreditByPeriod[p]);
                }
            }
            for (int p = startPeriod; p <= endPeriod; ++p) {
                if (!hasSlot(p)) continue;
                l.RangeDebit += l.DebitByPeriod[p];
                l.RangeCredit += l.CreditByPeriod[p];
            }
            for (std::size_t i = 0; i < subs; ++i) {
                THOJOUTIWAKE& s = l.SubLines[i];
                if (!s.RangeMadeFor) MakeSubLineRange(s, kind, made);
            }
            const bool wholeToDate = presetRange == -1 || presetRange == 0 || presetRange == 1 || presetRange == 5;
            if (wholeToDate || l.Account.BsPl != "P") {
                if (hasSlot(endPeriod - 16)) l.PriorComparison = l.BalanceByPeriod[endPeriod - 16];
            } else {
                for (int p = startPeriod; p <= endPeriod; ++p)
                    if (hasSlot(p - 16)) l.PriorComparison += l.MovementByPeriod[p - 16];
            }
        });
    }

    // 5. A quarter or half year of a profit-and-loss account starts from zero. Its sub-lines
    // start from zero too, so that they still add up to their account.
    if (partialYear) {
        bool clear = true;
        if (presetRange == 7)
            clear = (settings.kaisiNo == 1 && startPeriod > 1) || (settings.kaisiNo != 1 && settings.kaisiNo < startPeriod);
        if (clear) {
            for (int n = FirstAccountLine; n <= last; ++n) {
                TBALANCE& l = L(n);
                if (l.Account.BsPl != "P") continue;
                l.RangeOpening = Currency();
                for (std::size_t i = 0; i < subLineCount(l); ++i) l.SubLines[i].RangeOpening = Currency();
            }
        }
    }

    // 6. Closings and the sub-lines' share of their account.
    for (int n = FirstAccountLine; n <= last; ++n) {
        TBALANCE& l = L(n);
        const int kind = l.Account.Kind;
        OnLine(l, [&] {
            l.RangeClosing = l.RangeOpening + kindMovement(kind, l.RangeDebit, l.RangeCredit);
            for (std::size_t i = 0; i < subLineCount(l); ++i) {
                THOJOUTIWAKE& s = l.SubLines[i];
                s.RangeClosing = s.RangeOpening + kindMovement(kind, s.RangeDebit, s.RangeCredit);
                s.RangeRatio = SubLineRatio(s.RangeClosing, l.RangeClosing);
            }
        });
    }

    // 7. The accounts of group "3340" are the corporation's balancing account: their own figures
    // are dropped, and the last of them receives the balance.
    int balancingLine = 0;
    for (int n = FirstAccountLine; n <= last; ++n) {
        TBALANCE& l = L(n);
        if (l.Account.GroupM2 != "3340") continue;
        l.RangeOpening = l.RangeClosing = l.PriorComparison = Currency();
        balancingLine = n;
    }

    // 8. Gathering.
    for (int n = FirstAccountLine; n <= last; ++n) {
        const TBALANCE& a = L(n);
        int t = gatherTargetLine(a.Account.GroupM2, GatherScheme::PeriodRange);
        if (t != 0) OnLine(a, [&] { AddLineToTotal(L(t), a); });
    }

    // 9. Discounted and endorsed notes shown apart close at their own balance.
    if (settings.tegataSousaiKbn == 1) {
        for (int t : {DiscountedNotesLine, EndorsedNotesLine})
            if (hasSlot(endPeriod)) L(t).RangeClosing = L(t).BalanceByPeriod[endPeriod];
    }

    // 10. Deriving.
    RangeOps ops{lines};
    deriveTotalLines(ops, settings.isCorporation(), balancingLine, deriveRules(1, 17));

    // 11. The profit lines are named by the sign of their result.
    for (int t : {36, 38, 41, 44, 45}) {
        TBALANCE& l = L(t);
        l.Account.Name = TotalLineName(names.find(l.Account.GroupM2), l.Account.Name, l.RangeClosing, settings.kingakuPlus);
    }

    // 12. Composition ratios against the totals of assets, of liabilities and equity, and of sales.
    const Currency assets = L(11).RangeClosing;
    const Currency liabilities = L(27).RangeClosing;
    const Currency sales = L(28).RangeClosing;
    for (int n = 0; n <= last; ++n) {
        TBALANCE& l = L(n);
        const std::string& g = l.Account.GroupM2;
        Currency base;
        if (strictlyBetween(g, "1000", "1900"))
            base = assets;
        else if (strictlyBetween(g, "2000", "3900"))
            base = liabilities;
        else if (compareSjis(g, "4000") > 0 && compareSjis(g, "8400") <= 0)
            base = sales;
        else
            continue;
        if (base.isZero()) continue;
        l.RangeRatio = clampRatio(RatioRound(static_cast<double>(l.RangeClosing.raw()) / static_cast<double>(base.raw())));
    }
    L(11).RangeRatio = L(27).RangeRatio = L(28).RangeRatio = ratioOf(100);

    // 13. Data that starts within the fiscal year: the balance-sheet openings are rebuilt from the
    // fiscal year's start.
    if (settings.kaisiNo > 1 && (presetRange == -1 || presetRange == 7)) {
        for (int t : {11, 15, 26, 16, 17, 18, 19, 20, 21, 23, 24, 25, 27}) L(t).RangeOpening = Currency();
        int drawingLine = 0, contributionLine = 0, capitalLine = 0;
        for (int n = FirstAccountLine; n <= last; ++n) {
            TBALANCE& l = L(n);
            if (!strictlyBetween(l.Account.GroupM2, "1000", "3800")) continue;
            l.RangeOpening = l.FiscalStartOpening;
            if (settings.isSoleProprietor()) {
                if (l.Account.GroupM1 == "1100" && l.SubRec == 24) drawingLine = n;
                if (l.Account.GroupM1 == "2100" && l.SubRec == 22) contributionLine = n;
                if (l.Account.GroupM1 == "2100" && l.SubRec == 23) capitalLine = n;
            }
            TBALANCE& t = L(openingRebuildLine(l.Account.GroupM2));
            int sign = kindTotalSign(l.Account.Kind);
            OnLine(l, [&] {
                if (sign > 0) t.RangeOpening += l.RangeOpening;
                if (sign < 0) t.RangeOpening -= l.RangeOpening;
            });
        }
        if (settings.isSoleProprietor()) {
            OnLine(L(capitalLine), [&] {
                Currency d = L(11).RangeOpening - (L(15).RangeOpening + L(16).RangeOpening);
                L(capitalLine).RangeOpening =
                    L(contributionLine).RangeOpening - L(drawingLine).RangeOpening + L(capitalLine).RangeOpening + d;
                L(drawingLine).RangeOpening = Currency();
                L(contributionLine).RangeOpening = Currency();
            });
        } else if (settings.isCorporation()) {
            OnLine(L(balancingLine), [&] {
                auto o = [&](int n) { return L(n).RangeOpening; };
                L(19).RangeOpening = o(17) + o(18);
                L(balancingLine).RangeOpening =
                    o(11) - (o(15) + o(16) + o(19) + o(20) + o(21) + o(23) + o(24) + o(25));
                L(21).RangeOpening += o(balancingLine);
                L(22).RangeOpening = o(20) + o(21);
                L(23).RangeOpening = o(23) + o(16) + o(19) + o(22);
                L(26).RangeOpening = o(23) + o(24) + o(25);
                L(45).RangeCredit = L(balancingLine).RangeClosing - L(balancingLine).RangeOpening;
            });
        }
    }
}

}  // namespace linkage
