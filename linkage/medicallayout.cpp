/*
 * Builds the medical trial balance as numbered lines with a parallel array of sort keys. The load
 * prepares the fixed total lines, picks a statement for the report kind and scope, and turns its
 * rows into account lines behind them. A department group repeats the row pass, adding amounts to
 * accounts already loaded. Until the final sort, key entry n belongs to line n, and the helpers
 * that set or hide keys depend on that.
 */
#include "linkage/medicallayout.h"

#include "core/textroutines.h"
#include "linkage/balancefront.h"
#include "linkage/sjistext.h"
#include "platform/text.h"

#include <algorithm>

namespace linkage {

namespace {

// Pads to two digits so that numbers inside a text key sort by value: 7 gives "07", -3 gives
// "-03", and 123 stays as it is. Widening before the negation keeps the smallest int from
// overflowing.
std::string twoDigits(int v) {
    std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : v);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return v < 0 ? "-" + digits : digits;
}

// Line n and its key entry exist: the arrays grow with the rows.
void ensureLine(BalanceLines& lines, SortKeys& sortKeys, int n) {
    auto need = static_cast<std::size_t>(n) + 1;
    if (lines.size() < need) lines.resize(need);
    // New entries start hidden and carry their own line number, so a line takes part in the
    // display order only after setKey. Existing entries keep their keys.
    while (sortKeys.size() < lines.size())
        sortKeys.push_back({HiddenKey, static_cast<std::int32_t>(sortKeys.size())});
}

bool validLine(const BalanceLines& lines, int n) { return n >= 0 && static_cast<std::size_t>(n) < lines.size(); }

void hide(SortKeys& sortKeys, int n) {
    if (n >= 0 && static_cast<std::size_t>(n) < sortKeys.size()) sortKeys[static_cast<std::size_t>(n)].Key = HiddenKey;
}

void setKey(SortKeys& sortKeys, int n, std::string key) {
    if (n < 0 || static_cast<std::size_t>(n) >= sortKeys.size()) return;
    sortKeys[static_cast<std::size_t>(n)] = {std::move(key), n};
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

// Adds instead of assigning, so several departments can accumulate in one line. Row arrays count
// from 0 and line arrays from period 1: kar[0] goes to DebitByPeriod[1], kar[15] to
// DebitByPeriod[16].
template <class L>
void addPeriods(L& l, const TrialBalanceRow& row) {
    l.YearOpening += row.kaisizan;
    l.StartOpening = l.YearOpening;
    for (int p = 1; p <= 16; ++p) {
        l.DebitByPeriod[p] += row.kar[static_cast<std::size_t>(p - 1)];
        l.CreditByPeriod[p] += row.kas[static_cast<std::size_t>(p - 1)];
    }
}

// Rebuilds all balances from the accumulated amounts, so it must follow each addPeriods. Slot 0
// holds the opening amount: an opening of 100 with movements of 30 and -10 gives balances 100, 130
// and 120.
template <class L>
void computeRunningBalance(L& l, int kind) {
    l.MovementByPeriod[0] = l.YearOpening;
    l.BalanceByPeriod[0] = l.YearOpening;
    for (int p = 1; p <= 16; ++p) {
        l.MovementByPeriod[p] = kindMovement(kind, l.DebitByPeriod[p], l.CreditByPeriod[p]);
        l.BalanceByPeriod[p] = l.BalanceByPeriod[p - 1] + l.MovementByPeriod[p];
    }
}

// The line of the same account among those already loaded (a further department's pass).
int loadedLineOf(const BalanceLines& lines, const MbTrialBalanceRow& row, bool standard, int last) {
    for (int n = MbFirstAccountLine; n <= last; ++n) {
        const TBALANCE& l = lines[static_cast<std::size_t>(n)];
        // Standard rows are matched by account code; the other report kinds are matched by print
        // line, the MasterRec stored when the line was first filled.
        if (standard ? l.Account.KCode == row.kCode : l.MasterRec == row.mstRec) return n;
    }
    // 0 can mean "not loaded" because the search starts at the first account line.
    return 0;
}

}  // namespace

int ReadMbTrialBalanceRows(MbTrialBalanceRowSource& rows, BalanceLines& lines, SortKeys& sortKeys,
                           const MbTrialBalanceReadOptions& options, int lastLine) {
    const bool standard = options.reportKind == MbReportStandard;
    const bool closingGroups = options.reportKind == MbReportClosing || options.reportKind == MbReportComparison;
    int last = std::max(lastLine, MbLastFixedLine);
    ensureLine(lines, sortKeys, MbLastFixedLine);

    MbTrialBalanceRow row;
    // One row is read ahead throughout. The sub-account loop stops on the first row that is not
    // its own, and the outer loop then handles that row as the next account.
    bool have = rows.next(row);
    while (have) {
        int n = options.merge ? loadedLineOf(lines, row, standard, last) : 0;
        const bool fresh = n == 0;
        if (fresh) {
            n = ++last;
            ensureLine(lines, sortKeys, n);
        }
        // These references are taken after ensureLine, since growing the array may move its
        // elements. Nothing may resize lines while they are in use.
        TBALANCE& line = lines[static_cast<std::size_t>(n)];
        TKMKREC& a = line.Account;
        if (fresh) {
            // Only the sub-lines are reset here. Amounts are added to what the line holds, so a
            // new line must arrive with zero amounts.
            line.SubLines.clear();
            line.SubLineCount = 0;
        }
        if (closingGroups) {
            a.GroupM1 = a.GroupM2 = a.Group3 = a.Group4 = row.groupM3;
        } else {
            switch (options.businessDivision) {
            case 0: case 1: case 8: case 16: case 255:
                a.GroupM1 = a.Group3 = row.groupM1;
                a.GroupM2 = a.Group4 = row.groupM2;
                break;
            case 2: case 4:
                a.GroupM1 = a.Group3 = row.groupR1;
                a.GroupM2 = a.Group4 = row.groupR2;
                break;
            default:
                // Any other division leaves the groups empty, so nothing from an earlier filling
                // of the line remains.
                a.GroupM1.clear();
                a.GroupM2.clear();
                a.Group3.clear();
                a.Group4.clear();
                break;
            }
        }
        a.UserCode = row.userCode;
        a.KCode = row.kCode;
        a.Name = row.kName;
        a.BsPl = row.bsPl;
        a.Kind = row.taishaku;
        // Must follow the group choice above, as GroupM1 is compared. The name was just taken from
        // the row, so a merged department's row is renamed in the same way.
        if (a.GroupM1 == "3110" && a.Name == "資本金" && !options.form.zaidanTokutei)
            a.Name = options.form.kikinAri ? "基金" : "出資金";
        const int kind = a.Kind;
        // The count is copied before the next read overwrites row. It stays 0 for the print-line
        // reports, which therefore never enter the sub-account loop.
        int h = 0;
        if (standard) {
            h = row.hojCnt;
        } else {
            line.MasterRec = row.mstRec;
            line.SubRec = row.subRec;
        }
        addPeriods(line, row);
        computeRunningBalance(line, kind);
        // Sorting is by group first, then by position within it. GroupM2 "4100" with SubRec 7
        // gives "410007", which comes before "410012"; without the padding, 12 would come before
        // 7.
        setKey(sortKeys, n,
               standard ? a.GroupM1 + FixLeftStr(a.UserCode, 4) : a.GroupM2 + twoDigits(line.SubRec));

        have = rows.next(row);
        // The count only tells that sub-account rows follow. How many are read depends on the code
        // staying the same, not on the count.
        if (standard && h >= 1) {
            // The sub-account rows follow their account with its KCODE; each adds into the
            // sub-line of its code, so a further department's rows meet their own sub-lines.
            while (have && row.kCode == a.KCode) {
                auto it = std::find_if(line.SubLines.begin(), line.SubLines.end(),
                                       [&](const THOJOUTIWAKE& s) { return s.HCode == row.hCode; });
                if (it == line.SubLines.end()) {
                    line.SubLines.emplace_back();
                    // The iterator is taken anew because emplace_back may have moved the
                    // sub-lines.
                    it = line.SubLines.end() - 1;
                }
                THOJOUTIWAKE& sub = *it;
                sub.HCode = row.hCode;
                sub.HName = row.hName;
                addPeriods(sub, row);
                computeRunningBalance(sub, kind);
                have = rows.next(row);
            }
            // Counts the distinct sub-accounts collected over all departments so far, which may
            // exceed the count in one department's row.
            line.SubLineCount = static_cast<std::int32_t>(line.SubLines.size());
        }
    }
    return last;
}

// The mask tests one bit, so a total line can serve several divisions: MB_JIGYOU 3 is selected for
// division 1 and for division 2.
std::string MbTotalLinesQuery(int businessDivision) {
    switch (businessDivision) {
    case 1: return "SELECT * FROM ACCTOTALNAME WHERE 1=BIN_AND( MB_JIGYOU, 1 ) ORDER BY KGROUP ";
    case 2: return "SELECT * FROM ACCTOTALNAME WHERE 2=BIN_AND( MB_JIGYOU, 2 ) ORDER BY KGROUP ";
    case 4: return "SELECT * FROM ACCTOTALNAME WHERE 4=BIN_AND( MB_JIGYOU, 4 ) ORDER BY KGROUP ";
    case 8: return "SELECT * FROM ACCTOTALNAME WHERE 8=BIN_AND( MB_JIGYOU, 8 ) ORDER BY KGROUP ";
    default: return "SELECT * FROM ACCTOTALNAME WHERE 16=BIN_AND( MB_JIGYOU,16 ) ORDER BY KGROUP ";
    }
}

void LoadMbTotalLines(BalanceLines& lines, SortKeys& sortKeys, const std::vector<TotalNameRow>& rows, bool hideFlag,
                       int closingKind, int businessDivision, const MbCorporationForm& form) {
    ensureLine(lines, sortKeys, MbLastFixedLine);
    const bool wholeCorporation = businessDivision == 0 || businessDivision == 255;
    for (const TotalNameRow& r : rows) {
        const int n = r.arrayNum;
        // A row whose line number lies outside the array is skipped.
        if (!validLine(lines, n)) continue;
        TKMKREC& a = lines[static_cast<std::size_t>(n)].Account;
        a.GroupM1 = a.GroupM2 = a.Group3 = a.Group4 = r.kGroup;
        a.KCode.clear();
        a.Name = r.plusName;
        // A row with kesKubun 0 suits both closing kinds; otherwise the two must match. With
        // closingKind 2, a row marked 1 still fills groups and name but sets no key, so a hidden
        // line stays hidden.
        if (r.kesKubun == 0 || r.kesKubun == closingKind) {
            a.BsPl = sjisLess(r.kGroup, "4000") ? "B" : "P";
            setKey(sortKeys, n, r.kGroup);
            // The corporation as a whole speaks of its businesses, not of medical care alone.
            if (wholeCorporation && r.kGroup != "4180") {
                replaceAll(a.Name, "医業", "事業");
                replaceAll(a.Name, "臨時", "特別");
                if (r.kGroup == "4480") a.Name = "その他事業収益合計";
            }
        }
        // These names are set outside the key condition and after the replacements, so they hold
        // for every division and closing kind.
        if (r.kGroup == "3180") a.Name = !form.zaidanTokutei && form.kikinAri ? "基金合計" : "出資金合計";
        if (r.kGroup == "3800") a.Name = "純資産の部合計";
        if (r.kGroup == "3900") a.Name = "負債純資産の部合計";
    }
    if (closingKind == 2) hide(sortKeys, 1);
    auto groupOf = [&](int n) -> TKMKREC& { return lines[static_cast<std::size_t>(n)].Account; };
    // These groups replace the ones from the rows, so they must be set after the loop. GroupM2
    // keeps the row's value. The unchecked access relies on the ensureLine call at the start.
    groupOf(18).GroupM1 = groupOf(18).Group3 = "3460";
    groupOf(32).GroupM1 = groupOf(32).Group3 = "4800";
    groupOf(39).GroupM1 = "6780";
    if (hideFlag) {
        for (int n = 46; n <= MbLastTotalLine; ++n) {
            hide(sortKeys, n);
            TKMKREC& a = groupOf(n);
            a.GroupM1.clear();
            a.GroupM2.clear();
            a.Name.clear();
        }
    }
}

void ApplyDivisionLineVisibility(SortKeys& sortKeys, const std::array<int, 4>& counts) {
    static constexpr int DivisionLines[4] = {26, 28, 30, 31};  // divisions 8, 4, 2, 1
    int shown = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int n = DivisionLines[i];
        if (counts[i] == 0) hide(sortKeys, n);
        if (static_cast<std::size_t>(n) < sortKeys.size() && sortKeys[static_cast<std::size_t>(n)].Key != HiddenKey)
            ++shown;
    }
    if (shown < 2) hide(sortKeys, 32);
}

