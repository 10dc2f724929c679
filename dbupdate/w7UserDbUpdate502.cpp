// Company-database update step 5.0.2: the files of folder 502 (layout B).
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate502 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 5;
    r.Minor1 = 0;
    r.Minor2 = 2;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "法人・個人データの日報入力に対応 他";
    r.Description =
        "１）法人・個人データの日報入力に対応します。";
}

int UpdateProc() { return dbupdate::RunFileStep({5, 0, 2}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate502
