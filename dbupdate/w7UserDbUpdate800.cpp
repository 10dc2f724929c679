// Company-database update step 8.0.0. Its own body is not written yet: the step only records its version, so
// that the version chain runs from generation 0 to 12.0.0.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate800 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 8;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "Ver8.0.0";
    r.Description = "１）Ver8.0.0 へ更新します。";
}

int UpdateProc() { return dbupdate::RunInlineStep(1, {8, 0, 0}, false, {}); }

}  // namespace w7UserDbUpdate800
