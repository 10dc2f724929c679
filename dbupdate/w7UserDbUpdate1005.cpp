// Company-database update step 10.0.5: the file of folder 1005 (layout F).
#include "dbupdate/partnertexts.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate1005 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 10;
    r.Minor1 = 0;
    r.Minor2 = 5;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "過去仕訳の検索時の不具合修正";
    r.Description =
        "１）過去仕訳の検索時の不具合を修正しました。\r";
    dbupdate::ApplyPartnerTexts(r);
}

int UpdateProc() { return dbupdate::RunFileStep({10, 0, 5}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate1005
