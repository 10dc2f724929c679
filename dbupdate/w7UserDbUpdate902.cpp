// Company-database update step 9.0.2: the files of folder 902 (layout D); after a clean script the
// evaluation rules of medical data.
#include "dbupdate/budgetseeds.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/partnertexts.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate902 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 9;
    r.Minor1 = 0;
    r.Minor2 = 2;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "仕訳帳の法人全体参照時の機能強化 他";
    r.Description =
        "１）仕訳帳の法人全体参照時に仕訳登録や他支店への訂正が可能となります。\r"
        "２）総勘定元帳の法人全体参照時に仕訳登録や他支店への訂正が可能となります。\r"
        "３）仕訳モニターで法人全体の参照が可能となります。";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() {
    const TDbVersion v{9, 0, 2};
    const auto facts = dbupdate::CurrentStepFacts();
    const int result = dbupdate::RunFileStep(v, facts);
    if (result != kStepOk) return result;
    return dbupdate::CompanyWorkAfter(v, [&](db::Statement& sql) {
        dbupdate::ExecuteEach(sql, dbupdate::SeedsOf(902, facts.dataType, facts.codeType, facts.oemType));
    });
}

}  // namespace w7UserDbUpdate902
