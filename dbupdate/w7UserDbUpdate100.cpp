// Company-database update step 1.0.0. Its own body is not written yet: the step only records its version, so
// that the version chain runs from generation 0 to 12.0.0.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate100 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 1;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "Ver1.0.0";
    r.Description = "１）Ver1.0.0 へ更新します。";
}

int UpdateProc() { return dbupdate::RunInlineStep(1, {1, 0, 0}, false, {}); }

}  // namespace w7UserDbUpdate100
