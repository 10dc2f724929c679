// System-database update step 3.0.0: the update lock and the merge mark of the data lists.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate300 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 3;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    r.Title = "旧バージョンデータの更新を禁止する機能を追加";
    r.Description = "旧バージョンデータの更新を設定により禁止することが可能になります。";
}

// ALTER TRIGGER needs the VERSION_REC that step 0.3.1 creates, and restates the same numbering.
int UpdateProc() {
    // DEFAULT 0 on a nullable column added later serves new rows; existing ones would read NULL,
    // so the two UPDATEs write the 0 there. They stand after the ALTERs because the columns must
    // exist first, and are committed by the COMMIT that follows the version row.
    return dbupdate::RunInlineStep(
        0, {3, 0, 0}, false,
        {"SET TERM ^ ;",
         "ALTER TRIGGER VERSION_REC\r\n"
         "ACTIVE BEFORE INSERT POSITION 0\r\n"
         "AS\r\n"
         "DECLARE VARIABLE REC_WK INTEGER;\r\n"
         "BEGIN\r\n"
         "  SELECT MAX(REC) FROM VERSION INTO :REC_WK;\r\n"
         "  IF (REC_WK IS NULL) THEN\r\n"
         "    NEW.REC = 1;\r\n"
         "  ELSE\r\n"
         "    NEW.REC = REC_WK + 1;\r\n"
         "end ^",
         "SET TERM ; ^",
         "COMMIT;",
         "ALTER TABLE DATALIST ADD UPDATE_LOCK INTEGER DEFAULT 0, ADD GASSAN INTEGER DEFAULT 0;",
         "ALTER TABLE SERVERDATALIST ADD UPDATE_LOCK INTEGER DEFAULT 0, ADD GASSAN INTEGER DEFAULT 0;",
         "UPDATE DATALIST       SET UPDATE_LOCK=0,GASSAN=0;",
         "UPDATE SERVERDATALIST SET UPDATE_LOCK=0,GASSAN=0;"});
}

}  // namespace w7SystemDbUpdate300