std::optional<MbTrialBalanceStatement> ChooseMbTrialBalanceStatement(int reportKind, int scope,
                                                                     const std::string& departmentCode) {
    // A code of blanks counts as no department.
    const bool department = !text::trim(departmentCode).empty();
    MbTrialBalanceStatement st;
    st.reportKind = reportKind;
    auto is = [&](const char* sql, bool perDepartment = false) -> std::optional<MbTrialBalanceStatement> {
        st.sql = sql;
        st.perDepartment = perDepartment;
        return st;
    };
    switch (reportKind) {
    case MbReportStandard:
        switch (scope) {
        case 0: return department ? is("SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE, 0 ) ")
                                  : is("SELECT * From SP_SISANHYO( '' ,:TAX,0 ) ");
        case 1: return department ? is("SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE, :JIGYOU ) ")
                                  : is("SELECT * From SP_SISANHYO( '' ,:TAX ,:JIGYOU ) ");
        case 2: return is("SELECT * From SP_SISANHYO_SISETU( :SCODE, :TAX ) ");
        case 3: return is("SELECT * From SP_SISANHYO_BUMON( :SCODE, :BCODE ,:TAX, :HAIBUN ) ");
        // Same text as scope 3, but flagged to run once per department, with BCODE replaced each
        // time.
        case 4: return is("SELECT * From SP_SISANHYO_BUMON( :SCODE, :BCODE ,:TAX, :HAIBUN ) ", true);
        case 5: return is("SELECT * FROM SP_SISANHYO_GROUP( :GCODE ,:TAX) ");
        default: return std::nullopt;
        }
    case MbReportA4:
        switch (scope) {
        case 1: return department ? is("SELECT * FROM SP_SISANHYO_JIGYOBETUBUMON_A4( :TAX, :BCODE, :JIGYOU ) ")
                                  : is("SELECT * From SP_SISANHYO_A4( '' , :TAX, :JIGYOU ) ");
        case 2: return is("SELECT * From SP_SISANHYO_A4( :SCODE, :TAX ,0 ) ");
        case 3: return is("SELECT * From SP_SISANHYO_BUMON_A4( :SCODE, :BCODE ,:TAX, :HAIBUN ) ");
        case 4: return is("SELECT * From SP_SISANHYO_BUMON_A4(:SCODE, :BCODE ,:TAX, :HAIBUN ) ", true);
        default: return std::nullopt;
        }
    case MbReportA3:
        switch (scope) {
        case 1: return department ? is("SELECT * FROM SP_SISANHYO_JIGYOBETUBUMON_A3( :TAX, :BCODE, :JIGYOU )")
                                  : is("SELECT * From SP_SISANHYO_A3( '' ,:TAX,:JIGYOU  ) ");
        case 2: return is("SELECT * From SP_SISANHYO_A3( :SCODE, :TAX, 0 ) ");
        case 3: return is("SELECT * From SP_SISANHYO_BUMON_A3( :SCODE, :BCODE ,:TAX, :HAIBUN) ");
        case 4: return is("SELECT * From SP_SISANHYO_BUMON_A3( :SCODE, :BCODE ,:TAX, :HAIBUN ) ", true);
        default: return std::nullopt;
        }
    case MbReportClosing:
        switch (scope) {
        case 0: return department ? is("SELECT * FROM SP_SISANHYO_BUMONGOKEI_KS( :TAX ,:BCODE )")
                                  : is("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','' ,:TAX , 0, 0)");
        case 1: return is("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','' ,:TAX ,:JIGYOU, 0) ");
        case 2: return is("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( :SCODE, '', :TAX ,0, 0) ");
        case 5: return is("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :GCODE ,:TAX ,0, 0) ");
        default: return std::nullopt;
        }
    case MbReportComparison:
        switch (scope) {
        case 0: return is("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','',:TAX ,0 ,0 )");
        case 1: return is("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :SCODE,:TAX ,:JIGYOU , 1 ) ");
        case 2: return is("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( :SCODE,'' ,:TAX ,0, 1 ) ");
        // SCODE stands where the closing form has GCODE. The loader fills both from the facility
        // code, so the procedure gets the same value.
        case 5: return is("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :SCODE ,:TAX ,0, 1) ");
        default: return std::nullopt;
        }
    default:
        return std::nullopt;
    }
}

