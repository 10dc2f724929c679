// Company-database update step 0.1.5. Its own body is not written yet: the step only records its version, so
// that the version chain runs from generation 0 to 12.0.0.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate015 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 1;
    r.Minor2 = 5;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "Ver0.1.5";
    r.Description = "１）Ver0.1.5 へ更新します。";
}

int UpdateProc() { return dbupdate::RunInlineStep(1, {0, 1, 5}, false, {}); }

}  // namespace w7UserDbUpdate015
