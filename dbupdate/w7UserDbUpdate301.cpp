// Company-database update step 3.0.1: the file of folder 301 (layout A).
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate301 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 3;
    r.Minor1 = 0;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "仕訳更新プログラムの改修";
    r.Description =
        "１）仕訳の更新プログラムを改修します。";
}

int UpdateProc() { return dbupdate::RunFileStep({3, 0, 1}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate301
