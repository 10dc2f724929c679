// Company-database update step 6.1.0: the files of folder 610 (layout C).
#include "core/appinfo.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate610 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 6;
    r.Minor1 = 1;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = AppInfo.Zaimu.AppTitle + "１４ 消費税改正版のデータ形式に変換 他";
    r.Description =
        "１）２０１４年４月の消費税改正 に対応します。\r";
}

int UpdateProc() { return dbupdate::RunFileStep({6, 1, 0}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate610
