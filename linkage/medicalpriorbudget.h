#pragma once
// The prior years' and budget figures of the medical-corporation layout: the twin of the general
// engine's (priorbudget.h) with the medical line numbers, procedures and total lines.
#include "linkage/medicalscheme.h"
#include "linkage/priorbudget.h"

namespace linkage {

// The statements of a report kind and scope; a step without a statement is skipped.
PriorBudgetStatements ChooseMbPriorBudgetStatements(int reportKind, int scope, const std::string& departmentCode);

class MbPriorBudgetReader : public PriorBudgetReader {
public:
    // The departments of a department group that the facility keeps.
    virtual std::vector<std::string> facilityGroupDepartments(const std::string& groupCode,
                                                              const std::string& facilityCode) = 0;
};

// How the medical rows find their lines: account lines from 61; by print line, Group4 for the
// divisions 2 and 4 and GroupM2 otherwise.
PriorRowMatch MbPriorRowMatch(int reportKind, int businessDivision);

inline int FindMbAccountLine(const BalanceLines& lines, const std::string& accountCode) {
    return FindAccountLine(lines, accountCode, MbFirstAccountLine);
}
inline int FindMbLineByGroup(const BalanceLines& lines, const std::string& groupCode, int subRec, int businessDivision) {
    return FindLineByGroup(lines, groupCode, subRec, MbFirstAccountLine, mbGathersByGroup3(businessDivision));
}
inline int FindMbSubLine(const TBALANCE& line, const std::string& subCode) { return FindSubLine(line, subCode); }

inline void ReadMbPriorYearRows(BalanceLines& lines, const std::vector<PriorYearRow>& rows, const PriorRowMatch& match,
                                const BalanceSettings& settings, bool clearStartOpenings) {
    ReadPriorYearRows(lines, rows, match, settings, clearStartOpenings);
}
inline void ReadMbBudgetRows(BalanceLines& lines, const std::vector<BudgetRow>& rows, const PriorRowMatch& match) {
    ReadBudgetRows(lines, rows, match);
}

// Everything after the medical trial-balance load, on the loaded lines. medicalOption 1 takes
// the procedures' tax parameter from KURIKOSI1 of the company settings.
void LoadMbPriorYearAndBudgetFrom(MbPriorBudgetReader& reader, BalanceLines& lines, const TrialBalanceRequest& request,
                                  int medicalOption, const BalanceSettings& settings);

}  // namespace linkage
