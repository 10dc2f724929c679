// The company steps 0.3.0 to 2.0.4 from generation 0, run one by one as the runner runs them: the
// analysis settings, audit items, past-balance procedures, repairs and journal procedures they leave.
// Each test starts from the point of the chain before the steps it is about (made once per build)
// and runs those steps itself.
#include "dbupdate/companysteps.h"
#include "dbupdate/updatestep.h"
#include "dbupdate/updatesteps.h"
#include "tests/dbupdate/companychart.h"
#include "tests/dbupdate/dbupdatetest.h"

#include <algorithm>
#include <cstdio>

using namespace dbupdatetest;

namespace {

// Accounts, special accounts and layout lines the later steps read, on top of the update chart.
const char* const kMoreAccounts =
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('1101', '1101', '1100', '1100', '現金', 1, 'B');\n"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('1141', '1141', '1100', '1100', '売掛金', 1, 'B');\n"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('1144', '1144', '1100', '1100', '貸倒', 1, 'B');\n"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('3101', '3101', '3100', '3100', '元入金', 3, 'B');\n"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('3111', '3111', '3100', '3100', '事業主借', 2, 'B');\n"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('3112', '3112', '3100', '3100', '事業主貸', 1, 'B');\n"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('3302', '3302', '3300', '3300', '繰越利益', 2, 'B');\n"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('4101', '4101', '4100', '4100', '売上高', 2, 'P');\n"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('9999', '9999', '9900', '9900', '諸口', 1, 'B');\n"
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('6202', '6202', '6200', '6200', '減価償却費', 1, 'P');\n"
    "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('3101', '元入金');\n"
    "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('3111', '事業主借');\n"
    "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('3112', '事業主貸');\n"
    "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('3302', '繰越利益剰余金');\n"
    "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('1101', '現金');\n"
    "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('1144', '貸倒引当金');\n"
    "INSERT INTO OPINF (REC, OPCODE, JOBNAME) VALUES (1, 1, '翌年度更新');\n"
    "COMMIT;\n";

// Builds the script for the rows placed on top of the schema: the one ACCDEF1 row, then the update
// chart, then kMoreAccounts. The fiscal year always runs from 2024-04-01 to 2025-03-31. KAISINO 1
// starts the data with the year, and any other number gives 2024-10-01, which fits only month 7
// (April plus six months), the one other value the tests pass.
std::string accDef(int datatype, int codetype, int kaisino) {
    const std::string kaisi = kaisino == 1 ? "2024-04-01" : "2024-10-01";
    // The first COMMIT closes the ACCDEF1 row before the chart scripts run, and kMoreAccounts
    // brings its own COMMIT at the end. BUMON is fixed at 1 here, which the sub-account check at
    // the end of the 2.0.4 test depends on.
    return "INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, ACCTIME, "
           "BUMON) VALUES (1, " +
           std::to_string(datatype) + ", " + std::to_string(codetype) + ", 1, DATE '2024-04-01', DATE '2025-03-31', DATE '" +
           kaisi + "', 99, " + std::to_string(kaisino) + ", 0, CURRENT_TIMESTAMP, 1);\nCOMMIT;\n" + UpdateStepChart() +
           kMoreAccounts;
}

// The version is the three parts written together, so 102 is 1.0.2 and 30 is 0.3.0. The table must
// stay in ascending order, because run() stops at the first version above its upper bound. The
// steps 11 to 22 are here for openAfter(), which needs the chain from its beginning.
const ChainStep kSteps[] = {{11, w7UserDbUpdate011::UpdateProc},  {12, w7UserDbUpdate012::UpdateProc},
                       {13, w7UserDbUpdate013::UpdateProc},  {14, w7UserDbUpdate014::UpdateProc},
                       {15, w7UserDbUpdate015::UpdateProc},  {20, w7UserDbUpdate020::UpdateProc},
                       {21, w7UserDbUpdate021::UpdateProc},  {22, w7UserDbUpdate022::UpdateProc},
                       {30, w7UserDbUpdate030::UpdateProc},  {31, w7UserDbUpdate031::UpdateProc},
                       {32, w7UserDbUpdate032::UpdateProc},  {33, w7UserDbUpdate033::UpdateProc},
                       {34, w7UserDbUpdate034::UpdateProc},  {40, w7UserDbUpdate040::UpdateProc},
                       {41, w7UserDbUpdate041::UpdateProc},  {100, w7UserDbUpdate100::UpdateProc},
                       {101, w7UserDbUpdate101::UpdateProc}, {102, w7UserDbUpdate102::UpdateProc},
                       {103, w7UserDbUpdate103::UpdateProc}, {105, w7UserDbUpdate105::UpdateProc},
                       {200, w7UserDbUpdate200::UpdateProc}, {204, w7UserDbUpdate204::UpdateProc}};

// A test first calls open() or openAfter(), which point db at a database and set the AccInf fields
// the steps work with, and then run(). Values a step should meet, such as AccInf.SITEN,
// AccInf.KISHU or extra rows, go between the two calls.
class LaterCompanySteps : public UpdateTest {
protected:
    // Gives a database at generation 0 with no step applied, so a test can run a single step on it
    // without the ones before. Step 105 is tested this way for four kinds of data.
    void open(int datatype, int codetype = 1, int kaisino = 1) {
        db = &companyDb({testsupport::schemaScript("companydb.sql"), testsupport::schemaDir() / "gen0" / "companydb-gen0.sql"},
                        accDef(datatype, codetype, kaisino));
        AccInf.DATATYPE = datatype;
        AccInf.CODETYPE = codetype;
        AccInf.KAISINO = kaisino;
    }
    // The data set of open(), brought forward by the steps up to and including `after` (made
    // once per build: the tests of later steps and of the stored code start there).
    void openAfter(int after, int datatype, int codetype = 1, int kaisino = 1) {
        // The step procedures take no arguments, so the kind of data has to be in the globals
        // before companyDbAfter is given the chain to run. In open() no step runs, and the order
        // does not matter there.
        AccInf.DATATYPE = datatype;
        AccInf.CODETYPE = codetype;
        AccInf.KAISINO = kaisino;
        db = &companyDbAfter({testsupport::schemaScript("companydb.sql"), testsupport::schemaDir() / "gen0" / "companydb-gen0.sql"},
                             accDef(datatype, codetype, kaisino), std::vector<ChainStep>(std::begin(kSteps), std::end(kSteps)),
                             after);
    }
    // Runs the steps in version order from `first` up to and including `last`.
    void run(int first, int last) {
        // The bounds need not be versions of their own: a gap is simply passed over. run(30, 100)
        // runs 30, 31, 32, 33, 34, 40, 41 and 100, and run(105, 204) runs 105, 200 and 204.
        for (const auto& s : kSteps) {
            if (s.version < first) continue;
            if (s.version > last) break;
            // A failed assertion leaves run() only, not the test that called it, so the checks
            // after run() still execute and may fail as a consequence; the first message is the
            // one to read. The streamed text is evaluated only on failure. It holds the last
            // message shown to the user, if there was one, and the error log of the steps.
            ASSERT_EQ(s.proc(), kStepOk) << "step " << s.version << (ui.shown.empty() ? "" : "\n" + ui.shown.back().text)
                                         << coretest::slurp(fs::path(SystemDef.LogDir) / "ErrDataup.txt");
        }
    }
    // Each query gets an attachment of its own, so it sees only what earlier scripts and steps
    // have committed. A bare number comes back without trailing zeros ("1.05"), whereas one joined
    // with || in the SQL keeps its four decimals ("1.0500"). That is why the expected texts differ
    // in form and why lists cast their amounts to INTEGER.
    std::string q(const std::string& sql) {
        db::Attachment a = db->attach();
        return scalar(a, sql);
    }
    // The COMMIT makes the rows visible to the next q(), which attaches anew. A script that
    // changes the terminator with SET TERM has to set it back to ';' at its end, or the appended
    // COMMIT would not be recognised as a statement.
    void exec(const std::string& sql) { db->runScript(sql + "\nCOMMIT;\n"); }
    // Null until open() or openAfter() has run; q() and exec() use it without a check. The fixture
    // only points at the database and never deletes it.
    testsupport::TestDatabase* db = nullptr;
};

// Suites of their own, so that each stays within the time limit on a loaded machine.
class PriorYearRepairSteps : public LaterCompanySteps {};
class TrialBalanceSteps : public LaterCompanySteps {};
class BudgetAndJournalSteps : public LaterCompanySteps {};
class CashBookSteps : public LaterCompanySteps {};

}  // namespace

