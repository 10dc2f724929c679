// Company-database update step 4.0.2: the files of folder 402 (layout B).
#include "dbupdate/filesteps.h"
#include "dbupdate/updatesteps.h"

namespace w7UserDbUpdate402 {

// Supplies the list entry for 4.0.2 and its file step. The step facts are gathered when UpdateProc
// runs, not when Describe fills the entry.
void Describe(TDbUpdateListRec& r) {
    r.Major = 4;
    r.Minor1 = 0;
    r.Minor2 = 2;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "消費税の仕入税額控除制度における追加要件に対応 他";
    r.Description =
        "１）消費税の仕入税額控除制度における追加要件に対応します。\r"
        "２）還付申告書への「消費税の還付申告に関する明細書」に対応します。\r"
        "３）減価償却制度の平成23年12月改正に対応します。";
}

int UpdateProc() { return dbupdate::RunFileStep({4, 0, 2}, dbupdate::CurrentStepFacts()); }

}  // namespace w7UserDbUpdate402
