// Company-database update step 7.0.4: the files of folder 704 (layout D); the two tax-rate files
// first when the tax code 116 is not there yet.
#include "db/statement.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate704 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 7;
    r.Minor1 = 0;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "消費税・特定課税仕入れ に対応";
    r.Description = "１）消費税申告書・付表の新様式に対応します。\r";
}

int UpdateProc() {
    auto facts = dbupdate::CurrentStepFacts();
    dbupdate::CompanyWorkBefore([&](db::Statement& sql) {
        sql.setParamCheck(true);
        sql.setSql("SELECT COUNT(TAX_CODE) AS RECCNT FROM TAXMST\nWHERE TAX_CODE=116");
        sql.execute();
        facts.found = sql.fetch() && sql.field("RECCNT").asInt() > 0;
    });
    return dbupdate::RunFileStep({7, 0, 4}, facts);
}

}  // namespace w7UserDbUpdate704
