// Company-database update step 0.2.1: the two past years take the current year's distribution ratios,
// and past balances on the blank department of accounts kept per department are cleared.
#include "dbupdate/companysteps.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <string_view>

namespace w7UserDbUpdate021 {

namespace {

// Repairs past-year rows with a temporary stored procedure that is created, executed, committed
// and dropped within the script. Its first loop copies HAIBUN from periods 1 to 16 to the periods
// 16 and 32 lower: period 5 goes to -11 and -27. The targets run from -31 to 0, so the loop never
// changes a row it reads from. The second loop zeroes both amounts at periods up to 0 on the blank
// department, for accounts that KAMOKU_VIEW also lists under another department. UpdateProc queues
// this text ahead of the version row.
constexpr std::string_view kRepair = R"SQL(SET TERM ^ ;
CREATE PROCEDURE ONE_TIME_PROC
AS
DECLARE VARIABLE dvSCODE VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvKCODE VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvHCODE VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvBCODE VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvMNUM INTEGER;
DECLARE VARIABLE dvHAIBUN NUMERIC(16, 4);
BEGIN
  FOR SELECT P.SCODE, P.KCODE, P.HCODE, P.BCODE, P.MNUM, P.HAIBUN FROM KAMOKU_PZ P
      WHERE P.MNUM BETWEEN 1 AND 16
      ORDER BY P.SCODE, P.KCODE, P.HCODE, P.BCODE
      INTO :dvSCODE, :dvKCODE, :dvHCODE, :dvBCODE, :dvMNUM, :dvHAIBUN
  DO
    UPDATE KAMOKU_PZ P SET P.HAIBUN = :dvHAIBUN
    WHERE P.SCODE = :dvSCODE AND P.KCODE = :dvKCODE AND P.HCODE = :dvHCODE AND P.BCODE = :dvBCODE
      AND P.MNUM IN (:dvMNUM - 16, :dvMNUM - 32);
  FOR SELECT DISTINCT V.SCODE, V.KCODE, V.HCODE FROM KAMOKU_VIEW V
      WHERE V.BCODE <> ' '
      INTO :dvSCODE, :dvKCODE, :dvHCODE
  DO
    UPDATE KAMOKU_PZ P SET P.NUKIZAN = 0, P.ZEIGAKU = 0
    WHERE P.SCODE = :dvSCODE AND P.KCODE = :dvKCODE AND P.HCODE = :dvHCODE AND P.BCODE = ' '
      AND P.MNUM <= 0;
END^
SET TERM ; ^
EXECUTE PROCEDURE ONE_TIME_PROC;
Commit;
DROP PROCEDURE ONE_TIME_PROC;)SQL";

}  // namespace

void Describe(TDbUpdateListRec& r) {
    r.Major = 0;
    r.Minor1 = 2;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "過年度残高の修復 ";
    r.Description = "過年度残高を修復します。";
}

int UpdateProc() {
    using namespace dbupdate;
    const TDbVersion v{0, 2, 1};
    TUpdateScript s(1);
    s.BeginFrame(false);
    AddText(s, kRepair);
    s.AddVersionRow(v, NowText());
    return s.Run(v);
}

}  // namespace w7UserDbUpdate021
