// Company-database update step 1.0.0: an analysis item's name, and the trigger that copies a changed
// opening balance into the prior-year balance of the period before the data start.
#include "dbupdate/companysteps.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <string_view>

namespace w7UserDbUpdate100 {

namespace {

// No copy for the accounts whose opening balance is derived: retained earnings of a corporation;
// capital and the proprietor's accounts of an individual after a year change or when the data
// start with the year.
constexpr std::string_view kBody = R"SQL(UPDATE TESMIRAN_HIKAKU SET MEISHOU='一人当たり人件費' WHERE REC=31;
COMMIT;
SET TERM ^;
ALTER TRIGGER KAMOKUSZ_AFTER_UPDATE
AS
DECLARE VARIABLE dvTYPE   INTEGER;
DECLARE VARIABLE dvKAISI  INTEGER;
DECLARE VARIABLE dvCOPY   INTEGER;
DECLARE VARIABLE dvCNT    INTEGER;
DECLARE VARIABLE dvCODE1  VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvCODE2  VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvCODE3  VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvMNUM   INTEGER;
DECLARE VARIABLE dvSUM    NUMERIC(18,4);
BEGIN
  IF (NEW.KAISIZAN IS NOT DISTINCT FROM OLD.KAISIZAN) THEN EXIT;
  dvTYPE = 0; dvKAISI = 1;
  SELECT COALESCE(A.DATATYPE, 0), COALESCE(A.KAISINO, 1) FROM ACCDEF1 A WHERE A.REC = 1 INTO :dvTYPE, :dvKAISI;
  dvCOPY = 0;
  IF (dvTYPE = 1) THEN
  BEGIN
    EXECUTE PROCEDURE SysKmkCodeInf('繰越利益剰余金') RETURNING_VALUES :dvCODE1;
    dvCOPY = IIF(NEW.KCODE = dvCODE1, 0, 1);
  END
  ELSE IF (dvTYPE = 2) THEN
  BEGIN
    SELECT COUNT(*) FROM OPINF O WHERE O.JOBNAME IN ('翌年度更新', '繰越残高調整') INTO :dvCNT;
    IF (dvCNT > 0 OR dvKAISI = 1) THEN
    BEGIN
      EXECUTE PROCEDURE SysKmkCodeInf('元入金') RETURNING_VALUES :dvCODE1;
      EXECUTE PROCEDURE SysKmkCodeInf('事業主貸') RETURNING_VALUES :dvCODE2;
      EXECUTE PROCEDURE SysKmkCodeInf('事業主借') RETURNING_VALUES :dvCODE3;
      dvCOPY = IIF(NEW.KCODE IN (dvCODE1, dvCODE2, dvCODE3), 0, 1);
    END
    ELSE IF (dvKAISI > 1) THEN
      dvCOPY = 1;
  END
  IF (dvCOPY = 0) THEN EXIT;
  dvMNUM = DECODE(dvKAISI, 1, 0, 2, 1, 3, 2, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 9, 10, 10, 12, 11, 13, 12, 14, 0);
  SELECT SUM(Z.KAISIZAN) FROM KAMOKU_SZ Z
  WHERE Z.SCODE = NEW.SCODE AND Z.KCODE = NEW.KCODE AND Z.HCODE = NEW.HCODE AND Z.BCODE = NEW.BCODE
  INTO :dvSUM;
  UPDATE KAMOKU_PZ P SET P.NUKIZAN = :dvSUM
  WHERE P.SCODE = NEW.SCODE AND P.KCODE = NEW.KCODE AND P.HCODE = NEW.HCODE AND P.BCODE = NEW.BCODE
    AND P.MNUM = :dvMNUM;
END^
SET TERM ;^)SQL";

}  // namespace

void Describe(TDbUpdateListRec& r) {
    r.Major = 1;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "ゼルマー財務０９ Ver1.0.0";
    r.Description = "ゼルマー財務０９ Ver1.0.0データへ更新します。";
}

int UpdateProc() {
    using namespace dbupdate;
    const TDbVersion v{1, 0, 0};
    TUpdateScript s(1);
    s.BeginFrame(false);
    AddText(s, kBody);
    s.AddVersionRow(v, NowText());
    return s.Run(v);
}

}  // namespace w7UserDbUpdate100
