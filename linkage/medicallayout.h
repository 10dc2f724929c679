#pragma once
// The trial-balance load of the medical-corporation engine: total lines 1-53 from ACCTOTALNAME
// of the business division, the division lines shown only when the company has facilities of
// that division, the statement of the report kind and scope, and the rows turned into account
// lines from line 61 upward. Only the reader touches the database (dbmedicalbalance.h).
#include "linkage/balanceengine.h"
#include "linkage/balancesettings.h"
#include "linkage/balancetypes.h"
#include "linkage/medicalscheme.h"
#include "linkage/trialbalance.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace linkage {

// Report kinds of the medical layout: 0 standard, 1 A4, 2 A3 (by print line), 3 and 4 the
// closing-statement forms (by the lines of the closing statements, GROUPM3).
enum : int {
    MbReportStandard = 0,
    MbReportA4 = 1,
    MbReportA3 = 2,
    MbReportClosing = 3,
    MbReportComparison = 4,
};

// A row of the medical trial-balance procedures: the general row and the groups of the
// divisions 2 and 4 (GROUPR1, GROUPR2) and of the closing statements (GROUPM3).
struct MbTrialBalanceRow : TrialBalanceRow {
    std::string groupR1;
    std::string groupR2;
    std::string groupM3;
};

class MbTrialBalanceRowSource {
public:
    virtual ~MbTrialBalanceRowSource() = default;
    virtual bool next(MbTrialBalanceRow& row) = 0;
};

class VectorMbRowSource : public MbTrialBalanceRowSource {
public:
    explicit VectorMbRowSource(const std::vector<MbTrialBalanceRow>& rows) : m_rows(rows) {}
    bool next(MbTrialBalanceRow& row) override {
        if (m_pos >= m_rows.size()) return false;
        row = m_rows[m_pos++];
        return true;
    }

private:
    const std::vector<MbTrialBalanceRow>& m_rows;
    std::size_t m_pos = 0;
};

// What the corporation's form decides of the names: a foundation or a social or specified
// medical corporation keeps "資本金"; the others name their capital "基金" when they record a fund
// and "出資金" otherwise.
struct MbCorporationForm {
    bool zaidanTokutei = false;  // IsZaidanTokuteiHoujin
    bool kikinAri = false;       // IsKikinAri
};

struct MbTrialBalanceReadOptions {
    int reportKind = MbReportStandard;
    int businessDivision = 0;
    MbCorporationForm form;
    // A further department of a group: its rows add into the lines of the same account (by
    // KCODE, sub-accounts by HCODE; by print line, MSTREC) already loaded, and only accounts not
    // loaded yet take new lines.
    bool merge = false;
};

// Turns the rows into account lines from line 61 upward (after `lastLine`, the last account line
// already used; 60 for the first pass) and returns the last account line used. The arrays grow
// with the rows: no row is dropped.
int ReadMbTrialBalanceRows(MbTrialBalanceRowSource& rows, BalanceLines& lines, SortKeys& sortKeys,
                           const MbTrialBalanceReadOptions& options, int lastLine = MbLastFixedLine);

// The text that reads the total lines of a business division (1, 2, 4, 8; any other value:
// the corporation as a whole, bit 16).
std::string MbTotalLinesQuery(int businessDivision);

// Total lines from the rows of ACCTOTALNAME (in KGROUP order): groups, names and keys; the
// renamings of the corporation as a whole; the fixed adjustments; lines 46-53 hidden with
// hideFlag.
void LoadMbTotalLines(BalanceLines& lines, SortKeys& sortKeys, const std::vector<TotalNameRow>& rows, bool hideFlag,
                       int closingKind, int businessDivision, const MbCorporationForm& form);

// The division lines 26, 28, 30 and 31 (divisions 8, 4, 2 and 1) are hidden when the company has
// no facility of the division; line 32, their sum, is shown when at least two of them are.
// counts: the facilities of the divisions 8, 4, 2 and 1, in that order.
void ApplyDivisionLineVisibility(SortKeys& sortKeys, const std::array<int, 4>& counts);

// The statement of a report kind and scope; nullopt when the combination loads no rows.
struct MbTrialBalanceStatement {
    std::string sql;
    bool perDepartment = false;  // once for each department of the facility's group
    int reportKind = 0;
};
std::optional<MbTrialBalanceStatement> ChooseMbTrialBalanceStatement(int reportKind, int scope,
                                                                     const std::string& departmentCode);

// The values a statement binds by the names its text holds.
struct MbTrialBalanceParams {
    int tax = 0;           // TAX
    std::string sCode;     // SCODE
    std::string bCode;     // BCODE
    std::string gCode;     // GCODE
    int haibun = 0;        // HAIBUN
    int jigyou = 0;        // JIGYOU
};

class MbTrialBalanceReader {
public:
    virtual ~MbTrialBalanceReader() = default;
    // The rows of ACCTOTALNAME that the text (MbTotalLinesQuery) selects.
    virtual std::vector<TotalNameRow> totalLines(const std::string& sql) = 0;
    // Facilities of a business division (MB_JIGYOU equal to it), within a facility group when
    // facilityGroup is given.
    virtual int facilityCount(int division, const std::optional<std::string>& facilityGroup) = 0;
    // MB_JIGYOU of a facility; 0 when there is no such facility.
    virtual int facilityDivision(const std::string& facilityCode) = 0;
    // The departments of a department group that the facility keeps.
    virtual std::vector<std::string> facilityGroupDepartments(const std::string& groupCode,
                                                              const std::string& facilityCode) = 0;
    virtual MbCorporationForm corporationForm() = 0;
    virtual std::unique_ptr<MbTrialBalanceRowSource> openRows(const MbTrialBalanceStatement& statement,
                                                              const MbTrialBalanceParams& params) = 0;
};

// The medical trial-balance load over a reader. Returns the last account line used (60 when no
// rows were read).
int LoadMbTrialBalanceFrom(MbTrialBalanceReader& reader, BalanceLines& lines, SortKeys& sortKeys,
                           const TrialBalanceRequest& request);

}  // namespace linkage
