// Company-database update step 1.0.1: the prior-year procedures return the whole stored past (also the
// periods before a mid-year start), sixteen prior-year balances written at once, a new body of the
// facility-group prior-year procedure, the account ranges of thirteen analysis items, and the operation
// history cleared.
#include "dbupdate/companysteps.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace w7UserDbUpdate101 {

namespace {

// PHASSEI 1: the values are the movements of the periods PMNO .. PMNO + 15 and are accumulated
// from the balance before PMNO (0 for profit and loss, and for an individual's capital and
// proprietor accounts); otherwise they are the balances themselves.
constexpr std::string_view kWriter = R"SQL(SET TERM ^ ;
RECREATE PROCEDURE SP_UPDATE_KANENDOZAN (
  PHASSEI INTEGER,
  PSCODE VARCHAR(6) CHARACTER SET ASCII,
  PKCODE VARCHAR(6) CHARACTER SET ASCII,
  PHCODE VARCHAR(6) CHARACTER SET ASCII,
  PBCODE VARCHAR(6) CHARACTER SET ASCII,
  PMNO INTEGER,
  PTAXUH INTEGER,
  PVALUE1 NUMERIC(16, 4), PVALUE2 NUMERIC(16, 4), PVALUE3 NUMERIC(16, 4), PVALUE4 NUMERIC(16, 4),
  PVALUE5 NUMERIC(16, 4), PVALUE6 NUMERIC(16, 4), PVALUE7 NUMERIC(16, 4), PVALUE8 NUMERIC(16, 4),
  PVALUE9 NUMERIC(16, 4), PVALUE10 NUMERIC(16, 4), PVALUE11 NUMERIC(16, 4), PVALUE12 NUMERIC(16, 4),
  PVALUE13 NUMERIC(16, 4), PVALUE14 NUMERIC(16, 4), PVALUE15 NUMERIC(16, 4), PVALUE16 NUMERIC(16, 4))
AS
DECLARE VARIABLE dvTYPE INTEGER;
DECLARE VARIABLE dvBP VARCHAR(1) CHARACTER SET ASCII;
DECLARE VARIABLE dvZAN NUMERIC(16, 4);
DECLARE VARIABLE dvV NUMERIC(16, 4);
DECLARE VARIABLE dvI INTEGER;
BEGIN
  dvZAN = 0;
  IF (PHASSEI = 1) THEN
  BEGIN
    SELECT A.DATATYPE FROM ACCDEF1 A WHERE A.REC = 1 INTO :dvTYPE;
    SELECT K.BPFLG FROM KAMOKUMST K WHERE K.KCODE = :PKCODE INTO :dvBP;
    SELECT P.KOMIZAN FROM KAMOKU_PZ P
    WHERE P.SCODE = :PSCODE AND P.KCODE = :PKCODE AND P.HCODE = :PHCODE AND P.BCODE = :PBCODE AND P.MNUM = :PMNO - 1
    INTO :dvZAN;
    dvZAN = COALESCE(dvZAN, 0);
    IF (dvBP = 'P') THEN dvZAN = 0;
    IF (dvTYPE = 2 AND EXISTS (SELECT 1 FROM ACCDEF2 D WHERE D.KCODE = :PKCODE
                                  AND D.KNAME IN ('事業主貸', '事業主借', '元入金'))) THEN
      dvZAN = 0;
  END
  dvI = 1;
  WHILE (dvI <= 16) DO
  BEGIN
    dvV = DECODE(dvI, 1, PVALUE1, 2, PVALUE2, 3, PVALUE3, 4, PVALUE4, 5, PVALUE5, 6, PVALUE6, 7, PVALUE7, 8, PVALUE8,
                 9, PVALUE9, 10, PVALUE10, 11, PVALUE11, 12, PVALUE12, 13, PVALUE13, 14, PVALUE14, 15, PVALUE15, 16, PVALUE16);
    IF (PHASSEI = 1) THEN
    BEGIN
      dvZAN = dvZAN + COALESCE(dvV, 0);
      dvV = dvZAN;
    END
    EXECUTE PROCEDURE SP_UPDATE_KANENDOZAN_SUB(:PSCODE, :PKCODE, :PHCODE, :PBCODE, :PMNO + :dvI - 1, :PTAXUH, :dvV);
    dvI = dvI + 1;
  END
END^
SET TERM ; ^)SQL";

// Writes one PSQL line for each of the 48 balance columns, periods -32 to 15. Zero and negative
// periods go to ZANM with the sign dropped, positive ones to ZANP: m = -5 gives "ZANM05 = NULL;",
// m = 0 gives ZANM00 and m = 7 gives ZANP07.
std::string ZanReset(std::string_view indent) {
    std::string out;
    char buf[32];
    for (int m = -32; m <= 15; ++m) {
        std::snprintf(buf, sizeof buf, m <= 0 ? "ZANM%02d = NULL;\n" : "ZANP%02d = NULL;\n", m <= 0 ? -m : m);
        out += std::string(indent) + buf;
    }
    return out;
}

