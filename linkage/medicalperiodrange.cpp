/*
 * Computes the figures of a medical trial balance over a range of periods, straight into the lines
 * passed in. CalcMbPeriodRange settles the range first, then clears the range fields, fills the
 * account lines from their period slots, gathers those into the total lines and lets the
 * derivation rules work out the remaining totals through MbRangeOps. The steps build on each
 * other, so their order matters: closings need the final openings, and totals need the closings.
 * Names and ratios come last, because MbTotalName looks at the sign of a finished closing and the
 * ratios divide by finished totals.
 */
#include "linkage/medicalperiodrange.h"

#include "core/calendar.h"
#include "core/dberror.h"
#include "linkage/balancefront.h"
#include "linkage/periodrange.h"
#include "linkage/priorbudget.h"
#include "linkage/sjistext.h"

#include <algorithm>
#include <cstdio>

namespace linkage {

namespace {

bool hasSlot(int p) { return PeriodSlots::contains(p); }

// The stored count and the vector can disagree, so the smaller one wins and a negative count
// becomes 0. A count of 5 with 3 entries gives 3, which keeps the sub-line loops inside the
// vector.
std::size_t subLineCount(const TBALANCE& l) {
    std::size_t n = l.SubLineCount > 0 ? static_cast<std::size_t>(l.SubLineCount) : 0;
    return std::min(n, l.SubLines.size());
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would match at every position and the loop
// would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

// The four range amounts the rules move; a balance rule shows the result as a credit movement.
struct MbRangeOps {
    // Refers to the caller's lines, so each operation changes them directly.
    BalanceLines& lines;
    TBALANCE& at(int n) { return lines[static_cast<std::size_t>(n)]; }
    struct Four {
        Currency opening, debit, credit, closing;
    };
    // The result is collected in a local value before anything is written, so a target line may
    // also appear among its own terms. A sign of zero or more adds the line, a negative one
    // subtracts it.
    Four sum(MbTerms terms) {
        Four f;
        for (const MbTerm& t : terms) {
            const TBALANCE& l = at(t.line);
            if (t.sign >= 0) {
                f.opening += l.RangeOpening;
                f.debit += l.RangeDebit;
                f.credit += l.RangeCredit;
                f.closing += l.RangeClosing;
            } else {
                f.opening -= l.RangeOpening;
                f.debit -= l.RangeDebit;
                f.credit -= l.RangeCredit;
                f.closing -= l.RangeClosing;
            }
        }
        return f;
    }
    void set(int t, const Four& f) {
        TBALANCE& l = at(t);
        l.RangeOpening = f.opening;
        l.RangeDebit = f.debit;
        l.RangeCredit = f.credit;
        l.RangeClosing = f.closing;
    }
    // The target is one of the two terms: with a debit of 100 on t and 30 on s, t ends with 130.
    void add(int t, int s) {
        Four f = sum({{t, 1}, {s, 1}});
        set(t, f);
    }
    void become(int t, MbTerms terms) { set(t, sum(terms)); }
    // The debit is emptied and the whole change goes to the credit. An opening of 100 and a
    // closing of 130 give a credit of 30; a closing of 80 gives a credit of -20.
    void balance(int t, MbTerms terms) {
        Four f = sum(terms);
        TBALANCE& l = at(t);
        l.RangeOpening = f.opening;
        l.RangeClosing = f.closing;
        l.RangeDebit = Currency();
        l.RangeCredit = l.RangeClosing - l.RangeOpening;
    }
    // The count of gathered accounts is not part of Four, so the other operations leave it alone
    // and it has to be added separately.
    void addCount(int t, int s) { at(t).SummedCount += at(s).SummedCount; }
    void copy(int t, int s) { become(t, {{s, 1}}); }
    // Opening, debit and credit of the target stay as they are; only its closing is replaced.
    void closingOf(int t, MbTerms terms) { at(t).RangeClosing = sum(terms).closing; }
};

}  // namespace

std::string MbTotalName(MbTotalNameSource& names, const std::string& groupCode, const std::string& name,
                        Currency closing, int businessDivision) {
    static const char* const Named[] = {"3480", "6950", "7300", "8300", "9280", "9380", "9600"};
    if (std::find(std::begin(Named), std::end(Named), groupCode) == std::end(Named)) return name;
    std::optional<TotalNameRow> row = names.find(groupCode, businessDivision);
    if (!row) return name;
    if (row->modify != 1) return row->plusName;
    // A closing of exactly zero takes the plus name.
    std::string n = closing >= Currency() ? row->plusName : row->minusName;
    if (businessDivision == 0 || businessDivision == 255) replaceAll(n, "医業", "事業");
    return n;
}

void CalcMbPeriodRange(BalanceLines& lines, int openingFlag, int presetRange, int startPeriod, int endPeriod,
                       int businessDivision, const BalanceSettings& settings, MbTotalNameSource& names) {
    // 1. Group mode.
    bool byGroup3 = false;
    // An unknown division leaves byGroup3 false, so after the message its lines are gathered by
    // GroupM1.
    switch (businessDivision) {
    case 0: case 1: case 8: case 16: case 255: break;
    case 2: case 4: byGroup3 = true; break;
    default: ShowMsgLines("事業区分の設定が必要です。", ui::MsgKind::Error); break;
    }
    // 2.
    if (startPeriod < 1 && presetRange == 0) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "期間番号は「1～16」です。 [%d-%d]", startPeriod, endPeriod);
        ShowMsgLines(msg, ui::MsgKind::Error);
    }
    // 3. Quarters and halves; a fiscal year that ends before the range's end closes at period 16.
    switch (presetRange) {
    case 1: startPeriod = 1; endPeriod = 4; break;
    case 2: startPeriod = 5; endPeriod = 8; break;
    case 3: startPeriod = 9; endPeriod = 12; break;
    case 4: startPeriod = 13; endPeriod = 16; break;
    case 5: startPeriod = 1; endPeriod = 8; break;
    case 6: startPeriod = 9; endPeriod = 16; break;
    default: break;
    }
    // With preset 2 the range is 5 to 8. If the year's last month gives 6, which is below 8, the
    // range becomes 5 to 16, so the periods after 8 are included as well. If it gives 8 or more,
    // the range stays as it is.
    if (presetRange > 0) {
        const int lastMonth = MonthIndexToKikanNo(SimeMonthDiff(settings.sime, settings.kishu, settings.kimatu));
        if (lastMonth < endPeriod) endPeriod = 16;
    }
    // The fixed lines are indexed below without a check, so they must exist. Growing the vector
    // moves its elements, so this also has to happen before a reference to a line is taken.
    if (lines.size() <= static_cast<std::size_t>(MbLastFixedLine)) lines.resize(MbLastFixedLine + 1);
    const int last = static_cast<int>(lines.size()) - 1;
    auto L = [&](int n) -> TBALANCE& { return lines[static_cast<std::size_t>(n)]; };

