/*
 * Writes the PSQL text of the five print-line procedures; nothing is executed here.
 * PrintLineProcedure picks the variant from the name and the form, then strings together
 * parameters, declarations, a loop over the layout lines and, inside it, a loop over the accounts
 * of each line. The helpers return fragments that share PSQL variable names, so a name used in one
 * has to be a parameter, an output column or part of Declarations. The generated loop adds opening
 * balance, movements and tax into the output columns, then decides whether and under which code
 * the line is returned.
 */
#include "dbupdate/printlines.h"

#include <cstdio>

namespace dbupdate {

namespace {

std::string Two(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Maps a signed period to a column name, since a minus sign cannot stand in one: -15 gives ZANM15,
// 0 gives ZANM00 and 3 gives ZANP03.
std::string Zan(int m) { return m <= 0 ? "ZANM" + Two(-m) : "ZANP" + Two(m); }

// "IF (dvM = 1) THEN KAR01 = KAR01 + <value>; ELSE IF ..." over the sixteen periods.
std::string PerPeriod(std::string_view indent, const std::string& side, const std::string& value) {
    // Each branch ends with its own semicolon, as PSQL expects before ELSE. The chain has no final
    // ELSE, so a row whose dvM lies outside 1 to 16 adds nothing.
    std::string out;
    for (int m = 1; m <= 16; ++m)
        out += std::string(indent) + (m > 1 ? "ELSE " : "") + "IF (dvM = " + std::to_string(m) + ") THEN " + side +
               Two(m) + " = " + side + Two(m) + " + " + value + ";\n";
    return out;
}

// Gives :KAR01 to :KAR16, then :KAS01 to :KAS16. TaxAdd uses the list both as input and for
// RETURNING_VALUES, so its order has to match both parameter lists of SP_ZEIGAKU_ADD.
std::string Amounts() {
    std::string out;
    for (const char* side : {"KAR", "KAS"})
        for (int m = 1; m <= 16; ++m) out += std::string(out.empty() ? ":" : ", :") + side + Two(m);
    return out;
}

// The line's amounts completed by the booked tax of a temporary tax account.
std::string TaxAdd(std::string_view indent, const std::string& scode, const std::string& bcode, const std::string& factors) {
    // The line's running totals go in and the returned values overwrite them, so amounts of
    // earlier accounts survive only because the procedure receives them too. The third argument is
    // 1 for dvKARIUKE and 2 for dvKARIBARAI.
    const std::string a = Amounts();
    return std::string(indent) + "IF (PTAX = 1 AND (dvK = dvKARIUKE OR dvK = dvKARIBARAI)) THEN\n" + std::string(indent) +
           "  EXECUTE PROCEDURE SP_ZEIGAKU_ADD(" + scode + ", " + bcode + ", IIF(dvK = dvKARIUKE, 1, 2),\n" +
           std::string(indent) + "    " + a + ",\n" + std::string(indent) + "    " + factors + ")\n" +
           std::string(indent) + "    RETURNING_VALUES " + a + ";\n";
}

std::string Factors(const char* each) {
    std::string out;
    for (int m = 1; m <= 16; ++m) out += std::string(m > 1 ? ", " : "") + each;
    return out;
}

// The shares in dvH01 to dvH16 are percentages: a share of 25 becomes the factor 0.25.
std::string AccountFactors() {
    std::string out;
    for (int m = 1; m <= 16; ++m) out += std::string(m > 1 ? ", " : "") + "dvH" + Two(m) + " * 0.01";
    return out;
}

// Takes the period from dvM, so dvM must be set before the expression is evaluated; a value
// outside 1 to 16 gives NULL.
const char* const kFactorOfPeriod =
    "CAST(DECODE(dvM, 1, dvH01, 2, dvH02, 3, dvH03, 4, dvH04, 5, dvH05, 6, dvH06, 7, dvH07, 8, dvH08, 9, dvH09, 10, "
    "dvH10, 11, dvH11, 12, dvH12, 13, dvH13, 14, dvH14, 15, dvH15, 16, dvH16) AS DOUBLE PRECISION) * 0.01";

// The query returns one row per period, so dvMOV counts account periods that have rows, not single
// bookings. PTAX = 0 adds the tax to the net amount, other values leave it out. With shared, each
// sum is multiplied by its period's share and rounded by FLOOR(0.5 + x) before it is added: 1001
// at 25 percent is 250.25 and adds 250. That mode needs the dvH variables, which only the
// department procedures declare.
std::string Movements(std::string_view indent, const std::string& where, bool shared) {
    const std::string in(indent);
    std::string out = in + "FOR SELECT M.MNUM, SUM(COALESCE(M.KAR_NUK, 0) + IIF(:PTAX = 0, COALESCE(M.KAR_TAX, 0), 0)),\n" + in +
                      "           SUM(COALESCE(M.KAS_NUK, 0) + IIF(:PTAX = 0, COALESCE(M.KAS_TAX, 0), 0))\n" + in +
                      "    FROM KAMOKU_MS M WHERE " + where + "\n" + in + "    GROUP BY M.MNUM\n" + in +
                      "    INTO :dvM, :dvD, :dvC\n" + in + "DO\n" + in + "BEGIN\n" + in + "  dvMOV = dvMOV + 1;\n";
    if (shared) out += in + "  dvF = " + kFactorOfPeriod + ";\n";
    out += PerPeriod(in + "  ", "KAR", shared ? "FLOOR(0.5 + COALESCE(dvD, 0) * dvF)" : "COALESCE(dvD, 0)");
    out += PerPeriod(in + "  ", "KAS", shared ? "FLOOR(0.5 + COALESCE(dvC, 0) * dvF)" : "COALESCE(dvC, 0)");
    return out + in + "END\n";
}

std::string Declarations(bool department) {
    std::string out =
        "DECLARE VARIABLE dvKARIUKE VARCHAR(6) CHARACTER SET ASCII;\n"
        "DECLARE VARIABLE dvKARIBARAI VARCHAR(6) CHARACTER SET ASCII;\n"
        "DECLARE VARIABLE dvK VARCHAR(6) CHARACTER SET ASCII;\n"
        "DECLARE VARIABLE dvU VARCHAR(6) CHARACTER SET ASCII;\n"
        "DECLARE VARIABLE dvN VARCHAR(14) CHARACTER SET SJIS_0208;\n"
        "DECLARE VARIABLE dvG1 VARCHAR(6) CHARACTER SET ASCII;\n"
        "DECLARE VARIABLE dvG2 VARCHAR(6) CHARACTER SET ASCII;\n"
        "DECLARE VARIABLE dvBP VARCHAR(1) CHARACTER SET ASCII;\n"
        "DECLARE VARIABLE dvDAC INTEGER;\n"
        "DECLARE VARIABLE dvLU VARCHAR(6) CHARACTER SET ASCII;\n"
        "DECLARE VARIABLE dvLK VARCHAR(6) CHARACTER SET ASCII;\n"
        "DECLARE VARIABLE dvLN VARCHAR(14) CHARACTER SET SJIS_0208;\n"
        "DECLARE VARIABLE dvCNT INTEGER;\n"
        "DECLARE VARIABLE dvMOV INTEGER;\n"
        "DECLARE VARIABLE dvFLAG INTEGER;\n"
        "DECLARE VARIABLE dvM INTEGER;\n"
        "DECLARE VARIABLE dvD NUMERIC(16, 4);\n"
        "DECLARE VARIABLE dvC NUMERIC(16, 4);\n"
        "DECLARE VARIABLE dvZ NUMERIC(16, 4);\n";
    if (department) {
        out += "DECLARE VARIABLE dvKAISI INTEGER;\n"
               "DECLARE VARIABLE dvBUMON INTEGER;\n"
               "DECLARE VARIABLE dvPB INTEGER;\n"
               "DECLARE VARIABLE dvCOM NUMERIC(16, 4);\n"
               "DECLARE VARIABLE dvF DOUBLE PRECISION;\n"
               "DECLARE VARIABLE dvFO DOUBLE PRECISION;\n";
        for (int m = 1; m <= 16; ++m) out += "DECLARE VARIABLE dvH" + Two(m) + " NUMERIC(16, 4);\n";
    }
    return out;
}

}  // namespace

std::string PrintLineProcedure(std::string_view verb, std::string_view name, PrintLineForm form) {
    const std::string n(name);
    const bool department = n == "SP_SISANHYO_BUMON_A4" || n == "SP_SISANHYO_BUMON_A3";
    const bool closing = n == "SP_SISANHYO_KESSAN";
    // Unknown names leave here, so below this point a name that is not the closing one ends in 4
    // or 3, which the next two choices rely on.
    if (!department && !closing && n != "SP_SISANHYO_A4" && n != "SP_SISANHYO_A3") return {};
    // Layout table and account column belong together: a REC of EXTERA4 is matched against EXT1_A4
    // in KAMOKUMST.
    const std::string layout = closing ? "EXTERKS" : (n.back() == '4' ? "EXTERA4" : "EXTERA3");
    const std::string ext = closing ? "EXT1_KS" : (n.back() == '4' ? "EXT1_A4" : "EXT1_A3");
    // Last period of the closing columns: -15 to 15 for Step204, -15 to 0 otherwise. The same
    // bound drives the output list, the zeroing, the BETWEEN filter and the IF chain, so each
    // fetched period has a column.
    const int lastPast = form == PrintLineForm::Step204 ? 15 : 0;

    std::string t = std::string(verb) + " PROCEDURE " + n + " (\n  PTAX INTEGER";
    if (department)
        t += ",\n  PHIBUN INTEGER,\n  PSCODE VARCHAR(6) CHARACTER SET ASCII,\n  PBCODE VARCHAR(6) CHARACTER SET ASCII";
    else if (!closing)
        t += ",\n  PSCODE VARCHAR(6) CHARACTER SET ASCII,\n  PSITENGROUP VARCHAR(6) CHARACTER SET ASCII";
    t += ")\nRETURNS (\n"
         "  GROUPM1 VARCHAR(6) CHARACTER SET ASCII,\n"
         "  GROUPM2 VARCHAR(6) CHARACTER SET ASCII,\n"
         "  MSTREC INTEGER,\n"
         "  SUBREC INTEGER,\n"
         "  USERCODE VARCHAR(6) CHARACTER SET ASCII,\n"
         "  KCODE VARCHAR(6) CHARACTER SET ASCII,\n"
         "  KNAME VARCHAR(14) CHARACTER SET SJIS_0208,\n"
         "  BSPL VARCHAR(1) CHARACTER SET ASCII,\n"
         "  TAISHAKU INTEGER,\n"
         "  KAISIZAN NUMERIC(16, 4)";
    for (const char* side : {"KAR", "KAS"})
        for (int m = 1; m <= 16; ++m) t += ",\n  " + std::string(side) + Two(m) + " NUMERIC(16, 4)";
    if (closing)
        for (int m = -15; m <= lastPast; ++m) t += ",\n  " + Zan(m) + " NUMERIC(16, 4)";
    t += ")\nAS\n" + Declarations(department) + "BEGIN\n";
    t += "  EXECUTE PROCEDURE SysKmkCodeInf('仮受消費税') RETURNING_VALUES :dvKARIUKE;\n"
         "  EXECUTE PROCEDURE SysKmkCodeInf('仮払消費税') RETURNING_VALUES :dvKARIBARAI;\n";
    // Turns KAISINO into a period number that skips 4, 8 and 12: 4 gives 3, 5 gives 5, 8 gives 9.
    // The result selects the share applied to the opening balance.
    if (department)
        t += "  SELECT A.KAISINO, A.BUMON FROM ACCDEF1 A WHERE A.REC = 1 INTO :dvKAISI, :dvBUMON;\n"
             "  dvPB = IIF(dvKAISI > 1, DECODE(dvKAISI, 2, 1, 3, 2, 4, 3, 5, 5, 6, 6, 7, 7, 8, 9, 9, 10, 10, 11, 11, 13, "
             "12, 14, 1), 1);\n";
    t += "  FOR SELECT L.REC, L.SUBREC, L.KNAME1 FROM " + layout +
         " L\n"
         "      ORDER BY L.KGROUP, L.SUBREC\n"
         "      INTO :MSTREC, :SUBREC, :KNAME\n"
         "  DO\n"
         "  BEGIN\n"
         "    dvCNT = 0;\n"
         "    dvMOV = 0;\n"
         "    dvFLAG = 0;\n"
         "    KAISIZAN = 0;\n";
    // PSQL variables keep their values across SUSPEND, so without this reset a line would start
    // with the totals of the line before.
    for (const char* side : {"KAR", "KAS"})
        for (int m = 1; m <= 16; ++m) t += "    " + std::string(side) + Two(m) + " = 0;\n";
    if (closing)
        for (int m = -15; m <= lastPast; ++m) t += "    " + Zan(m) + " = 0;\n";
    t += "    FOR SELECT K.KCODE, K.USERCODE, K.KNAME, K.GROUPM1, K.GROUPM2, K.BPFLG, K.DAC FROM KAMOKUMST K\n"
         "        WHERE K." +
         ext +
         " = :MSTREC\n"
         "        ORDER BY K.KCODE\n"
         "        INTO :dvK, :dvU, :dvN, :dvG1, :dvG2, :dvBP, :dvDAC\n"
         "    DO\n"
         "    BEGIN\n";
    std::string scope;
    if (department)
        scope = "Z.SCODE = :PSCODE";
    else if (!closing)
        scope = "(COALESCE(CHAR_LENGTH(:PSCODE), 0) = 0 OR Z.SCODE = :PSCODE) AND (COALESCE(CHAR_LENGTH(:PSITENGROUP), 0) = 0 "
                "OR Z.SCODE IN (SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE = :PSITENGROUP))";
    // An account takes part only if it has a KAMOKU_SZ row in scope; otherwise it adds no amounts,
    // gives no name and does not raise dvCNT.
    t += "      IF (EXISTS (SELECT 1 FROM KAMOKU_SZ Z WHERE Z.KCODE = :dvK" + (scope.empty() ? "" : " AND " + scope) +
         ")) THEN\n"
         "      BEGIN\n";
    const std::string in = "        ";
    if (closing) {
        // dvC holds the tax part here. With PTAX = 1 it is dropped except for the two temporary
        // tax accounts, so 1000 net and 100 tax add 1000 for an ordinary account, but 1100 with
        // PTAX = 0.
        t += in + "FOR SELECT P.MNUM, SUM(COALESCE(P.NUKIZAN, 0)), SUM(COALESCE(P.ZEIGAKU, 0)) FROM KAMOKU_PZ P\n" + in +
             "    WHERE P.KCODE = :dvK AND P.MNUM BETWEEN -15 AND " + std::to_string(lastPast) + "\n" + in +
             "    GROUP BY P.MNUM\n" + in + "    INTO :dvM, :dvD, :dvC\n" + in + "DO\n" + in + "BEGIN\n" + in +
             "  IF (PTAX = 1 AND dvK <> dvKARIUKE AND dvK <> dvKARIBARAI) THEN dvC = 0;\n";
        for (int m = -15; m <= lastPast; ++m)
            t += in + "  " + (m > -15 ? "ELSE " : "") + "IF (dvM = " + std::to_string(m) + ") THEN " + Zan(m) + " = " +
                 Zan(m) + " + dvD + dvC;\n";
        t += in + "END\n";
    }
    if (!department) {
        std::string w = "M.KCODE = :dvK" + (scope.empty() ? "" : " AND " + scope);
        // Reuses the balance filter for the movement alias. The replacement does not contain the
        // searched text, so the loop ends, and G.SCODE in the subquery stays untouched.
        for (std::size_t p; (p = w.find("Z.SCODE")) != std::string::npos;) w.replace(p, 7, "M.SCODE");
        t += in + "SELECT SUM(Z.KAISIZAN) FROM KAMOKU_SZ Z WHERE Z.KCODE = :dvK" + (scope.empty() ? "" : " AND " + scope) +
             " INTO :dvZ;\n" + in + "KAISIZAN = KAISIZAN + COALESCE(dvZ, 0);\n";
        t += Movements(in, w, false);
        t += TaxAdd(in, closing ? "''" : ":PSCODE", "''", Factors("0"));
    } else {
        // A SELECT INTO that finds no row leaves its variables unchanged, so without the reset an
        // account would inherit the shares of the previous one.
        for (int m = 1; m <= 16; ++m) t += in + "dvH" + Two(m) + " = NULL;\n";
        t += in + "SELECT ";
        for (int m = 1; m <= 16; ++m) t += std::string(m > 1 ? ", " : "") + "Z.HAIBUN" + Two(m);
        t += "\n" + in + "FROM KAMOKU_SZ Z WHERE Z.SCODE = :PSCODE AND Z.KCODE = :dvK AND Z.HCODE = ' ' AND Z.BCODE = :PBCODE\n" +
             in + "INTO ";
        for (int m = 1; m <= 16; ++m) t += std::string(m > 1 ? ", " : "") + ":dvH" + Two(m);
        t += ";\n";
        // dvM is set to the opening period first because the share expression reads it. With
        // PHIBUN = 1, department '00' shows its own balance times the share, and another
        // department its full balance plus its share of '00'. At 25 percent, an own balance of
        // 1000 and a '00' balance of 400 give 1000 + 100 = 1100.
        t += in + "SELECT SUM(Z.KAISIZAN) FROM KAMOKU_SZ Z WHERE Z.SCODE = :PSCODE AND Z.KCODE = :dvK AND Z.BCODE = :PBCODE INTO :dvZ;\n" +
             in + "SELECT SUM(Z.KAISIZAN) FROM KAMOKU_SZ Z WHERE Z.SCODE = :PSCODE AND Z.KCODE = :dvK AND Z.BCODE = '00' INTO :dvCOM;\n" +
             in + "dvM = dvPB;\n" + in + "dvFO = " + kFactorOfPeriod + ";\n" +
             in + "IF (PHIBUN = 1 AND PBCODE = '00') THEN\n" + in + "  KAISIZAN = KAISIZAN + FLOOR(0.5 + COALESCE(dvZ, 0) * dvFO);\n" +
             in + "ELSE IF (PHIBUN = 1) THEN\n" + in +
             "  KAISIZAN = KAISIZAN + COALESCE(dvZ, 0) + FLOOR(0.5 + COALESCE(dvCOM, 0) * dvFO);\n" + in + "ELSE\n" + in +
             "  KAISIZAN = KAISIZAN + COALESCE(dvZ, 0);\n";
        t += in + "IF (PHIBUN = 1 AND PBCODE = '00') THEN\n" + in + "BEGIN\n" +
             Movements(in + "  ", "M.SCODE = :PSCODE AND M.KCODE = :dvK AND M.BCODE = :PBCODE", true) + in + "END\n" + in +
             "ELSE\n" + in + "BEGIN\n" +
             Movements(in + "  ", "M.SCODE = :PSCODE AND M.KCODE = :dvK AND M.BCODE = :PBCODE", false) + in + "END\n";
        t += in + "IF (PHIBUN = 1 AND PBCODE = '00') THEN\n" + in + "BEGIN\n" +
             TaxAdd(in + "  ", ":PSCODE", ":PBCODE", AccountFactors()) + in + "END\n" + in + "ELSE\n" + in + "BEGIN\n" +
             TaxAdd(in + "  ", ":PSCODE", ":PBCODE", Factors("1")) + in + "END\n";
        // Second pass for a department other than '00': its own rows were added in full above, and
        // the '00' rows now follow at this department's share.
        t += in + "IF (PHIBUN = 1 AND PBCODE <> '00') THEN\n" + in + "BEGIN\n" +
             Movements(in + "  ", "M.SCODE = :PSCODE AND M.KCODE = :dvK AND M.BCODE = '00'", true) +
             TaxAdd(in + "  ", ":PSCODE", "'00'", AccountFactors()) + in + "END\n";
    }
    // Later accounts overwrite these, so a line keeps the values of its last account in KCODE
    // order. They need no reset per line, because a returned line has at least one account that
    // set them.
    t += in + "dvCNT = dvCNT + 1;\n" + in + "GROUPM1 = dvG1;\n" + in + "GROUPM2 = dvG2;\n" + in + "BSPL = dvBP;\n" + in +
         "TAISHAKU = dvDAC;\n" + in + "dvLU = dvU;\n" + in + "dvLK = dvK;\n" + in + "dvLN = dvN;\n";
    // The first account names an unnamed line; later ones then find KNAME filled. For a line
    // already named like its only account, Step200 leaves dvFLAG at 0 and prints '-' as code,
    // while Step204 sets it and prints the account's codes.
    if (form == PrintLineForm::Step103)
        t += in + "IF (COALESCE(KNAME, '') = '') THEN KNAME = dvN;\n";
    else if (form == PrintLineForm::Step200)
        t += in + "IF (COALESCE(KNAME, '') = '') THEN\n" + in + "BEGIN\n" + in + "  KNAME = dvN;\n" + in + "  dvFLAG = 1;\n" +
             in + "END\n";
    else
        t += in + "IF (COALESCE(KNAME, '') = '') THEN\n" + in + "BEGIN\n" + in + "  KNAME = dvN;\n" + in + "  dvFLAG = 1;\n" +
             in + "END\n" + in + "ELSE IF (KNAME = dvN) THEN\n" + in + "  dvFLAG = 1;\n";
    t += "      END\n    END\n";
    // Step103 drops a line without movement rows even if it has an opening balance; the other
    // forms return it as soon as one account belongs to it.
    if (form == PrintLineForm::Step103)
        t += "    IF (dvMOV > 0) THEN\n"
             "    BEGIN\n"
             "      IF (dvCNT = 1) THEN\n"
             "      BEGIN\n"
             "        USERCODE = dvLU;\n"
             "        KCODE = dvLK;\n"
             "        KNAME = dvLN;\n"
             "      END\n"
             "      ELSE\n"
             "      BEGIN\n"
             "        USERCODE = '-';\n"
             "        KCODE = '-';\n"
             "      END\n"
             "      SUSPEND;\n"
             "    END\n";
    else
        t += "    IF (dvCNT > 0) THEN\n"
             "    BEGIN\n"
             "      USERCODE = IIF(dvCNT > 1 OR dvFLAG = 0, '-', dvLU);\n"
             "      KCODE = IIF(dvCNT > 1 OR dvFLAG = 0, '-', dvLK);\n"
             "      SUSPEND;\n"
             "    END\n";
    // The body is full of semicolons, so the statement itself ends with ^ as its terminator.
    return t + "  END\nEND^";
}

}  // namespace dbupdate