// Needs no database: the rows are plain UPDATE statements chosen by the two numbers. Data type 3
// has as many rows as 2/1, and the pair 2/3, which has no set, gives an empty list and not an
// error.
TEST(TesmiranAccountRows, OneSetByDataTypeAndChart) {
    struct Case {
        int datatype, codetype;
        std::size_t rows;
    };
    for (const auto& c : {Case{1, 1, 250}, Case{1, 2, 250}, Case{2, 1, 222}, Case{2, 2, 162}, Case{3, 1, 222},
                          Case{2, 3, 0}}) {
        const auto rows = dbupdate::TesmiranAccountRows(c.datatype, c.codetype);
        EXPECT_EQ(rows.size(), c.rows) << c.datatype << "/" << c.codetype;
        // back() on an empty vector is undefined, so the pair without a set must leave the loop
        // body here.
        if (rows.empty()) continue;
        // Each non-empty set closes with account 9999 and all its thresholds at 0, so comparing
        // the last row also shows that the list was not cut short.
        EXPECT_EQ(rows.back(),
                  "UPDATE KAMOKUMST SET KKANA='syoku', Tesmiran_BadRate=0, Tesmiran_BadKind=0, Tesmiran_GoodRate=0, "
                  "Tesmiran_GoodKind=0 WHERE KCODE='9999';");
    }
    // The set for 2/2 is searched and not indexed, as the position of a row carries no meaning.
    // The bad threshold is 0.95 with kind 0 and the good one 1.05 with kind 1; for an item where
    // more is worse, such as REC 23 in the next test, rates and kinds are the other way round.
    const auto third = dbupdate::TesmiranAccountRows(2, 2);
    EXPECT_NE(std::find(third.begin(), third.end(),
                        "UPDATE KAMOKUMST SET KKANA='chint', Tesmiran_BadRate=0.95, Tesmiran_BadKind=0, "
                        "Tesmiran_GoodRate=1.05, Tesmiran_GoodKind=1 WHERE KCODE='4101';"),
              third.end());
}

// Starts after step 22 with data type 1 and goes through eight steps to 1.0.0. The first half
// reads what the steps wrote. The second half changes balances and checks what the stored code of
// the database does in response, so the order of those scripts matters: each builds on the
// balances left by the one before.
TEST_F(LaterCompanySteps, ACorporationGetsTheAnalysisTablesAuditItemsAndTriggers) {
    openAfter(22, 1);
    run(30, 100);
    EXPECT_EQ(q("SELECT COUNT(*) FROM TESMIRAN_HIKAKU"), "35");
    EXPECT_EQ(q("SELECT COUNT(*) FROM TESMIRAN_HIKAKU_COL"), "8");
    EXPECT_EQ(q("SELECT MEISHOU FROM TESMIRAN_HIKAKU WHERE REC = 31"), "一人当たり人件費");
    EXPECT_EQ(q("SELECT BADRATE || '/' || BADKIND || '/' || GOODRATE || '/' || GOODKIND FROM TESMIRAN_HIKAKU WHERE REC = 23"),
              "1.0500/1/0.9500/0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM KANSA_ITEM"), "12");
    EXPECT_EQ(q("SELECT MOT_KCODE || '/' || CHOUBO FROM KANSA_ITEM WHERE REC = 8"), "1306/2");
    // In SQL a NULL makes the whole || expression NULL, so the missing code is turned into the
    // word 'null' to stay visible beside the 1102.
    EXPECT_EQ(q("SELECT TOZ_KCODE || '/' || COALESCE(MOT_KCODE, 'null') FROM KANSA_ITEM WHERE REC = 3"), "1102/null");
    EXPECT_EQ(q("SELECT KKANA || '/' || TESMIRAN_BADRATE || '/' || TESMIRAN_GOODKIND FROM KAMOKUMST WHERE KCODE = '9999'"),
              "syoku/0.0000/0");
    // The text begins with the slash because KKANA is an empty string here. Were it NULL, the
    // joined result would be NULL and the comparison would fail.
    EXPECT_EQ(q("SELECT KKANA || '/' || TESMIRAN_BADRATE || '/' || TESMIRAN_BADKIND FROM KAMOKUMST WHERE KCODE = '2205'"),
              "/1.0500/1");
    // Both accounts were inserted with GROUPM2 1100. The steps move 1141 to 1130 and leave 1144
    // where it was, so the pair shows that the regrouping does not take in the whole of group
    // 1100.
    EXPECT_EQ(q("SELECT GROUPM2 FROM KAMOKUMST WHERE KCODE = '1141'"), "1130");
    EXPECT_EQ(q("SELECT GROUPM2 FROM KAMOKUMST WHERE KCODE = '1144'"), "1100");
    // The brackets tell an empty string from NULL: '' gives "[]", while NULL would make the whole
    // expression NULL.
    EXPECT_EQ(q("SELECT '[' || WEB_HOLDER || ']' FROM ACCDEF1"), "[]");
    EXPECT_EQ(q("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"), "1.0.0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM SP_MOTOIREKIN_KURIIRE(' ')"), "0") << "corporations carry nothing in";

    // The special-account lookup: the lower of two codes, '' for a name no row carries.
    exec("INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('1102', '現金');");
    EXPECT_EQ(q("SELECT CODE FROM SYSKMKCODEINF('現金')"), "1101");
    EXPECT_EQ(q("SELECT COUNT(*) || '[' || MAX(CODE) || ']' FROM SYSKMKCODEINF('無い科目')"), "1[]");

    // Prior-year marks: the largest non-zero balance other than period -32.
    exec("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1101', ' ', ' ');\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES (' ', '1101', ' ', ' ', -32, 0);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES (' ', '1101', ' ', ' ', -5, 0);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES (' ', '1101', ' ', ' ', 0, 0);");
    const char* mark = "SELECT KAKOZAN FROM KAMOKU_SZ WHERE KCODE = '1101' AND BCODE = ' '";
    // 900 is larger than any balance used below, so it would win at every later check if period
    // -32 were counted. It is left in place for that reason.
    exec("UPDATE KAMOKU_PZ SET NUKIZAN = 900 WHERE KCODE = '1101' AND MNUM = -32;");
    EXPECT_EQ(q(mark), "0") << "period -32 alone";
    // The candidates are 900 in period -32, 500 in -5 and 300 in 0. With the first one left out,
    // the largest is 500.
    exec("UPDATE KAMOKU_PZ SET NUKIZAN = 500 WHERE KCODE = '1101' AND MNUM = -5;\n"
         "UPDATE KAMOKU_PZ SET NUKIZAN = 300 WHERE KCODE = '1101' AND MNUM = 0;");
    EXPECT_EQ(q(mark), "500");
    // Now the candidates are -200 and -700, and the larger of them is -200. A maximum taken over
    // zero balances as well would give 0 whenever such a row exists, which is why zeros are left
    // out.
    exec("UPDATE KAMOKU_PZ SET NUKIZAN = -200 WHERE KCODE = '1101' AND MNUM = -5;\n"
         "UPDATE KAMOKU_PZ SET NUKIZAN = -700 WHERE KCODE = '1101' AND MNUM = 0;");
    EXPECT_EQ(q(mark), "-200") << "negative balances only: the one nearest to zero";
    // With both counted periods at 0 there is no candidate left, and the mark falls back to 0
    // instead of keeping -200 or turning NULL.
    exec("UPDATE KAMOKU_PZ SET NUKIZAN = 0 WHERE KCODE = '1101' AND MNUM IN (-5, 0);");
    EXPECT_EQ(q(mark), "0");

    // A changed opening balance of a corporation that starts with the year goes to period 0, except
    // for retained earnings; a change of KAKOZAN alone writes nothing.
    exec("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '3302', ' ', ' ');\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES (' ', '3302', ' ', ' ', 0, 0);\n"
         "UPDATE KAMOKU_SZ SET KAISIZAN = 1234 WHERE KCODE IN ('1101', '3302');");
    // Both accounts had their opening balance set to 1234 by the same UPDATE. Only 1101 passes it
    // on; 3302, which ACCDEF2 lists as retained earnings, keeps the 0 its period-0 row was
    // inserted with.
    EXPECT_EQ(q("SELECT NUKIZAN FROM KAMOKU_PZ WHERE KCODE = '1101' AND MNUM = 0"), "1234");
    EXPECT_EQ(q("SELECT NUKIZAN FROM KAMOKU_PZ WHERE KCODE = '3302' AND MNUM = 0"), "0");
    // Period 0 is first set to 5 so that it differs from the opening balance of 1234. If the
    // change of KAKOZAN copied the opening balance again, the 5 would be overwritten and the check
    // would show 1234.
    exec("UPDATE KAMOKU_PZ SET NUKIZAN = 5 WHERE KCODE = '1101' AND MNUM = 0;\n"
         "UPDATE KAMOKU_SZ SET KAKOZAN = 77 WHERE KCODE = '1101';");
    EXPECT_EQ(q("SELECT NUKIZAN FROM KAMOKU_PZ WHERE KCODE = '1101' AND MNUM = 0"), "5");
}

