// System-database update step 4.0.2: the damage status and three spare columns of the data lists
// (own edition only; a partner edition only records the version).
#include "core/accrecord.h"
#include "dbupdate/systemstep.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate402 {

// Gives the four data-list tables a status and three spare columns, through a script built in
// memory. Describe puts the version, the texts and UpdateProc into the update record; UpdateProc
// collects the statements and passes them to RunInlineStep. The version stands in both functions
// and has to agree.
void Describe(TDbUpdateListRec& r) {
    r.Major = 4;
    r.Minor1 = 0;
    r.Minor2 = 2;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "データ選択でデータの破損検証";
    r.Description = "１）データ選択でデータの破損を検証する機能が追加されます。";
}

int UpdateProc() {
    std::vector<std::string> body;
    if (OemType == 0) {
        // This assigns the whole vector, so it has to stay ahead of the push_back calls.
        if (ConnectMode == 1) body = {dbupdate::DataListUpdateLine(), "COMMIT;"};
        for (const char* t : {"DATALIST", "SERVERDATALIST", "CHILD_DATALIST", "CHILD_SERVERDATALIST"})
            body.push_back(std::string("ALTER TABLE ") + t +
                           " ADD DATA_STATUS INTEGER DEFAULT 0,\r\n"
                           "  ADD YOBI1 VARCHAR(10) CHARACTER SET ASCII DEFAULT '',\r\n"
                           "  ADD YOBI2 VARCHAR(10) CHARACTER SET ASCII DEFAULT '',\r\n"
                           "  ADD YOBI3 VARCHAR(10) CHARACTER SET ASCII DEFAULT '';");
        // Firebird leaves a newly added nullable column null in existing rows, whatever its
        // DEFAULT, so they are filled here.
        for (const char* t : {"DATALIST", "SERVERDATALIST", "CHILD_DATALIST", "CHILD_SERVERDATALIST"})
            body.push_back(std::string("UPDATE ") + t + " SET DATA_STATUS=0,YOBI1='',YOBI2='',YOBI3='';");
        body.push_back("COMMIT;");
    }
    return dbupdate::RunInlineStep(0, {4, 0, 2}, true, body);
}

}  // namespace w7SystemDbUpdate402
