// Company-database update step 1.0.2: before its script, the prior-year balance at the end of the period
// before the data start is rewritten from every opening balance; the script re-assigns the fixed assets
// of converted data, gives the journal repair a new body, keeps only the special accounts still used and
// re-creates the department trial balance.
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "dbupdate/companysteps.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"
#include "db/transaction.h"
#include "core/messages.h"

#include <string>
#include <string_view>
#include <vector>

namespace w7UserDbUpdate102 {

namespace {

// ONE_TIME_PROC acts only on data with CONVERT = 1. An asset whose account is unknown or outside
// groups 1400 to 1800 moves to the lowest account in use within them, with that account's lowest
// sub-account if HOJOSW is '○'; every asset gets ISINPSYUTOKIN = 1. The new SP_SIWAKE_REPAIR first
// adds missing rows, then zeroes the monthly and tax totals and sums them again from the entries
// with DELFLG = 0. That order matters, as the summing only updates rows and cannot create them.
// This script alters the repair procedure but does not execute it.
constexpr std::string_view kAssetsAndRepair = R"SQL(SET TERM ^ ;
RECREATE PROCEDURE ONE_TIME_PROC
AS
DECLARE VARIABLE dvCONV INTEGER;
DECLARE VARIABLE dvK VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvH VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvSW VARCHAR(1) CHARACTER SET SJIS_0208;
DECLARE VARIABLE dvREC INTEGER;
DECLARE VARIABLE dvAK VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvG VARCHAR(6) CHARACTER SET ASCII;
BEGIN
  SELECT A.CONVERT FROM ACCDEF1 A WHERE A.REC = 1 INTO :dvCONV;
  IF (dvCONV IS DISTINCT FROM 1) THEN EXIT;
  SELECT MIN(Z.KCODE) FROM KAMOKU_SZ Z INNER JOIN KAMOKUMST K ON (K.KCODE = Z.KCODE)
  WHERE K.GROUPM0 BETWEEN '1400' AND '1800'
  INTO :dvK;
  dvH = ' ';
  SELECT K.HOJOSW FROM KAMOKUMST K WHERE K.KCODE = :dvK INTO :dvSW;
  IF (dvSW = '○') THEN
  BEGIN
    dvH = '';
    SELECT MIN(Z.HCODE) FROM KAMOKU_SZ Z WHERE Z.KCODE = :dvK AND Z.HCODE <> ' ' INTO :dvH;
    dvH = COALESCE(dvH, '');
  END
  FOR SELECT S.REC, S.KCODE FROM KS_SISAN S INTO :dvREC, :dvAK
  DO
  BEGIN
    dvG = NULL;
    SELECT K.GROUPM0 FROM KAMOKUMST K WHERE K.KCODE = :dvAK INTO :dvG;
    IF (dvG IS NULL OR dvG < '1400' OR dvG > '1800') THEN
      UPDATE KS_SISAN S SET S.KCODE = :dvK, S.HCODE = :dvH WHERE S.REC = :dvREC;
    UPDATE KS_SISAN S SET S.ISINPSYUTOKIN = 1 WHERE S.REC = :dvREC;
  END
END^
SET TERM ; ^
EXECUTE PROCEDURE ONE_TIME_PROC;
Commit;
DROP PROCEDURE "ONE_TIME_PROC";
SET TERM ^ ;
ALTER PROCEDURE SP_SIWAKE_REPAIR
RETURNS (RPCNT INTEGER)
AS
DECLARE VARIABLE dvS VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvK VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvH VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvB VARCHAR(6) CHARACTER SET ASCII;
DECLARE VARIABLE dvM INTEGER;
DECLARE VARIABLE dvTAI INTEGER;
DECLARE VARIABLE dvUH INTEGER;
DECLARE VARIABLE dvNUK NUMERIC(16, 4);
DECLARE VARIABLE dvZEI NUMERIC(16, 4);
DECLARE VARIABLE dvBUMON INTEGER;
DECLARE VARIABLE dvCNT INTEGER;
BEGIN
  RPCNT = 0;
  INSERT INTO HOJOMST (KCODE, HCODE, HNAME, TAX_LCODE, TAX_RCODE, BPFLG)
  SELECT K.KCODE, ' ', '', K.TAX_LCODE, K.TAX_RCODE, K.BPFLG FROM KAMOKUMST K
  WHERE NOT EXISTS (SELECT 1 FROM HOJOMST H WHERE H.KCODE = K.KCODE AND H.HCODE = ' ');
  FOR SELECT DISTINCT Z.SCODE, Z.KCODE, Z.BCODE FROM KAMOKU_SZ Z
      ORDER BY Z.SCODE, Z.KCODE, Z.BCODE
      INTO :dvS, :dvK, :dvB
  DO
  BEGIN
    IF (NOT EXISTS (SELECT 1 FROM KAMOKU_SZ Z WHERE Z.SCODE = :dvS AND Z.KCODE = :dvK AND Z.HCODE = ' ' AND Z.BCODE = :dvB)) THEN
    BEGIN
      DELETE FROM KAMOKU_MS M WHERE M.SCODE = :dvS AND M.KCODE = :dvK AND M.HCODE = ' ' AND M.BCODE = :dvB;
      DELETE FROM KAMOKU_PZ P WHERE P.SCODE = :dvS AND P.KCODE = :dvK AND P.BCODE = :dvB;
      INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (:dvS, :dvK, ' ', :dvB);
    END
    ELSE
    BEGIN
      dvM = 1;
      WHILE (dvM <= 16) DO
      BEGIN
        IF (NOT EXISTS (SELECT 1 FROM KAMOKU_MS M WHERE M.SCODE = :dvS AND M.KCODE = :dvK AND M.HCODE = ' '
                          AND M.BCODE = :dvB AND M.MNUM = :dvM)) THEN
          INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES (:dvS, :dvK, ' ', :dvB, :dvM);
        dvM = dvM + 1;
      END
      dvM = -31;
      WHILE (dvM <= 16) DO
      BEGIN
        IF (NOT EXISTS (SELECT 1 FROM KAMOKU_PZ P WHERE P.SCODE = :dvS AND P.KCODE = :dvK AND P.HCODE = ' '
                          AND P.BCODE = :dvB AND P.MNUM = :dvM)) THEN
          INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES (:dvS, :dvK, ' ', :dvB, :dvM);
        dvM = dvM + 1;
      END
    END
  END
  UPDATE TEKDIC T SET T.KAR_KCODE = NULL WHERE T.KAR_KCODE = '';
  UPDATE TEKDIC T SET T.KAR_HCODE = NULL WHERE T.KAR_HCODE = '';
  UPDATE TEKDIC T SET T.KAR_BCODE = NULL WHERE T.KAR_BCODE = '';
  UPDATE TEKDIC T SET T.KAS_KCODE = NULL WHERE T.KAS_KCODE = '';
  UPDATE TEKDIC T SET T.KAS_HCODE = NULL WHERE T.KAS_HCODE = '';
  UPDATE TEKDIC T SET T.KAS_BCODE = NULL WHERE T.KAS_BCODE = '';
  UPDATE TORDIC T SET T.KAR_KCODE = NULL WHERE T.KAR_KCODE = '';
  UPDATE TORDIC T SET T.KAR_HCODE = NULL WHERE T.KAR_HCODE = '';
  UPDATE TORDIC T SET T.KAR_BCODE = NULL WHERE T.KAR_BCODE = '';
  UPDATE TORDIC T SET T.KAS_KCODE = NULL WHERE T.KAS_KCODE = '';
  UPDATE TORDIC T SET T.KAS_HCODE = NULL WHERE T.KAS_HCODE = '';
  UPDATE TORDIC T SET T.KAS_BCODE = NULL WHERE T.KAS_BCODE = '';
  UPDATE TORDIC T SET T.TEKCODE = NULL;
  EXECUTE PROCEDURE SP_SEIGO_TEKDIC;
  EXECUTE PROCEDURE SP_SEIGO_TORDIC;
  UPDATE KAMOKU_MS M SET M.KAR_NUK = 0, M.KAR_TAX = 0, M.KAS_NUK = 0, M.KAS_TAX = 0;
  UPDATE KAMOKU_TAX T SET T.KAR = 0, T.KAS = 0;
  SELECT A.BUMON FROM ACCDEF1 A WHERE A.REC = 1 INTO :dvBUMON;
  FOR SELECT S.SCODE, S.BCODE, S.KCODE, S.HCODE, S.MNUM, S.TAISHAKU, S.TAXUH, COALESCE(S.NUK, 0), COALESCE(S.ZEI, 0)
      FROM SIWAKE S WHERE S.DELFLG = 0
      INTO :dvS, :dvB, :dvK, :dvH, :dvM, :dvTAI, :dvUH, :dvNUK, :dvZEI
  DO
  BEGIN
    RPCNT = RPCNT + 1;
    IF (dvTAI = 1) THEN
      UPDATE KAMOKU_MS M SET M.KAR_NUK = COALESCE(M.KAR_NUK, 0) + :dvNUK, M.KAR_TAX = COALESCE(M.KAR_TAX, 0) + :dvZEI
      WHERE M.SCODE = :dvS AND M.BCODE = :dvB AND M.KCODE = :dvK AND M.HCODE = :dvH AND M.MNUM = :dvM;
    ELSE IF (dvTAI = 2) THEN
      UPDATE KAMOKU_MS M SET M.KAS_NUK = COALESCE(M.KAS_NUK, 0) + :dvNUK, M.KAS_TAX = COALESCE(M.KAS_TAX, 0) + :dvZEI
      WHERE M.SCODE = :dvS AND M.BCODE = :dvB AND M.KCODE = :dvK AND M.HCODE = :dvH AND M.MNUM = :dvM;
    IF (dvBUMON IS DISTINCT FROM 2) THEN dvB = ' ';
    IF (dvTAI = 1) THEN
      UPDATE KAMOKU_TAX T SET T.KAR = COALESCE(T.KAR, 0) + :dvZEI
      WHERE T.SCODE = :dvS AND T.BCODE = :dvB AND T.KKUBUN = :dvUH AND T.MNUM = :dvM;
    ELSE IF (dvTAI = 2) THEN
      UPDATE KAMOKU_TAX T SET T.KAS = COALESCE(T.KAS, 0) + :dvZEI
      WHERE T.SCODE = :dvS AND T.BCODE = :dvB AND T.KKUBUN = :dvUH AND T.MNUM = :dvM;
  END
  FOR SELECT S.SCODE FROM SISETUMST S ORDER BY S.SCODE INTO :dvS
  DO
  BEGIN
    SELECT COUNT(*) FROM SIWAKE W WHERE W.SCODE = :dvS AND W.DELFLG = 0 AND W.TAISHAKU = 1 INTO :dvCNT;
    UPDATE SISETUMST S SET S.SIWAKECOUNT = :dvCNT WHERE S.SCODE = :dvS;
  END
  SUSPEND;
END^
SET TERM ; ^
DELETE FROM ACCDEF2
WHERE KNAME NOT IN ('現金','仮受消費税','仮払消費税','繰越利益剰余金','諸口','事業主借','事業主貸','元入金','諸口');
Commit;)SQL";

// The period number that holds the balance at the end of the month before a mid-year start.
int PeriodBefore(int kaisino) {
    // Indexed by start number less one: 1 gives 0, 4 gives 4, 7 gives 8 and 12 gives 14. The
    // trigger of step 1.0.0 holds the same mapping in its DECODE, so the two must stay alike. They
    // differ outside 1 to 12, where the trigger falls back to 0 and this returns -1, which the
    // caller takes as no period.
    static const int kPeriods[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    return kaisino >= 1 && kaisino <= 12 ? kPeriods[kaisino - 1] : -1;
}

// One opening balance with the four codes that form its key; the same key finds the KAMOKU_PZ row
// to rewrite.
struct Opening {
    std::string scode, kcode, hcode, bcode;
    Currency kaisizan;
    bool balanceSheet;
};

// Opening balance and prior-year balance agree afterwards; false (rolled back, message shown)
// when the database refused.
bool RepairPriorYearBalances() {
    // All updates share this one transaction, so either every balance is rewritten or, after a
    // database error, none is.
    db::TransactionGuard guard(DM->IBTransactionDAT);
    try {
        const bool midYear = AccInf.KAISI != AccInf.KISHU;
        std::vector<std::string> derived;
        // The list stays empty for a corporation and for a mid-year start, so no account is left
        // out in those cases.
        if (AccInf.DATATYPE == 2 && !midYear) {
            for (const char* name : {"事業主貸", "事業主借", "元入金"}) {
                DM->IBQACC1.setSql("SELECT KCODE FROM ACCDEF2 WHERE KNAME=:KNAME ");
                DM->IBQACC1.setString("KNAME", name);
                DM->IBQACC1.execute();
                while (DM->IBQACC1.fetch()) derived.push_back(DM->IBQACC1.field(0).asStringTrimmed());
                DM->IBQACC1.close();
            }
        }
        // The rows are read completely and the query closed before the first update, so no cursor
        // is open on the tables while balances are being written.
        std::vector<Opening> rows;
        DM->IBQACC1.setSql("SELECT SZ.SCODE, SZ.KCODE, SZ.HCODE, SZ.BCODE, SZ.KAISIZAN, K.BPFLG FROM KAMOKU_SZ SZ "
                           "INNER JOIN KAMOKUMST K ON (SZ.KCODE=K.KCODE) ");
        DM->IBQACC1.execute();
        while (DM->IBQACC1.fetch()) {
            // The four codes are read untrimmed because a single blank is a real key value, as in
            // the HCODE ' ' rows of the script above; a trimmed code might not match in the
            // UPDATE. A NULL opening balance becomes zero and is written as zero.
            rows.push_back({DM->IBQACC1.field(0).asString(), DM->IBQACC1.field(1).asString(),
                            DM->IBQACC1.field(2).asString(), DM->IBQACC1.field(3).asString(),
                            DM->IBQACC1.field(4).isNull() ? Currency() : DM->IBQACC1.field(4).asCurrency(),
                            DM->IBQACC1.field(5).asStringTrimmed() == "B"});
        }
        DM->IBQACC1.close();
        // Data that start with the year use period 0. For a mid-year start the number comes from
        // the table: KAISINO 10 gives period 12.
        const int period = midYear ? PeriodBefore(AccInf.KAISINO) : 0;
        for (const auto& r : rows) {
            // Profit and loss accounts have an amount to carry over only when the data start
            // within the year; otherwise their stored prior-year balance stays as it is.
            if (!r.balanceSheet && !midYear) continue;
            // The proprietor's accounts and capital of an individual keep their stored balance
            // when the data start with the year, the same exception the trigger of step 1.0.0
            // makes.
            if (r.balanceSheet && AccInf.DATATYPE == 2 && !midYear) {
                bool skip = false;
                for (const auto& code : derived) skip = skip || code == r.kcode;
                if (skip) continue;
            }
            if (period < 0) continue;  // a start month outside 1-12 names no period
            // Only an existing row of the period is changed; a key without one is passed over
            // without an error, and no row is inserted.
            DM->IBQACC2.setSql("UPDATE KAMOKU_PZ SET NUKIZAN=:NUKIZAN WHERE SCODE=:SCODE and KCODE=:KCODE and "
                               "HCODE=:HCODE and BCODE=:BCODE and MNUM=:MNUM ");
            DM->IBQACC2.setCurrency("NUKIZAN", r.kaisizan)
                .setString("SCODE", r.scode)
                .setString("KCODE", r.kcode)
                .setString("HCODE", r.hcode)
                .setString("BCODE", r.bcode)
                .setInt("MNUM", period);
            DM->IBQACC2.execute();
            DM->IBQACC2.close();
        }
        guard.commit();
        return true;
    } catch (const db::Error& e) {
        // Either query may still be open when the error comes, so both are closed before the
        // rollback.
        DM->IBQACC1.close();
        DM->IBQACC2.close();
        guard.rollback();
        ui::showError("Ver 1.0.2のデータベース更新に失敗しました。(過年度残高の評価と修復)", e.what());
        // UpdateProc turns this into kStepScriptFailed and does not build the script, so the
        // version row is not written either.
        return false;
    }
}

}  // namespace

void Describe(TDbUpdateListRec& r) {
    r.Major = 1;
    r.Minor1 = 0;
    r.Minor2 = 2;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "コンバートデータの減価償却資産の修復 他";
    r.Description = "１）コンバートデータの減価償却資産を修復します。\r２）前期末残高が正しいか評価し、異常があった場合は修復します。";
}

int UpdateProc() {
    using namespace dbupdate;
    const TDbVersion v{1, 0, 2};
    // DM is tested first, so a missing data module ends the step as a failure instead of being
    // dereferenced.
    if (!DM || !DM->fnAccDatConnected(SystemDef.HostName, dbupdate::StepDataDir(), false)) return kStepScriptFailed;
    // The repair commits on its own, ahead of the script. If the script then fails, the rewritten
    // balances remain, but running the step again does no harm: it sets each balance to the
    // opening balance and adds nothing to it.
    const bool repaired = RepairPriorYearBalances();
    // Disconnects before the result is looked at, so the connection opened above is closed after a
    // failed repair as well as before the script runs.
    DM->fnAccDatDisconnected(dbupdate::StepDataDir(), false, false);
    if (!repaired) return kStepScriptFailed;
    TUpdateScript s(1);
    s.BeginFrame(false);
    AddText(s, kAssetsAndRepair);
    // The previous text ends with ; as the terminator again, so it has to be switched once more
    // for the procedure text that follows.
    s.Add("SET TERM ^ ;");
    AddText(s, DepartmentTrialBalance(102));
    s.Add("SET TERM ; ^");
    s.Add("COMMIT;");
    s.AddVersionRow(v, NowText());
    return s.Run(v);
}

}  // namespace w7UserDbUpdate102