// Uses data type 2 with chart 2, so the account rows come from the set for 2/2. The capital
// procedure is called as a query but also writes: it returns the figures and leaves the new
// opening balances behind, which the last check reads.
TEST_F(LaterCompanySteps, AnIndividualsCapitalTakesInTheYearEndBalances) {
    openAfter(22, 2, 2);
    run(30, 33);
    EXPECT_EQ(q("SELECT KKANA FROM KAMOKUMST WHERE KCODE = '4101'"), "chint") << "the real-estate set";
    EXPECT_EQ(q("SELECT TESMIRAN_GOODRATE FROM KAMOKUMST WHERE KCODE = '4101'"), "1.05");
    // NULL is mapped to -1, a value no rate has, to tell an account the step did not touch from
    // one whose rate was set to 0.
    EXPECT_EQ(q("SELECT COALESCE(TESMIRAN_GOODRATE, -1) FROM KAMOKUMST WHERE KCODE = '3111'"), "-1")
        << "3111 is not in the third set";
    // The four balances agree on both sides: cash 800 and drawings 300 make 1100 in debit, capital
    // 1000 and contributions 100 make 1100 in credit. These are the two 1100 totals at the end of
    // the expected row.
    exec("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1101', ' ', ' ', 800);\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '3112', ' ', ' ', 300);\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '3101', ' ', ' ', 1000);\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '3111', ' ', ' ', 100);");
    // The new capital is 800, the cash that remains once drawings of 300 and contributions of 100
    // are closed into the old capital of 1000. The leading blank is the department ' ', left
    // untrimmed.
    EXPECT_EQ(q("SELECT BCODE || '|' || MOTOIREZAN || '|' || KIMATU_MOTOIREZAN || '|' || KIMATU_JIGYOKASIZAN || '|' || "
                "KIMATU_JIGYOKARIZAN || '|' || KIMATU_KARIZAN || '|' || KIMATU_KASIZAN FROM SP_MOTOIREKIN_KURIIRE(' ')"),
              " |800.0000|1000.0000|300.0000|100.0000|1100.0000|1100.0000");
    // Has to come after the query above, whose call did the writing. The sorting sits in the inner
    // SELECT because LIST takes the rows in the order they reach it.
    EXPECT_EQ(q("SELECT LIST(KCODE || '=' || CAST(KAISIZAN AS INTEGER), ',') FROM (SELECT KCODE, KAISIZAN FROM KAMOKU_SZ "
                "WHERE KCODE IN ('3101', '3111', '3112') ORDER BY KCODE)"),
              "3101=800,3111=0,3112=0");
}

// The capital carry-in of the installation database: the capital's rows together hold the new
// capital once, drawings and contributions start at 0 in every row, per department.
TEST_F(UpdateTest, TheCapitalCarryInHoldsTheNewCapitalOnceOverSubAccountsAndDepartments) {
    // No update step takes part here: the database is made from the installation schema and
    // procedures. %BUMON% is a placeholder filled in for each case, and it must occur exactly
    // once, since only the first occurrence is replaced.
    const std::string chart =
        "INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, ACCTIME, BUMON) "
        "VALUES (1, 2, 1, 1, DATE '2024-01-01', DATE '2024-12-31', DATE '2024-01-01', 99, 1, 0, CURRENT_TIMESTAMP, %BUMON%);\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('1101', '1101', '1100', '1100', '1100', '現金', 1, 'B');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('3101', '3101', '3100', '3100', '3100', '元入金', 3, 'B');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('3111', '3111', '3100', '3100', '3100', '事業主借', 2, 'B');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('3112', '3112', '3100', '3100', '3100', '事業主貸', 1, 'B');\n"
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('3101', '001', '店舗');\n"
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('3112', '001', '家計');\n"
        "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('3101', '元入金');\n"
        "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('3111', '事業主借');\n"
        "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('3112', '事業主貸');\n"
        "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('01', 'A');\n"
        "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('02', 'B');\n"
        "UPDATE SISETUMST SET BUMEX = 1 WHERE SCODE = ' ';\n"
        "COMMIT;\n";
    // Openings of one department: cash 800, drawings 300, capital 1,000, contributions 100, and
    // with sub-accounts the capital's 50 beside them and drawings split 200 / 100.
    auto openings = [](const std::string& b, bool subs) {
        // The lambda takes b by reference, which is fine because it is used only while openings()
        // runs. All rows belong to the facility ' '.
        auto row = [&](const char* k, const char* h, int v) {
            return "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '" + std::string(k) + "', '" + h +
                   "', '" + b + "', " + std::to_string(v) + ");\n";
        };
        // The sub-account row of the capital is written in both layouts, with 50 or with 0, so the
        // later check of HCODE '001' always finds a row. The new capital is 800 either way, equal
        // to the cash; the 50 raises only the old capital, from 1000 to 1050.
        std::string sql = row("1101", " ", 800) + row("3101", " ", 1000) + row("3111", " ", 100);
        if (subs)
            sql += row("3101", "001", 50) + row("3112", " ", 200) + row("3112", "001", 100);
        else
            sql += row("3112", " ", 300) + row("3101", "001", 0);
        return sql;
    };
    struct Case {
        const char* name;
        int bumon;
        std::vector<std::pair<std::string, bool>> departments;  // department, with sub-account balances
        const char* rows;                                         // BCODE|MOTOIREZAN|KIMATU_MOTOIREZAN per department
    } cases[] = {
        {"without sub-accounts", 0, {{" ", false}}, "|800|1000"},
        {"with a capital sub-account", 0, {{" ", true}}, "|800|1050"},
        {"departments", 2, {{"01", false}, {"02", true}}, "|0|0,01|800|1000,02|800|1050"},
    };
    // In the departments case the expected list starts with "|0|0": the procedure also returns the
    // department ' ', trimmed to nothing here, with zeros although no balance was entered for it.
    // The departments 01 and 02 follow with their own figures, one without and one with
    // sub-account balances.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rows = chart;
        // 7 is the length of "%BUMON%". The replacement works on a fresh copy of the chart in each
        // round, so the placeholder is there to be found every time.
        rows.replace(rows.find("%BUMON%"), 7, std::to_string(c.bumon));
        for (const auto& [b, subs] : c.departments) rows += openings(b, subs);
        // Each case needs a database file of its own. BUMON 0 occurs twice, so the sub-account
        // flag of the first department adds an "s": the names are carry-0.fdb, carry-0s.fdb and
        // carry-2.fdb. The openings come after the chart's COMMIT and therefore need another one.
        auto& d = add({testsupport::schemaScript("companydb.sql"), testsupport::schemaScript("company-procs.sql")},
                      std::string("carry-") + std::to_string(c.bumon) + (c.departments[0].second ? "s" : "") + ".fdb", rows + "COMMIT;\n");
        db::Attachment a = d.attach();
        // This query is what performs the carry-in. A selectable procedure runs only as far as its
        // rows are fetched, and LIST draws them all, so every department has been dealt with
        // before the balances are read below.
        EXPECT_EQ(scalar(a, "SELECT LIST(R, ',') FROM (SELECT TRIM(BCODE) || '|' || CAST(MOTOIREZAN AS INTEGER) || '|' || "
                            "CAST(KIMATU_MOTOIREZAN AS INTEGER) AS R FROM SP_MOTOIREKIN_KURIIRE(' ') ORDER BY BCODE)"),
                  c.rows);
        for (const auto& [b, subs] : c.departments) {
            const std::string where = " FROM KAMOKU_SZ WHERE SCODE = ' ' AND BCODE = '" + b + "'";
            // The sum runs over the capital's own row and its sub-account. With sub-accounts the
            // 800 is 750 on the own row and 50 on 001; giving the own row the full 800 would count
            // the 50 twice and make 850.
            EXPECT_EQ(scalar(a, "SELECT CAST(SUM(KAISIZAN) AS INTEGER)" + where + " AND KCODE = '3101'"), "800") << b;
            EXPECT_EQ(scalar(a, "SELECT COUNT(*)" + where + " AND KCODE IN ('3111', '3112') AND KAISIZAN <> 0"), "0") << b;
            EXPECT_EQ(scalar(a, "SELECT CAST(KAISIZAN AS INTEGER)" + where + " AND KCODE = '3101' AND HCODE = '001'"),
                      subs ? "50" : "0")
                << "the sub-account keeps its balance";
        }
    }
}

