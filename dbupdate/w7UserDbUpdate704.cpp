// Company-database update step 7.0.4. Its own body is not written yet: the step only records its version, so
// that the version chain runs from generation 0 to 12.0.0.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate704 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 7;
    r.Minor1 = 0;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "Ver7.0.4";
    r.Description = "１）Ver7.0.4 へ更新します。";
}

int UpdateProc() { return dbupdate::RunInlineStep(1, {7, 0, 4}, false, {}); }

}  // namespace w7UserDbUpdate704
