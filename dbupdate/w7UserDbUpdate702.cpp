// Company-database update step 7.0.2: the files of folder 702 (layout C).
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate702 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 7;
    r.Minor1 = 0;
    r.Minor2 = 2;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "簡易課税制度のみなし仕入率の見直し";
    r.Description =
        "１）簡易課税制度のみなし仕入率の見直しに対応します。\r";
}

int UpdateProc() { return dbupdate::RunFileStep({7, 0, 2}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate702
