// System-database update step 12.0.0: the required file 1200/sysup01.sql after the version row with
// the operator memo.
#include "dbupdate/systemstep.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate1200 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 12;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "データの参照専用化";
    r.Description = "１）データを参照専用として設定可能になりました。";
}

int UpdateProc() {
    return dbupdate::RunSystemFileStep({12, 0, 0}, {"sysup01.sql"}, true,
                                       dbupdate::SystemMemo::Operator);
}

}  // namespace w7SystemDbUpdate1200
