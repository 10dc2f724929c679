// Company-database update step 2.0.4. Its own body is not written yet: the step only records its version, so
// that the version chain runs from generation 0 to 12.0.0.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate204 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 2;
    r.Minor1 = 0;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "Ver2.0.4";
    r.Description = "１）Ver2.0.4 へ更新します。";
}

int UpdateProc() { return dbupdate::RunInlineStep(1, {2, 0, 4}, false, {}); }

}  // namespace w7UserDbUpdate204
