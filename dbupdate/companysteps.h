#pragma once
// Pieces the company-database steps share: script text written line by line, the probe of the
// company database's columns that decides what a script holds, and the default rows that more
// than one step writes (the fixed-asset journal settings, the cash-flow statement items).
#include "dbupdate/updatescript.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbupdate {

// Appends a block of script text, one entry per line.
void AddText(TUpdateScript& s, std::string_view text);

enum class ColumnState { Present, Missing, Failed };

// Connects the company database of the current data folder, asks for each (table, column) and
// disconnects. Failed for every column not asked when the connection or a question met a
// database error (the data module has reported it): a step then writes no script at all, since a
// missing column would make it run DDL on a guess.
std::vector<ColumnState> ProbeCompanyColumns(const std::vector<std::pair<std::string, std::string>>& columns);

// The thirty-five default rows of KS_SETSWK_INIT of one data type (1 corporation, 2 individual),
// each with REC 0, which the table's trigger replaces.
std::vector<std::string> KsSetswkInitRows(int accGroup);

// The default cash-flow items and their accounts in the order the steps insert them: items 1-59
// (indirect method), their accounts (CF_REC 1-217), items 60-102 (direct method), their accounts.
std::vector<std::string> CashFlowRows();

// The company-settings columns of ACCDEF1 that steps 0.1.1, 0.1.3 and 0.1.4 add when missing:
// SDAI_HASUU3 (only when withRounding), and KESSAN_KIKAN with the two cash-flow periods (tested
// by the first of them). False when a probe failed; nothing is then appended.
bool AddSettingsColumns(TUpdateScript& s, bool withRounding);

// The text with every `from` replaced by `to`; throws std::logic_error unless there were exactly
// `expected` of them (a step's procedure derived from an earlier one must not change unnoticed).
std::string ReplaceCounted(std::string text, std::string_view from, std::string_view to, int expected);

// The output columns of the past-balance procedures: ZANM32 ... ZANM01, ZANM00, ZANP01 ... ZANP15,
// then YOSAN01 ... YOSAN15, NUMERIC(16, 4), one a line, each line starting with `indent`.
std::string ZanOutputColumns(std::string_view indent);
// "IF (dvM = -32) THEN ZANM32 = value; ELSE IF ..." down to period 15, one branch a line.
std::string ZanAssignment(std::string_view indent, std::string_view period, std::string_view value);

// The account settings of the comparative management analysis that step 0.3.3 writes (one
// UPDATE of KAMOKUMST per account): the set of corporations (data type 1), else of chart code
// type 1 or 2; none for any other code type.
std::vector<std::string> TesmiranAccountRows(int dataType, int codeType);

// The department trial balance SP_SISANHYO_BUMON as a step leaves it ("RECREATE PROCEDURE ..."):
// 102 the 0.2.2 body with a sub-account's opening balance shared by the rate of the start month's
// own period; 103 that body with the tax-excluded temporary tax accounts completed by their booked
// tax before the common department is shared, and the common department's tax shared after.
std::string DepartmentTrialBalance(int step);

}  // namespace dbupdate
