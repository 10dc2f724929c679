#pragma once
// The prior years' and budget figures of the general engine, beyond the current year's trial
// balance: the balances and movements of the two preceding fiscal years in the period slots -32..0,
// the part of the current year before the data's start month, the three budgets and the actual
// figures per month, each account's expense class, and the total lines derived for every period
// slot and budget period. Choosing the statements and turning their rows into lines are separate
// from reading them (dbpriorbudget.h); the medical engine reuses the row readers with its own
// line numbers.
#include "linkage/balanceengine.h"
#include "linkage/balancesettings.h"
#include "linkage/balancetypes.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace linkage {

// One row of the SP_KANENDO procedures: one year of an account (standard layout: KCODE and
// HCODE) or of a print line (KGROUP and SUBREC). NENDO 0 is the current year before the data's
// start month, 1 the last year, 2 the year before it.
struct PriorYearRow {
    std::string kCode;
    std::string hCode;
    std::string kGroup;
    int subRec = 0;
    int nendo = 0;
    Currency kishu;                   // KISHU: the year's opening
    std::array<Currency, 16> zan{};   // ZAN01..ZAN16: movement of each period
};

// One row of the SP_YOSAN procedures.
struct BudgetRow {
    std::string kCode;
    std::string hCode;
    std::string kGroup;
    int subRec = 0;
    std::array<Currency, 15> yosan{};    // YOSAN01..15
    std::array<Currency, 15> yosan2{};   // YOSAN201..215
    std::array<Currency, 15> yosan3{};   // YOSAN301..315
    std::array<Currency, 16> jisseki{};  // JISSEKI01..16
    std::array<int, 16> jkubun{};        // JKUBUN01..16
};

// How the rows of a statement find their lines.
struct PriorRowMatch {
    bool standard = true;              // by KCODE and HCODE; else by KGROUP and SUBREC, no sub-line
    int firstAccountLine = FirstAccountLine;
    bool byGroup4 = false;             // compare Group4 instead of GroupM2 (medical divisions 2 and 4)
    bool medical = false;              // account "9301" takes its opening into its first movement
};

// The first line from `first` on whose KCode is the code; 0 when none.
int FindAccountLine(const BalanceLines& lines, const std::string& accountCode, int first = FirstAccountLine);
// The first line from `first` on whose GroupM2 (or Group4) and SubRec match; 0 when none.
int FindLineByGroup(const BalanceLines& lines, const std::string& groupCode, int subRec,
                    int first = FirstAccountLine, bool byGroup4 = false);
// The first sub-line whose HCode is the code; -1 when none.
int FindSubLine(const TBALANCE& line, const std::string& subCode);

// The opening and the periods before the data's start month hold no current-year figures: slots
// 0 to MonthIndexToKikanNo(kaisiNo - 1) - 1 of the movement and balance arrays become 0.
void ClearBeforeDataStart(BalanceLines& lines, int kaisiNo);

// ExpenseClass of the first account line (from `first`) of each KCODE.
void ApplyExpenseClasses(BalanceLines& lines, const std::vector<std::pair<std::string, std::string>>& classes,
                         int first = FirstAccountLine);

// Writes the rows of one prior-year statement into the lines (rows without a line go into line
// 0). The rows of several statements add up. clearStartOpenings: data that starts within the
// year take their opening from the NENDO 0 rows, so StartOpening starts from 0; the load asks
// for it once, before its first statement.
void ReadPriorYearRows(BalanceLines& lines, const std::vector<PriorYearRow>& rows, const PriorRowMatch& match,
                       const BalanceSettings& settings, bool clearStartOpenings);

// A past year shorter than twelve months: its closing period carries the movement after its last
// month, and the slots between are emptied. Applied once, after every prior-year statement.
void ApplyShorterEarlierYears(BalanceLines& lines, const BalanceSettings& settings);

void ReadBudgetRows(BalanceLines& lines, const std::vector<BudgetRow>& rows, const PriorRowMatch& match);

// The total lines of one period slot (-32..16): gathering, derivation and ratios. Returns the
// balancing line (the last account line of group "3340", 0 when none).
int SumPeriodTotals(BalanceLines& lines, int slot, bool corporation);
void AddPeriodToTotal(TBALANCE& total, const TBALANCE& account, int slot);
// Rules 1-9 of the scheme on StartOpening.
void DeriveStartOpenings(BalanceLines& lines, bool corporation, int balancingLine);
// The profit-and-loss total lines of one budget period (1-15).
void SumBudgetTotals(BalanceLines& lines, int period, bool corporation);
void AddBudgetToTotal(TBALANCE& total, const TBALANCE& account, int period);
// 9999.0 above, -999.0 below, the value otherwise.
Currency ClampRatio(Currency ratio);

// A prior-year or budget statement. Codes and numbers are bound by the names the text holds
// (:TAX, :SCODE, :BCODE, :GCODE, :HAIBUN, :JIGYOU), never put into it.
struct PriorBudgetStatement {
    std::string sql;
    bool standard = true;  // rows by account (KCODE, HCODE); else by print line (KGROUP, SUBREC)
};

// The statements of one request. A step without a statement is skipped.
struct PriorBudgetStatements {
    std::optional<PriorBudgetStatement> priorYear;
    std::optional<PriorBudgetStatement> budget;
    bool perDepartment = false;  // once for each department of the group
};

PriorBudgetStatements ChoosePriorBudgetStatements(int scope, int reportKind, const std::string& departmentCode);

struct PriorBudgetParams {
    int tax = 0;           // TAX: the procedures' first parameter
    std::string sCode;     // SCODE: facility
    std::string bCode;     // BCODE: department
    std::string gCode;     // GCODE: facility group
    int haibun = 0;        // HAIBUN
    int jigyou = 0;        // JIGYOU: business division (medical)
};

// What the prior-year load reads from the company database.
class PriorBudgetReader {
public:
    virtual ~PriorBudgetReader() = default;
    // KURIKOSI1 of ACCDEF1 REC 1.
    virtual int kurikosi1() = 0;
    // "SELECT KCODE,KEIHKUBU FROM KAMOKUMST WHERE BPFLG='P' "
    virtual std::vector<std::pair<std::string, std::string>> expenseClasses() = 0;
    // The departments of a department group (GROUPLIST).
    virtual std::vector<std::string> groupDepartments(const std::string& groupCode) = 0;
    virtual std::vector<PriorYearRow> priorYearRows(const PriorBudgetStatement& statement,
                                                    const PriorBudgetParams& params) = 0;
    virtual std::vector<BudgetRow> budgetRows(const PriorBudgetStatement& statement,
                                              const PriorBudgetParams& params) = 0;
};

// The trial-balance load that comes first: closing kind 3 with generalOption 1, else 2; the
// general option of the load itself -1.
TrialBalanceRequest PriorYearTrialBalanceRequest(const TrialBalanceRequest& request);

// Everything after the trial-balance load, on the loaded lines.
void LoadPriorYearAndBudgetFrom(PriorBudgetReader& reader, BalanceLines& lines, const TrialBalanceRequest& request,
                                const BalanceSettings& settings);

}  // namespace linkage
