// Company-database update step 10.0.4: the files of folder 1004 (layout E).
#include "dbupdate/partnertexts.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate1004 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 10;
    r.Minor1 = 0;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "仕訳の承認機能の追加 他";
    r.Description =
        "１）日常処理に仕訳の承認機能を追加しました。\r"
        "２）取引明細ファイルのインポートのマッピング項目を強化しました。\r";
    // Has to come after Title and Description are set, or they would overwrite whatever it writes
    // there.
    dbupdate::ApplyPartnerTexts(r);
}

// Same version as in Describe, 10.0.4; the two go together.
int UpdateProc() { return dbupdate::RunFileStep({10, 0, 4}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate1004