int LoadMbTrialBalanceFrom(MbTrialBalanceReader& reader, BalanceLines& lines, SortKeys& sortKeys,
                           const TrialBalanceRequest& request) {
    InitBalanceLines(lines, sortKeys);
    ensureLine(lines, sortKeys, MbLastFixedLine);
    const MbCorporationForm form = reader.corporationForm();
    const int rk = request.reportKind;
    const int scope = request.scope;
    const bool department = !text::trim(request.departmentCode).empty();
    int division = request.businessDivision;

    auto divisionLines = [&] {
        std::optional<std::string> group;
        // With scope 5 the facility code field carries a facility group, which limits the counts
        // to that group.
        if (scope == 5) group = request.facilityCode;
        ApplyDivisionLineVisibility(sortKeys, {reader.facilityCount(8, group), reader.facilityCount(4, group),
                                               reader.facilityCount(2, group), reader.facilityCount(1, group)});
    };
    if ((rk == MbReportStandard && (scope == 0 || scope == 5)) || rk == MbReportClosing) {
        LoadMbTotalLines(lines, sortKeys, reader.totalLines(MbTotalLinesQuery(0)),
                          rk == MbReportStandard && scope == 0 && department, 2, 0, form);
        divisionLines();
    } else if (rk == MbReportComparison) {
        divisionLines();
    } else {
        // The facility's own division then steers the total lines, the groups and JIGYOU. For an
        // unknown facility it stays 0, which selects the whole corporation's lines.
        if (division == 0) division = reader.facilityDivision(request.facilityCode);
        LoadMbTotalLines(lines, sortKeys, reader.totalLines(MbTotalLinesQuery(division)), scope == 3 || scope == 4,
                          request.closingKind, division, form);
    }

    const std::optional<MbTrialBalanceStatement> statement =
        ChooseMbTrialBalanceStatement(rk, scope, request.departmentCode);
    if (!statement) return MbLastFixedLine;  // no rows, and the keys stay as they are
    MbTrialBalanceParams params;
    params.tax = request.taxMode;
    params.sCode = request.facilityCode;
    params.bCode = request.departmentCode;
    params.gCode = request.facilityCode;
    params.haibun = request.allocation;
    params.jigyou = division;
    MbTrialBalanceReadOptions options;
    options.reportKind = rk;
    options.businessDivision = division;
    options.form = form;
    int last = MbLastFixedLine;
    if (statement->perDepartment) {
        // Here the department code names a group. If it yields no departments, no statement runs
        // and the last line stays 60.
        for (const std::string& d : reader.facilityGroupDepartments(request.departmentCode, request.facilityCode)) {
            MbTrialBalanceParams p = params;
            p.bCode = d;
            std::unique_ptr<MbTrialBalanceRowSource> rows = reader.openRows(*statement, p);
            last = ReadMbTrialBalanceRows(*rows, lines, sortKeys, options, last);
            options.merge = true;
        }
    } else {
        std::unique_ptr<MbTrialBalanceRowSource> rows = reader.openRows(*statement, params);
        last = ReadMbTrialBalanceRows(*rows, lines, sortKeys, options, last);
    }
    // The totals need all rows in place; s covers the slots 0 to 16 that computeRunningBalance
    // fills.
    if (rk == MbReportComparison)
        for (int s = 0; s <= 16; ++s) SumMbPeriodTotals(lines, s, division);
    // Sorting comes last: afterwards an entry's position no longer equals its line number, which
    // setKey and hide rely on. Entry 0 stays outside the sort.
    QuickSortKey(sortKeys, 1, last);
    return last;
}

}  // namespace linkage
