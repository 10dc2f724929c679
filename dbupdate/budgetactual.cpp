/*
 * Writes the SQL text of a Firebird selectable procedure that returns accounts with 16 periods of
 * KAR, KAS and YOSAN figures. BudgetActualProcedure builds the header, the loop over the accounts
 * and a nested loop over their sub-accounts, and has Figures write the calculation for both
 * levels. The department form and the company form differ in parameters and filters, so the
 * department flag must be the same in every part of one text. The pieces share variable and column
 * names, and renaming one means changing each piece that uses it. Nothing is executed here; the
 * caller receives a string.
 */
#include "dbupdate/budgetactual.h"

#include <cstdio>

namespace dbupdate {

namespace {

// Gives the two digits that end the period names: 3 becomes 03, as in KAR03, and 16 stays 16.
std::string Two(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Picks the percentage of the current period and turns it into a factor: with dvM = 3 and dvH03 =
// 25 the result is 0.25. The cast makes the multiplication run in floating point and not in fixed
// decimals.
const char* const kFactor =
    "CAST(DECODE(dvM, 1, dvH01, 2, dvH02, 3, dvH03, 4, dvH04, 5, dvH05, 6, dvH06, 7, dvH07, 8, dvH08, 9, dvH09, 10, "
    "dvH10, 11, dvH11, 12, dvH12, 13, dvH13, 14, dvH14, 15, dvH15, 16, dvH16) AS DOUBLE PRECISION) * 0.01";

// "IF (dvM = 1) THEN BEGIN ... END ELSE IF ..." with one body per period, `$` standing for the period's digits.
std::string PerPeriod(const std::string& in, const std::string& body, int last = 16) {
    // PSQL cannot reach a variable through a computed name, so each period gets its own branch.
    // For period 2 the body "KAR$ = dvD;" becomes "ELSE IF (dvM = 2) THEN BEGIN KAR02 = dvD; END".
    // A period number outside the range matches no branch and changes nothing.
    std::string out;
    for (int m = 1; m <= last; ++m) {
        std::string b = body;
        for (std::size_t p; (p = b.find('$')) != std::string::npos;) b.replace(p, 1, Two(m));
        out += in + (m > 1 ? "ELSE " : "") + "IF (dvM = " + std::to_string(m) + ") THEN BEGIN " + b + " END\n";
    }
    return out;
}

// The figures of the account (all its sub-accounts) or of the sub-account HCODE: the period
// amounts and budgets, a mid-year start's periods from the past table as monthly movements, and
// for a department the common department shared.
std::string Figures(const std::string& in, bool department, bool subAccount) {
    // A department is matched by exact SCODE and BCODE. In the company form an empty or NULL
    // PSCODE or PSGROUP switches its filter off, and when both are given both must hold. PSGROUP
    // is a parameter of the company form only, and PBCODE of the department form only.
    const std::string scope = department ? "X.SCODE = :PSCODE AND X.BCODE = :PBCODE" : "(COALESCE(CHAR_LENGTH(:PSCODE), 0) = 0 OR X.SCODE = :PSCODE) AND (COALESCE(CHAR_LENGTH(:PSGROUP), 0) = 0 OR X.SCODE IN (SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE = :PSGROUP))";
    auto where = [&](const char* alias, bool common) {
        // X is a placeholder alias replaced by the real one. The loop ends because the aliases
        // used, M and P, do not produce a new "X." themselves.
        std::string w = scope;
        // The common department is BCODE 00 under the same SCODE. Its rows are still limited to
        // the current account and, on the sub-account level, to the current HCODE.
        if (common) w = "X.SCODE = :PSCODE AND X.BCODE = '00'";
        for (std::size_t p; (p = w.find("X.")) != std::string::npos;) w.replace(p, 2, std::string(alias) + ".");
        w += std::string(" AND ") + alias + ".KCODE = :KCODE";
        if (subAccount) w += std::string(" AND ") + alias + ".HCODE = :HCODE";
        return w;
    };
    // All 48 figures are cleared first. The query below returns only periods that have rows, and
    // without this a missing period would keep the value of the account handled before.
    std::string t;
    for (const char* side : {"KAR", "KAS", "YOSAN"})
        for (int m = 1; m <= 16; ++m) t += in + side + Two(m) + " = 0;\n";
    // The tax columns are added only when PTAX is 0: 1000 in KAR_NUK with 100 in KAR_TAX counts as
    // 1100 then and as 1000 otherwise. The budget sum does not depend on PTAX.
    const std::string sums = "SUM(COALESCE(M.KAR_NUK, 0) + IIF(:PTAX = 0, COALESCE(M.KAR_TAX, 0), 0)), "
                             "SUM(COALESCE(M.KAS_NUK, 0) + IIF(:PTAX = 0, COALESCE(M.KAS_TAX, 0), 0)), SUM(COALESCE(M.RYOSAN, 0))";
    // Each period arrives as one summed row, and the branches store it in that period's three
    // columns.
    t += in + "FOR SELECT M.MNUM, " + sums + " FROM KAMOKU_MS M\n" + in + "    WHERE " + where("M", false) + "\n" + in +
         "    GROUP BY M.MNUM\n" + in + "    INTO :dvM, :dvD, :dvC, :dvY\n" + in + "DO\n" + in + "BEGIN\n" +
         PerPeriod(in + "  ", "KAR$ = dvD; KAS$ = dvC; YOSAN$ = dvY;") + in + "END\n";
    // Comes after the query because it overrides what was just read: the company form drops the
    // period 16 budget on account rows but keeps it on sub-account rows.
    if (!department && !subAccount) t += in + "YOSAN16 = 0;\n";
    // A mid-year start: the periods before it as movements of the past table's balances.
    auto midYear = [&](bool common) {
        // The past table holds running balances, so a movement is the difference from the previous
        // row; this depends on the ORDER BY and on dvPREV starting at 0. Balances of 100, 150 and
        // 130 give movements of 100, 50 and -20. Nothing happens when the first period is 1.
        std::string s = in + "IF (dvKAISI > 1) THEN\n" + in + "BEGIN\n" + in + "  dvPREV = 0;\n" + in +
                        "  FOR SELECT P.MNUM, SUM(COALESCE(P.NUKIZAN, 0)) FROM KAMOKU_PZ P\n" + in + "      WHERE " +
                        where("P", common) + " AND P.MNUM BETWEEN 1 AND :dvLAST\n" + in + "      GROUP BY P.MNUM\n" + in +
                        "      ORDER BY P.MNUM\n" + in + "      INTO :dvM, :dvV\n" + in + "  DO\n" + in + "  BEGIN\n";
        if (!common) {
            // The department's or company's own movements replace the amounts already read for the
            // period. TAISHAKU 1 or 4 puts them in KAR and anything else in KAS, with the other
            // side set to 0.
            s += in + "    dvMV = dvV - dvPREV;\n" + in + "    dvPREV = dvV;\n" +
                 PerPeriod(in + "    ", "KAR$ = IIF(TAISHAKU IN (1, 4), dvMV, 0); KAS$ = IIF(TAISHAKU IN (1, 4), 0, dvMV);");
        } else {
            // The balance is shared and rounded before the difference is taken, so the movements
            // add up to the rounded balance. At 10 percent, balances of 14 and 28 become 1 and 3,
            // giving movements of 1 and 2; rounding each movement of 14 on its own would give 1
            // and 1. These are added to the department's own figures, not put in their place.
            s += in + "    dvF = " + kFactor + ";\n" + in + "    dvSH = FLOOR(0.5 + dvV * dvF);\n" + in +
                 "    dvMV = dvSH - dvPREV;\n" + in + "    dvPREV = dvSH;\n" +
                 PerPeriod(in + "    ", "IF (TAISHAKU IN (1, 4)) THEN KAR$ = KAR$ + dvMV; ELSE KAS$ = KAS$ + dvMV;");
        }
        return s + in + "  END\n" + in + "END\n";
    };
    t += midYear(false);
    if (department) {
        // With PHIBUN = 1 the common department itself keeps only the part given by its own
        // percentages. This runs after the past periods are filled in, so they are reduced too.
        // 1000 at 20 percent leaves 200, and a NULL percentage leaves 0. FLOOR(0.5 + x) rounds
        // halves upward: 2.5 becomes 3 and -2.5 becomes -2.
        t += in + "IF (PHIBUN = 1 AND PBCODE = '00') THEN\n" + in + "BEGIN\n";
        for (const char* side : {"KAR", "KAS", "YOSAN"})
            for (int m = 1; m <= 16; ++m)
                t += in + "  " + side + Two(m) + " = FLOOR(0.5 + " + side + Two(m) + " * CAST(COALESCE(dvH" + Two(m) +
                     ", 0) AS DOUBLE PRECISION) * 0.01);\n";
        // Any other department receives its share of the common department on top of its own
        // figures. The budget of period 16 is shared on sub-account rows only; on the account row
        // it adds 0. The common department's past periods follow inside the same block.
        t += in + "END\n" + in + "ELSE IF (PHIBUN = 1) THEN\n" + in + "BEGIN\n" + in + "  FOR SELECT M.MNUM, " + sums +
             " FROM KAMOKU_MS M\n" + in + "      WHERE " + where("M", true) + "\n" + in + "      GROUP BY M.MNUM\n" + in +
             "      INTO :dvM, :dvD, :dvC, :dvY\n" + in + "  DO\n" + in + "  BEGIN\n" + in + "    dvF = " + kFactor + ";\n" +
             in + "    IF (" + (subAccount ? "dvM <= 16" : "dvM <= 15") + ") THEN dvY = FLOOR(0.5 + dvY * dvF); ELSE dvY = 0;\n" +
             PerPeriod(in + "    ",
                       "KAR$ = KAR$ + FLOOR(0.5 + dvD * dvF); KAS$ = KAS$ + FLOOR(0.5 + dvC * dvF); YOSAN$ = YOSAN$ + dvY;") +
             in + "  END\n" + midYear(true) + in + "END\n";
    }
    return t;
}

std::string Returns() {
    // Thirteen fixed columns are followed by 48 generated ones, in the order KAR, KAS, YOSAN.
    // Those names are also the variables that the body assigns, so they have to match what Figures
    // writes.
    std::string t = "RETURNS (\n"
                    "  GROUPM0 VARCHAR(6) CHARACTER SET ASCII,\n"
                    "  USERCODE VARCHAR(6) CHARACTER SET ASCII,\n"
                    "  KCODE VARCHAR(6) CHARACTER SET ASCII,\n"
                    "  KNAME VARCHAR(14) CHARACTER SET SJIS_0208,\n"
                    "  KEIHKUBU VARCHAR(4) CHARACTER SET SJIS_0208,\n"
                    "  HOJCNT INTEGER,\n"
                    "  HCODE VARCHAR(6) CHARACTER SET ASCII,\n"
                    "  HNAME VARCHAR(14) CHARACTER SET SJIS_0208,\n"
                    "  TAISHAKU INTEGER,\n"
                    "  BRATE NUMERIC(16, 4),\n"
                    "  BKIND INTEGER,\n"
                    "  GRATE NUMERIC(16, 4),\n"
                    "  GKIND INTEGER";
    // The last fixed column has no comma after it because each generated column brings its own in
    // front.
    for (const char* side : {"KAR", "KAS", "YOSAN"})
        for (int m = 1; m <= 16; ++m) t += ",\n  " + std::string(side) + Two(m) + " NUMERIC(16, 4)";
    return t + ")\n";
}

std::string Sum32() {
    // Joins the 32 KAR and KAS names with plus signs. YOSAN is left out, so a budget alone does
    // not count as movement where this sum is tested.
    std::string t;
    for (const char* side : {"KAR", "KAS"})
        for (int m = 1; m <= 16; ++m) t += std::string(t.empty() ? "" : " + ") + side + Two(m);
    return t;
}

}  // namespace

std::string BudgetActualProcedure(std::string_view verb, bool department) {
    // The verb is placed directly before PROCEDURE, as in CREATE or CREATE OR ALTER. The parameter
    // lists differ in names and order between the two forms, so callers cannot swap one procedure
    // for the other.
    std::string t = std::string(verb) + " PROCEDURE " +
                    (department ? "SP_YOJITU_HENDOUSONEKI_BUMON (\n  PTAX INTEGER,\n  PHIBUN INTEGER,\n"
                                  "  PSCODE VARCHAR(6) CHARACTER SET ASCII,\n  PBCODE VARCHAR(6) CHARACTER SET ASCII)\n"
                                : "SP_YOJITU_HENDOU_SONEKI (\n  PTAX INTEGER,\n  PSCODE VARCHAR(6) CHARACTER SET ASCII,\n"
                                  "  PSGROUP VARCHAR(6) CHARACTER SET ASCII)\n") +
                    Returns() +
                    "AS\n"
                    "DECLARE VARIABLE dvKAISI INTEGER;\n"
                    "DECLARE VARIABLE dvLAST INTEGER;\n"
                    "DECLARE VARIABLE dvM INTEGER;\n"
                    "DECLARE VARIABLE dvD NUMERIC(16, 4);\n"
                    "DECLARE VARIABLE dvC NUMERIC(16, 4);\n"
                    "DECLARE VARIABLE dvY NUMERIC(16, 4);\n"
                    "DECLARE VARIABLE dvV NUMERIC(16, 4);\n"
                    "DECLARE VARIABLE dvMV NUMERIC(16, 4);\n"
                    "DECLARE VARIABLE dvPREV NUMERIC(16, 4);\n"
                    "DECLARE VARIABLE dvSH NUMERIC(16, 4);\n"
                    "DECLARE VARIABLE dvF DOUBLE PRECISION;\n"
                    "DECLARE VARIABLE dvSC VARCHAR(6) CHARACTER SET ASCII;\n";
    for (int m = 1; m <= 16; ++m) t += "DECLARE VARIABLE dvH" + Two(m) + " NUMERIC(16, 4);\n";
    // dvKAISI is preset because a SELECT INTO that finds no row leaves its variable unchanged;
    // COALESCE then covers a NULL column. For a start in 4 the conversion is asked about 3, and
    // its TNUM becomes the last period taken from the past table.
    t += "BEGIN\n"
         "  dvKAISI = 1;\n"
         "  SELECT A.KAISINO FROM ACCDEF1 A WHERE A.REC = 1 INTO :dvKAISI;\n"
         "  dvKAISI = COALESCE(dvKAISI, 1);\n"
         "  dvLAST = 0;\n"
         "  IF (dvKAISI > 1) THEN SELECT TNUM FROM SP_CONVERT_12TO16(:dvKAISI - 1) INTO :dvLAST;\n";
    const std::string in = "    ";
    // The department form walks KAMOKU_VIEW and finds the account by USERCODE, while the company
    // form walks KAMOKU_MS by KCODE. Both take GROUPM0 from 4000 to 6100, compared as text. HOJCNT
    // counts the sub-accounts; the company form adds one when there are some and the amounts with
    // a blank HCODE do not sum to zero, so 2 sub-accounts become 3 to include that extra row.
    if (department)
        t += "  FOR SELECT DISTINCT V.SCODE, V.GROUPM0, V.USERCODE FROM KAMOKU_VIEW V\n"
             "      WHERE V.SCODE = :PSCODE AND V.BCODE = :PBCODE AND V.GROUPM0 BETWEEN '4000' AND '6100'\n"
             "      ORDER BY V.SCODE, V.GROUPM0, V.USERCODE\n"
             "      INTO :dvSC, :GROUPM0, :USERCODE\n"
             "  DO\n"
             "  BEGIN\n"
             "    SELECT K.KCODE, K.KNAME, K.DAC, K.KEIHKUBU, K.TESMIRAN_YOJITU_RATE1, K.TESMIRAN_YOJITU_KIND1,\n"
             "           K.TESMIRAN_YOJITU_RATE2, K.TESMIRAN_YOJITU_KIND2 FROM KAMOKUMST K WHERE K.USERCODE = :USERCODE\n"
             "    INTO :KCODE, :KNAME, :TAISHAKU, :KEIHKUBU, :BRATE, :BKIND, :GRATE, :GKIND;\n"
             "    SELECT COUNT(*) FROM KAMOKU_SZ Z\n"
             "    WHERE Z.SCODE = :PSCODE AND Z.KCODE = :KCODE AND Z.BCODE = :PBCODE AND Z.HCODE <> ' '\n"
             "    INTO :HOJCNT;\n";
    else
        t += "  FOR SELECT K.GROUPM0, M.KCODE FROM KAMOKU_MS M INNER JOIN KAMOKUMST K ON (K.KCODE = M.KCODE)\n"
             "      WHERE (COALESCE(CHAR_LENGTH(:PSCODE), 0) = 0 OR M.SCODE = :PSCODE)\n"
             "        AND (COALESCE(CHAR_LENGTH(:PSGROUP), 0) = 0 OR M.SCODE IN (SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE = :PSGROUP))\n"
             "        AND K.GROUPM0 BETWEEN '4000' AND '6100'\n"
             "      GROUP BY K.GROUPM0, M.KCODE\n"
             "      ORDER BY K.GROUPM0, M.KCODE\n"
             "      INTO :GROUPM0, :KCODE\n"
             "  DO\n"
             "  BEGIN\n"
             "    SELECT K.USERCODE, K.KNAME, K.DAC, K.KEIHKUBU, K.TESMIRAN_YOJITU_RATE1, K.TESMIRAN_YOJITU_KIND1,\n"
             "           K.TESMIRAN_YOJITU_RATE2, K.TESMIRAN_YOJITU_KIND2 FROM KAMOKUMST K WHERE K.KCODE = :KCODE\n"
             "    INTO :USERCODE, :KNAME, :TAISHAKU, :KEIHKUBU, :BRATE, :BKIND, :GRATE, :GKIND;\n"
             "    SELECT COUNT(DISTINCT Z.HCODE) FROM KAMOKU_SZ Z\n"
             "    WHERE (COALESCE(CHAR_LENGTH(:PSCODE), 0) = 0 OR Z.SCODE = :PSCODE)\n"
             "      AND (COALESCE(CHAR_LENGTH(:PSGROUP), 0) = 0 OR Z.SCODE IN (SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE = :PSGROUP))\n"
             "      AND Z.KCODE = :KCODE AND Z.BCODE = ' ' AND Z.HCODE <> ' '\n"
             "    INTO :HOJCNT;\n"
             "    IF (HOJCNT > 0 AND EXISTS (SELECT 1 FROM KAMOKU_MS M WHERE M.KCODE = :KCODE AND M.HCODE = ' '\n"
             "        AND (COALESCE(CHAR_LENGTH(:PSCODE), 0) = 0 OR M.SCODE = :PSCODE)\n"
             "        AND (COALESCE(CHAR_LENGTH(:PSGROUP), 0) = 0 OR M.SCODE IN (SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE = :PSGROUP))\n"
             "        GROUP BY M.KCODE HAVING SUM(COALESCE(M.KAR_NUK, 0) + COALESCE(M.KAR_TAX, 0) + COALESCE(M.KAS_NUK, 0) + COALESCE(M.KAS_TAX, 0)) <> 0)) THEN\n"
             "      HOJCNT = HOJCNT + 1;\n";
    if (department) {
        // The percentages are set to NULL for each account, since an account without a matching
        // row would otherwise use those of the account before it.
        for (int m = 1; m <= 16; ++m) t += in + "dvH" + Two(m) + " = NULL;\n";
        t += in + "SELECT ";
        // The selected columns and the INTO list below are matched by position, so both loops must
        // run over the same periods in the same order.
        for (int m = 1; m <= 16; ++m) t += std::string(m > 1 ? ", " : "") + "Z.HAIBUN" + Two(m);
        t += "\n" + in + "FROM KAMOKU_SZ Z WHERE Z.SCODE = :PSCODE AND Z.KCODE = :KCODE AND Z.HCODE = ' ' AND Z.BCODE = :PBCODE\n" +
             in + "INTO ";
        for (int m = 1; m <= 16; ++m) t += std::string(m > 1 ? ", " : "") + ":dvH" + Two(m);
        t += ";\n";
    }
    // The account row is calculated before any sub-account, because both levels write to the same
    // output variables and SUSPEND has to send this row first.
    t += Figures(in, department, false);
    // After the account row HOJCNT is set to 0, so only that row carries the count. Each HCODE
    // then has its figures calculated afresh, and HNAME is cleared so that a missing name does not
    // repeat the last one. The blank HCODE takes the account's own name and is returned only when
    // its KAR and KAS total is not zero; other sub-accounts are returned even with no amounts.
    t += in + "HCODE = '';\n" + in + "HNAME = '';\n" + in + "SUSPEND;\n" + in + "IF (HOJCNT > 0) THEN\n" + in + "BEGIN\n" + in +
         "  HOJCNT = 0;\n" + in + "  FOR SELECT DISTINCT M.HCODE FROM KAMOKU_MS M\n" + in + "      WHERE " +
         (department ? "M.SCODE = :PSCODE AND M.BCODE = :PBCODE"
                     : "(COALESCE(CHAR_LENGTH(:PSCODE), 0) = 0 OR M.SCODE = :PSCODE) AND (COALESCE(CHAR_LENGTH(:PSGROUP), 0) = 0 OR "
                       "M.SCODE IN (SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE = :PSGROUP))") +
         " AND M.KCODE = :KCODE\n" + in + "      ORDER BY M.HCODE\n" + in + "      INTO :HCODE\n" + in + "  DO\n" + in +
         "  BEGIN\n" + Figures(in + "    ", department, true) + in + "    HNAME = NULL;\n" + in +
         "    SELECT H.HNAME FROM HOJOMST H WHERE H.KCODE = :KCODE AND H.HCODE = :HCODE INTO :HNAME;\n" + in +
         "    IF (HCODE = ' ') THEN HNAME = KNAME;\n" + in + "    IF (HCODE <> ' ' OR " + Sum32() + " <> 0) THEN SUSPEND;\n" + in +
         "  END\n" + in + "END\n";
    // Closes the account loop and the procedure. The caret is not PSQL but a statement terminator,
    // so whatever runs the text has to treat it as one.
    return t + "  END\nEND^";
}

}  // namespace dbupdate
