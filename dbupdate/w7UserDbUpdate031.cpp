// Company-database update step 0.3.1: the company's communication folder, a new body of the
// department-group prior-year procedure and the trigger that marks accounts with prior-year balances.
#include "dbupdate/companysteps.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <string_view>

namespace w7UserDbUpdate031 {

namespace {

constexpr std::string_view kHolder = R"SQL(ALTER TABLE "ACCDEF1" ADD WEB_HOLDER VARCHAR(30) CHARACTER SET ASCII;
UPDATE ACCDEF1 SET WEB_HOLDER='';
COMMIT;)SQL";

// KAKOZAN: the largest non-zero past balance other than period -32, 0 when there is none.
constexpr std::string_view kTrigger = R"SQL(SET TERM ^ ;
ALTER TRIGGER KAMOKU_PZ_AFTER_UPDATE
ACTIVE AFTER UPDATE POSITION 0
AS
DECLARE VARIABLE dvMAX NUMERIC(18,4);
BEGIN
  IF (NEW.NUKIZAN <> OLD.NUKIZAN) THEN
  BEGIN
    SELECT MAX(P.NUKIZAN) FROM KAMOKU_PZ P
    WHERE P.SCODE = NEW.SCODE AND P.KCODE = NEW.KCODE AND P.HCODE = NEW.HCODE AND P.BCODE = NEW.BCODE
      AND P.NUKIZAN <> 0 AND P.MNUM <> -32
    INTO :dvMAX;
    UPDATE KAMOKU_SZ Z SET Z.KAKOZAN = COALESCE(:dvMAX, 0)
    WHERE Z.SCODE = NEW.SCODE AND Z.KCODE = NEW.KCODE AND Z.HCODE = NEW.HCODE AND Z.BCODE = NEW.BCODE;
  END
END^
SET TERM ; ^)SQL";

}  // namespace

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 3;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "３期比較集計プログラムの更新 他";
    r.Description = "３期比較集計プログラムを更新します。\r基本情報に通信フォルダー列を追加します。";
}

int UpdateProc() {
    using namespace dbupdate;
    const TDbVersion v{0, 3, 1};
    TUpdateScript s(1);
    s.BeginFrame(false);
    AddText(s, kHolder);
    s.Add("SET TERM ^ ;");
    AddText(s, ReplaceCounted(w7UserDbUpdate022::ProcedureText("SP_KANENDO_BUMON_GROUPZANDAKA"), "RECREATE PROCEDURE",
                              "ALTER PROCEDURE", 1));
    s.Add("SET TERM ; ^");
    AddText(s, kTrigger);
    s.AddVersionRow(v, NowText());
    return s.Run(v);
}

}  // namespace w7UserDbUpdate031
