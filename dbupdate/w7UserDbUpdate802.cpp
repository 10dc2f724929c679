// Company-database update step 8.0.2: the files of folder 802 (layout D); after a clean script the
// budget groups and evaluation rules of corporation data and the process permissions from the menu
// permissions.
#include "core/accrecord.h"
#include "dbupdate/budgetseeds.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/processpermissions.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate802 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 8;
    r.Minor1 = 0;
    r.Minor2 = 2;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    if (OemType == 1 || OemType == 2) {
        r.Title = "不具合修正";
        r.Description = "１）不具合を修正（詳しくはＨＰで確認ください）";
    } else {
        r.Title = "予算管理機能強化";
        r.Description = "１）法人データの予算管理を強化します。";
    }
}

int UpdateProc() {
    const TDbVersion v{8, 0, 2};
    const auto facts = dbupdate::CurrentStepFacts();
    const int result = dbupdate::RunFileStep(v, facts);
    if (result != kStepOk) return result;
    return dbupdate::CompanyWorkAfter(v, [&](db::Statement& sql) {
        dbupdate::ExecuteEach(sql, dbupdate::SeedsOf(802, facts.dataType, facts.codeType, facts.oemType));
        dbupdate::ConvertMenuPermissions(facts.dataType, facts.oemType);
    });
}

}  // namespace w7UserDbUpdate802
