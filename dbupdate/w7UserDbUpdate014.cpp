// Company-database update step 0.1.4: the per-facility copy of the cash-flow items goes, the default
// items of both methods with their accounts come, and the cash-flow period columns when missing.
#include "dbupdate/companysteps.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <string_view>

namespace w7UserDbUpdate014 {

namespace {

constexpr std::string_view kClear = R"SQL(DROP TRIGGER CASHFMST_SISETU_BEFORE_INSERT;
DROP TRIGGER CASHFMST_AFTER_INSERT;
ALTER TABLE CASHFMST_SISETU DROP CONSTRAINT CASHFMST_SISETU_SCODE;
ALTER TABLE CASHFMST_SISETU DROP CONSTRAINT CASHFMST_SISET_REC;
DROP TABLE CASHFMST_SISETU;
DELETE FROM CASHFMKU;
DELETE FROM CASHFMST;
SET GENERATOR CASHFMST_GEN TO 0;
SET GENERATOR CASHFMKU_GEN TO 0;
COMMIT;)SQL";

}  // namespace

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 1;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "キャッシュ・フロー計算書を追加";
    r.Description = "キャッシュ・フロー計算書用のテーブルを作成します。";
}

int UpdateProc() {
    using namespace dbupdate;
    const TDbVersion v{0, 1, 4};
    TUpdateScript s(1);
    s.BeginFrame(false);
    AddText(s, kClear);
    for (const auto& row : CashFlowRows()) s.Add(row);
    s.Add("COMMIT;");
    if (!AddSettingsColumns(s, false)) return kStepScriptFailed;
    s.AddVersionRow(v, NowText());
    return s.Run(v);
}

}  // namespace w7UserDbUpdate014
