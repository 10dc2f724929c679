// Company-database update step 8.0.3: the file of folder 803 (layout D); after a clean script the
// budget groups and evaluation rules of individual data.
#include "core/accrecord.h"
#include "dbupdate/budgetseeds.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate803 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 8;
    r.Minor1 = 0;
    r.Minor2 = 3;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    if (OemType == 1 || OemType == 2) {
        r.Title = "機能強化および不具合修正";
        r.Description = "１）機能強化および不具合の修正（詳しくはＨＰで確認ください）";
    } else {
        r.Title = "個人データの予算管理機能強化 他";
        r.Description = "１）個人データの予算管理を強化します。\r"
                        "２）決算書の個別注記表項目を「法人税のザルフェ」へ連動可能にします。";
    }
}

int UpdateProc() {
    const TDbVersion v{8, 0, 3};
    const auto facts = dbupdate::CurrentStepFacts();
    const int result = dbupdate::RunFileStep(v, facts);
    if (result != kStepOk) return result;
    return dbupdate::CompanyWorkAfter(v, [&](db::Statement& sql) {
        dbupdate::ExecuteEach(sql, dbupdate::SeedsOf(803, facts.dataType, facts.codeType, facts.oemType));
    });
}

}  // namespace w7UserDbUpdate803
