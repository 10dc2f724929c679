#pragma once
// The trial-balance load of the general engine, split into its three steps: which statement to
// run (by report kind and scope), the rows it returns (one per account and per sub-account), and
// the turning of those rows into balance lines, total-line names and sort keys. Only the first
// and the reading touch the database (trialbalanceload.cpp); everything here works on rows in
// memory.
#include "linkage/balanceengine.h"
#include "linkage/balancesettings.h"
#include "linkage/balancetypes.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace linkage {

// Report kinds (layouts) of the trial balance.
enum : int {
    ReportStandard = 0,
    ReportA4 = 1,
    ReportA3 = 2,
    ReportClosing = 4,
};

// One result row of the SP_SISANHYO procedures: an account row (HOJCNT tells how many sub-account
// rows follow it) or a sub-account row (same KCODE, HCODE and HNAME set).
struct TrialBalanceRow {
    std::string groupM1;   // GROUPM1
    std::string groupM2;   // GROUPM2
    std::string userCode;  // USERCODE
    std::string kCode;     // KCODE
    std::string kName;     // KNAME
    std::string bsPl;      // BSPL
    int taishaku = 0;      // TAISHAKU: the account kind 1-4
    Currency kaisizan;     // KAISIZAN: opening of the year's data
    std::array<Currency, 16> kar{};  // KAR01..KAR16: debit per period
    std::array<Currency, 16> kas{};  // KAS01..KAS16: credit per period
    int hojCnt = 0;        // HOJCNT
    std::string hCode;     // HCODE
    std::string hName;     // HNAME
    int mstRec = 0;        // MSTREC (A4, A3 and closing statements)
    int subRec = 0;        // SUBREC
    // Closing statements only.
    Currency kishu1;       // KISHU1: prior year's opening
    Currency kishu0;       // KISHU0: opening at the first period of the fiscal year
    std::array<Currency, 16> zanm{};  // ZANM00..ZANM15: prior year's movement of slots 0..-15
    std::array<Currency, 14> zanp{};  // ZANP01..ZANP14: movements before the data's start
};

// The rows of one statement, one at a time. The database step reads them from the open query;
// tests hand them over from a vector.
class TrialBalanceRowSource {
public:
    virtual ~TrialBalanceRowSource() = default;
    // Fills row with the next row; false after the last one.
    virtual bool next(TrialBalanceRow& row) = 0;
    // How many account lines the rows may make at most (0: not known). The lines are reserved
    // for them at once, so that a large chart never holds the line array twice while it grows.
    virtual std::size_t accountLinesHint() const { return 0; }
};

class VectorRowSource : public TrialBalanceRowSource {
public:
    explicit VectorRowSource(const std::vector<TrialBalanceRow>& rows) : m_rows(rows) {}
    bool next(TrialBalanceRow& row) override {
        if (m_pos >= m_rows.size()) return false;
        row = m_rows[m_pos++];
        return true;
    }

private:
    const std::vector<TrialBalanceRow>& m_rows;
    std::size_t m_pos = 0;
};

// How the rows of one statement are read.
// The range opening (from the year's opening and the periods before the range, unless
// openingFlag is 1), debit and credit of a sub-line from its period arrays, as the period
// range totals make them.
void MakeSubLineRange(THOJOUTIWAKE& s, int kind, const SubLineRange& range);

struct TrialBalanceReadOptions {
    int reportKind = ReportStandard;
    int statementKind = 0;   // the scope argument: statement kind 10, 20 or 30 of closing statements
    bool closingFlag = false;
    bool noteFlag = false;   // closing kind 3 in the standard layout
    BalanceSettings settings;
    // Closing statements: the master record (EXT1_KS) of a note account code, from the chart.
    std::function<std::optional<int>(const std::string& accountCode)> noteMasterRec;
    // Set: each sub-line's range figures are made as it is read and its period arrays given back.
    std::optional<SubLineRange> subLineRange;
};

// Turns the rows into account lines from line 51 upward and returns the number of the last
// account line written (50 without rows). Rows of group "9900" are skipped. The line and key
// arrays grow when the rows need more lines than they hold.
int ReadTrialBalanceRows(TrialBalanceRowSource& rows, BalanceLines& lines, SortKeys& sortKeys,
                         const TrialBalanceReadOptions& options);

// How many period slots of the 16-period year come before fiscal month 1-12 (0 outside).
int PeriodsBeforeMonth(int month);

// The first account line whose KCode is accountCode (standard layout), or whose MasterRec is the
// note account's master record (closing statements); 0 when none, and 0 for an empty code.
int FindNoteAccountLine(const BalanceLines& lines, const std::string& accountCode,
                        const TrialBalanceReadOptions& options);

