// Company-database update step 8.0.0: the files of folder 800 (layout D).
#include "core/appinfo.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate800 {

// Supplies the list entry for 8.0.0, taking the product title from AppInfo at that moment, and
// runs the file step for the same version when UpdateProc is called.
void Describe(TDbUpdateListRec& r) {
    r.Major = 8;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = AppInfo.Zaimu.AppTitle + "１６のデータ形式に変換 他";
    r.Description =
        "１）" + AppInfo.Zaimu.AppTitle + "１６のデータ形式に変換する。\r"
        "２）マイナンバー制度に対応する。";
}

int UpdateProc() { return dbupdate::RunFileStep({8, 0, 0}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate800
