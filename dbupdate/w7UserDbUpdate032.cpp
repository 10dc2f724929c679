// Company-database update step 0.3.2: the company side of the version whose user the system
// database gets; the data's version alone.
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate032 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 3;
    r.Minor2 = 2;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    r.Title = "電子帳簿用ユーザーの追加";
    r.Description = "電子帳簿用ユーザーを追加します。";
}

int UpdateProc() { return dbupdate::RunInlineStep(1, {0, 3, 2}, false, {}); }

}  // namespace w7UserDbUpdate032