// Step 101 alone is run, from the state after 100. The first checks read the table contents it
// leaves; the rest call SP_UPDATE_KANENDOZAN with sixteen movements for a balance-sheet and a
// profit-and-loss account.
TEST_F(LaterCompanySteps, SixteenPriorYearBalancesAndTheWholePast) {
    openAfter(100, 1);
    run(101, 101);
    // The chart had put one row into OPINF, so 0 shows that the step emptied the table.
    EXPECT_EQ(q("SELECT COUNT(*) FROM OPINF"), "0");
    // The four group codes have four digits each and are joined without a separator: 5100, 5300,
    // 5510 and 5530. The next check puts brackets round the same columns to show that they are
    // empty strings and not NULL.
    EXPECT_EQ(q("SELECT GROUPA1 || GROUPA2 || GROUPB1 || GROUPB2 FROM TESMIRAN_HIKAKU WHERE REC = 28"), "5100530055105530");
    EXPECT_EQ(q("SELECT '[' || GROUPA1 || GROUPA2 || GROUPB1 || GROUPB2 || ']' FROM TESMIRAN_HIKAKU WHERE REC = 26"), "[]");
    EXPECT_EQ(q("SELECT GROUPA1 || GROUPA2 FROM TESMIRAN_HIKAKU WHERE REC = 35"), "14001410");
    // Movements accumulated from the balance before the first period; profit and loss from 0.
    exec("INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, KOMIZAN) VALUES (' ', '1101', ' ', ' ', -16, 1000, 1000);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, KOMIZAN) VALUES (' ', '4101', ' ', ' ', -16, 1000, 1000);");
    const std::string hundreds = "100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100";
    // The first argument chooses between adding up (1) and storing the values as they are (0), and
    // the -15 or 1 is the first of the sixteen periods written. Both accounts have 1000 in period
    // -16, so the difference in the results comes from the kind of account alone: 1101 ends at
    // 1000 + 16 * 100 = 2600, 4101 at 1600.
    exec("EXECUTE PROCEDURE SP_UPDATE_KANENDOZAN(1, ' ', '1101', ' ', ' ', -15, 0, " + hundreds + ");\n"
         "EXECUTE PROCEDURE SP_UPDATE_KANENDOZAN(1, ' ', '4101', ' ', ' ', -15, 0, " + hundreds + ");\n"
         "EXECUTE PROCEDURE SP_UPDATE_KANENDOZAN(0, ' ', '1101', ' ', ' ', 1, 0, " + hundreds + ");");
    const char* balances = "SELECT LIST(CAST(NUKIZAN AS INTEGER), ',') FROM (SELECT NUKIZAN FROM KAMOKU_PZ WHERE KCODE = '%s' "
                           "AND MNUM BETWEEN %d AND %d ORDER BY MNUM)";
    // The filled-in statement is well under 256 characters, and snprintf would cut a longer one
    // off instead of writing past the buffer. A cut statement would then fail as SQL.
    char sql[256];
    std::snprintf(sql, sizeof sql, balances, "1101", -15, 0);
    EXPECT_EQ(q(sql), "1100,1200,1300,1400,1500,1600,1700,1800,1900,2000,2100,2200,2300,2400,2500,2600");
    std::snprintf(sql, sizeof sql, balances, "4101", -15, 0);
    EXPECT_EQ(q(sql), "100,200,300,400,500,600,700,800,900,1000,1100,1200,1300,1400,1500,1600");
    std::snprintf(sql, sizeof sql, balances, "1101", 1, 16);
    EXPECT_EQ(q(sql), "100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100") << "the values as they are";
}

// The rows prepared here each meet one part of the repair: opening balances for period 0, assets
// with and without an account to correct, an unused special account, and journal lines of which
// one is deleted. 1101 and 4101 both start with 1 in period 0, so the account that is changed and
// the one that is not can be told apart.
TEST_F(PriorYearRepairSteps, Step102RepairsPriorYearBalancesAssetsAndTotals) {
    openAfter(101, 1);
    exec("UPDATE ACCDEF1 SET CONVERT = 1;\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1101', ' ', ' ', 700);\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '4101', ' ', ' ', 50);\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1402', ' ', ' ', 0);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES (' ', '1101', ' ', ' ', 0, 1);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES (' ', '4101', ' ', ' ', 0, 1);\n"
         "INSERT INTO KS_SISAN (REC, SCODE, KCODE, HCODE, SIHAKCODE, SIHAHCODE, SYUNYUKCODE, SYUNYUHCODE) VALUES (1, ' ', '6204', ' ', NULL, NULL, NULL, NULL);\n"
         "INSERT INTO KS_SISAN (REC, SCODE, KCODE, HCODE, SIHAKCODE, SIHAHCODE, SYUNYUKCODE, SYUNYUHCODE) VALUES (2, ' ', '1401', ' ', NULL, NULL, NULL, NULL);\n"
         "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, DELFLG, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, ZEI, TAXUH) "
         "VALUES (1, 1, 1, 0, DATE '2024-05-01', 2, ' ', '1101', ' ', ' ', 300, 0, 0);\n"
         "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, DELFLG, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, ZEI, TAXUH) "
         "VALUES (2, 1, 2, 0, DATE '2024-05-01', 2, ' ', '4101', ' ', ' ', 300, 0, 0);\n"
         "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, DELFLG, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, ZEI, TAXUH) "
         "VALUES (3, 2, 1, 1, DATE '2024-05-02', 2, ' ', '1101', ' ', ' ', 999, 0, 0);");
    // KISHU and KAISI must agree with the dates in the ACCDEF1 row. Being equal, they mean that
    // the data starts with the fiscal year, and the opening balance then belongs in period 0.
    AccInf.KISHU = *Date::fromYmd(2024, 4, 1);
    AccInf.KAISI = AccInf.KISHU;
    run(102, 102);
    EXPECT_EQ(q("SELECT NUKIZAN FROM KAMOKU_PZ WHERE KCODE = '1101' AND MNUM = 0"), "700") << "opening balance copied";
    EXPECT_EQ(q("SELECT NUKIZAN FROM KAMOKU_PZ WHERE KCODE = '4101' AND MNUM = 0"), "1") << "profit and loss untouched";
    EXPECT_EQ(q("SELECT KAKOZAN FROM KAMOKU_SZ WHERE KCODE = '1101'"), "700") << "the mark follows";
    // Asset 1 stood on account 6204 and is moved to 1402, while asset 2 already stood on 1401 and
    // keeps it. Both get ISINPSYUTOKIN 1. HCODE still holds a blank, not NULL, or the joined text
    // would be lost.
    EXPECT_EQ(q("SELECT KCODE || '|' || HCODE || '|' || ISINPSYUTOKIN FROM KS_SISAN WHERE REC = 1"), "1402| |1");
    EXPECT_EQ(q("SELECT KCODE || '|' || ISINPSYUTOKIN FROM KS_SISAN WHERE REC = 2"), "1401|1");
    // kMoreAccounts wrote six special accounts; the one for 1144 is removed, which leaves five.
    EXPECT_EQ(q("SELECT COUNT(*) FROM ACCDEF2"), "5") << "the unused special account is gone";
    EXPECT_EQ(q("SELECT COUNT(*) FROM ACCDEF2 WHERE KNAME = '貸倒引当金'"), "0");
    EXPECT_EQ(q("SELECT RPCNT FROM SP_SIWAKE_REPAIR"), "2") << "the deleted line is not totalled";
    EXPECT_EQ(q("SELECT COUNT(*) FROM KAMOKU_MS WHERE KCODE = '1101' AND HCODE = ' '"), "16");
    // Periods -31 to 16 are 48 rows, three runs of sixteen: -31 to -16, -15 to 0 and 1 to 16. The
    // account has a row for each of them, also where nothing was booked.
    EXPECT_EQ(q("SELECT COUNT(*) FROM KAMOKU_PZ WHERE KCODE = '1101' AND HCODE = ' ' AND MNUM BETWEEN -31 AND 16"), "48");
    EXPECT_EQ(q("SELECT KAR_NUK FROM KAMOKU_MS WHERE KCODE = '1101' AND MNUM = 2"), "300");
    EXPECT_EQ(q("SELECT KAS_NUK FROM KAMOKU_MS WHERE KCODE = '4101' AND MNUM = 2"), "300");
    EXPECT_EQ(q("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '"), "1");
}

