// System-database update step 3.0.7: the processing-control pages 10, 11 and 12 of the levels
// above 1000 become 11, 12 and 10 (through temporary numbers).
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate307 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 3;
    r.Minor1 = 0;
    r.Minor2 = 7;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    r.Title = "処理コントロールデータの改修";
    r.Description = "処理レベルによる処理コントロールのデータ関連性を改修します。";
}

int UpdateProc() {
    std::vector<std::string> body;
    for (auto [from, to] : {std::pair{10, 100}, {11, 110}, {12, 120}, {110, 12}, {100, 11}, {120, 10}})
        body.push_back("UPDATE JOBCONTROL SET PAGENO=" + std::to_string(to) + "\r\nWHERE (LEVELNO>1000) AND (PAGENO=" +
                       std::to_string(from) + ");");
    body.push_back("COMMIT;");
    return dbupdate::RunInlineStep(0, {3, 0, 7}, false, body);
}

}  // namespace w7SystemDbUpdate307
