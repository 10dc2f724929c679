// Company-database update step 6.0.0: the files of folder 600 (layout C).
#include "core/appinfo.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate600 {

// Supplies the list entry for 6.0.0 and its file step. The product title is read from AppInfo
// while Describe runs, so AppInfo has to be filled before the entry is built.
void Describe(TDbUpdateListRec& r) {
    r.Major = 6;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = AppInfo.Zaimu.AppTitle + "１４のデータ形式に変換 他";
    r.Description =
        "１）" + AppInfo.Zaimu.AppTitle + "１４のデータ形式に変換します。\r"
        "２）過年度残高に税込・税抜額の記録が可能になります。\r"
        "３）法人・個人データの製造原価報告書に外注費ブロックを追加します。";
}

int UpdateProc() { return dbupdate::RunFileStep({6, 0, 0}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate600
