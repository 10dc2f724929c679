/*
 * Builds a trial balance as an array of lines and a parallel list of sort keys.
 * LoadTrialBalanceFrom names the fixed total lines, picks the query for the report and scope,
 * reads its rows into account lines behind the fixed ones and finally sorts the keys. The lines
 * stay where they are; a key carries its line number, so a line is hidden or moved through its key
 * alone. Later steps overwrite names and keys set by earlier ones, so the order of the calls
 * matters.
 */
#include "linkage/trialbalance.h"

#include "linkage/balanceerrors.h"
#include "linkage/balancefront.h"
#include "linkage/sjistext.h"
#include "platform/text.h"

#include <algorithm>

namespace linkage {

namespace {

// "%2.2d": at least two digits, a sign in front of negative numbers.
std::string twoDigits(int v) {
    // Widening before the negation keeps the smallest int defined, as it has no positive
    // counterpart. 5 gives "05", -5 gives "-05" and 123 stays "123".
    std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : v);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return v < 0 ? "-" + digits : digits;
}

// Makes line n (and its key entry) exist: the arrays grow with the rows, a new line starts
// cleared and hidden.
void ensureLine(BalanceLines& lines, SortKeys& sortKeys, int n) {
    // Line numbers are indexes, so line n needs n + 1 elements. Each new key entry gets its own
    // index as line number.
    auto need = static_cast<std::size_t>(n) + 1;
    if (lines.size() < need) lines.resize(need);
    while (sortKeys.size() < lines.size())
        sortKeys.push_back({HiddenKey, static_cast<std::int32_t>(sortKeys.size())});
}

// Position n is taken for line n, which holds only until the keys are sorted. The entry keeps its
// line number, and a number outside the list is ignored.
void hide(SortKeys& sortKeys, int n) {
    if (n >= 0 && static_cast<std::size_t>(n) < sortKeys.size()) sortKeys[static_cast<std::size_t>(n)].Key = HiddenKey;
}

void setKey(SortKeys& sortKeys, int n, std::string key) {
    if (n < 0 || static_cast<std::size_t>(n) >= sortKeys.size()) return;
    sortKeys[static_cast<std::size_t>(n)] = {std::move(key), n};
}

bool validLine(const BalanceLines& lines, int n) { return n >= 0 && static_cast<std::size_t>(n) < lines.size(); }

// Period arrays of a line or sub-line from its opening and per-period debit and credit.
template <class L>
void computeRunningBalance(L& l, int kind) {
    // Slot 0 holds the opening, so the balance of period p is the opening plus movements 1 to p:
    // opening 100 with movements 30 and -10 gives 130 and 120. Slots 0 to 16 are assigned afresh,
    // so this can run again after more amounts were added; slots below 0 are left alone.
    l.MovementByPeriod[0] = l.YearOpening;
    l.BalanceByPeriod[0] = l.YearOpening;
    for (int p = 1; p <= 16; ++p) {
        l.MovementByPeriod[p] = kindMovement(kind, l.DebitByPeriod[p], l.CreditByPeriod[p]);
        l.BalanceByPeriod[p] = l.BalanceByPeriod[p - 1] + l.MovementByPeriod[p];
    }
}

// Adds to what the line already holds, which is how several departments sum up in one line.
// StartOpening is set from the accumulated opening. The running balances are stale afterwards
// until computeRunningBalance runs. The row's arrays count from 0 and the period slots from 1,
// hence p - 1.
template <class L>
void addPeriods(L& l, const TrialBalanceRow& row) {
    l.YearOpening += row.kaisizan;
    l.StartOpening = l.YearOpening;
    for (int p = 1; p <= 16; ++p) {
        l.DebitByPeriod[p] += row.kar[static_cast<std::size_t>(p - 1)];
        l.CreditByPeriod[p] += row.kas[static_cast<std::size_t>(p - 1)];
    }
}

// GroupM1 of a sole proprietor's closing-statement key, moved between the statements by the
// account's master record.
std::string remapClosingGroup(std::string g, const BalanceSettings& s, int mstRec) {
    if (!s.isSoleProprietor()) return g;
    // The two bounds are neighbours, so a group moved by one of the first two tests is not moved
    // back by the last two. With 97 and 98, record 100 turns "4100" into "7100", and the third
    // test then fails because 100 is not below 98.
    auto swapBy = [&](int above, int below) {
        if (g == "4100" && mstRec > above) g = "7100";
        if (g == "6100" && mstRec > above) g = "7200";
        if (g == "7100" && mstRec < below) g = "4100";
        if (g == "7200" && mstRec < below) g = "6100";
    };
    switch (s.codeType) {
    case 1: swapBy(97, 98); break;
    case 4: swapBy(78, 79); break;
    // Code type 2 exchanges just the pair "6100" and "7200"; "4100" and "7100" pass unchanged.
    // Record 70 moves "6100" to "7200", record 60 moves "7200" to "6100".
    case 2:
        if (g == "6100" && mstRec > 63) g = "7200";
        if (g == "7200" && mstRec < 64) g = "6100";
        break;
    default: break;
    }
    return g;
}

}  // namespace

