// Company-database update step 5.0.5: the files of folder 505 (layout C).
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate505 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 5;
    r.Minor1 = 0;
    r.Minor2 = 5;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "法人決算書の手形相殺機能に対応";
    r.Description =
        "１）法人決算書の手形相殺機能に対応します。";
}

int UpdateProc() { return dbupdate::RunFileStep({5, 0, 5}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate505
