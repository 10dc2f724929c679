// Company-database update step 11.0.0: the files of folder 1100 (layout F).
#include "dbupdate/partnertexts.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate1100 {

// Fills the update-list entry for 11.0.0 and, when the stored UpdateProc is called, runs the file
// step for that version.
void Describe(TDbUpdateListRec& r) {
    r.Major = 11;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "取引明細ファイルのインポートの強化 他";
    r.Description =
        "１）取引明細ファイルのインポートで設定条件に応じた仕訳が作成可能となりました。\r"
        "２）取引明細ファイルのインポートで割り当てのない取引でも設定に応じて仕訳が作成可能となりました。\r"
        "３）取引明細ファイルのインポートで全銀協規定フォーマット（改行なし）に対応しました。\r"
        "４）総合比較損益計算書で棚卸の洗替設定が可能となりました。";
    // Comes after the texts are set, since assigning Title or Description later would overwrite
    // whatever it put there.
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() { return dbupdate::RunFileStep({11, 0, 0}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate1100