TEST_F(PriorYearRepairSteps, Step102OfDataStartingInMonthSevenCopiesEveryOpeningBalanceIntoPeriodEight) {
    openAfter(101, 2, 1, 7);
    exec("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '3101', ' ', ' ', 900);\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '4101', ' ', ' ', 50);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES (' ', '3101', ' ', ' ', 8, 0);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES (' ', '4101', ' ', ' ', 8, 0);");
    // The data starts six months into the fiscal year. A year has sixteen periods, as each quarter
    // of three months is followed by a repeated quarter end: months 1 to 3 are periods 1 to 3,
    // then 4, months 4 to 6 are periods 5 to 7, then 8. Period 8 is therefore the last one before
    // month 7, the place for the opening balance. Unlike period 0 in the test above, it also takes
    // profit-and-loss accounts.
    AccInf.KISHU = *Date::fromYmd(2024, 4, 1);
    AccInf.KAISI = *Date::fromYmd(2024, 10, 1);
    run(102, 102);
    EXPECT_EQ(q("SELECT LIST(CAST(NUKIZAN AS INTEGER), ',') FROM (SELECT NUKIZAN FROM KAMOKU_PZ WHERE MNUM = 8 ORDER BY KCODE)"),
              "900,50");
}

TEST_F(PriorYearRepairSteps, AFailedPriorYearRepairWritesNoScript) {
    openAfter(101, 1);
    // The constraint lets the 50 of account 1101 through and refuses the 700 of 1402. One update
    // can thus succeed before another fails, and only a rollback of the whole repair brings both
    // balances back to 1.
    exec("ALTER TABLE KAMOKU_PZ ADD CONSTRAINT TEST_NO_WRITE CHECK (NUKIZAN < 100);\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1101', ' ', ' ', 50);\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1402', ' ', ' ', 700);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES (' ', '1101', ' ', ' ', 0, 1);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES (' ', '1402', ' ', ' ', 0, 1);");
    AccInf.KISHU = *Date::fromYmd(2024, 4, 1);
    AccInf.KAISI = AccInf.KISHU;
    // Called directly and not through run(), which asserts success. The test needs the failure
    // code, the message naming the part that failed, and the version number, which stays at 1.0.1.
    EXPECT_EQ(w7UserDbUpdate102::UpdateProc(), kStepScriptFailed);
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, "Ver 1.0.2のデータベース更新に失敗しました。(過年度残高の評価と修復)");
    EXPECT_EQ(q("SELECT LIST(CAST(NUKIZAN AS INTEGER), ',') FROM (SELECT NUKIZAN FROM KAMOKU_PZ WHERE MNUM = 0 ORDER BY KCODE)"),
              "1,1")
        << "rolled back";
    EXPECT_EQ(q("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"), "1.0.1");
}

namespace {

// Sixty entries of facility ' ' (debit line REC 2n-1, credit line 2n), entry numbers 1-60.
const char* const kSixtyEntries =
    "SET TERM ^ ;\n"
    "EXECUTE BLOCK AS\n"
    "DECLARE VARIABLE I INTEGER = 1;\n"
    "BEGIN\n"
    "  WHILE (I <= 60) DO\n"
    "  BEGIN\n"
    "    INSERT INTO SIWAKE (REC, SWKREC, SWKNO, SITREC, TAISHAKU, DELFLG, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, ZEI, TAXUH)\n"
    "    VALUES (2 * :I - 1, :I, :I, :I, 1, 0, DATE '2024-05-01', 2, ' ', '1101', ' ', ' ', 10, 0, 0);\n"
    "    INSERT INTO SIWAKE (REC, SWKREC, SWKNO, SITREC, TAISHAKU, DELFLG, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, ZEI, TAXUH)\n"
    "    VALUES (2 * :I, :I, :I, :I, 2, 0, DATE '2024-05-01', 2, ' ', '4101', ' ', ' ', 10, 0, 0);\n"
    "    I = I + 1;\n"
    "  END\n"
    "END^\n"
    "SET TERM ; ^\n";

}  // namespace

TEST_F(TrialBalanceSteps, Step103ClearsBranchFiguresAndPagesTheMonitor) {
    openAfter(102, 1);
    exec("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAKOZAN) VALUES (' ', '1101', ' ', ' ', 5);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, ZEIGAKU) VALUES (' ', '1101', ' ', ' ', -3, 40, 4);\n"
         "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, BYOSAN) VALUES (' ', '1101', ' ', ' ', 3, 70);");
    // Set after the database is opened and before the step runs, since it is this step's handling
    // of branch data that is tested. The figures inserted above (40 and 4, mark 5, budget 70) are
    // non-zero so that their clearing can be seen.
    AccInf.SITEN = 1;
    run(103, 103);
    EXPECT_EQ(q("SELECT NUKIZAN || '/' || ZEIGAKU FROM KAMOKU_PZ WHERE MNUM = -3"), "0.0000/0.0000");
    EXPECT_EQ(q("SELECT KAKOZAN FROM KAMOKU_SZ WHERE KCODE = '1101'"), "0");
    EXPECT_EQ(q("SELECT BYOSAN FROM KAMOKU_MS WHERE KCODE = '1101' AND MNUM = 3"), "0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM SP_MOTOIREKIN_KURIIRE(' ')"), "0");
    // The 7 is the first of the amounts and the 9 the last, so they come back as the first debit
    // and the sixteenth credit figure. An argument out of place by one would show at one end or
    // the other.
    EXPECT_EQ(q("SELECT RKAR01 || '/' || RKAS16 FROM SP_ZEIGAKU_ADD(' ', '', 1, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)"),
              "7.0000/9.0000")
        << "no booked tax: the amounts come back";
    exec(kSixtyEntries);
    // Sixty entries listed from the newest give 60 down to 51 on a page of ten, while RECORDCNT
    // numbers the rows of the list from 1 to 10.
    EXPECT_EQ(q("SELECT COUNT(*) || '/' || MIN(RECORDCNT) || '/' || MAX(RECORDCNT) || '/' || MAX(SWKREC) || '/' || MIN(SWKREC) "
                "FROM SP_MONITOR_LISTUP(' ', 0, 0, -1, 0, 0, 0, 10)"),
              "10/1/10/60/51")
        << "from the newest entry, ten rows";
    EXPECT_EQ(q("SELECT COUNT(*) FROM SP_MONITOR_LISTUP(' ', 0, 0, -1, 0, 0, 0, 0)"), "50") << "PLIMIT 0 is 50";
    // An offset of five skips entries 1 to 5. RECORDCNT counts the skipped rows too, so the page
    // begins with row 6, which is entry 6.
    EXPECT_EQ(q("SELECT COUNT(*) || '/' || MIN(RECORDCNT) || '/' || MIN(SWKREC) FROM SP_MONITOR_LISTDOWN(' ', 1, 1, 0, 0, 0, 5, 10)"),
              "10/6/6")
        << "down from the first entry past an offset of five";
    // A starting entry is part of the page: from 30 backwards, three rows are 30, 29 and 28.
    EXPECT_EQ(q("SELECT LIST(SWKREC, ',') FROM SP_MONITOR_LISTUP(' ', 30, 30, -1, 0, 0, 0, 3)"), "30,29,28");
}

