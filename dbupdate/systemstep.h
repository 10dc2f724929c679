#pragma once
// What the system-database steps share beyond the script frame: the data-list path line, the
// external-file layout of steps 7.0.0 to 12.0.0 and the direct work some steps do through the
// data module after their script.
#include "dbupdate/updatestep.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace db {
class Statement;
}

namespace dbupdate {

// "SELECT * FROM SP_DATALIST_UPDATE('<system folder in upper case>');"
std::string DataListUpdateLine();

// How the version row of an external-file step is written.
enum class SystemMemo {
    Time,      // one line, MEMO the date and time
    Operator,  // two lines, MEMO date and time, operator code and name, computer (127 bytes)
};

// "SET NAMES SJIS_0208;", the version row, "COMMIT;", the lines of the step's files of its version
// folder in order, "EXIT;". A missing required file (or a file other users may write) gives 18
// before anything is saved; a missing optional file is skipped.
int RunSystemFileStep(const TDbVersion& v, const std::vector<std::string>& files, bool required, SystemMemo memo);

// Direct work on the system database after a script: connects it (reporting a failure), runs
// work in its transaction (started here when none is active, committed when started here) and
// disconnects it again. 1 when done; 19 when the connection or the work failed (rolled back).
int RunSystemPostWork(const std::function<void(db::Statement& sql)>& work);

// The name of data place 0 (step 5.0.0): the system folder when it fits the NAME column (at most
// 40 bytes and 20 characters), else "標準の場所".
std::string DataPlaceName(const std::string& sysDir);

// The file in the log folder that holds the system operator's first password for the installer
// (step 0.3.2 writes it, step 0.3.3 removes it with the password it empties).
std::filesystem::path InitialPasswordFile();

}  // namespace dbupdate
