// Company-database update step 6.1.3: the files of folder 613 (layout C).
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate613 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 6;
    r.Minor1 = 1;
    r.Minor2 = 3;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "仕訳変更時の並び順の調整 他";
    r.Description =
        "１）決算同日仕訳変更時の並び順を調整します。\r"
        "２）定形試算表の販売費及び一般管理費の集計項目名称（縦）の入力文字数を拡張します。";
}

int UpdateProc() { return dbupdate::RunFileStep({6, 1, 3}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate613
