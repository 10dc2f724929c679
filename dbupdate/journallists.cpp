/*
 * Builds the source text of ten selectable Firebird procedures that return journal rows page by
 * page. JournalListProcedure picks a builder by name: Monitor starts from an entry, DateList from
 * a date, the latter for both journal book and ledger. Each builder writes a head with parameters,
 * outputs and start values, then a WHERE text that narrows the rows and a qualification text that
 * finds the exact starting row, and hands both to Loop, which adds the paging. The text ends in
 * END^ because the body itself contains semicolons.
 */
#include "dbupdate/journallists.h"

#include <vector>

namespace dbupdate {

namespace {

// The same array feeds the RETURNS, SELECT and INTO lists. SELECT and INTO are matched by
// position, so a column added here changes all three at once and has to exist in SIWAKE_VIEW under
// that name.
struct Column {
    const char* name;
    char type;  // I integer, D date, C code, N name, M amount, L long text, S short text, T timestamp
};

// The output columns after RECORDCNT: the SIWAKE_VIEW columns of the same names.
const std::vector<Column> kColumns = {
    {"REC", 'I'},       {"SWKREC", 'I'},     {"SWKNO", 'I'},     {"DELFLG", 'I'},    {"TAISHAKU", 'I'},
    {"HIZUKE", 'D'},    {"MNUM", 'I'},       {"KESSAN", 'I'},    {"DNUM", 'I'},      {"SNUM", 'I'},
    {"MDAYNUM", 'I'},   {"SDAYNUM", 'I'},    {"SCODE", 'C'},     {"SITREC", 'I'},    {"KGROUP", 'C'},
    {"KCODE", 'C'},     {"USERCODE", 'C'},   {"HCODE", 'C'},     {"BCODE", 'C'},     {"KNAME", 'N'},
    {"HNAME", 'N'},     {"BNAME", 'N'},      {"TAXCODE", 'I'},   {"TAXUH", 'I'},     {"TAXDC", 'I'},
    {"NUK", 'M'},       {"ZEI", 'M'},        {"RIT", 'M'},       {"SIKIN", 'I'},     {"R_KGROUP", 'C'},
    {"R_KCODE", 'C'},   {"R_USERCODE", 'C'}, {"R_HCODE", 'C'},   {"R_BCODE", 'C'},   {"R_KNAME", 'N'},
    {"R_HNAME", 'N'},   {"R_BNAME", 'N'},    {"R_TAXCODE", 'I'}, {"R_TAXUH", 'I'},   {"R_TAXDC", 'I'},
    {"R_NUK", 'M'},     {"R_ZEI", 'M'},      {"R_RIT", 'M'},     {"R_SIKIN", 'I'},   {"KINGAKU", 'M'},
    {"ZEIGAKU", 'M'},   {"ZEIRITUNO", 'I'},  {"AUTCALCU", 'I'},  {"TAXCALCU", 'I'},  {"OLDRATE", 'I'},
    {"TEKCODE", 'I'},   {"TEKTEXT", 'L'},    {"TORCODE", 'I'},   {"TORTEXT", 'S'},   {"FUSEN1", 'I'},
    {"FUSEN2", 'I'},    {"FUSEN3", 'I'},     {"FUSEN4", 'I'},    {"FUSEN5", 'I'},    {"CTIME", 'T'},
    {"COMMENT", 'L'},   {"AO_COMMENT", 'L'}, {"LINKKEY", 'S'},   {"LINKKUB", 'I'},   {"LINKREC", 'I'},
    {"LOCALFLG", 'I'},  {"RESERVE1", 'I'},   {"RESERVE2", 'I'},  {"RTIME", 'T'},     {"OPCODE", 'I'}};

struct Sizes {
    int name, longText, shortText;
};

// RECORDCNT comes first and is not in kColumns: Loop fills it, the query does not. With Sizes{56,
// 200, 80} KNAME becomes VARCHAR(56), TEKTEXT VARCHAR(200) and TORTEXT VARCHAR(80).
std::string Returns(const Sizes& z) {
    std::string out = "RETURNS (\n  RECORDCNT INTEGER";
    for (const auto& c : kColumns) {
        std::string type;
        switch (c.type) {
            case 'I': type = "INTEGER"; break;
            case 'D': type = "DATE"; break;
            case 'C': type = "VARCHAR(6) CHARACTER SET ASCII"; break;
            case 'N': type = "VARCHAR(" + std::to_string(z.name) + ") CHARACTER SET SJIS_0208"; break;
            case 'M': type = "NUMERIC(16, 4)"; break;
            case 'L': type = "VARCHAR(" + std::to_string(z.longText) + ") CHARACTER SET SJIS_0208"; break;
            case 'S': type = "VARCHAR(" + std::to_string(z.shortText) + ") CHARACTER SET SJIS_0208"; break;
            default: type = "TIMESTAMP"; break;
        }
        out += ",\n  " + std::string(c.name) + " " + type;
    }
    return out + ")\n";
}

// The view's columns (the ledger leaves RESERVE1 and RESERVE2 null) and the matching INTO list.
std::string SelectList(bool ledger) {
    std::string out;
    for (const auto& c : kColumns) {
        if (!out.empty()) out += ", ";
        const std::string n = c.name;
        // A null in place of the column keeps the list as long as the INTO list; dropping the
        // column would shift the values behind it.
        out += ledger && (n == "RESERVE1" || n == "RESERVE2") ? "CAST(NULL AS INTEGER)" : "V." + n;
    }
    return out;
}

std::string IntoList() {
    std::string out;
    // The targets are the output parameters themselves, which is why the qualification tests name
    // columns without V.
    for (const auto& c : kColumns) out += std::string(out.empty() ? ":" : ", :") + c.name;
    return out;
}

// The paging frame around one qualification test: PLIMIT 0 means 50; a qualifying row counts,
// is returned past POFFSET, and the next qualifying row after a full page ends the procedure.
std::string Loop(bool ledger, const std::string& where, const std::string& order, const std::string& qualifies) {
    // With PLIMIT 0 and POFFSET 50 the first 50 qualifying rows are only counted, rows 51 to 100
    // go out with RECORDCNT 51 to 100, and row 101 finds dvOUT at 50 and exits. RECORDCNT is
    // therefore the row's position, not a total. A negative PLIMIT returns nothing, because dvOUT
    // 0 already exceeds it.
    return "  dvLIMIT = IIF(COALESCE(PLIMIT, 0) = 0, 50, PLIMIT);\n"
           "  dvCNT = 0;\n"
           "  dvOUT = 0;\n"
           "  FOR SELECT " +
           SelectList(ledger) +
           "\n      FROM SIWAKE_VIEW V\n"
           "      WHERE " +
           where + "\n      ORDER BY " + order + "\n      INTO " + IntoList() +
           "\n  DO\n"
           "  BEGIN\n"
           "    IF (" +
           qualifies +
           ") THEN\n"
           "    BEGIN\n"
           "      IF (dvOUT >= dvLIMIT) THEN EXIT;\n"
           "      dvCNT = dvCNT + 1;\n"
           "      IF (dvCNT > COALESCE(POFFSET, 0)) THEN\n"
           "      BEGIN\n"
           "        RECORDCNT = dvCNT;\n"
           "        dvOUT = dvOUT + 1;\n"
           "        SUSPEND;\n"
           "      END\n"
           "    END\n"
           "  END\n";
}

const char* const kCounters =
    "DECLARE VARIABLE dvLIMIT INTEGER;\n"
    "DECLARE VARIABLE dvCNT INTEGER;\n"
    "DECLARE VARIABLE dvOUT INTEGER;\n";

// Up reads towards smaller numbers, down towards larger ones, both including the starting row. In
// entry order only SWKREC decides: PSWKNO plays no part in the selection, and `form` changes only
// the text sizes.
std::string Monitor(std::string_view verb, std::string_view name, JournalListForm form, bool up, bool entryOrder) {
    const Sizes z = form == JournalListForm::Step103 ? Sizes{56, 200, 80} : Sizes{112, 400, 160};
    const std::string no = form == JournalListForm::Step103 ? "SWKNO" : "SITREC";
    std::string head = std::string(verb) + " PROCEDURE " + std::string(name) +
                       " (\n"
                       "  PSCODE VARCHAR(6) CHARACTER SET ASCII,\n"
                       "  PSWKREC INTEGER,\n"
                       "  PSWKNO INTEGER,\n"
                       "  PDELFLG1 INTEGER,\n"
                       "  PDELFLG2 INTEGER,\n"
                       "  PDELFLG3 INTEGER,\n"
                       "  POFFSET INTEGER,\n"
                       "  PLIMIT INTEGER)\n" +
                       Returns(z) + "AS\n" + kCounters +
                       "DECLARE VARIABLE dvREC INTEGER;\n"
                       "DECLARE VARIABLE dvNO INTEGER;\n"
                       "BEGIN\n"
                       "  dvREC = PSWKREC;\n"
                       "  dvNO = PSWKNO;\n";
    // PSWKREC 0 means from the highest entry: both start values become the facility's maxima, and
    // a facility without entries gives 0 rather than null. Down has no such lookup; there 0 just
    // switches the qualification test off, while the WHERE limit remains.
    if (up)
        head += "  IF (dvREC = 0) THEN\n"
                "    SELECT COALESCE(MAX(S.SWKREC), 0), COALESCE(MAX(S.SWKNO), 0) FROM SIWAKE S WHERE S.SCODE = :PSCODE\n"
                "    INTO :dvREC, :dvNO;\n";
    // With -1 in PDELFLG1 the flag is ignored; otherwise a row needs one of the three given
    // values.
    const std::string del = " AND (:PDELFLG1 = -1 OR V.DELFLG IN (:PDELFLG1, :PDELFLG2, :PDELFLG3))";
    std::string where = "V.SCODE = :PSCODE AND V.TAISHAKU = 1";
    std::string order, qualifies;
    const char* cmp = up ? "<=" : ">=";
    const char* strict = up ? "<" : ">";
    if (entryOrder) {
        where += std::string(" AND V.SWKREC ") + cmp + " :dvREC" + del;
        order = up ? "V.SWKREC DESC" : "V.SWKREC";
        qualifies = std::string("dvREC = 0 OR SWKREC ") + cmp + " dvREC";
    } else {
        where += " AND V." + no + " " + cmp + " :dvNO" + del;
        if (form == JournalListForm::Step200)
            order = up ? "V.SWKREC DESC" : "V.SWKREC";
        else
            order = up ? "V.SITREC DESC, V.REC DESC" : "V.SITREC, V.REC";
        // The WHERE text lets in the whole starting number; this drops the lines on the wrong side
        // of the starting record. Going up from dvNO 120 and dvREC 500, number 119 passes, 120
        // with SWKREC 500 passes and 120 with SWKREC 510 does not.
        qualifies = "dvREC = 0 OR " + no + " " + strict + " dvNO OR (" + no + " = dvNO AND SWKREC " + cmp + " dvREC)";
    }
    return head + Loop(false, where, order, qualifies) + "END^";
}

// Ends inside the body, just after the start values, so the caller can add statements that move
// dvS or dvE. PSHIZUKE and PEHIZUKE keep what was passed in for the later tests.
std::string DateHead(std::string_view verb, std::string_view name, bool ledger) {
    std::string params = ledger ? "  PPROCTYPE INTEGER,\n"
                                  "  PSCODE VARCHAR(6) CHARACTER SET ASCII,\n"
                                  "  PKCODE VARCHAR(6) CHARACTER SET ASCII,\n"
                                  "  PHCODE VARCHAR(6) CHARACTER SET ASCII,\n"
                                  "  PBCODE VARCHAR(6) CHARACTER SET ASCII,\n"
                                : "  PSCODE VARCHAR(6) CHARACTER SET ASCII,\n";
    params += "  PKESSAN INTEGER,\n"
              "  PSHIZUKE DATE,\n"
              "  PEHIZUKE DATE,\n"
              "  PSWKNO INTEGER,\n";
    if (ledger) params += "  PTAISHAKU INTEGER,\n";
    params += "  PDELFLG INTEGER,\n"
              "  POFFSET INTEGER,\n"
              "  PLIMIT INTEGER)\n";
    const Sizes z = ledger ? Sizes{112, 400, 160} : Sizes{28, 100, 40};
    return std::string(verb) + " PROCEDURE " + std::string(name) + " (\n" + params + Returns(z) + "AS\n" + kCounters +
           "DECLARE VARIABLE dvS DATE;\n"
           "DECLARE VARIABLE dvE DATE;\n"
           "DECLARE VARIABLE dvREF DATE;\n"
           "BEGIN\n"
           "  dvS = PSHIZUKE;\n"
           "  dvE = PEHIZUKE;\n";
}

// The rows of the ledger of one account: a given facility, sub-account and department narrow
// them (an empty text matches all; ' ' is a code of its own); PPROCTYPE 1 and 2 add every line
// that carries received or paid tax.
std::string LedgerWhere() {
    // Null counts as empty for the three optional codes, but the account code has no such escape,
    // and a PPROCTYPE other than 0, 1 or 2 finds no row. TAISHAKU is not limited as in the journal
    // book, so one SWKNO can give more than one row.
    return "V.HIZUKE BETWEEN :dvS AND :dvE AND V.DELFLG = :PDELFLG\n"
           "        AND (COALESCE(CHAR_LENGTH(:PSCODE), 0) = 0 OR V.SCODE = :PSCODE)\n"
           "        AND (COALESCE(CHAR_LENGTH(:PHCODE), 0) = 0 OR V.HCODE = :PHCODE)\n"
           "        AND (COALESCE(CHAR_LENGTH(:PBCODE), 0) = 0 OR V.BCODE = :PBCODE)\n"
           "        AND ((:PPROCTYPE = 0 AND V.KCODE = :PKCODE)\n"
           "          OR (:PPROCTYPE = 1 AND (V.KCODE = :PKCODE OR (V.TAXUH = 1 AND V.ZEI > 0)))\n"
           "          OR (:PPROCTYPE = 2 AND (V.KCODE = :PKCODE OR (V.TAXUH = 2 AND V.ZEI > 0))))";
}

// A row with KESSAN 1 counts as one day later, which puts it behind the other rows of its date: 31
// March with KESSAN 1 compares as 1 April.
const char* const kRowDate = "DATEADD(IIF(KESSAN = 1, 1, 0) DAY TO HIZUKE)";

std::string DateList(std::string_view verb, std::string_view name, bool ledger, char kind) {
    std::string t = DateHead(verb, name, ledger);
    // With the end before the start, the range runs from the date in KISHU up to PEHIZUKE.
    const std::string sDefault = "  IF (PEHIZUKE < PSHIZUKE) THEN\n    SELECT A.KISHU FROM ACCDEF1 A WHERE A.REC = 1 INTO :dvS;\n";
    std::string where = ledger ? LedgerWhere()
                               : "V.SCODE = :PSCODE AND V.TAISHAKU = 1 AND V.HIZUKE BETWEEN :dvS AND :dvE";
    const std::string rowDate = kRowDate;
    std::string order, qualifies;
    if (kind == 'U') {
        t += sDefault + "  dvREF = DATEADD(IIF(PKESSAN = 1, 1, 0) DAY TO PEHIZUKE);\n";
        if (!ledger) where += " AND (:PDELFLG = -1 OR V.DELFLG = :PDELFLG)";
        order = ledger ? "V.HIZUKE DESC, V.KESSAN DESC, V.SDAYNUM DESC, V.SWKNO DESC, V.TAISHAKU DESC"
                       : "V.HIZUKE DESC, V.KESSAN DESC, V.SDAYNUM DESC, V.SWKNO DESC";
        // With PEHIZUKE 31 March and PKESSAN 0, dvREF is 31 March. A KESSAN 1 row of 31 March
        // compares as 1 April and is dropped; one of 30 March compares as 31 March, ties with
        // dvREF and passes because its own date is earlier. Rows tying on the date itself go on to
        // the SWKNO test, where PSWKNO 0 accepts all; the ledger settles equal numbers by
        // TAISHAKU.
        qualifies = rowDate + " < dvREF OR (" + rowDate + " = dvREF AND (HIZUKE < PEHIZUKE OR " +
                    (ledger ? "PSWKNO = 0 OR SWKNO < PSWKNO OR (SWKNO = PSWKNO AND TAISHAKU <= PTAISHAKU)))"
                            : "SWKNO <= PSWKNO OR PSWKNO = 0))");
    } else if (kind == 'D') {
        // The ledger moves the start of a reversed range to the start of the year, and the moved
        // start is where reading begins; the journal book moves the end instead.
        const char* start = ledger ? "dvS" : "PSHIZUKE";
        if (ledger)
            t += sDefault;
        else
            t += "  IF (PEHIZUKE < PSHIZUKE) THEN\n    SELECT A.KIMATU FROM ACCDEF1 A WHERE A.REC = 1 INTO :dvE;\n";
        t += std::string("  dvREF = DATEADD(IIF(PKESSAN = 1, 1, 0) DAY TO ") + start + ");\n";
        if (!ledger) where += " AND (:PDELFLG = -1 OR V.DELFLG = :PDELFLG)";
        order = ledger ? "V.HIZUKE, V.KESSAN, V.SDAYNUM, V.SWKNO, V.TAISHAKU" : "V.HIZUKE, V.KESSAN, V.SDAYNUM, V.SWKNO";
        qualifies = rowDate + " > dvREF OR (" + rowDate + " = dvREF AND (HIZUKE > " + start + " OR " +
                    (ledger ? "PSWKNO = 0 OR SWKNO > PSWKNO OR (SWKNO = PSWKNO AND TAISHAKU >= PTAISHAKU)))"
                            : "SWKNO >= PSWKNO OR PSWKNO = 0))");
    } else {
        // Here PKESSAN is a filter, with -1 to switch it off, and not part of the starting point,
        // so dvREF is not set.
        t += sDefault;
        if (!ledger) where += " AND V.DELFLG = :PDELFLG";
        where += " AND (:PKESSAN = -1 OR V.KESSAN = :PKESSAN)";
        // Highest number first regardless of date, while the test below still cuts by date and, on
        // PEHIZUKE itself, by PSWKNO.
        order = "V.SWKNO DESC";
        qualifies = "HIZUKE < PEHIZUKE OR (HIZUKE = PEHIZUKE AND (SWKNO <= PSWKNO OR PSWKNO = 0))";
    }
    return t + Loop(ledger, where, order, qualifies) + "END^";
}

}  // namespace

// `form` reaches only the monitor procedures; the date lists have one body for each name. The name
// must match exactly, upper case included, and `verb` goes into the text as given.
std::string JournalListProcedure(std::string_view verb, std::string_view name, JournalListForm form) {
    if (name == "SP_MONITOR_LISTUP") return Monitor(verb, name, form, true, false);
    if (name == "SP_MONITOR_LISTDOWN") return Monitor(verb, name, form, false, false);
    if (name == "SP_MONITOR_LISTUP_ENTRYORDER") return Monitor(verb, name, form, true, true);
    if (name == "SP_MONITOR_LISTDOWN_ENTRYORDER") return Monitor(verb, name, form, false, true);
    if (name == "SP_SIWAKE_LISTUP") return DateList(verb, name, false, 'U');
    if (name == "SP_SIWAKE_LISTDOWN") return DateList(verb, name, false, 'D');
    if (name == "SP_SIWAKE_LISTIN") return DateList(verb, name, false, 'I');
    if (name == "SP_MOTOCHO_LISTUP") return DateList(verb, name, true, 'U');
    if (name == "SP_MOTOCHO_LISTDOWN") return DateList(verb, name, true, 'D');
    if (name == "SP_MOTOCHO_LISTIN") return DateList(verb, name, true, 'I');
    return {};
}

}  // namespace dbupdate
