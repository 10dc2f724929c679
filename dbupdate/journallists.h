#pragma once
// The selectable procedures that page through journal entries for the entry screens (journal
// monitor, journal book by date, general ledger by account), as the company steps create them.
#include <string>
#include <string_view>

namespace dbupdate {

// Which step's body of a procedure: 103 the first monitor bodies (narrower texts, the entry number
// SWKNO compared, newest entry line first), 200 the bodies of the journal listing step, 204 the
// monitor ordered by facility entry number and line.
enum class JournalListForm { Step103, Step200, Step204 };

// "<verb> PROCEDURE <name> (...) ... END^" of one of SP_MONITOR_LISTUP, SP_MONITOR_LISTDOWN,
// SP_MONITOR_LISTUP_ENTRYORDER, SP_MONITOR_LISTDOWN_ENTRYORDER, SP_SIWAKE_LISTUP, SP_SIWAKE_LISTDOWN,
// SP_SIWAKE_LISTIN, SP_MOTOCHO_LISTUP, SP_MOTOCHO_LISTDOWN, SP_MOTOCHO_LISTIN; empty for another name.
std::string JournalListProcedure(std::string_view verb, std::string_view name, JournalListForm form);

}  // namespace dbupdate
