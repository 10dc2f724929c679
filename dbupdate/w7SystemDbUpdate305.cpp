// System-database update step 3.0.5. Its own body is not written yet: the step only records its version, so
// that the version chain runs from generation 0 to 12.0.0.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate305 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 3;
    r.Minor1 = 0;
    r.Minor2 = 5;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "Ver3.0.5";
    r.Description = "１）Ver3.0.5 へ更新します。";
}

int UpdateProc() { return dbupdate::RunInlineStep(0, {3, 0, 5}, false, {}); }

}  // namespace w7SystemDbUpdate305
