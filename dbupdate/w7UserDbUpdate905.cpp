// Company-database update step 9.0.5: the files of folder 905 (layout D); after a clean script a
// partner edition clears the journal's DNUM.
#include "core/accrecord.h"
#include "db/statement.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/partnertexts.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate905 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 9;
    r.Minor1 = 0;
    r.Minor2 = 5;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "中期予算作成の一括調整機能の不具合修正";
    r.Description = "１）中期予算作成の実績調整の一括調整機能の不具合を修正しました。";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() {
    const TDbVersion v{9, 0, 5};
    const int result = dbupdate::RunFileStep(v, dbupdate::CurrentStepFacts());
    if (result != kStepOk || (OemType != 1 && OemType != 2)) return result;
    return dbupdate::CompanyWorkAfter(v, [](db::Statement& sql) {
        sql.setParamCheck(true);
        sql.setSql("UPDATE SIWAKE SET DNUM=0");
        sql.execute();
    });
}

}  // namespace w7UserDbUpdate905
