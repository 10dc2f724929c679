// System-database update step 0.3.1. Its own body is not written yet: the step only records its version, so
// that the version chain runs from generation 0 to 12.0.0.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate031 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 3;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "Ver0.3.1";
    r.Description = "１）Ver0.3.1 へ更新します。";
}

int UpdateProc() { return dbupdate::RunInlineStep(0, {0, 3, 1}, false, {}); }

}  // namespace w7SystemDbUpdate031
