// Company-database update step 11.1.0: external files of folder 1110 (layout F).
#include "dbupdate/partnertexts.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate1110 {

using dbupdate::FileScope;

void Describe(TDbUpdateListRec& r) {
    r.Major = 11;
    r.Minor1 = 1;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "１９ 消費税改正版のデータ形式に変換";
    r.Description = "１）２０１９年１０月の消費税改正 に対応しました。";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() {
    return dbupdate::RunExternalFileStep({11, 1, 0}, 'F',
                                         {{"vqzup01.sql", FileScope::NonMedical},
                                          {"vqzup02.sql", FileScope::Medical},
                                          {"vqzup03.sql", FileScope::Every},
                                          {"vqzup04.sql", FileScope::Every}},
                                         {});
}

}  // namespace w7UserDbUpdate1110
