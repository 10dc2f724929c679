// Company-database update step 3.0.3: individual real-estate data let go of a total-name lock;
// medical data get the files of folder 303 (layout A).
#include "core/accrecord.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate303 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 3;
    r.Minor1 = 0;
    r.Minor2 = 3;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "科目設定プログラムの改修 他";
    r.Description = "１）医療法人用の科目設定の更新プログラムを改修します。\r２）医療法人用の残高集計プログラムを改修します。";
}

int UpdateProc() {
    dbupdate::TStepLines lines;
    if (AccInf.DATATYPE == 2 && AccInf.CODETYPE == 2)
        lines.head = {"UPDATE EXTERKS SET KNAMELOCK=0", "WHERE KGROUP='4100' AND SUBREC=3;", "COMMIT;"};
    return dbupdate::RunFileStep({3, 0, 3}, dbupdate::CurrentStepFacts(), lines);
}

}  // namespace w7UserDbUpdate303
