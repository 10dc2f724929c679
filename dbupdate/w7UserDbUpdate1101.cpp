// Company-database update step 11.0.1: the files of folder 1101 (layout F).
#include "dbupdate/partnertexts.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate1101 {

// Describes step 11.0.1 for the update list and stores the UpdateProc that carries it out through
// the shared file-step runner.
void Describe(TDbUpdateListRec& r) {
    r.Major = 11;
    r.Minor1 = 0;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "「MORLiKA」データ送信の追加 他";
    r.Description =
        "１）「MORLiKA」へ過去データ、仕訳データが送信できるようになりました。\r"
        "２）クラウドシェア機能を追加しました。\r"
        "３）科目内訳書の新様式（平成31年4月以降終了事業年度）に対応しました。\r"
        "４）月次監査報告書の仕訳重複の確認で対象項目が選択できるようになりました。\r"
        "５）仕訳帳、元帳で選択行の合計金額が確認できるようになりました。。";
    dbupdate::ApplyPartnerTexts(r);
}

// The version stands here and in Describe as separate literals, so a change to one has to be made
// in both.
int UpdateProc() { return dbupdate::RunFileStep({11, 0, 1}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate1101