TEST_F(TrialBalanceSteps, Step103DepartmentPrintLinesShareTheCommonDepartment) {
    openAfter(102, 1);
    run(103, 103);
    // EXT1_A4 7 ties the account to the print line REC 7, whose KNAME1 is empty; the name and
    // codes in the result come from the account. HAIBUN02 is the percentage that department 01
    // takes of the common department 00 in period 2.
    exec("UPDATE KAMOKUMST SET EXT1_A4 = 7 WHERE KCODE = '4101';\n"
         "INSERT INTO EXTERA4 (REC, KGROUP, SUBREC, KNAME1) VALUES (7, '4100', 1, '');\n"
         "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('00', 'common');\n"
         "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('01', 'one');\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, HAIBUN01, HAIBUN02) VALUES (' ', '4101', ' ', '00', 0, 0);\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, HAIBUN01, HAIBUN02) VALUES (' ', '4101', ' ', '01', 30, 30);\n"
         "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, KAS_NUK) VALUES (' ', '4101', ' ', '00', 2, 555);\n"
         "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, KAS_NUK) VALUES (' ', '4101', ' ', '01', 2, 1000);");
    // The share is 555 * 30 / 100 = 166.5, which with the department's own 1000 makes 1166.5,
    // rounded to 1167. The second argument turns the sharing on; with 0, as in the third query,
    // the department shows its own 1000.
    EXPECT_EQ(q("SELECT USERCODE || '|' || KCODE || '|' || KNAME || '|' || CAST(KAS02 AS INTEGER) FROM SP_SISANHYO_BUMON_A4(0, 1, ' ', '01')"),
              "4101|4101|売上高|1167")
        << "own 1000 and 30 % of the common 555, half up";
    EXPECT_EQ(q("SELECT CAST(KAS02 AS INTEGER) FROM SP_SISANHYO_BUMON_A4(0, 1, ' ', '00')"), "0") << "fully shared out";
    EXPECT_EQ(q("SELECT CAST(KAS02 AS INTEGER) FROM SP_SISANHYO_BUMON_A4(0, 0, ' ', '01')"), "1000");
    EXPECT_EQ(q("SELECT CAST(KAS02 AS INTEGER) FROM SP_SISANHYO_BUMON(0, 1, ' ', '00')"), "0");
}

// Each kind of data gets a generation 0 database and step 105 alone, so the row counts are those
// this step writes. Data type 3 receives no total names.
TEST_F(TrialBalanceSteps, Step105WritesTheTotalNamesOfTheKind) {
    struct Case {
        int datatype, codetype;
        const char* rows;
    };
    for (const auto& c : {Case{1, 1, "38"}, Case{2, 1, "31"}, Case{2, 2, "24"}, Case{3, 1, "0"}}) {
        SCOPED_TRACE(std::to_string(c.datatype) + "/" + std::to_string(c.codetype));
        open(c.datatype, c.codetype);
        // One row has CREC 0 and the other a value of its own. The step fills the 0 with the row's
        // REC, giving 4=4, and must leave 5=9 alone.
        exec("INSERT INTO ORGDIC_1 (REC, CREC) VALUES (4, 0);\nINSERT INTO ORGDIC_1 (REC, CREC) VALUES (5, 9);");
        AccInf.DATATYPE = c.datatype;
        AccInf.CODETYPE = c.codetype;
        run(105, 105);
        EXPECT_EQ(q("SELECT COUNT(*) FROM ACCTOTALNAME"), c.rows);
        EXPECT_EQ(q("SELECT LIST(REC || '=' || CREC, ',') FROM (SELECT REC, CREC FROM ORGDIC_1 ORDER BY REC)"), "4=4,5=9");
        // The detailed checks cover the corporation and the 2/1 chart. The 2/1 check looks for one
        // name that is used on two lines, so it lists REC and KGROUP together: 15 with group 3480
        // and 31 with group 8400.
        if (c.datatype == 1) {
            EXPECT_EQ(q("SELECT LIST(KGROUP, ',') FROM (SELECT KGROUP FROM ACCTOTALNAME WHERE MODIFY = 1 ORDER BY KGROUP)"),
                      "5900,6200,7300,8290,8400");
            EXPECT_EQ(q("SELECT MINUSNAME FROM ACCTOTALNAME WHERE KGROUP = '8290'"), "税引前当期純損失");
        } else if (c.codetype == 1 && c.datatype == 2) {
            EXPECT_EQ(q("SELECT LIST(REC || ':' || KGROUP, ',') FROM (SELECT REC, KGROUP FROM ACCTOTALNAME WHERE KOUMOKU = "
                        "'青色申告特別控除前' ORDER BY REC)"),
                      "15:3480,31:8400");
        }
    }
}

