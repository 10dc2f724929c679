// Company-database update step 9.0.3: the files of folder 903 (layout D); after a clean script the
// stored budgets pass through the database's rounding.
#include "dbupdate/filesteps.h"
#include "dbupdate/partnertexts.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate903 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 9;
    r.Minor1 = 0;
    r.Minor2 = 3;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "法人全体試算表の科目内訳の取得方法を変更 他";
    r.Description = "１）法人全体試算表の科目内訳の取得方法を変更しました。";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() {
    const TDbVersion v{9, 0, 3};
    const int result = dbupdate::RunFileStep(v, dbupdate::CurrentStepFacts());
    if (result != kStepOk) return result;
    return dbupdate::CompanyWorkAfter(v, [](db::Statement& sql) {
        dbupdate::ExecuteEach(sql, {"UPDATE KAMOKU_MS SET BYOSAN=F_ROUND(BYOSAN),BYOSAN2=F_ROUND(BYOSAN2),BYOSAN3=F_ROUND(BYOSAN3)"});
    });
}

}  // namespace w7UserDbUpdate903
