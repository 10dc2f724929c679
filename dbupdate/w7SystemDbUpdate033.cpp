// System-database update step 0.3.3: the system operator gets the empty password the
// management-analysis program signs on with (it asks for a new one on first use).
#include "dbupdate/systemstep.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <filesystem>

namespace w7SystemDbUpdate033 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 3;
    r.Minor2 = 3;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    r.Title = "経営テスミルユーザーの追加";
    r.Description = "経営テスミルユーザーを追加します。";
}

int UpdateProc() {
    const int r = dbupdate::RunInlineStep(0, {0, 3, 3}, false,
                                          {"UPDATE OPERATOR SET PASWORD='' \r\nWHERE GROUPID=10000 AND OPCODE=1;", "COMMIT;"});
    // The first password written by 0.3.2 holds no longer.
    if (r == kStepOk) {
        std::error_code ec;
        std::filesystem::remove(dbupdate::InitialPasswordFile(), ec);
    }
    return r;
}

}  // namespace w7SystemDbUpdate033
