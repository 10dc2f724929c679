/*
 * Fills the lines of a medical trial balance with prior-year and budget figures read through
 * stored procedures. LoadMbPriorYearAndBudgetFrom drives the work: it prepares the lines, has
 * ChooseMbPriorBudgetStatements pick the statements for the report, and reads their rows through
 * the reader, once or once per department. MbPriorRowMatch settles how the rows find their lines
 * for the whole load. The totals are summed last, since they are built from the account lines that
 * the rows fill.
 */
#include "linkage/medicalpriorbudget.h"

#include "platform/text.h"

namespace linkage {

// A combination of kind and scope that has no case leaves both statements empty, and the caller
// then reads nothing. A department code made only of blanks counts as no department.
PriorBudgetStatements ChooseMbPriorBudgetStatements(int reportKind, int scope, const std::string& departmentCode) {
    const bool department = !text::trim(departmentCode).empty();
    PriorBudgetStatements st;
    const bool standard = reportKind == 0;
    // A null text leaves that statement unset, which the caller takes as a step to skip. Both
    // statements carry the same standard flag, true for report kind 0 only.
    auto set = [&](const char* prior, const char* budget) {
        if (prior) st.priorYear = PriorBudgetStatement{prior, standard};
        if (budget) st.budget = PriorBudgetStatement{budget, standard};
    };
    switch (reportKind) {
    case 0:
        switch (scope) {
        // Scope 0 passes a literal 0 where scope 1 binds :JIGYOU, so its result does not depend on
        // the requested division.
        case 0:
            if (department)
                set("SELECT * FROM SP_KANENDO_BUMONGOKEI( :TAX, :BCODE, 0 ) ", "SELECT * FROM SP_YOSAN_BUMONGOKEI( :TAX, :BCODE, 0 )");
            else
                set("SELECT * From SP_KANENDO_ZANDAKA( '', :TAX , 0 ) ", "SELECT * FROM SP_YOSAN( :TAX, '' , 0 )");
            break;
        case 1:
            if (department)
                set("SELECT * FROM SP_KANENDO_BUMONGOKEI( :TAX, :BCODE, :JIGYOU ) ",
                    "SELECT * FROM SP_YOSAN_BUMONGOKEI( :TAX, :BCODE, :JIGYOU )");
            else
                set("SELECT * From SP_KANENDO_ZANDAKA( '', :TAX , :JIGYOU ) ", "SELECT * FROM SP_YOSAN( :TAX ,'' ,:JIGYOU  )");
            break;
        case 2:
            set("SELECT * From SP_KANENDO_ZANDAK_SISETU( :SCODE , :TAX ) ", "SELECT * FROM SP_YOSAN_SISETU(:TAX, :SCODE )");
            break;
        case 3:
            set("SELECT * From SP_KANENDO_BUMON_ZANDAKA( :SCODE, :BCODE, :TAX  ,:HAIBUN ) ",
                "SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE, :BCODE ,:HAIBUN )");
            break;
        case 4:
            set("SELECT * From SP_KANENDO_BUMON_ZANDAKA( :SCODE, :BCODE,  :TAX ,:HAIBUN ) ",
                "SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE, :BCODE ,:HAIBUN )");
            // Scope 4 uses the same parameters as scope 3, but this flag makes the caller run the
            // pair once for each department of the group, with a different :BCODE each time.
            st.perDepartment = true;
            break;
        case 5:
            set("SELECT * FROM SP_KANENDO_ZANDAKA_GROUP( :GCODE , :TAX ) ", "SELECT * FROM SP_YOSAN_GROUP( :TAX, :GCODE )");
            break;
        default:
            break;
        }
        break;
    // This kind has statements for scopes 1 to 4 only, and the department code changes the choice
    // in scope 1 alone.
    case 1:
        switch (scope) {
        case 1:
            if (department)
                set("SELECT * From SP_KANENDO_JIGYOBETUBUMON_A4(:TAX ,:BCODE, :JIGYOU ) ",
                    "SELECT * FROM SP_YOSAN_JIGYOBETUBUMON_A4( :BCODE, :JIGYOU )");
            else
                set("SELECT * From SP_KANENDO_ZANDAKA_A4( '' ,:TAX ,:JIGYOU ) ", "SELECT * FROM SP_YOSAN_A4( '' , :JIGYOU )");
            break;
        case 2:
            set("SELECT * From SP_KANENDO_ZANDAKA_A4( :SCODE ,:TAX ,0 ) ", "SELECT * FROM SP_YOSAN_A4( :SCODE , 0 )");
            break;
        case 3:
            set("SELECT * From SP_KANENDO_BUMON_ZANDAKA_A4(  :SCODE, :BCODE, :TAX ,:HAIBUN )",
                "SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE ,:BCODE ,:HAIBUN )");
            break;
        case 4:
            set("SELECT * From SP_KANENDO_BUMON_ZANDAKA_A4( :SCODE, :BCODE ,:TAX ,:HAIBUN ) ",
                "SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE ,:BCODE ,:HAIBUN )");
            st.perDepartment = true;
            break;
        default:
            break;
        }
        break;
    case 2:
        // No budgets by the A3 form; scope 0 binds an empty facility.
        if (scope == 0 || scope == 2) set("SELECT * From SP_KANENDO_ZANDAKA_A3( :TAX, :SCODE ) ", nullptr);
        else if (scope == 1) set("SELECT * From SP_KANENDO_JIGYOBETU_A3( :TAX, :JIGYOU ) ", nullptr);
        break;
    // Kinds 3 and 4 share their statements. Scopes 2 and 4 have none here, and a department is
    // considered only in scope 0.
    case 3:
    case 4:
        switch (scope) {
        case 0:
            if (department)
                set("SELECT * FROM SP_KANENDO_BUMONGOKEI_KS( :TAX ,:BCODE, :JIGYOU )", "SELECT * FROM SP_YOSAN_BUMONGOKEI_KS( :BCODE )");
            else
                set("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( '','' , :TAX , 0)", "SELECT * FROM SP_YOSAN_KESSAN( '','' , 0)");
            break;
        case 1:
            set("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( '','' , :TAX, :JIGYOU) ", "SELECT * FROM SP_YOSAN_KESSAN( '','' , :JIGYOU)");
            break;
        case 3:
            set("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( :SCODE ,'', :TAX, 0) ", "SELECT * FROM SP_YOSAN_KESSAN( :SCODE,'' , 0)");
            break;
        case 5:
            set("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( '', :GCODE , :TAX , 0) ", "SELECT * FROM SP_YOSAN_KESSAN( '',:GCODE ,0)");
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return st;
}

// The standard flag uses the same test on reportKind as the statements do, so the statements and
// the matching of their rows agree on it.
PriorRowMatch MbPriorRowMatch(int reportKind, int businessDivision) {
    PriorRowMatch m;
    m.standard = reportKind == 0;
    m.firstAccountLine = MbFirstAccountLine;
    m.byGroup4 = mbGathersByGroup3(businessDivision);
    m.medical = true;
    return m;
}

void LoadMbPriorYearAndBudgetFrom(MbPriorBudgetReader& reader, BalanceLines& lines, const TrialBalanceRequest& request,
                                  int medicalOption, const BalanceSettings& settings) {
    // The row readers and the sums need the fixed lines in place, even when the trial balance was
    // loaded with fewer.
    if (lines.size() <= static_cast<std::size_t>(MbLastFixedLine)) lines.resize(MbLastFixedLine + 1);
    // 1.
    const int k = medicalOption == 1 ? reader.kurikosi1() : request.taxMode;
    // 2. With data from the first month, the account "9301" keeps its first balance as its
    // first movement before the opening slot is emptied.
    if (settings.kaisiNo == 1)
        for (TBALANCE& l : lines)
            if (l.Account.KCode == "9301") l.MovementByPeriod[1] = l.BalanceByPeriod[1];
    ClearBeforeDataStart(lines, settings.kaisiNo);
    // 3.
    ApplyExpenseClasses(lines, reader.expenseClasses(), MbFirstAccountLine);

    // 4.
    const PriorBudgetStatements st =
        ChooseMbPriorBudgetStatements(request.reportKind, request.scope, request.departmentCode);
    PriorBudgetParams params;
    params.tax = k;
    params.sCode = request.reportKind == 2 && request.scope == 0 ? std::string() : request.facilityCode;
    // The request has one field for both uses: facilityCode serves as :SCODE or as :GCODE,
    // depending on which of them the chosen statement names.
    params.gCode = request.facilityCode;
    params.bCode = request.departmentCode;
    params.haibun = request.allocation;
    params.jigyou = request.businessDivision;
    // Each entry is one run of the statements. An ordinary report has one, a group of three
    // departments has three, and a group without departments has none, so nothing is read.
    std::vector<PriorBudgetParams> passes;
    if (st.perDepartment) {
        for (const std::string& d : reader.facilityGroupDepartments(request.departmentCode, request.facilityCode)) {
            PriorBudgetParams p = params;
            // The shared parameters hold the group's code in bCode, so each run must put its own
            // department there.
            p.bCode = d;
            passes.push_back(p);
        }
    } else if (st.priorYear || st.budget) {
        passes.push_back(params);
    }
    const PriorRowMatch match = MbPriorRowMatch(request.reportKind, request.businessDivision);
    // Only the first prior-year read may clear the start openings. Clearing them again for a later
    // department would lose what the earlier ones had brought in.
    bool first = true;
    for (const PriorBudgetParams& p : passes) {
        if (st.priorYear) {
            ReadMbPriorYearRows(lines, reader.priorYearRows(*st.priorYear, p), match, settings, first);
            first = false;
        }
        if (st.budget) ReadMbBudgetRows(lines, reader.budgetRows(*st.budget, p), match);
    }
    // Runs once, after the last department, so that it works on the complete prior-year figures,
    // and not at all when no prior-year rows were requested.
    if (st.priorYear && !passes.empty()) ApplyShorterEarlierYears(lines, settings);

    // 5-7.
    for (int s = PeriodSlots::Low; s <= 16; ++s) SumMbPeriodTotals(lines, s, request.businessDivision);
    // Must follow the loop over the slots, because each SumMbPeriodTotals call empties the start
    // openings of the fixed lines and gathers them afresh; anything derived earlier would be wiped
    // out.
    DeriveMbStartOpenings(lines);
    // These sums add to what the total lines already hold, so each period may be summed only once
    // per load.
    for (int j = 1; j <= 15; ++j) SumMbBudgetTotals(lines, j);
}

}  // namespace linkage
