// Company-database update step 5.0.0: the files of folder 500 (layout B).
#include "core/appinfo.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate500 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 5;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = AppInfo.Zaimu.AppTitle + "１３のデータ形式に変換";
    r.Description =
        "１）" + AppInfo.Zaimu.AppTitle + "１３のデータ形式に変換します。\r";
}

int UpdateProc() { return dbupdate::RunFileStep({5, 0, 0}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate500