    // 4.
    for (TBALANCE& l : lines) {
        // The total lines are cleared along with the accounts, because the gathering below adds to
        // them; old amounts would otherwise be counted again on a second run.
        l.RangeOpening = l.RangeDebit = l.RangeCredit = l.RangeClosing = l.RangeRatio = l.PriorComparison = Currency();
        for (std::size_t i = 0; i < subLineCount(l); ++i) {
            THOJOUTIWAKE& s = l.SubLines[i];
            s.RangeOpening = s.RangeDebit = s.RangeCredit = s.RangeClosing = Currency();
        }
    }

    // 5. Openings, movements, comparison.
    const bool wholeToDate = presetRange == 0 || presetRange == 1 || presetRange == 5;
    for (int n = MbFirstAccountLine; n <= last; ++n) {
        TBALANCE& l = L(n);
        const int kind = l.Account.Kind;
        const std::size_t subs = subLineCount(l);
        // With openingFlag 1 the opening stays at zero here. Otherwise it is the year's opening
        // plus the movements before the range: a start of 5 adds periods 1 to 4, a start of 1 adds
        // none.
        if (openingFlag != 1) {
            l.RangeOpening = l.YearOpening;
            for (std::size_t i = 0; i < subs; ++i) l.SubLines[i].RangeOpening = l.SubLines[i].YearOpening;
            for (int p = 1; p <= startPeriod - 1 && hasSlot(p); ++p) {
                l.RangeOpening += kindMovement(kind, l.DebitByPeriod[p], l.CreditByPeriod[p]);
                for (std::size_t i = 0; i < subs; ++i) {
                    THOJOUTIWAKE& s = l.SubLines[i];
                    s.RangeOpening += kindMovement(kind, s.DebitByPeriod[p], s.CreditByPeriod[p]);
                }
            }
        }
        for (int p = startPeriod; p <= endPeriod; ++p) {
            // Periods without a slot are skipped, so a freely chosen range cannot index outside
            // the period arrays.
            if (!hasSlot(p)) continue;
            l.RangeDebit += l.DebitByPeriod[p];
            l.RangeCredit += l.CreditByPeriod[p];
            for (std::size_t i = 0; i < subs; ++i) {
                THOJOUTIWAKE& s = l.SubLines[i];
                s.RangeDebit += s.DebitByPeriod[p];
                s.RangeCredit += s.CreditByPeriod[p];
            }
        }
        // The comparison slot is the period minus 16. A range that ends at 4 compares with the
        // balance in slot -12, while a profit and loss line in the range 5 to 8 adds up the
        // movements of slots -11 to -8, so that only the same stretch is compared.
        if (wholeToDate || l.Account.BsPl != "P") {
            if (hasSlot(endPeriod - 16)) l.PriorComparison = l.BalanceByPeriod[endPeriod - 16];
        } else {
            for (int p = startPeriod; p <= endPeriod; ++p)
                if (hasSlot(p - 16)) l.PriorComparison += l.MovementByPeriod[p - 16];
        }
    }

