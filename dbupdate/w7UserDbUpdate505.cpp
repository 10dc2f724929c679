// Company-database update step 5.0.5. Its own body is not written yet: the step only records its version, so
// that the version chain runs from generation 0 to 12.0.0.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate505 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 5;
    r.Minor1 = 0;
    r.Minor2 = 5;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "Ver5.0.5";
    r.Description = "１）Ver5.0.5 へ更新します。";
}

int UpdateProc() { return dbupdate::RunInlineStep(1, {5, 0, 5}, false, {}); }

}  // namespace w7UserDbUpdate505
