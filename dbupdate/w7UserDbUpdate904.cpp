// Company-database update step 9.0.4: the files of folder 904 (layout D); after a clean script the
// signed-on operator's financial-statement print options go into the company's settings row.
#include "core/accrecord.h"
#include "db/statement.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/partnertexts.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate904 {

// ApplyPartnerTexts comes last so that it gets the record with its Title and Description already
// set.
void Describe(TDbUpdateListRec& r) {
    r.Major = 9;
    r.Minor1 = 0;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "中期予算作成時の実績額の調整機能 他";
    r.Description =
        "１）中期予算作成時に実績額の調整が可能となります。\r"
        "２）汎用仕訳データのインポートが可能となります。\r"
        "３）フリーウェイ仕訳データのインポートが可能となります。\r"
        "４）ページ辞書からの仕訳追加時にグループ化し登録します。";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() {
    const TDbVersion v{9, 0, 4};
    const auto facts = dbupdate::CurrentStepFacts();
    const int result = dbupdate::RunFileStep(v, facts);
    // A failed script ends the step with its own result, so the settings row stays untouched. A
    // dataType of 3 also leaves here, with kStepOk and without any work on the row.
    if (result != kStepOk || facts.dataType == 3) return result;
    return dbupdate::CompanyWorkAfter(v, [&](db::Statement& sql) {
        const bool corporation = facts.dataType == 1;
        // Only dataType 1 takes over the operator's options. The other types that get this far
        // have all seven columns written as 0, not left as they were.
        auto value = [&](int x) { return corporation ? x : 0; };
        sql.setParamCheck(true);
        sql.setSql("UPDATE KESSAN SET ZEROKAMOKUPRINT=:ZEROKAMOKUPRINT,ZEROPRINT=:ZEROPRINT,SONSHITUSANKAKU=:SONSHITUSANKAKU,\n"
                   "SOTOWAKUKAHEN=:SOTOWAKUKAHEN,FUSAINOBUKAIPAGE=:FUSAINOBUKAIPAGE,HANBAIHIKUMIIRE=:HANBAIHIKUMIIRE,TEGATASOSAI=:TEGATASOSAI\n"
                   "WHERE REC=1");
        // ZeroPrint is spread over two columns: 1 gives ZEROKAMOKUPRINT=1 and ZEROPRINT=1, 2 gives
        // 1 and 0, and other values give 0 and 0. Reserve2 is read bit by bit: a value of 3 sets
        // both SOTOWAKUKAHEN and FUSAINOBUKAIPAGE, a value of 2 only the first.
        sql.setInt("ZEROKAMOKUPRINT", value(SystemDef.ZeroPrint == 1 || SystemDef.ZeroPrint == 2 ? 1 : 0))
            .setInt("ZEROPRINT", value(SystemDef.ZeroPrint == 1 ? 1 : 0))
            .setInt("SONSHITUSANKAKU", value(SystemDef.SankakuPlus))
            .setInt("SOTOWAKUKAHEN", value((SystemDef.Reserve2 & 2) != 0 ? 1 : 0))
            .setInt("FUSAINOBUKAIPAGE", value((SystemDef.Reserve2 & 1) != 0 ? 1 : 0))
            .setInt("HANBAIHIKUMIIRE", value(SystemDef.HanbaihiKumiireKbn))
            .setInt("TEGATASOSAI", value(SystemDef.TegataSousaiKbn));
        sql.execute();
    });
}

}  // namespace w7UserDbUpdate904
