// Company-database update step 0.2.0: only the data version is raised; alone it asks for no safety backup.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate020 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 2;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    r.Title = "ゼルマー財務０９評価版 Ver0.2.0";
    r.Description = "ゼルマー財務０９評価版 Ver0.2.0データへ更新します。";
}

int UpdateProc() { return dbupdate::RunInlineStep(1, {0, 2, 0}, false, {}); }

}  // namespace w7UserDbUpdate020
