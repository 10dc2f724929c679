// Company-database update step 3.0.4: the files of folder 304 (layout A); the last one only when the
// account master has no trigger KAMOKUMST_AFTER_UPDATE2 yet.
#include "db/statement.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate304 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 3;
    r.Minor1 = 0;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "現金出納帳の送受信処理の改修";
    r.Description = "１）現金出納帳の送受信処理の更新プログラムを改修します。";
}

int UpdateProc() {
    auto facts = dbupdate::CurrentStepFacts();
    dbupdate::CompanyWorkBefore([&](db::Statement& sql) {
        sql.setParamCheck(true);
        sql.setSql("SELECT count(*) FROM RDB$TRIGGERS WHERE (RDB$TRIGGER_NAME= :TRIGGER_NAME) ");
        sql.setString("TRIGGER_NAME", "KAMOKUMST_AFTER_UPDATE2");
        sql.execute();
        facts.found = sql.fetch() && sql.field(0).asInt() > 0;
    });
    return dbupdate::RunFileStep({3, 0, 4}, facts);
}

}  // namespace w7UserDbUpdate304