// Builds one IF / ELSE IF chain that puts dvV into the budget column of period dvM; dvM = 3 sets
// YOSAN03. A period outside 1 to 15 matches no branch and is dropped. The chain relies on the
// variable names dvM and dvV being declared in the procedure around it.
std::string YosanAssignment(std::string_view indent) {
    std::string out;
    char buf[64];
    for (int m = 1; m <= 15; ++m) {
        std::snprintf(buf, sizeof buf, "%sIF (dvM = %d) THEN YOSAN%02d = dvV;\n", m > 1 ? "ELSE " : "", m, m);
        out += std::string(indent) + buf;
    }
    return out;
}

// Output columns keep their values from one SUSPEND to the next, so without these lines an account
// with no budget row for a period would return the previous account's budget.
std::string YosanZero(std::string_view indent) {
    std::string out;
    char buf[32];
    for (int m = 1; m <= 15; ++m) {
        std::snprintf(buf, sizeof buf, "YOSAN%02d = 0;\n", m);
        out += std::string(indent) + buf;
    }
    return out;
}

// Past balances of a facility group per account and sub-account; an account and sub-account is
// complete (and returned) at period 15.
std::string GroupProcedure() {
    using namespace dbupdate;
    // Works as a control break over rows sorted by account, sub-account and period. A new key
    // clears the ZAN columns, each row fills the column of its period, and the row of period 15
    // adds the budgets and suspends. The ORDER BY is therefore essential, and a key without a
    // period 15 row is not returned. KCODE and HCODE start as NULL, and IS DISTINCT FROM makes the
    // first row open a group. The budget loop reuses dvM and dvV, which is harmless because the
    // next outer fetch sets both again.
    return "ALTER PROCEDURE SP_KANENDO_GROUPZANDAKA (\n"
           "  PGCODE VARCHAR(6) CHARACTER SET ASCII)\n"
           "RETURNS (\n"
           "  USERCODE VARCHAR(6) CHARACTER SET ASCII,\n"
           "  KCODE VARCHAR(6) CHARACTER SET ASCII,\n"
           "  HCODE VARCHAR(6) CHARACTER SET ASCII,\n" +
           ZanOutputColumns("  ") +
           ")\n"
           "AS\n"
           "DECLARE VARIABLE dvK VARCHAR(6) CHARACTER SET ASCII;\n"
           "DECLARE VARIABLE dvH VARCHAR(6) CHARACTER SET ASCII;\n"
           "DECLARE VARIABLE dvM INTEGER;\n"
           "DECLARE VARIABLE dvV NUMERIC(16, 4);\n"
           "BEGIN\n"
           "  KCODE = NULL;\n"
           "  HCODE = NULL;\n"
           "  FOR SELECT P.KCODE, P.HCODE, P.MNUM, SUM(P.NUKIZAN) FROM KAMOKU_PZ P\n"
           "      WHERE P.SCODE IN (SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE = :PGCODE)\n"
           "        AND EXISTS (SELECT 1 FROM KAMOKU_SZ Z WHERE Z.KCODE = P.KCODE\n"
           "                      AND Z.SCODE IN (SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE = :PGCODE))\n"
           "      GROUP BY P.KCODE, P.HCODE, P.MNUM\n"
           "      ORDER BY P.KCODE, P.HCODE, P.MNUM\n"
           "      INTO :dvK, :dvH, :dvM, :dvV\n"
           "  DO\n"
           "  BEGIN\n"
           "    IF (dvK IS DISTINCT FROM KCODE OR dvH IS DISTINCT FROM HCODE) THEN\n"
           "    BEGIN\n"
           "      KCODE = dvK;\n"
           "      HCODE = dvH;\n" +
           ZanReset("      ") +
           "    END\n" + ZanAssignment("    ", "dvM", "dvV") +
           "    IF (dvM = 15) THEN\n"
           "    BEGIN\n" +
           YosanZero("      ") +
           "      FOR SELECT M.MNUM, SUM(M.BYOSAN) FROM KAMOKU_MS M\n"
           "          WHERE M.SCODE IN (SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE = :PGCODE)\n"
           "            AND M.KCODE = :KCODE AND M.HCODE = :HCODE AND M.MNUM < 16\n"
           "          GROUP BY M.MNUM\n"
           "          INTO :dvM, :dvV\n"
           "      DO\n"
           "      BEGIN\n" +
           YosanAssignment("        ") +
           "      END\n"
           "      USERCODE = NULL;\n"
           "      SELECT K.USERCODE FROM KAMOKUMST K WHERE K.KCODE = :KCODE INTO :USERCODE;\n"
           "      SUSPEND;\n"
           "    END\n"
           "  END\n"
           "END^";
}