// Works on account 4101 in two facilities, ' ' and '01', whose budgets are deliberately stored in
// different ways so that a sum over facilities can be told from the figure of one. The later
// checks reuse these rows, and the opening-balance reset comes last because it changes them.
TEST_F(BudgetAndJournalSteps, Step200BudgetsAndTheComparisonWithBothBudgets) {
    openAfter(105, 1);
    run(200, 200);
    EXPECT_EQ(q("SELECT COUNT(*) FROM TESMIRAN_YOJITUHENDOU"), "5");
    EXPECT_EQ(q("SELECT TESMIRAN_YOJITU_RATE1 || '/' || TESMIRAN_YOJITU_KIND1 FROM KAMOKUMST WHERE KCODE = '4101'"), "0.9500/0")
        << "a profit-and-loss account keeps its thresholds";
    EXPECT_EQ(q("SELECT COALESCE(TESMIRAN_YOJITU_RATE1, -1) FROM KAMOKUMST WHERE KCODE = '1101'"), "-1");
    // Twelve months correspond to the full sixteen periods, and month 0 stays period 0.
    EXPECT_EQ(q("SELECT TNUM FROM SP_CONVERT_12TO16(12)") + "/" + q("SELECT TNUM FROM SP_CONVERT_12TO16(0)"), "16/0");
    EXPECT_EQ(q("SELECT RESULT FROM SP_SIWAKE_DEL(12345, 1)"), "0");
    // Both facilities get a row for each of the sixteen periods, without amounts, so that the
    // budgets below have a place in every period. Only the facility ' ' gets an opening-balance
    // row.
    exec("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', 'two');\n"
         "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 16) DO BEGIN "
         "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES (' ', '4101', ' ', ' ', :I); "
         "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES ('01', '4101', ' ', ' ', :I); I = I + 1; END END^\n"
         "SET TERM ; ^\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '4101', ' ', ' ');");
    // Twelve monthly budgets of 100, stored cumulatively with the quarter ends repeated.
    const std::string hundreds = "100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100";
    // The second argument says whether the twelve figures are monthly amounts to be added up (1)
    // or are cumulative already (0). The first call passes '' for the facility and the department,
    // and the budget is found under ' '.
    exec("EXECUTE PROCEDURE SP_UPDATE_YOSAN(1, 1, '', '4101', ' ', '', " + hundreds + ");\n"
         "EXECUTE PROCEDURE SP_UPDATE_YOSAN(1, 0, '01', '4101', ' ', ' ', " + hundreds + ");");
    // Each fourth period repeats the one before it: months 1 to 3 give 100, 200, 300 and period 4
    // is 300 again, month 4 goes to period 5 with 400, and month 12 ends in period 15 with 1200,
    // repeated in 16.
    EXPECT_EQ(q("SELECT LIST(CAST(RYOSAN AS INTEGER), ',') FROM (SELECT RYOSAN FROM KAMOKU_MS WHERE SCODE = ' ' AND KCODE = '4101' "
                "ORDER BY MNUM)"),
              "100,200,300,300,400,500,600,600,700,800,900,900,1000,1100,1200,1200");
    EXPECT_EQ(q("SELECT LIST(CAST(RYOSAN AS INTEGER), ',') FROM (SELECT RYOSAN FROM KAMOKU_MS WHERE SCODE = '01' AND KCODE = '4101' "
                "ORDER BY MNUM)"),
              "100,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100")
        << "cumulative values as they are";
    // The facilities add up as 100 + 100 in month 1, 400 + 100 in month 4 and 1200 + 100 in month
    // 12. Reading period 4 for month 4 would give 300 + 100 = 400.
    EXPECT_EQ(q("SELECT CAST(YOSAN01 AS INTEGER) || '/' || CAST(YOSAN04 AS INTEGER) || '/' || CAST(YOSAN12 AS INTEGER) "
                "FROM SP_YOSAN_READ(1, ' ', ' ')"),
              "200/500/1300")
        << "' ' sums every facility: month 4 is period 5";
    EXPECT_EQ(q("SELECT CAST(YOSAN03 AS INTEGER) FROM SP_YOSAN_READ(1, '01', ' ')"), "100");
    // Actual figures with the budgets: the account row of the facility.
    exec("UPDATE KAMOKU_MS SET KAS_NUK = 250 WHERE SCODE = ' ' AND KCODE = '4101' AND MNUM = 2;");
    EXPECT_EQ(q("SELECT KCODE || '|' || TAISHAKU || '|' || CAST(KAS02 AS INTEGER) || '|' || CAST(YOSAN02 AS INTEGER) || '|' || "
                "CAST(YOSAN16 AS INTEGER) || '|' || BRATE FROM SP_YOJITU_HENDOU_SONEKI(0, ' ', '')"),
              "4101|2|250|200|0|0.9500");
    // With '' as the facility the two facilities are put together, so the account still makes one
    // row.
    EXPECT_EQ(q("SELECT COUNT(*) FROM SP_YOJITU_HENDOU_SONEKI(0, '', '')"), "1");
    // A new facility's supplier index.
    exec("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', 'three');");
    // Nothing but the INSERT of facility 02 has run, so the index rows come from the database
    // itself. Sort codes 18 and 50 hold a full-width blank.
    EXPECT_EQ(q("SELECT LIST(TEXT, ',') FROM (SELECT TEXT FROM TORDICTI WHERE SCODE = '02' AND SORTCODE IN (1, 18, 50) "
                "ORDER BY SORTCODE)"),
              "あ,　,　");
    EXPECT_EQ(q("SELECT COUNT(*) FROM CASHFMKU WHERE CM_REC = 2 AND CF_KCODE = '9999'"), "1") << "a corporation's cash-flow row";
    // Gives the profit-and-loss account a balance that the procedure has to clear. Without it the
    // final check for 0 would pass even if nothing were reset.
    exec("UPDATE KAMOKU_SZ SET KAISIZAN = 77 WHERE KCODE = '4101';");
    const std::string rows = q("SELECT COUNT(*) FROM KAMOKU_SZ");
    // Selecting from the procedure also carries out the reset, so the row count is taken before
    // and the balance is read after it. The balance-sheet and profit-and-loss counts together must
    // leave no row out.
    EXPECT_EQ(q("SELECT BCOUNT + PCOUNT FROM SP_SETHOJOKAISIZAN(0)"), rows) << "every opening-balance row counted";
    EXPECT_EQ(q("SELECT SUM(KAISIZAN) FROM KAMOKU_SZ WHERE KCODE = '4101'"), "0") << "profit and loss starts at 0";
}

TEST_F(BudgetAndJournalSteps, Step200JournalBookAndLedgerPages) {
    openAfter(105, 1);
    run(200, 200);
    exec(kSixtyEntries);
    // All sixty entries have the same date, so marking the last one as a closing entry is what
    // separates 59 from 60 in the lists below. The second argument of SP_SIWAKE_LISTUP decides
    // whether an end date of 2024-05-01 still includes it.
    exec("UPDATE SIWAKE SET KESSAN = 1 WHERE SWKREC = 60;");
    EXPECT_EQ(q("SELECT COUNT(*) || '/' || MAX(RECORDCNT) FROM SP_MONITOR_LISTUP_ENTRYORDER(' ', 0, 0, -1, 0, 0, 0, 10)"), "10/10");
    EXPECT_EQ(q("SELECT COUNT(*) FROM SP_SIWAKE_LISTUP(' ', 0, DATE '2024-04-01', DATE '2024-05-01', 0, -1, 0, 100)"), "59")
        << "the closing entry counts as the next day";
    EXPECT_EQ(q("SELECT COUNT(*) FROM SP_SIWAKE_LISTUP(' ', 1, DATE '2024-04-01', DATE '2024-05-01', 0, -1, 0, 100)"), "60");
    EXPECT_EQ(q("SELECT COUNT(*) FROM SP_SIWAKE_LISTIN(' ', -1, DATE '2024-05-01', DATE '2024-05-01', 0, 0, 0, 100)"), "60");
    // Sixty lines of account 4101 match, yet fifty come back: the ledger gives a page of fifty
    // when no limit is passed, as the monitor does in step 103.
    EXPECT_EQ(q("SELECT COUNT(*) FROM SP_MOTOCHO_LISTUP(0, ' ', '4101', '', '', 1, DATE '2024-04-01', DATE '2024-05-01', 0, 2, 0, 0, 0)"),
              "50");
    EXPECT_EQ(q("SELECT COUNT(*) FROM SP_MOTOCHO_LISTIN(7, ' ', '4101', '', '', -1, DATE '2024-05-01', DATE '2024-05-01', 0, 2, 0, 0, 0)"),
              "0")
        << "an unknown kind of ledger";
    // Forwards through the ledger: a range ending before its start begins at the start of the year.
    const struct {
        const char* from;
        const char* to;
        int kessan;
        const char* rows;
    } forwards[] = {
        {"2024-04-01", "2024-05-01", 0, "50"},
        {"2024-06-01", "2024-05-01", 0, "50"},
        {"2024-06-01", "2024-04-30", 0, "0"},
        {"2024-06-01", "2024-05-01", 1, "50"},
    };
    // In the second case the end lies before the start, so the search begins on 2024-04-01 and
    // reaches the entries of 2024-05-01. In the third it begins there too but ends on 2024-04-30,
    // a day too early for any of them. A page holds fifty at most, so the closing entry of the
    // fourth case does not raise the count.
    for (const auto& f : forwards)
        EXPECT_EQ(q(std::string("SELECT COUNT(*) FROM SP_MOTOCHO_LISTDOWN(0, ' ', '4101', '', '', ") + std::to_string(f.kessan) +
                    ", DATE '" + f.from + "', DATE '" + f.to + "', 0, 2, 0, 0, 0)"),
                  f.rows)
            << f.from << " to " << f.to;
}

namespace {

// One journal entry as the journal writer hands it to SP_SIWAKE_UPD (debit 1101, credit 4101, 10).
std::string EntryUpdate(int rec, const char* date, const char* comment) {
    // Everything except the record, date and comment is fixed and matches the entry in kOneEntry,
    // so a call differs from the stored entry only in what the test varies. The four results are
    // joined into one text. The comment goes into the SQL as it is and must not contain an
    // apostrophe.
    return std::string("SELECT NEWREC || '/' || NEWSWKREC || '/' || NEWSWKNO || '/' || UPREC FROM SP_SIWAKE_UPD(") +
           std::to_string(rec) + ", 1, 1, 0, DATE '" + date + "', 2, 0, 0, 0, 0, 0, ' ', "
           "'', '1101', ' ', ' ', 'a', '', '', 0, 0, 0, 10, 0, 0, 0, "
           "'', '4101', ' ', ' ', 'b', '', '', 0, 0, 0, 10, 0, 0, 0, "
           "10, 0, 0, 0, 0, 0, 0, 't', 0, '', 0, 0, 0, 0, 0, CURRENT_TIMESTAMP, '" + comment + "', '', '', 0, 0, 0, 0, 0, 1)";
}

// REC 1 and 2 are the live entry 1, and REC 3 is a line of entry 2 that is already deleted. The
// debit line has its amounts, names and other side filled in, so that an update with the same
// values counts as unchanged. With the generator at 10 the next entry is 11, and its lines are 2 *
// 11 - 1 = 21 and 22.
const char* const kOneEntry =
    "SET GENERATOR SIWAKE_REC_GEN TO 10;\n"
    "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, SITREC, TAISHAKU, DELFLG, HIZUKE, MNUM, KESSAN, DNUM, SNUM, SCODE, KCODE, HCODE, BCODE, "
    "KNAME, HNAME, BNAME, TAXCODE, NUK, ZEI, R_KCODE, R_HCODE, R_BCODE, R_KNAME, R_HNAME, R_BNAME, R_TAXCODE, R_NUK, R_ZEI, KINGAKU, "
    "ZEIGAKU, TEKTEXT, TORTEXT, AUTCALCU, TAXCALCU, OLDRATE) VALUES (1, 1, 1, 1, 1, 0, DATE '2024-05-01', 2, 0, 0, 0, ' ', '1101', ' ', ' ', "
    "'a', '', '', 0, 10, 0, '4101', ' ', ' ', 'b', '', '', 0, 10, 0, 10, 0, 't', '', 0, 0, 0);\n"
    "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, SITREC, TAISHAKU, DELFLG, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, ZEI) "
    "VALUES (2, 1, 1, 1, 2, 0, DATE '2024-05-01', 2, ' ', '4101', ' ', ' ', 10, 0);\n"
    "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, SITREC, TAISHAKU, DELFLG, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, ZEI) "
    "VALUES (3, 2, 2, 2, 1, 1, DATE '2024-05-01', 2, ' ', '1101', ' ', ' ', 10, 0);\n";

}  // namespace

