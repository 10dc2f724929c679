// System-database update step 8.0.0: the required file 800/sysup01.sql after the version row.
#include "dbupdate/systemstep.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate800 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 8;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "マイナンバー制度に対応";
    r.Description = "１）マイナンバー制度に対応しました。";
}

int UpdateProc() {
    return dbupdate::RunSystemFileStep({8, 0, 0}, {"sysup01.sql"}, true,
                                       dbupdate::SystemMemo::Time);
}

}  // namespace w7SystemDbUpdate800
