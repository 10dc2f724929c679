// Company-database update step 9.0.0: the files of folder 900 (layout D).
#include "core/appinfo.h"
#include "dbupdate/partnertexts.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate900 {

// Supplies the list entry for 9.0.0 and its file step.
void Describe(TDbUpdateListRec& r) {
    r.Major = 9;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = AppInfo.Zaimu.AppTitle + "１７のデータ形式に変換";
    r.Description =
        "１）" + AppInfo.Zaimu.AppTitle + "１７のデータ形式に変換する。";
    // Needs the finished entry: the texts built from the product title above must already be in
    // place when it is called.
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() { return dbupdate::RunFileStep({9, 0, 0}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate900
