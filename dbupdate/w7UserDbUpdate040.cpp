// Company-database update step 0.4.0: the data's version alone.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate040 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 4;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    r.Title = "ゼルマー財務０９評価版 Ver0.4.0";
    r.Description = "ゼルマー財務０９評価版 Ver0.4.0データへ更新します。";
}

// The version must match the one set in Describe; the empty last argument leaves the step with
// nothing to do beyond the version.
int UpdateProc() { return dbupdate::RunInlineStep(1, {0, 4, 0}, false, {}); }

}  // namespace w7UserDbUpdate040
