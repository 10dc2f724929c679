// System-database update step 10.0.4: the required file 1004/sysup01.sql after the version row.
#include "dbupdate/partnertexts.h"
#include "dbupdate/systemstep.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate1004 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 10;
    r.Minor1 = 0;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "オペレータの種類に承認者を追加";
    r.Description = "１）オペレータの種類に承認者を追加しました。";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() {
    return dbupdate::RunSystemFileStep({10, 0, 4}, {"sysup01.sql"}, true,
                                       dbupdate::SystemMemo::Time);
}

}  // namespace w7SystemDbUpdate1004
