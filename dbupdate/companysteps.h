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

}  // namespace dbupdate