// Moves the note account line s out of the receivable line r into line t (48 or 49).
void MoveNoteLine(BalanceLines& lines, SortKeys& sortKeys, int r, int s, int t);

// One row of ACCTOTALNAME.
struct TotalNameRow {
    int arrayNum = 0;       // ARRAYNUM: the line number
    std::string kGroup;     // KGROUP
    std::string plusName;   // PLUSNAME
    std::string minusName;  // MINUSNAME
    int modify = 0;         // MODIFY: 1 names the line by the sign of its amount
    int kesKubun = 0;       // KESKUBUN: the closing kind the row applies to (0 all)
    int kessanUse = 0;      // KESSAN_USE
    std::string kessanText; // KESSAN_TEXT
};

// Names the total lines from the rows of ACCTOTALNAME (in KGROUP order) and gives the rows of the
// closing kind their keys; then the fixed adjustments of lines 29, 2-4 and 47.
void ApplyTotalLineNames(BalanceLines& lines, SortKeys& sortKeys, const std::vector<TotalNameRow>& rows,
                         int closingKind, int statementKind);

// A department's statement shows no balance sheet: lines 1-27 and 42-45 are hidden and lose
// their group codes and names (when the company keeps departments, ACCDEF1 BUMON = 1).
void HideDepartmentBalanceSheet(BalanceLines& lines, SortKeys& sortKeys);

// Keys of the standard layout before its rows: line 29 hidden, line 30 sorts by "5882", line 35
// hidden when the manufacturing-cost report is not used.
void ApplyStandardLayoutKeys(SortKeys& sortKeys, const BalanceSettings& settings);

// Keys and names of the closing statements of statement kind 10, 20 or 30, after their rows.
void ApplyClosingStatementLayout(BalanceLines& lines, SortKeys& sortKeys, int statementKind,
                                 const BalanceSettings& settings);

// The statement that loads the trial balance for a report kind and scope, with the names of the
// parameters it takes; nullopt when the combination loads no rows.
struct TrialBalanceStatement {
    std::string sql;
    std::vector<std::string> params;  // of TAX, BCODE, SCODE, SITENGROUP, HAIBUN, ZENTAX
    bool perDepartment = false;       // run once for each department of the group
    bool closingFlag = false;
    bool noteFlag = false;
    int reportKind = 0;               // decides the columns its rows carry
    int statementKind = 0;            // closing statements: 10, 20 or 30
};
std::optional<TrialBalanceStatement> ChooseTrialBalanceStatement(int reportKind, int scope,
                                                                 const std::string& departmentCode,
                                                                 int closingKind);

// The two updates of the A4 (reportKind 1) or A3 (2) layout table that run before its rows.
std::vector<std::string> LayoutTableUpdates(int reportKind);

// The values a trial-balance statement binds, by parameter name.
struct TrialBalanceParams {
    int tax = 0;              // TAX
    std::string bCode;        // BCODE: department (or a department of the group)
    std::string sCode;        // SCODE: facility
    std::string sitenGroup;   // SITENGROUP: facility group
    int haibun = 0;           // HAIBUN
    int zenTax = -1;          // ZENTAX
};

// What the trial-balance load reads from the company database, in the snapshot of one load.
class TrialBalanceReader {
public:
    virtual ~TrialBalanceReader() = default;
    // "SELECT * FROM ACCTOTALNAME ORDER BY KGROUP "
    virtual std::vector<TotalNameRow> totalNames() = 0;
    // BUMON of ACCDEF1 REC 1: 1 when the company keeps departments apart.
    virtual int departmentMode() = 0;
    // The department codes of a department group, in the order the table returns them.
    virtual std::vector<std::string> groupDepartments(const std::string& groupCode) = 0;
    // One of the layout table updates of the A4 and A3 layouts.
    virtual void runUpdate(const std::string& sql) = 0;
    // Runs the statement with its parameters bound and hands over its rows.
    virtual std::unique_ptr<TrialBalanceRowSource> openRows(const TrialBalanceStatement& statement,
                                                            const TrialBalanceParams& params) = 0;
    // EXT1_KS of a note account in the chart (closing statements).
    virtual std::optional<int> noteMasterRec(const std::string& accountCode) = 0;
};

// The trial-balance load over a reader: clears the lines, names the total lines, runs the
// statement of the report kind and scope (once per department for a department group), reads
// its rows and sorts the keys up to the last account line. Returns that line's number (50 when
// no statement ran or it returned no rows).
int LoadTrialBalanceFrom(TrialBalanceReader& reader, BalanceLines& lines, SortKeys& sortKeys,
                         const TrialBalanceRequest& request, const BalanceSettings& settings);

}  // namespace linkage