TEST_F(CashBookSteps, Step204KeepsExchangedEntriesAndPastBalancesByLine) {
    openAfter(200, 1);
    run(204, 204);
    EXPECT_EQ(q("SELECT COUNT(*) || '[' || MAX(HOLDER) || ']' FROM TUSIN_ID"), "1[]");
    EXPECT_EQ(q("SELECT COUNT(*) FROM TESMIRAN_HIKAKU") + "/" + q("SELECT COUNT(*) FROM KANSA_ITEM") + "/" +
                  q("SELECT COUNT(*) FROM ACCTOTALNAME") + "/" + q("SELECT LIST(KGROUP, ',') FROM ACCTOTALNAME WHERE MODIFY = 1"),
              "35/12/38/5900,6200,7300,8290,8400")
        << "the whole chain to 2.0.4";
    exec(kOneEntry);
    // The calls build on one another and cannot be reordered. The last value is the outcome: 0 for
    // a change that was made, -1 for an entry that is deleted, and -2 for one that has been
    // replaced by a newer version.
    EXPECT_EQ(q(EntryUpdate(3, "2024-05-01", "")), "-1/0/1/-1") << "an entry already deleted";
    EXPECT_EQ(q(EntryUpdate(1, "2024-05-01", "checked")), "1/1/1/0") << "only the comment: changed in place";
    // The entry has two lines, and the comment is written to both although the call names only REC
    // 1.
    EXPECT_EQ(q("SELECT LIST(COMMENT, ',') FROM SIWAKE WHERE SWKREC = 1"), "checked,checked");
    EXPECT_EQ(q(EntryUpdate(1, "2024-05-02", "checked")), "21/11/11/0") << "a new date writes a new entry";
    EXPECT_EQ(q("SELECT LIST(REC || ':' || DELFLG || ':' || SWKNO, ',') FROM (SELECT REC, DELFLG, SWKNO FROM SIWAKE "
                "WHERE REC IN (1, 2, 21, 22) ORDER BY REC)"),
              "1:2:11,2:2:11,21:0:11,22:0:11")
        << "the history lines take the new entry number";
    // REC 1 is history by now. The change is refused, and the 21 in the first place tells the
    // caller which line is current.
    EXPECT_EQ(q(EntryUpdate(1, "2024-05-02", "")), "21/0/1/-2") << "a changed entry points at its current line";

    // The monitor by facility entry number and line.
    EXPECT_EQ(q("SELECT LIST(REC, ',') FROM SP_MONITOR_LISTUP(' ', 0, 0, -1, 0, 0, 0, 10)"), "3,21,1");

    // Past balances by A4 line: the common department shares its balance by HAIBUN.
    exec("UPDATE KAMOKUMST SET EXT1_A4 = 7 WHERE KCODE = '4101';\n"
         "INSERT INTO EXTERA4 (REC, KGROUP, SUBREC, KNAME1) VALUES (7, '4100', 1, '売上高');\n"
         "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('00', 'common');\n"
         "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('01', 'one');\n"
         "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('02', 'two');\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '4101', ' ', '00');\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '4101', ' ', '01');\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '4101', ' ', '02');\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, HAIBUN) VALUES (' ', '4101', ' ', '00', -3, 1000, 30);\n"
         "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, BYOSAN) VALUES (' ', '4101', ' ', '01', 1, 100);\n"
         "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, BYOSAN) VALUES (' ', '4101', ' ', '02', 1, 200);\n"
         "INSERT INTO GROUPLIST (GCODE, BCODE) VALUES ('G1', '01');\n"
         "INSERT INTO GROUPLIST (GCODE, BCODE) VALUES ('G1', '02');");
    EXPECT_EQ(q("SELECT MSTREC || '/' || CAST(ZANM03 AS INTEGER) FROM SP_KANENDO_BUMON_ZANDAKA_A4(' ', '00', 1)"), "7/300");
    EXPECT_EQ(q("SELECT COUNT(*) FROM SP_KANENDO_BUMON_ZANDAKA_A4(' ', '00', 0)"), "0") << "no balance of period 15";
    // The group G1 consists of departments 01 and 02, whose budgets in period 1 are 100 and 200,
    // together 300.
    EXPECT_EQ(q("SELECT CAST(YOSAN01 AS INTEGER) FROM SP_KANENDO_BUMON_GROUPZANDAKA(' ', 'G1')"), "300");
    // A line named like its single account carries the account's codes.
    EXPECT_EQ(q("SELECT USERCODE || '|' || KCODE || '|' || KNAME FROM SP_SISANHYO_A4(0, '', '')"), "4101|4101|売上高");

    // Opening-balance rows of a new sub-account: a balance-sheet account with BUMON 1 gets the
    // department ' ' rows only.
    exec("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1101', ' ', ' ');\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1101', ' ', '01');\n"
         "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1101', 'H1', 'sub');");
    // The procedure is called in a script and not through q() because its result does not matter
    // here: what counts are the rows it writes, which the COMMIT of exec() makes visible to the
    // check that follows.
    exec("SELECT OUT_SCODE FROM SP_HOJO_KAMOKUSZ_INS(' ', '1101', 'H1');");
    EXPECT_EQ(q("SELECT LIST('[' || BCODE || ']', ',') FROM KAMOKU_SZ WHERE KCODE = '1101' AND HCODE = 'H1'"), "[ ]");
}

TEST_F(CashBookSteps, Step204GivesRealEstateDataTheirFixedAssetTemplates) {
    openAfter(103, 2, 2);
    // Both template tables are emptied first, so whatever is counted afterwards was written by the
    // steps 105 to 204 and not left over from the chain before them.
    exec("DELETE FROM KS_SETSWK;\nDELETE FROM KS_SETSWK_INIT;");
    AccInf.SITEN = 0;
    run(105, 204);
    // 35 rows numbered from 1 to 35 leave no gap in the numbering.
    EXPECT_EQ(q("SELECT COUNT(*) || '/' || MIN(REC) || '-' || MAX(REC) FROM KS_SETSWK_INIT"), "35/1-35");
    EXPECT_EQ(q("SELECT COUNT(*) FROM KS_SETSWK_INIT WHERE KCODE IS NULL"), "4");
    // Three codes of four digits joined together: 1416, 6202 and 2205, the accounts used with the
    // asset account 1401.
    EXPECT_EQ(q("SELECT RUIKEIKCODE || SYOKYAKU1_KCODE || BAIEKIKCODE FROM KS_SETSWK_INIT WHERE KCODE = '1401'"), "141662022205");
    // The number copied is not fixed by the test; it only has to be more than none. The count
    // comes back as text and is converted for the comparison.
    EXPECT_GT(std::stoi(q("SELECT COUNT(*) FROM KS_SETSWK WHERE SCODE = ' '")), 0) << "copied for the facility ' '";
}