    // 6. A range that does not start the year: the profit and loss so far is carried into the
    // retained earnings, so that the balance sheet still balances at the range's start.
    if (presetRange == 2 || presetRange == 3 || presetRange == 4 || presetRange == 6) {
        // Below "2000" the kinds 1 and 4 raise the assets and other kinds lower them; from "2000"
        // to below "4000" the kinds 2 and 3 raise the equity and other kinds lower it. Codes from
        // "4000" on enter neither sum.
        Currency assets, equity;
        for (int n = MbFirstAccountLine; n <= last; ++n) {
            const TBALANCE& l = L(n);
            const std::string& g = l.Account.GroupM1;
            const int kind = l.Account.Kind;
            if (sjisLess(g, "2000")) {
                if (kind == 1 || kind == 4) assets += l.RangeOpening; else assets -= l.RangeOpening;
            } else if (sjisLess(g, "4000")) {
                if (kind == 2 || kind == 3) equity += l.RangeOpening; else equity -= l.RangeOpening;
            }
        }
        // With an opening of zero, a profit and loss account closes at the movement of the range
        // alone.
        for (int n = MbFirstAccountLine; n <= last; ++n) {
            TBALANCE& l = L(n);
            if (l.Account.BsPl != "P") continue;
            l.RangeOpening = Currency();
            // The sub-lines start from zero too, so that they still add up to their account.
            for (std::size_t i = 0; i < subLineCount(l); ++i) l.SubLines[i].RangeOpening = Currency();
        }
        const int carry = settings.kurikosiCode.empty() ? 0 : FindAccountLine(lines, settings.kurikosiCode, MbFirstAccountLine);
        L(carry).RangeOpening = assets - equity;
    }

    // 7. Closings and the sub-lines' share.
    for (int n = MbFirstAccountLine; n <= last; ++n) {
        TBALANCE& l = L(n);
        const int kind = l.Account.Kind;
        l.RangeClosing = l.RangeOpening + kindMovement(kind, l.RangeDebit, l.RangeCredit);
        for (std::size_t i = 0; i < subLineCount(l); ++i) {
            THOJOUTIWAKE& s = l.SubLines[i];
            s.RangeClosing = s.RangeOpening + kindMovement(kind, s.RangeDebit, s.RangeCredit);
            s.RangeRatio = SubLineRatio(s.RangeClosing, l.RangeClosing);
        }
    }

    // 8. The cascade of the total lines.
    for (int n = 1; n <= MbLastTotalLine; ++n) L(n).SummedCount = 0;
    // Each pair holds the index of a total line and of an account that feeds it. Debits and
    // credits are added without a sign, while opening and closing follow kindTotalSign, where a
    // sign of 0 adds nothing. The total keeps the kind of the account gathered last.
    for (auto [t, a] : mbGatherPairs(lines, byGroup3)) {
        TBALANCE& total = L(t);
        const TBALANCE& acc = L(a);
        const int kind = acc.Account.Kind;
        ++total.SummedCount;
        total.RangeDebit += acc.RangeDebit;
        total.RangeCredit += acc.RangeCredit;
        total.Account.Kind = kind;
        if (kind == 2 || kind == 4)
            total.PriorComparison -= acc.PriorComparison;
        else
            total.PriorComparison += acc.PriorComparison;
        switch (kindTotalSign(kind)) {
        case 1:
            total.RangeOpening += acc.RangeOpening;
            total.RangeClosing += acc.RangeClosing;
            break;
        case -1:
            total.RangeOpening -= acc.RangeOpening;
            total.RangeClosing -= acc.RangeClosing;
            break;
        default:
            break;
        }
    }

    // 9. Deriving.
    MbRangeOps ops{lines};
    // The rules combine the gathered totals, so they can only run once the loop above has
    // finished.
    deriveMbTotalLines(ops, mbRules(1, 21));

    // 10. Names by sign and composition ratios against assets (11), liabilities and net assets
    // (24) and revenue (32).
    const Currency assets = L(11).RangeClosing;
    const Currency liabilities = L(24).RangeClosing;
    const Currency revenue = L(32).RangeClosing;
    for (int n = 0; n <= last; ++n) {
        TBALANCE& l = L(n);
        l.Account.Name = MbTotalName(names, l.Account.GroupM1, l.Account.Name, l.RangeClosing, businessDivision);
        // A code that is not a plain number becomes 0, matches none of the bands and gets no
        // ratio, though its name has already been handled.
        const int code = mbGroupNumber(byGroup3 ? l.Account.Group3 : l.Account.GroupM1);
        Currency base;
        if (code >= 1000 && code <= 1900)
            base = assets;
        else if (code >= 2000 && code <= 3900)
            base = liabilities;
        else if (code >= 4000 && code <= 9500)
            base = revenue;
        else
            continue;
        // Without a base there is nothing to divide by, and the ratio stays at the zero set in
        // step 4.
        if (base.isZero()) continue;
        // Both raw values carry the same scale, so it cancels out: a closing of 250 against a base
        // of 1000 passes 0.25 to RatioRound.
        l.RangeRatio = clampRatio(RatioRound(static_cast<double>(l.RangeClosing.raw()) / static_cast<double>(base.raw())));
    }
}

}  // namespace linkage