// The 0.2.2 bodies with the accounts in code order and every past period read.
std::string WholePast(std::string_view name) {
    using namespace dbupdate;
    // ALTER changes the existing procedure in place, where RECREATE would drop it and create it
    // again.
    std::string text = ReplaceCounted(w7UserDbUpdate022::ProcedureText(name), "RECREATE PROCEDURE", "ALTER PROCEDURE", 1);
    // The fixed limit reads the stored periods up to 15 whatever dvKAISI holds, so those from
    // before a mid-year start are no longer cut off at the top.
    text = ReplaceCounted(text, "P.MNUM < :dvKAISI", "P.MNUM < 16", 1);
    // The search for INTO begins at the account loop, so an equal INTO earlier in the body is not
    // taken. If the loop is not found, the second search starts at npos and fails as well.
    const auto head = text.find("FOR SELECT DISTINCT V.USERCODE, V.KCODE FROM KAMOKU_VIEW V");
    const auto into = text.find("INTO :USERCODE, :KCODE", head);
    // A change to the 0.2.2 text that breaks either search stops the step here, before a procedure
    // without the ordering gets into the script.
    if (head == std::string::npos || into == std::string::npos) throw std::logic_error("step 1.0.1: account loop of " + std::string(name));
    // ORDER BY has to stand before INTO, so it goes in as a line of its own above it, with the
    // same indent: an INTO six columns in gets six blanks before ORDER BY. Without an earlier line
    // break, npos + 1 wraps to 0, the start of the text.
    const auto lineStart = text.rfind('\n', into) + 1;
    text.insert(lineStart, std::string(into - lineStart, ' ') + "ORDER BY V.KCODE\n");
    return text;
}

}  // namespace

void Describe(TDbUpdateListRec& r) {
    r.Major = 1;
    r.Minor1 = 0;
    r.Minor2 = 1;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "財務分析で期中開始データが適正に集計されない不具合を修正 他";
    r.Description = "１）財務分析で期中開始データが適正に集計されるように修正します。\r２）比較経営分析の科目内訳表示範囲を修正します。（経営テスミル）";
}

int UpdateProc() {
    using namespace dbupdate;
    const TDbVersion v{1, 0, 1};
    TUpdateScript s(1);
    s.BeginFrame(false);
    // With PHASSEI 1 this procedure writes running totals: a balance of 100 before PMNO and the
    // values 10, 20 and NULL store 110, 130 and 130 in PMNO, PMNO + 1 and PMNO + 2. With another
    // PHASSEI a NULL is passed on as NULL. Its text switches the terminator by itself, unlike the
    // procedures that follow.
    AddText(s, kWriter);
    // GroupProcedure ends in ^ and has semicolons inside its body, so the terminator must be ^
    // while these procedures are read and must go back to ; before the plain statements.
    s.Add("SET TERM ^ ;");
    AddText(s, WholePast("SP_KANENDO_ZANDAKA"));
    AddText(s, WholePast("SP_KANENDO_BUMON_ZANDAKA"));
    AddText(s, GroupProcedure());
    s.Add("SET TERM ; ^");
    struct Range {
        int rec;
        const char *a1, *a2, *b1, *b2;
    };
    // Each entry rewrites all four range columns of its REC: REC 28 gets 5100 to 5300 as range A
    // and 5510 to 5530 as range B.
    for (const Range& r : {Range{1, "4100", "5820", "", ""},     Range{13, "4100", "4110", "", ""},
                           Range{14, "4100", "4110", "", ""},    Range{15, "4100", "4110", "", ""},
                           Range{16, "4100", "4110", "", ""},    Range{22, "4100", "4110", "", ""},
                           Range{23, "4100", "4110", "", ""},    Range{25, "4100", "4110", "", ""},
                           Range{26, "", "", "", ""},            Range{28, "5100", "5300", "5510", "5530"},
                           Range{29, "5100", "5300", "5510", "5530"}, Range{31, "", "", "", ""},
                           Range{35, "1400", "1410", "", ""}})
        s.Add(std::string("UPDATE TESMIRAN_HIKAKU SET GROUPA1='") + r.a1 + "', GROUPA2='" + r.a2 + "', GROUPB1='" + r.b1 +
              "', GROUPB2='" + r.b2 + "' WHERE REC=" + std::to_string(r.rec) + ";");
    s.Add("COMMIT;");
    // The trigger from step 1.0.0 counts OPINF rows named 翌年度更新 or 繰越残高調整. Once they are gone, an
    // individual's data with a start number above 1 copy the opening balance for every account,
    // until such a row is written again.
    s.Add("DELETE FROM OPINF;");
    s.Add("COMMIT;");
    s.AddVersionRow(v, NowText());
    return s.Run(v);
}

}  // namespace w7UserDbUpdate101