// Works from the sub-line's debit and credit per period, so it must run while those arrays are
// still filled. Unless openingFlag is 1, the range opening is the year opening carried forward
// over the periods before the range: with startPeriod 5 it takes in periods 1 to 4. Debit and
// credit include both end periods, and stay cleared when the start lies after the end.
void MakeSubLineRange(THOJOUTIWAKE& s, int kind, const SubLineRange& range) {
    s.RangeOpening = s.RangeDebit = s.RangeCredit = Currency();
    if (range.openingFlag != 1) {
        s.RangeOpening = s.YearOpening;
        for (int p = 1; p <= range.startPeriod - 1; ++p) {
            if (!PeriodSlots::contains(p)) break;
            s.RangeOpening += kindMovement(kind, s.DebitByPeriod[p], s.CreditByPeriod[p]);
        }
    }
    for (int p = range.startPeriod; p <= range.endPeriod; ++p) {
        // A slot outside the arrays is skipped instead of ending the loop, so a range that begins
        // too low still counts the periods it does cover.
        if (!PeriodSlots::contains(p)) continue;
        s.RangeDebit += s.DebitByPeriod[p];
        s.RangeCredit += s.CreditByPeriod[p];
    }
}

int PeriodsBeforeMonth(int month) {
    // Three months take up four period slots, so the count jumps by two after every third month:
    // month 3 has 2 slots before it, month 4 has 4. A month outside 1 to 12 gives 0.
    static constexpr int Slots[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    return month >= 1 && month <= 12 ? Slots[month - 1] : 0;
}

// Reads one row ahead: at the top of the loop `row` is the next row not yet handled, so each path
// must fetch before it goes round again. Every call numbers its accounts from LastFixedLine + 1
// and adds amounts by position, not by account code; calls that are to sum up therefore need their
// rows in the same order. Returns the last line used, or LastFixedLine when there were no rows.
int ReadTrialBalanceRows(TrialBalanceRowSource& rows, BalanceLines& lines, SortKeys& sortKeys,
                         const TrialBalanceReadOptions& options) {
    const BalanceSettings& s = options.settings;
    const bool standard = options.reportKind == ReportStandard && !options.closingFlag;
    const bool recordLayout =
        options.closingFlag || options.reportKind == ReportA4 || options.reportKind == ReportA3;
    int receivableLine = 0, discountedLine = 0, endorsedLine = 0;

    if (const std::size_t hint = rows.accountLinesHint()) {
        const std::size_t need = static_cast<std::size_t>(LastFixedLine) + 1 + hint;
        if (lines.capacity() < need) lines.reserve(need);
        if (sortKeys.capacity() < need) sortKeys.reserve(need);
    }
    int n = LastFixedLine;
    TrialBalanceRow row;
    bool have = rows.next(row);
    while (have) {
        // A row of this group uses up no line number, so account lines stay without gaps.
        if (row.groupM1 == "9900") {
            have = rows.next(row);
            continue;
        }
        ++n;
        ensureLine(lines, sortKeys, n);
        // Taken after ensureLine, because growing the array can move its elements. Nothing below
        // grows `lines` before the next account, so the reference holds through the sub-account
        // loop too.
        TBALANCE& line = lines[static_cast<std::size_t>(n)];
        line.Account.GroupM1 = row.groupM1;
        line.Account.GroupM2 = row.groupM2;
        line.Account.UserCode = row.userCode;
        line.Account.KCode = row.kCode;
        line.Account.Name = row.kName;
        line.Account.BsPl = row.bsPl;
        line.Account.Kind = row.taishaku;
        const int kind = line.Account.Kind;

        // Kept apart from `row`, which is overwritten by the next fetch before the count is
        // tested. Outside the standard report it stays 0, so no sub-lines are read.
        int h = 0;
        if (standard) {
            h = row.hojCnt;
        } else if (recordLayout) {
            line.MasterRec = row.mstRec;
            line.SubRec = row.subRec;
            // Without this test an account with no code would match a note code left empty in the
            // settings. A line not found here stays 0 and is searched for after the loop.
            if (!line.Account.KCode.empty()) {
                if (line.Account.KCode == s.uketoriTegataCode) receivableLine = n;
                if (line.Account.KCode == s.waribikiTegataCode) discountedLine = n;
                if (line.Account.KCode == s.uragakiTegataCode) endorsedLine = n;
            }
        }

        OnLine(line, [&] {
            // The whole running balance is built first, and the closing-statement blocks below
            // then replace some of its slots. In the other order computeRunningBalance would
            // overwrite slot 0 and the periods from 1 on.
            addPeriods(line, row);
            computeRunningBalance(line, kind);

            if (options.closingFlag && options.statementKind == 30) {
                // The prior year's movements come with the row: slot -15 starts from its opening.
                for (int slot = -15; slot <= 0; ++slot) {
                    // The array runs backwards: slot -15 reads element 15, slot 0 reads element 0.
                    // Each balance needs the slot before it, so the loop must climb. With kishu1
                    // at 100 and first movements of 20 and 5, the balances begin 120 and 125.
                    Currency v = row.zanm[static_cast<std::size_t>(-slot)];
                    line.MovementByPeriod[slot] = v;
                    line.BalanceByPeriod[slot] = slot == -15 ? v + row.kishu1 : v + line.BalanceByPeriod[slot - 1];
                }
            }
            if (options.closingFlag && s.kaisiNo > 1) {
                // Data that starts within the fiscal year: the periods before its start come as
                // movements of their own, from the opening at the fiscal year's start.
                line.FiscalStartOpening = row.kishu0;
                // The minimum keeps the loop inside zanp. A start in month 4 fills slots 1 to 4:
                // slot 1 builds on kishu0, the others on the balance before them.
                int m = std::min(PeriodsBeforeMonth(s.kaisiNo), static_cast<int>(row.zanp.size()));
                for (int p = 1; p <= m; ++p) {
                    Currency v = row.zanp[static_cast<std::size_t>(p - 1)];
                    line.MovementByPeriod[p] = v;
                    line.BalanceByPeriod[p] = p == 1 ? v + row.kishu0 : v + line.BalanceByPeriod[p - 1];
                }
            }
        });

        std::string key;
        if (options.closingFlag) {
            // The moved group goes into the key alone; Account.GroupM1 keeps the row's value.
            // Group "4100" with sub-record 3 gives "410003", or "710003" once moved.
            key = remapClosingGroup(line.Account.GroupM1, s, line.MasterRec) + twoDigits(line.SubRec);
        } else if (options.reportKind == ReportA4 || options.reportKind == ReportA3) {
            key = line.Account.GroupM2 + twoDigits(line.SubRec);
        } else if (line.Account.GroupM1 == "5300") {
            key = "5881" + FixLeftStr(line.Account.UserCode, 4);
        } else {
            key = line.Account.GroupM2 + FixLeftStr(line.Account.UserCode, 4);
        }
        setKey(sortKeys, n, std::move(key));

        have = rows.next(row);
        if (standard && h >= 1) {
            // The sub-account rows follow their account and carry its KCODE. Every one of them
            // becomes a sub-line, so the count is what was actually filled: fewer rows than
            // HOJCNT announced leave no empty sub-lines, more are not mistaken for accounts. A
            // line that already has sub-lines (the next department of a group) adds into them.
            const bool hadSubLines = line.SubLineCount > 0 && !line.SubLines.empty();
            if (!hadSubLines) {
                line.SubLines.clear();
                line.SubLines.reserve(static_cast<std::size_t>(h) + 1);
            }
            std::size_t i = 0;
            // The first row with another KCODE ends the sub-lines and stays in `row`, where the
            // outer loop takes it as the next account.
            while (have && row.kCode == line.Account.KCode) {
                if (i >= line.SubLines.size()) line.SubLines.emplace_back();
                THOJOUTIWAKE& sub = line.SubLines[i];
                sub.HCode = row.hCode;
                sub.HName = row.hName;
                OnLine(line, [&] {
                    addPeriods(sub, row);
                    computeRunningBalance(sub, kind);
                    // The range amounts come from the period arrays, so they must be made before
                    // these are emptied. From then on the sub-line can answer just for the range
                    // noted in RangeMadeFor. Sub-lines kept from an earlier pass are not reduced,
                    // because further amounts are added into their periods.
                    if (options.subLineRange && !hadSubLines) {
                        MakeSubLineRange(sub, kind, *options.subLineRange);
                        sub.RangeMadeFor = options.subLineRange;
                        sub.DebitByPeriod.clear();
                        sub.CreditByPeriod.clear();
                        sub.MovementByPeriod.clear();
                        sub.BalanceByPeriod.clear();
                    }
                });
                ++i;
                have = rows.next(row);
            }
            line.SubLineCount = static_cast<std::int32_t>(line.SubLines.size());
        }
    }

    // Waits for the last row, since a note account may stand anywhere among them. Without a
    // receivable line there is nothing to merge into, and nothing moves.
    if ((options.closingFlag || options.noteFlag) && s.isCorporation() && s.tegataSousaiKbn == 1) {
        if (receivableLine == 0) receivableLine = FindNoteAccountLine(lines, s.uketoriTegataCode, options);
        if (discountedLine == 0) discountedLine = FindNoteAccountLine(lines, s.waribikiTegataCode, options);
        if (endorsedLine == 0) endorsedLine = FindNoteAccountLine(lines, s.uragakiTegataCode, options);
        // The same line twice means that both codes lead to one account. It is moved once, as
        // discounted notes; a second move would find it already emptied.
        if (discountedLine == endorsedLine) endorsedLine = 0;
        if (receivableLine != 0) {
            if (discountedLine != 0) MoveNoteLine(lines, sortKeys, receivableLine, discountedLine, DiscountedNotesLine);
            if (endorsedLine != 0) MoveNoteLine(lines, sortKeys, receivableLine, endorsedLine, EndorsedNotesLine);
        }
    }
    return n;
}

// With noteFlag the lines are compared by account code. Otherwise the code is first turned into a
// master record number, which also finds lines whose rows came without a KCODE. The first match
// wins. A blank code, no lookup function, an unknown code or no matching line all give 0, which
// callers read as "not found".
int FindNoteAccountLine(const BalanceLines& lines, const std::string& accountCode,
                        const TrialBalanceReadOptions& options) {
    if (text::trim(accountCode).empty()) return 0;
    const int last = static_cast<int>(lines.size()) - 1;
    if (options.noteFlag) {
        for (int n = FirstAccountLine; n <= last; ++n)
            if (lines[static_cast<std::size_t>(n)].Account.KCode == accountCode) return n;
        return 0;
    }
    if (!options.noteMasterRec) return 0;
    std::optional<int> rec = options.noteMasterRec(accountCode);
    if (!rec) return 0;
    for (int n = FirstAccountLine; n <= last; ++n)
        if (lines[static_cast<std::size_t>(n)].MasterRec == *rec) return n;
    return 0;
}

// Line t takes over the identity and the period amounts of s, r takes in the debit and credit of
// s, and s ends up empty with a hidden key. The three must be different lines, as s is cleared on
// the way. If one of the numbers is not valid, nothing changes.
void MoveNoteLine(BalanceLines& lines, SortKeys& sortKeys, int r, int s, int t) {
    if (!validLine(lines, r) || !validLine(lines, s) || !validLine(lines, t)) return;
    TBALANCE& R = lines[static_cast<std::size_t>(r)];
    TBALANCE& S = lines[static_cast<std::size_t>(s)];
    TBALANCE& T = lines[static_cast<std::size_t>(t)];
    T.Account.GroupM1 = S.Account.GroupM1;
    T.Account.GroupM2 = S.Account.GroupM2;
    T.Account.UserCode = S.Account.UserCode;
    T.Account.KCode = S.Account.KCode;
    T.Account.Name = S.Account.Name;
    T.Account.BsPl = S.Account.BsPl;
    T.Account.Kind = S.Account.Kind;
    T.YearOpening = S.YearOpening;
    if (S.Account.Kind == 3)
        R.YearOpening -= S.YearOpening;
    else
        R.YearOpening += S.YearOpening;
    const bool rDebitSide = isDebitSideKind(R.Account.Kind);
    for (int p = 1; p <= 16; ++p) {
        R.DebitByPeriod[p] += S.DebitByPeriod[p];
        R.CreditByPeriod[p] += S.CreditByPeriod[p];
        // Worked out again from the joined debit and credit by the kind of r, because s may belong
        // to the opposite side and its movement could then not simply be added.
        R.MovementByPeriod[p] = kindMovement(R.Account.Kind, R.DebitByPeriod[p], R.CreditByPeriod[p]);
        R.BalanceByPeriod[p] = R.BalanceByPeriod[p - 1] + R.MovementByPeriod[p];
        T.DebitByPeriod[p] = S.DebitByPeriod[p];
        T.CreditByPeriod[p] = S.CreditByPeriod[p];
        T.MovementByPeriod[p] = S.MovementByPeriod[p];
        T.BalanceByPeriod[p] = S.BalanceByPeriod[p];
        S.DebitByPeriod[p] = Currency();
        S.CreditByPeriod[p] = Currency();
    }
    for (int slot = -15; slot <= 0; ++slot) {
        if (rDebitSide) {
            R.MovementByPeriod[slot] -= S.MovementByPeriod[slot];
            R.BalanceByPeriod[slot] -= S.BalanceByPeriod[slot];
        } else {
            R.MovementByPeriod[slot] += S.MovementByPeriod[slot];
            R.BalanceByPeriod[slot] += S.BalanceByPeriod[slot];
        }
    }
    for (int slot = -15; slot <= 16; ++slot) {
        S.MovementByPeriod[slot] = Currency();
        S.BalanceByPeriod[slot] = Currency();
    }
    S.YearOpening = Currency();
    hide(sortKeys, s);
}

void ApplyTotalLineNames(BalanceLines& lines, SortKeys& sortKeys, const std::vector<TotalNameRow>& rows,
                         int closingKind, int statementKind) {
    for (const TotalNameRow& r : rows) {
        const int n = r.arrayNum;
        if (!validLine(lines, n)) continue;
        TBALANCE& line = lines[static_cast<std::size_t>(n)];
        line.Account.GroupM1 = r.kGroup;
        line.Account.GroupM2 = r.kGroup;
        line.Account.KCode.clear();
        line.Account.Name = r.plusName;
        // For kinds 10 and 30 a row with kessanUse 1 shows kessanText instead of plusName, dressed
        // by line number: thick brackets for the first list, round ones for 6 to 8, none for 19
        // and 22. Other lines keep plusName.
        if ((statementKind == 10 || statementKind == 30) && r.kessanUse == 1) {
            static constexpr int Bracketed[] = {5, 9, 10, 12, 13, 14, 23, 24, 25, 28, 30, 31, 32, 33, 37, 39, 40, 42, 43, 46};
            static constexpr int Parenthesised[] = {6, 7, 8};
            if (std::find(std::begin(Bracketed), std::end(Bracketed), n) != std::end(Bracketed))
                line.Account.Name = "【" + r.kessanText + "】";
            else if (std::find(std::begin(Parenthesised), std::end(Parenthesised), n) != std::end(Parenthesised))
                line.Account.Name = "（" + r.kessanText + "）";
            else if (n == 19 || n == 22)
                line.Account.Name = r.kessanText;
        }
        // A kesKubun of 0 fits every closing kind. A row for another kind still sets name and
        // groups, but its key and BsPl stay as they were. Groups below "4000" count as "B", so
        // "3680" is "B" and "4000" itself "P".
        if (r.kesKubun == 0 || r.kesKubun == closingKind) {
            line.Account.BsPl = sjisLess(r.kGroup, "4000") ? "B" : "P";
            setKey(sortKeys, n, r.kGroup);
        }
    }
    auto hideWithoutGroups = [&](int n) {
        if (!validLine(lines, n)) return;
        hide(sortKeys, n);
        lines[static_cast<std::size_t>(n)].Account.GroupM1.clear();
        lines[static_cast<std::size_t>(n)].Account.GroupM2.clear();
    };
    if (validLine(lines, 29) && validLine(lines, 35)) lines[29].Account.Name = lines[35].Account.Name;
    // Takes back lines that the loop may just have given a key; run earlier, the loop would bring
    // them out again.
    if (closingKind == 1) {
        hideWithoutGroups(3);
        hideWithoutGroups(4);
        hideWithoutGroups(2);
    } else {
        hideWithoutGroups(47);
    }
}

void HideDepartmentBalanceSheet(BalanceLines& lines, SortKeys& sortKeys) {
    auto hideAll = [&](int n) {
        if (!validLine(lines, n)) return;
        hide(sortKeys, n);
        TKMKREC& a = lines[static_cast<std::size_t>(n)].Account;
        a.GroupM1.clear();
        a.GroupM2.clear();
        a.Name.clear();
    };
    for (int n = 1; n <= 27; ++n) hideAll(n);
    for (int n = 42; n <= 45; ++n) hideAll(n);
}

// Overrides keys that ApplyTotalLineNames derived from the groups, so it has to run after it.
void ApplyStandardLayoutKeys(SortKeys& sortKeys, const BalanceSettings& settings) {
    hide(sortKeys, 29);
    setKey(sortKeys, 30, "5882");
    if (settings.genkaUse == 0) hide(sortKeys, 35);
}

void ApplyClosingStatementLayout(BalanceLines& lines, SortKeys& sortKeys, int statementKind,
                                 const BalanceSettings& settings) {
    // The helpers below index the fixed lines without a check of their own, so a shorter array is
    // left untouched.
    if (lines.size() <= static_cast<std::size_t>(LastFixedLine)) return;
    auto name = [&](int n) -> std::string& { return lines[static_cast<std::size_t>(n)].Account.Name; };
    auto asBalanceSheetLine = [&](int n, const std::string& group) {
        TBALANCE& l = lines[static_cast<std::size_t>(n)];
        l.Account.GroupM1 = group;
        l.Account.GroupM2 = group;
        l.Account.BsPl = "B";
        l.LineFlag = 0;
    };
    if (statementKind == 10 || statementKind == 30) {
        static const std::pair<int, const char*> Keys[] = {
            {5, "110/"},  {9, "140-"},  {6, "140/"},  {7, "160/"},  {8, "170/"},  {10, "180/"},
            {12, "210/"}, {13, "220/"}, {14, "230/"}, {23, "310/"}, {19, "320/"}, {18, "322/"},
        };
        for (auto [n, k] : Keys) setKey(sortKeys, n, k);
        name(18) = "その他" + name(19);
        setKey(sortKeys, 22, "330/");
        setKey(sortKeys, 21, "332/");
        name(21) = "その他" + name(22);
        static const std::pair<int, const char*> More[] = {
            {24, "350/"}, {25, "360/"}, {28, "410/"}, {30, "510/"}, {37, "610/"},
            {39, "710/"}, {40, "720/"}, {42, "810/"}, {43, "820/"},
        };
        for (auto [n, k] : More) setKey(sortKeys, n, k);
        name(31) = "【" + settings.genkaHword3 + "】";
        setKey(sortKeys, 31, "551/");
        name(32) = "【" + settings.genkaHword4 + "】";
        setKey(sortKeys, 32, "560/");
        name(46) = "【" + settings.genkaHword6 + "】";
        setKey(sortKeys, 46, "565/");
        name(33) = "【" + settings.genkaHword5 + "】";
        setKey(sortKeys, 33, "570/");
        // A names row for another closing kind leaves BsPl unset, so the side and groups of these
        // lines are fixed here whatever the table held.
        asBalanceSheetLine(18, "3270");
        asBalanceSheetLine(21, "3330");
        asBalanceSheetLine(25, "3680");
    } else if (statementKind == 20) {
        name(31) = settings.plusName5580;
        name(32) = settings.plusName5680;
        name(46) = settings.plusName5688;
        name(33) = settings.plusName5780;
        setKey(sortKeys, 25, "3680");
        asBalanceSheetLine(25, "3680");
    }
}

// Pairs each query with the names of the placeholders it contains; the two must be changed
// together. An unknown report, or an unknown scope of the standard, A4 and A3 reports, gives no
// statement, and the loader then reads no rows. The closing report accepts any scope, which serves
// there as the statement kind.
std::optional<TrialBalanceStatement> ChooseTrialBalanceStatement(int reportKind, int scope,
                                                                 const std::string& departmentCode,
                                                                 int closingKind) {
    const bool department = !text::trim(departmentCode).empty();
    TrialBalanceStatement st;
    st.reportKind = reportKind;
    st.statementKind = scope;
    switch (reportKind) {
    case ReportStandard: {
        st.noteFlag = closingKind == 3;
        switch (scope) {
        case 0:
            if (department) {
                st.sql = "SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE ) ";
                st.params = {"TAX", "BCODE"};
                // Switches note merging off again for department totals, even where closingKind 3
                // had just turned it on.
                st.noteFlag = false;
            } else {
                st.sql = "SELECT * From SP_SISANHYO( :TAX, '' ,'' ) ";
                st.params = {"TAX"};
            }
            break;
        case 1:
            st.sql = "SELECT * From SP_SISANHYO( :TAX, '' , :SITENGROUP ) ";
            st.params = {"TAX", "SITENGROUP"};
            break;
        case 2:
            st.sql = "SELECT * From SP_SISANHYO( :TAX, :SCODE ,''  ) ";
            st.params = {"TAX", "SCODE"};
            break;
        case 3:
            st.sql = "SELECT * From SP_SISANHYO_BUMON(  :TAX, :HAIBUN,  :SCODE, :BCODE ) ";
            st.params = {"TAX", "HAIBUN", "SCODE", "BCODE"};
            break;
        case 4:
            st.sql = "SELECT * FROM SP_SISANHYO_BUMON( :TAX, :HAIBUN,  :SCODE, :BCODE) ";
            st.params = {"TAX", "HAIBUN", "SCODE", "BCODE"};
            // The query is the same as for scope 3 and takes a single department code; the flag
            // makes the loader run it once per department of the group.
            st.perDepartment = true;
            break;
        default:
            return std::nullopt;
        }
        return st;
    }
    case ReportA4:
    case ReportA3: {
        const bool a4 = reportKind == ReportA4;
        switch (scope) {
        case 0:
            if (department) {
                st.sql = a4 ? "SELECT * From SP_Sisanhyo_BumonGokei_A4( :TAX, :BCODE ) "
                            : "SELECT * From SP_Sisanhyo_BumonGokei_A3( :TAX, :BCODE ) ";
                st.params = {"TAX", "BCODE"};
            } else {
                st.sql = a4 ? "SELECT * From SP_SISANHYO_A4( :TAX, '' , '' ) " : "SELECT * From SP_SISANHYO_A3(:TAX, '', '' ) ";
                st.params = {"TAX"};
            }
            break;
        case 1:
            st.sql = a4 ? "SELECT * From SP_SISANHYO_A4( :TAX, '' ,:SITENGROUP ) "
                        : "SELECT * From SP_SISANHYO_A3(:TAX, '', :SITENGROUP) ";
            st.params = {"TAX", "SITENGROUP"};
            break;
        case 2:
            st.sql = a4 ? "SELECT * From SP_SISANHYO_A4( :TAX, :SCODE , '' ) " : "SELECT * From SP_SISANHYO_A3(:TAX, :SCODE , '' ) ";
            st.params = {"TAX", "SCODE"};
            break;
        case 3:
        case 4:
            if (a4)
                st.sql = scope == 3 ? "SELECT * From SP_SISANHYO_BUMON_A4( :TAX, :HAIBUN, :SCODE, :BCODE ) "
                                    : "SELECT * From SP_SISANHYO_BUMON_A4( :TAX, :HAIBUN,  :SCODE, :BCODE) ";
            else
                st.sql = "SELECT * From SP_SISANHYO_BUMON_A3( :TAX, :HAIBUN, :SCODE, :BCODE ) ";
            st.params = {"TAX", "HAIBUN", "SCODE", "BCODE"};
            st.perDepartment = scope == 4;
            break;
        default:
            return std::nullopt;
        }
        return st;
    }
    case ReportClosing:
        st.sql = "SELECT * FROM SP_SISANHYO_KESSAN( :TAX , :ZENTAX ) ";
        st.params = {"TAX", "ZENTAX"};
        st.closingFlag = true;
        return st;
    default:
        return std::nullopt;
    }
}

// Empties a layout row's own name when exactly one account in use is assigned to it and the name
// equals that of an account in use. The first statement handles rows shared by several accounts of
// which one is in use, the second rows with a single account. Other reports get an empty list.
std::vector<std::string> LayoutTableUpdates(int reportKind) {
    if (reportKind == ReportA4)
        return {
            "UPDATE \"EXTERA4\" SET KNAME1='' \n"
            "WHERE REC IN ( SELECT EXT1_A4 FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A4 IN ( SELECT EXT1_A4 FROM \"KAMOKUMST\" GROUP BY EXT1_A4 HAVING  COUNT( * ) > 1 )  GROUP BY EXT1_A4  HAVING  COUNT( * ) = 1) AND\n"
            "KNAME1 IN (SELECT KNAME FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A4 IN ( SELECT EXT1_A4 FROM \"KAMOKUMST\" GROUP BY EXT1_A4 HAVING  COUNT( * )>1 ))",
            "UPDATE \"EXTERA4\" SET KNAME1='' \n"
            "WHERE ( REC  IN (SELECT EXT1_A4 FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A4 IN (SELECT EXT1_A4 FROM \"KAMOKUMST\" GROUP BY EXT1_A4 HAVING  COUNT( * ) = 1 )) )\n"
            " AND (KNAME1 IN (SELECT KNAME   FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A4 IN (SELECT EXT1_A4 FROM \"KAMOKUMST\" GROUP BY EXT1_A4 HAVING  COUNT( * ) = 1 )) )",
        };
    if (reportKind == ReportA3)
        return {
            "UPDATE \"EXTERA3\" SET KNAME1='' \n"
            "WHERE REC IN ( SELECT EXT1_A3 FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A3 IN ( SELECT EXT1_A3 FROM \"KAMOKUMST\" GROUP BY EXT1_A3 HAVING  COUNT(*) > 1 )  GROUP BY EXT1_A3  HAVING  COUNT(*) = 1) AND\n"
            "KNAME1 IN (SELECT KNAME FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A3 IN ( SELECT EXT1_A3 FROM \"KAMOKUMST\" GROUP BY EXT1_A3 HAVING  COUNT(*)>1 ))",
            "UPDATE \"EXTERA3\" SET KNAME1='' \n"
            "WHERE ( REC  IN (SELECT EXT1_A3 FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A3 IN (SELECT EXT1_A3 FROM \"KAMOKUMST\" GROUP BY EXT1_A3 HAVING  COUNT( * ) = 1 )) )\n"
            " AND (KNAME1 IN (SELECT KNAME   FROM \"KAMOKUMST\" WHERE USE=1 AND EXT1_A3 IN (SELECT EXT1_A3 FROM \"KAMOKUMST\" GROUP BY EXT1_A3 HAVING  COUNT( * ) = 1 )) )",
        };
    return {};
}

int LoadTrialBalanceFrom(TrialBalanceReader& reader, BalanceLines& lines, SortKeys& sortKeys,
                         const TrialBalanceRequest& request, const BalanceSettings& settings) {
    InitBalanceLines(lines, sortKeys);
    ApplyTotalLineNames(lines, sortKeys, reader.totalNames(), request.closingKind, request.scope);
    if ((request.scope == 3 || request.scope == 4) && reader.departmentMode() == 1)
        HideDepartmentBalanceSheet(lines, sortKeys);

    int last = LastFixedLine;
    if (request.reportKind == ReportStandard) ApplyStandardLayoutKeys(sortKeys, settings);
    std::optional<TrialBalanceStatement> statement =
        ChooseTrialBalanceStatement(request.reportKind, request.scope, request.departmentCode, request.closingKind);
    // Without a statement `last` stays at LastFixedLine, and just the fixed lines are sorted.
    if (statement) {
        for (const std::string& update : LayoutTableUpdates(request.reportKind)) reader.runUpdate(update);
        TrialBalanceParams params;
        params.tax = request.taxMode;
        params.bCode = request.departmentCode;
        params.sCode = request.facilityCode;
        // The facility code fills both parameters, since scope 1 asks for SITENGROUP and scope 2
        // for SCODE.
        params.sitenGroup = request.facilityCode;
        params.haibun = request.allocation;
        params.zenTax = request.generalOption > 0 ? 1 : -1;
        TrialBalanceReadOptions options;
        options.reportKind = request.reportKind;
        options.statementKind = request.scope;
        options.closingFlag = statement->closingFlag;
        options.noteFlag = statement->noteFlag;
        options.settings = settings;
        // Holds the reader by reference, which is sound because `options` does not outlive this
        // call.
        options.noteMasterRec = [&reader](const std::string& code) { return reader.noteMasterRec(code); };
        // A group of departments adds each department into the same sub-lines: they keep their
        // period arrays.
        if (request.reportKind == ReportStandard && !statement->closingFlag && !statement->perDepartment)
            options.subLineRange = request.subLineRange;
        auto readWith = [&](const TrialBalanceParams& p) {
            std::unique_ptr<TrialBalanceRowSource> rows = reader.openRows(*statement, p);
            // Each department of a group writes from line 51 again; the sort covers the
            // longest pass.
            last = std::max(last, ReadTrialBalanceRows(*rows, lines, sortKeys, options));
        };
        if (statement->perDepartment) {
            for (const std::string& department : reader.groupDepartments(request.departmentCode)) {
                TrialBalanceParams p = params;
                p.bCode = department;
                readWith(p);
            }
        } else {
            readWith(params);
        }
        if (request.reportKind == ReportClosing) ApplyClosingStatementLayout(lines, sortKeys, request.scope, settings);
    }
    // Must stay last: hide and setKey find a line's key by its position, and sorting ends that
    // match. The range runs up to the highest line used, so hidden keys take part in the sort too.
    QuickSortKey(sortKeys, 0, last);
    return last;
}

}  // namespace linkage
