// Company-database update step 11.1.0: the files of folder 1110 (layout F).
#include "dbupdate/partnertexts.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate1110 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 11;
    r.Minor1 = 1;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "１９ 消費税改正版のデータ形式に変換";
    r.Description =
        "１）２０１９年１０月の消費税改正 に対応しました。";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() { return dbupdate::RunFileStep({11, 1, 0}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate1110
