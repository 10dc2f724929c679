// System-database update step 11.0.1: the required files 1101/sysup01.sql and sysup02.sql after the
// version row with the operator memo.
#include "dbupdate/partnertexts.h"
#include "dbupdate/systemstep.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate1101 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 11;
    r.Minor1 = 0;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "新元号対応 他";
    r.Description =
        "１）新元号「令和」を追加しました。\r"
        "２）クラウドシェア機能を追加しました。";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() {
    return dbupdate::RunSystemFileStep({11, 0, 1}, {"sysup01.sql", "sysup02.sql"}, true,
                                       dbupdate::SystemMemo::Operator);
}

}  // namespace w7SystemDbUpdate1101
