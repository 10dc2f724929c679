// Company-database update step 7.0.3: the files of folder 703 (layout D).
#include "core/accrecord.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate703 {

// Supplies the list entry for 7.0.3, with texts chosen by OemType: values 1 and 2 get the tax
// trial balance wording, others the medical one. UpdateProc makes the same call for both.
void Describe(TDbUpdateListRec& r) {
    r.Major = 7;
    r.Minor1 = 0;
    r.Minor2 = 3;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    if (OemType == 1 || OemType == 2) {
        r.Title = "消費税試算表の仕訳帳ジャンプ機能の仕様変更";
        r.Description = "１）消費税試算表の仕訳帳ジャンプ機能の仕様を変更しました。\r";
    } else {
        r.Title = "医療法人データの決算書レイアウトを変更";
        r.Description = "１）医療法人データの決算書レイアウトを変更しました。\r";
    }
}

int UpdateProc() { return dbupdate::RunFileStep({7, 0, 3}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate703
