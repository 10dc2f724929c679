#pragma once
// Step 8.0.2 turns the menu permissions of one operator level of the company database (JOBCONTROL:
// level, page, position) into process permissions (JOBCONTROL2: level, process, option).
#include <string>

namespace db { class Statement; }

namespace dbupdate {

struct TMenuProcess {
    std::string name;    // empty: no process sits at the position
    std::string option;
};

// The process at a menu position of the company menu for the data type and edition.
TMenuProcess CompanyMenuProcess(int page, int menu, int dataType, int oemType);

// Reads the rows of the source level (1200 for medical corporations, else 200) in page and
// position order and inserts a level-200 row for each position that has a process. Runs in the
// data module's company transaction; a database error is thrown.
void ConvertMenuPermissions(int dataType, int oemType);

}  // namespace dbupdate
