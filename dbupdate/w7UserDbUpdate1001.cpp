// Company-database update step 10.0.1: the files of folder 1001 (layout E).
#include "dbupdate/partnertexts.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate1001 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 10;
    r.Minor1 = 0;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "「取引明細ファイルのインポート」の追加 他";
    r.Description =
        "１）取引明細ファイルのインポートを日常処理に追加しました。\r"
        "２）返済予定表を拡張機能に追加しました。\r"
        "３）法人事業概況書の新様式に対応しました。（平成30年4月1日以後終了事業分）\r"
        "４）資金繰実績表の機能を強化しました。（内訳の表示、印刷 他）\r"
        "５）他社仕訳データのインポートで「ソリマチ会計王」に対応しました。\r"
        "６）他社仕訳データのインポートで「エプソン財務応援」に対応しました。";
    // Last in the method, because the assignments above would otherwise replace any text it puts
    // into the record.
    dbupdate::ApplyPartnerTexts(r);
}

// 10.0.1 stands here and in the fields of Describe; the two have to change together.
int UpdateProc() { return dbupdate::RunFileStep({10, 0, 1}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate1001
