#pragma once
// The fixed-form trial balances by print line (A4, A3 and closing-statement layouts), as the
// company steps create them: each layout line totals the accounts assigned to it.
#include <string>
#include <string_view>

namespace dbupdate {

// Which step's body: 103 the first department bodies (a line is returned when movement rows fed
// it; one account gives the line its codes and name), 200 the name flag set only by an empty line
// name (the closing form with the past periods -15 to 0), 204 a line named like its single
// account also counts as named (the closing form with the periods up to 15).
enum class PrintLineForm { Step103, Step200, Step204 };

// "<verb> PROCEDURE <name> (...) ... END^" of SP_SISANHYO_A4, SP_SISANHYO_A3, SP_SISANHYO_BUMON_A4,
// SP_SISANHYO_BUMON_A3 or SP_SISANHYO_KESSAN; empty for another name.
std::string PrintLineProcedure(std::string_view verb, std::string_view name, PrintLineForm form);

}  // namespace dbupdate
