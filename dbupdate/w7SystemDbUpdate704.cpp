// System-database update step 7.0.4: the optional file 704/sysup01.sql after the version row.
#include "dbupdate/systemstep.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate704 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 7;
    r.Minor1 = 0;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    r.Title = "消費税・特定課税仕入れ に対応";
    r.Description = "１）特定課税仕入れの取引 に対応します。";
}

int UpdateProc() {
    return dbupdate::RunSystemFileStep({7, 0, 4}, {"sysup01.sql"}, false,
                                       dbupdate::SystemMemo::Time);
}

}  // namespace w7SystemDbUpdate704
