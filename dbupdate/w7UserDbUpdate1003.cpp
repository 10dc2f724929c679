// Company-database update step 10.0.3: the files of folder 1003 (layout E).
#include "dbupdate/partnertexts.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate1003 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 10;
    r.Minor1 = 0;
    r.Minor2 = 3;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "「医療法人用決算届の新様式」に対応 他";
    r.Description =
        "１）医療法人用決算届の新様式に対応しました。\r"
        "２）取引明細ファイルのインポートのマッピング項目を強化しました。\r";
    // Follows the assignments, which would undo any change it makes to Title or Description if
    // they came later.
    dbupdate::ApplyPartnerTexts(r);
}

// Keep this version equal to the 10, 0 and 3 set in Describe.
int UpdateProc() { return dbupdate::RunFileStep({10, 0, 3}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate1003
