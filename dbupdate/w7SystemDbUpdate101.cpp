// System-database update step 1.0.1: the data folders of the data list in upper case (client/server
// mode only; SP_DATALIST_UPDATE leaves paths of this computer's file system as they are).
#include "core/accrecord.h"
#include "dbupdate/systemstep.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate101 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 1;
    r.Minor1 = 0;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    r.Title = "データリスト上のデータフォルダ名を大文字に統一";
    r.Description = "データリスト上のデータフォルダ名が大文字と小文字の混在表記のため全て大文字に統一します。";
}

int UpdateProc() {
    std::vector<std::string> body;
    if (ConnectMode == 1) body = {dbupdate::DataListUpdateLine(), "COMMIT;"};
    return dbupdate::RunInlineStep(0, {1, 0, 1}, false, body);
}

}  // namespace w7SystemDbUpdate101
