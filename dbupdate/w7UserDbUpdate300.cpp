// Company-database update step 3.0.0: the files of folder 300 (layout A).
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate300 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 3;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "ゼルマー財務１１のデータ形式に変換";
    r.Description =
        "１）ゼルマー財務１１のデータ形式に変換します。";
}

int UpdateProc() { return dbupdate::RunFileStep({3, 0, 0}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate300
