// Company-database update step 12.0.0: the files of folder 1200 (layout F), then in a partner
// edition the removal of the USB save entry from the favourites menu.
#include "core/accrecord.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/partnertexts.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate1200 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 12;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "データの参照専用化 他";
    r.Description =
        "１）データを参照専用として設定可能になりました。\r"
        "２）取引明細ファイルのインポートで販売管理ファイルの取り込みが可能となりました。\r"
        "３）青色申告決算書（一般用）の税制改正に対応しました。\r";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() {
    dbupdate::TStepLines lines;
    if (OemType == 1 || OemType == 2)
        lines.afterFiles = {"", "/* お気に入りメニューからOvU(USB)保存／復元レコードを削除 */", "DELETE FROM OPMENU",
                            "WHERE (CLASS='QvOvuHozn');", "COMMIT;"};
    return dbupdate::RunFileStep({12, 0, 0}, dbupdate::CurrentStepFacts(), lines);
}

}  // namespace w7UserDbUpdate1200
