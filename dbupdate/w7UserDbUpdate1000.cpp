// Company-database update step 10.0.0: the files of folder 1000 (layout D).
#include "dbupdate/partnertexts.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate1000 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 10;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "試算表、分析表の印刷で出力科目の設定機能を追加 他";
    r.Description =
        "１）試算表、分析表の印刷で出力する科目が設定可能となりました。\r"
        "２）法人決算書の製造原価報告書に当期製造費用行を追加しました。\r"
        "３）繰越残高調整で前期データの内訳書を移行する機能を追加しました。\r"
        "４）総勘定元帳の印刷時に総計行の出力の有無が選択可能となりました。";
    // Runs after the fields are set, so that it gets the finished record; assignments placed below
    // it would overwrite anything it changes.
    dbupdate::ApplyPartnerTexts(r);
}

// The version must agree with the one Describe puts into the record.
int UpdateProc() { return dbupdate::RunFileStep({10, 0, 0}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate1000
