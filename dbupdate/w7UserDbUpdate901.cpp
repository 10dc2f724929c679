// Company-database update step 9.0.1: the file of folder 901 (layout D).
#include "dbupdate/partnertexts.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate901 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 9;
    r.Minor1 = 0;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "補助の削除処理障害に対応";
    r.Description =
        "１）補助の削除処理が適正におこなえるように対応します。";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() { return dbupdate::RunFileStep({9, 0, 1}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate901
