// The company steps 0.1.1 to 0.2.2 from generation 0, run one by one as the runner runs them: their
// default rows and the stored code they leave (journal totals, head counts, master triggers). The
// tests of the stored code start from a point of the chain made once per build.
#include "dbupdate/updatestep.h"
#include "dbupdate/updatesteps.h"
#include "tests/dbupdate/companychart.h"
#include "tests/dbupdate/dbupdatetest.h"

using namespace dbupdatetest;

namespace {

// The version is the three parts of the step's number run together, so 0.1.1 is 11 and 0.2.2 is
// 22. The list must stay in ascending order: runTo breaks off at the first version above its
// limit, and the chain built from it takes its last entry as the step still to run.
const ChainStep kSteps[] = {{11, w7UserDbUpdate011::UpdateProc}, {12, w7UserDbUpdate012::UpdateProc},
                            {13, w7UserDbUpdate013::UpdateProc}, {14, w7UserDbUpdate014::UpdateProc},
                            {15, w7UserDbUpdate015::UpdateProc}, {20, w7UserDbUpdate020::UpdateProc},
                            {21, w7UserDbUpdate021::UpdateProc}, {22, w7UserDbUpdate022::UpdateProc}};

// Each test calls start() first, since db is null until then. The databases belong to the base
// fixture, which drops them in TearDown, so db is a plain pointer and is not to be deleted here.
class CompanySteps : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        // The same kind of data as the ACCDEF1 row that start() inserts. Both values also go into
        // the cache key of the chain points, so they must be set before start() is called.
        AccInf.DATATYPE = 1;
        AccInf.CODETYPE = 1;
    }
    // The data set of generation 0, brought forward by the steps up to and including `after`
    // (made once per build: the tests of the stored code they leave start there).
    void start(int after = 0) {
        // With after = 0 no step qualifies and the database is built directly from the scripts and
        // rows. With any version of kSteps a copy of the cached point is opened instead. The chart
        // is part of the rows because generation 0 has no accounts and the default rows of the
        // steps name them.
        db = &companyDbAfter({testsupport::schemaScript("companydb.sql"), testsupport::schemaDir() / "gen0" / "companydb-gen0.sql"},
                             "INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, "
                             "ACCTIME, BUMON) VALUES (1, 1, 1, 1, DATE '2024-04-01', DATE '2025-03-31', DATE '2024-04-01', 99, 1, "
                             "0, CURRENT_TIMESTAMP, 1);\nCOMMIT;\n" + UpdateStepChart(),
                             std::vector<ChainStep>(std::begin(kSteps), std::end(kSteps)), after);
        // Remembered so that runTo does not run a second time the steps the copied database has
        // behind it.
        started = after;
    }
    // Runs the steps after the starting point in version order up to and including the one of `last`.
    void runTo(int last) {
        // After start(21), runTo(22) passes over seven entries and runs the step of 0.2.2 alone.
        // The first step that gives another code than kStepOk ends the loop, and the last message
        // shown to the user is added to the failure.
        for (const auto& s : kSteps) {
            if (s.version <= started) continue;
            if (s.version > last) break;
            ASSERT_EQ(s.proc(), kStepOk) << "step " << s.version << (ui.shown.empty() ? "" : "\n" + ui.shown.back().text);
        }
    }
    std::string q(const std::string& sql) {
        // A fresh attachment for each query, closed on return, so the query sees what the steps
        // and scripts have committed and holds nothing open during the next step. The value comes
        // back trimmed, or as "<no row>" when the query finds nothing.
        db::Attachment a = db->attach();
        return scalar(a, sql);
    }
    testsupport::TestDatabase* db = nullptr;
    int started = 0;
};

}  // namespace

TEST_F(CompanySteps, FromGenerationZeroTheStepsRunCleanAndWriteTheirDefaultRows) {
    // Starts without a cached point, so the seven steps up to 0.2.1 run in this process. Step
    // 0.2.2 is left out because it writes some of these defaults anew; it has a test of its own.
    start();
    runTo(21);
    EXPECT_EQ(q("SELECT COUNT(*) FROM KS_SETSWK_INIT"), "70");
    EXPECT_EQ(q("SELECT COUNT(*) FROM KS_SETSWK_INIT WHERE KCODE IS NULL"), "8");
    EXPECT_EQ(q("SELECT MIN(REC) || '-' || MAX(REC) FROM KS_SETSWK_INIT"), "1-70") << "numbered by the trigger";
    // Three account codes of four digits run together: 1608, 1608 and 2205.
    EXPECT_EQ(q("SELECT BAISONKCODE || JYOSONKCODE || BAIEKIKCODE FROM KS_SETSWK_INIT WHERE ACCGROUP = 2 AND KCODE = '1401'"),
              "160816082205");
    EXPECT_EQ(q("SELECT COUNT(*) FROM KS_SETSWK WHERE SCODE = ' '"), "31") << "the facility that was there before";
    // The count and the highest number differ because CF_REC is neither unique nor without gaps;
    // the next check finds one number on four rows.
    EXPECT_EQ(q("SELECT COUNT(*) || '/' || MAX(CF_REC) FROM CASHFMKU"), "491/499");
    EXPECT_EQ(q("SELECT COUNT(*) FROM CASHFMKU WHERE CF_REC = 97"), "4");
    EXPECT_EQ(q("SELECT COUNT(*) || '/' || SUM(CM_KIND) FROM CASHFMST"), "102/59");
    // The last part is three one-digit columns side by side: CM_DEL 1, CM_MKU 0 and CM_MARGIN 0.
    EXPECT_EQ(q("SELECT CM_GROUP || ',' || CM_ORDER || ',' || CM_DEL || CM_MKU || CM_MARGIN FROM CASHFMST WHERE CM_REC = 58"),
              "60,1,100");
    // The two counts are joined as text, so "11" means one row in each table, not eleven in all.
    EXPECT_EQ(q("SELECT COUNT(*) FROM KANSA") + q("SELECT COUNT(*) FROM KANSA_ITEM"), "11");
    EXPECT_EQ(q("SELECT GDNAM FROM GENKADIV WHERE CODE = 6"), "リース期間定額法");
    // Seven steps have run and the table still holds a single row, so a step replaces the version
    // and does not add to it.
    EXPECT_EQ(q("SELECT COUNT(*) || ':' || MAX(MAJOR || '.' || MINOR1 || '.' || MINOR2) FROM ACCVERSION"), "1:0.2.1");
    EXPECT_EQ(q("SELECT KESSAN_KIKAN || ',' || SDAI_HASUU3 FROM ACCDEF1"), "-1,0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME STARTING WITH 'SWKDIC_'"), "0");
}

TEST_F(CompanySteps, AJournalRowMovesTheTotalsAsItsSideAndStateSay) {
    // The stored code under test is there after step 0.1.1, so the later steps are not needed.
    start(11);
    db->runScript(
        "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES (' ', '1401', ' ', '01', 5);\n"
        "INSERT INTO KAMOKU_TAX (SCODE, BCODE, KKUBUN, MNUM) VALUES (' ', ' ', 2, 5);\n"
        "INSERT INTO KAMOKU_TAX (SCODE, BCODE, KKUBUN, MNUM) VALUES (' ', '01', 2, 5);\n"
        "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, ZEI, TAXUH) "
        "VALUES (1, 1, 1, DATE '2024-08-01', 5, ' ', '1401', ' ', '01', 1000, 100, 2);\n"
        "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, ZEI, TAXUH) "
        "VALUES (2, 1, 2, DATE '2024-08-01', 5, ' ', '1401', ' ', '01', 300, 30, 2);\nCOMMIT;\n");
    const char* totals = "SELECT KAR_NUK || '/' || KAR_TAX || '/' || KAS_NUK || '/' || KAS_TAX FROM KAMOKU_MS WHERE BCODE = '01'";
    EXPECT_EQ(q(totals), "1000.0000/100.0000/300.0000/30.0000");
    EXPECT_EQ(q("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '"), "1") << "the debit row counts the entry";
    EXPECT_EQ(q("SELECT KAR || '/' || KAS FROM KAMOKU_TAX WHERE BCODE = ' '"), "100.0000/30.0000")
        << "BUMON 1: the tax of every department on ' '";
    db->runScript("UPDATE SIWAKE SET DELFLG = 1 WHERE REC = 1;\nUPDATE SIWAKE SET DELFLG = 2 WHERE REC = 2;\nCOMMIT;\n");
    EXPECT_EQ(q(totals), "0.0000/0.0000/0.0000/0.0000");
    EXPECT_EQ(q("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = ' '"), "0");
    db->runScript("UPDATE SIWAKE SET DELFLG = 0;\nCOMMIT;\n");
    EXPECT_EQ(q(totals), "1000.0000/100.0000/0.0000/0.0000") << "a replaced row comes back, a deleted one does not";
    db->runScript("UPDATE SIWAKE SET NUK = 5000 WHERE REC = 1;\nUPDATE ACCDEF1 SET BUMON = 2;\n"
                  "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, ZEI, TAXUH) "
                  "VALUES (3, 2, 1, DATE '2024-08-02', 5, ' ', '1401', ' ', '01', 10, 1, 2);\nCOMMIT;\n");
    EXPECT_EQ(q(totals), "1010.0000/101.0000/0.0000/0.0000") << "a change of a valid row is not followed";
    // Read as a plain field the amount has no decimals; the "1.0000" form above comes from joining
    // it to text inside the database.
    EXPECT_EQ(q("SELECT KAR FROM KAMOKU_TAX WHERE BCODE = '01'"), "1") << "BUMON 2: on the row's department";
}

TEST_F(CompanySteps, HeadCountsOfThreeYearsSideBySide) {
    start(11);
    // A year has sixteen period numbers and every fourth belongs to no month, so month 4 is period
    // 5 and month 12 is period 15. Earlier years lie 16 and 32 lower: -11 is month 4 of the prior
    // year, -31 and -17 are months 1 and 12 of the year before that. Period 4, with its 9, must
    // show up in no month.
    db->runScript("INSERT INTO ACCDEF5 (SCODE, BCODE, MNUM, NUM1) VALUES (' ', ' ', 5, 3);\n"
                  "INSERT INTO ACCDEF5 (SCODE, BCODE, MNUM, NUM1) VALUES (' ', '01', 5, 4);\n"
                  "INSERT INTO ACCDEF5 (SCODE, BCODE, MNUM, NUM1) VALUES (' ', ' ', -11, 6);\n"
                  "INSERT INTO ACCDEF5 (SCODE, BCODE, MNUM, NUM1) VALUES (' ', ' ', -31, 7);\n"
                  "INSERT INTO ACCDEF5 (SCODE, BCODE, MNUM, NUM1) VALUES (' ', ' ', -17, 8);\n"
                  "INSERT INTO ACCDEF5 (SCODE, BCODE, MNUM, NUM1) VALUES (' ', ' ', 4, 9);\nCOMMIT;\n");
    // Empty codes take in every department, so month 4 gives 3 + 4 = 7. The COALESCE turns the
    // null of a month without rows into -1, as a null would blank out the whole joined text.
    EXPECT_EQ(q("SELECT T_NINZU4 || '/' || Z_NINZU4 || '/' || ZZ_NINZU1 || '/' || ZZ_NINZU12 || '/' || "
                "COALESCE(T_NINZU3, -1) || '/' || COALESCE(T_NINZU5, -1) FROM SP_MB_SELECT_SYUGYOU('', '')"),
              "7/6/7/8/-1/-1");
    EXPECT_EQ(q("SELECT T_NINZU4 FROM SP_MB_SELECT_SYUGYOU(' ', '01')"), "4");
}

TEST_F(CompanySteps, ANewFacilityIsPreparedAndDeletedMastersLetGoOfTheDictionaries) {
    start(15);
    // The department must exist before the facility is inserted, because the new facility takes
    // over the departments already there.
    db->runScript("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('01', 'B1');\n"
                  "INSERT INTO SISETUMST (SCODE, SNAME, BUMEX) VALUES ('1', 'S1', 1);\nCOMMIT;\n");
    // One row for each account of UpdateStepChart, which lists 37. Adding an account there changes
    // this number.
    EXPECT_EQ(q("SELECT COUNT(*) FROM KAMOKU_SZ WHERE SCODE = '1'"), "37");
    // Two counts side by side, 50 rows in each table.
    EXPECT_EQ(q("SELECT COUNT(*) FROM TORDICTI WHERE SCODE = '1'") + q("SELECT COUNT(*) FROM SWKDICTI WHERE SCODE = '1'"),
              "5050");
    // Three years of sixteen periods: from -31 to 16 is 48 numbers, so none is left out.
    EXPECT_EQ(q("SELECT COUNT(*) || '/' || MIN(MNUM) || '/' || MAX(MNUM) FROM ACCDEF5 WHERE SCODE = '1'"), "48/-31/16");
    EXPECT_EQ(q("SELECT COUNT(*) FROM KS_SETSWK WHERE SCODE = '1'"), "31");
    EXPECT_EQ(q("SELECT LIST(BCODE) FROM SISETUBUM WHERE SCODE = '1'"), "01") << "every department but the blank one";
    EXPECT_EQ(q("SELECT COUNT(*) FROM KAMOKU_TAX WHERE SCODE = '1'"), "32");

    // The references are committed before the masters they name are deleted, so the delete
    // triggers find them. The sub-account and the department are deleted; account 1401 stays.
    db->runScript("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1401', '1', 'H1');\n"
                  "INSERT INTO SWKDIC (REC, SCODE, L_KCODE, L_HCODE, L_BCODE, R_KCODE, R_HCODE, R_BCODE) "
                  "VALUES (1, '1', '1401', '1', '01', '1402', ' ', '01');\n"
                  "INSERT INTO KANSA_ITEM (REC, MOT_KCODE, MOT_HCODE, MOT_BCODE) VALUES (2, '1401', '1', '01');\nCOMMIT;\n"
                  "DELETE FROM HOJOMST WHERE KCODE = '1401' AND HCODE = '1';\n"
                  "DELETE FROM SISETUBUM WHERE BCODE = '01';\nDELETE FROM BUMONMST WHERE BCODE = '01';\nCOMMIT;\n");
    // The brackets keep the three blanks from being trimmed away. Each deleted code is replaced by
    // a single blank, not by null, which would make the joined text null.
    EXPECT_EQ(q("SELECT '[' || L_HCODE || L_BCODE || R_BCODE || ']' FROM SWKDIC"), "[   ]");
    EXPECT_EQ(q("SELECT '[' || MOT_KCODE || MOT_HCODE || MOT_BCODE || ']' FROM KANSA_ITEM WHERE REC = 2"), "[1401  ]");
    EXPECT_EQ(q("SELECT COUNT(*) || HNAME FROM HOJOLOG GROUP BY HNAME"), "1H1");
}

TEST_F(CompanySteps, AnOpeningBalanceMovesThePriorYearBalanceBeforeTheStartMonth) {
    start(15);
    // Start month 4 is period 5, so the period before it is 4. The row of period 0 is there to
    // show that the balance goes to that one period: it stays null, read here as -1.
    db->runScript("UPDATE ACCDEF1 SET KAISINO = 4;\n"
                  "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1401', ' ', ' ');\n"
                  "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES (' ', '1401', ' ', ' ', 4);\n"
                  "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES (' ', '1401', ' ', ' ', 0);\nCOMMIT;\n"
                  "UPDATE KAMOKU_SZ SET KAISIZAN = 700;\nCOMMIT;\n");
    EXPECT_EQ(q("SELECT LIST(MNUM || ':' || COALESCE(NUKIZAN, -1)) FROM KAMOKU_PZ"), "4:700.0000,0:-1.0000");
}

TEST_F(CompanySteps, AProbeThatMeetsADatabaseErrorFailsTheStepBeforeAnyScript) {
    start();
    // The step opens the data set through DataDir, so a folder that does not exist makes its first
    // look at the database fail. q() goes through db and is not affected.
    SystemDef.DataDir = (root.path() / "no-such-data").string();
    EXPECT_EQ(w7UserDbUpdate011::UpdateProc(), kStepScriptFailed);
    SystemDef.DataDir = db->folder().string();
    EXPECT_EQ(q("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'KS_SETSWK_INIT'"), "1");
    EXPECT_EQ(q("SELECT MINOR1 FROM ACCVERSION"), "0") << "nothing ran";
}

TEST_F(CompanySteps, Step022RestructuresTheAccountMasterAndWritesTheBreakdownTables) {
    start(21);
    runTo(22);
    // IS DISTINCT FROM also counts a row where just one of the two groups is null, which a plain
    // <> would pass over.
    EXPECT_EQ(q("SELECT COUNT(*) FROM KAMOKUMST WHERE GROUPM0 IS DISTINCT FROM GROUPM1"), "0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM KS_SETSWK_INIT") + "/" + q("SELECT MIN(REC) FROM KS_SETSWK_INIT"), "70/1")
        << "the defaults anew, numbered from the reset generator";
    EXPECT_EQ(q("SELECT COUNT(*) || '/' || MAX(CF_REC) FROM CASHFMKU"), "491/499");
    EXPECT_EQ(q("SELECT LIST(REC) FROM AO_RISI"), "1,2");
    // The first three counts are one row each and read as "111"; 4, 12 and 0 follow after the
    // slashes.
    EXPECT_EQ(q("SELECT COUNT(*) FROM UTIWAKE05_INI") + q("SELECT COUNT(*) FROM UTIWAKE14B") +
                  q("SELECT COUNT(*) FROM UTIWAKE17_TITLE") + "/" + q("SELECT COUNT(*) FROM UTIWAKE09B") + "/" +
                  q("SELECT COUNT(*) FROM UTIWAKE10B") + "/" + q("SELECT COUNT(*) FROM UTIWAKE01"),
              "111/4/12/0");
    EXPECT_EQ(q("SELECT SOUGAKU_KEI FROM UTIWAKE14B"), "0");
    EXPECT_EQ(q("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"), "0.2.2");

    // A database that has GROUPM0 gets the version row alone: its charts stay.
    db->runScript("INSERT INTO CHARTINF (OPCODE) VALUES (7);\nCOMMIT;\n");
    ASSERT_EQ(w7UserDbUpdate022::UpdateProc(), kStepOk);
    EXPECT_EQ(q("SELECT COUNT(*) FROM CHARTINF"), "1");
}

TEST_F(CompanySteps, TheDepartmentTrialBalanceDistributesTheCommonDepartment) {
    start(22);
    // HAIBUN05 is the rate of period 5 in percent, kept on the balance row of each department.
    // Department '00' is the common one, whose 555 and 10 are to be shared out; '01' takes 30
    // percent.
    db->runScript(
        "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('00', 'C');\n"
        "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('01', 'D1');\n"
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, HAIBUN05) VALUES (' ', '5606', ' ', '01', 30);\n"
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, HAIBUN05) VALUES (' ', '5606', ' ', '00', 0);\n"
        "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, KAR_NUK, KAR_TAX) VALUES (' ', '5606', ' ', '01', 5, 1000, 100);\n"
        "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, KAR_NUK, KAS_NUK) VALUES (' ', '5606', ' ', '00', 5, 555, 10);\n"
        "COMMIT;\n");
    // tax 1 leaves the tax out and 0 adds it; hibun 1 shares out the common department and 0 does
    // not.
    const auto row = [&](int tax, int hibun, const char* dept) {
        return q("SELECT KAR05 || '/' || KAS05 || '/' || HOJCNT || '/' || TAISHAKU FROM SP_SISANHYO_BUMON(" +
                 std::to_string(tax) + ", " + std::to_string(hibun) + ", ' ', '" + dept + "') WHERE KCODE = '5606'");
    };
    // 30 percent of 555 is 166.5, rounded to 167, which gives 1167; 30 percent of 10 gives the 3.
    EXPECT_EQ(row(1, 1, "01"), "1167.0000/3.0000/0/1") << "own 1000 plus 30 % of 555 and of 10, half up";
    // Only the tax of 100 on the department's own row is added. The common row has no KAR_TAX, so
    // the share stays 167.
    EXPECT_EQ(row(0, 1, "01"), "1267.0000/3.0000/0/1") << "with tax";
    EXPECT_EQ(row(1, 0, "01"), "1000.0000/0.0000/0/1") << "no distribution";
    EXPECT_EQ(row(1, 1, "00"), "0.0000/0.0000/0/1") << "a common department with rate 0 keeps nothing";
    db->runScript("UPDATE KAMOKU_SZ SET HAIBUN05 = 100 WHERE BCODE = '00';\nCOMMIT;\n");
    EXPECT_EQ(row(1, 1, "00"), "555.0000/10.0000/0/1");
}

TEST_F(CompanySteps, TheMedicalPriorYearReaderBreaksOnAccountAndALongDepartmentCode) {
    start(22);
    // Periods -15 and 0 are the first and last of the prior year, and -32 is the last of the year
    // three back. They come out as Z_ZAN1, Z_ZAN16 and ZZZ_ZAN16.
    db->runScript(
        "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('000001', 'D1');\n"
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1401', ' ', '000001');\n"
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1402', ' ', '000001');\n"
        "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, ZEIGAKU) VALUES (' ', '1401', ' ', '000001', -15, 100, 8);\n"
        "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, ZEIGAKU) VALUES (' ', '1401', ' ', '000001', 0, 300, 24);\n"
        "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, ZEIGAKU) VALUES (' ', '1402', ' ', '000001', -32, 50, 0);\n"
        "COMMIT;\n");
    // Last argument 0 adds the tax: 100 + 8 = 108 and 300 + 24 = 324. The six-digit department
    // code must come back whole.
    EXPECT_EQ(q("SELECT LIST(KCODE || ':' || BCODE || ':' || COALESCE(Z_ZAN1, 0) || ':' || COALESCE(Z_ZAN16, 0) || ':' || "
                "COALESCE(ZZZ_ZAN16, 0)) FROM SP_MB_SELECT_KANENDOZAN(' ', '000001', 0)"),
              "1401:000001:108.0000:324.0000:0.0000,1402:000001:0.0000:0.0000:50.0000");
    // Last argument 1 leaves the tax out. There is no COALESCE here, so the text of 1402, which
    // has no value in that period, is null and LIST drops it.
    EXPECT_EQ(q("SELECT LIST(KCODE || ':' || Z_ZAN1) FROM SP_MB_SELECT_KANENDOZAN(' ', '', 1)"), "1401:100.0000");
}

TEST_F(CompanySteps, TheReconciliationPagesFromALineAndSumsTheReconciledBalance) {
    start(12);
    std::string rows;
    // Four lines of 100 on 11 to 14 April, numbered like their day. The date is made by appending
    // one digit, so the loop cannot go past 9.
    for (int i = 1; i <= 4; ++i)
        rows += "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, NUK) VALUES (" +
                std::to_string(i) + ", " + std::to_string(i) + ", " + std::to_string(i) + ", 1, DATE '2024-04-1" +
                std::to_string(i) + "', 1, ' ', '1401', 100);\n";
    db->runScript(rows + "COMMIT;\n");
    // Reads backwards from entry 3 on 13 April. That line has count 1 and is skipped, so entries 2
    // and 1 follow with counts 2 and 3.
    EXPECT_EQ(q("SELECT LIST(SWKNO || ':' || RECORDCNT) FROM SP_TOUZACHOSEIHYO_LISTUP(0, '', '1401', '', '', 1, 0, "
                "DATE '2024-04-01', DATE '2024-04-13', 3, 1, 0, 1, 2)"),
              "2:2,1:3")
        << "the anchor line qualifies and is skipped by the offset; two lines at most";
    // Reads forwards from entry 2 on 12 April. With offset 0 the starting line is included, and a
    // line limit of 0 does not cut the list.
    EXPECT_EQ(q("SELECT LIST(SWKNO) FROM SP_TOUZACHOSEIHYO_LISTDOWN(0, '', '1401', '', '', 1, 0, "
                "DATE '2024-04-12', DATE '2024-04-30', 2, 1, 0, 0, 0)"),
              "2,3,4");
    // From an opening 1000 all four lines of 100 are taken off, leaving 600. In the next query,
    // which names a line, only two are taken off, leaving 800.
    EXPECT_EQ(q("SELECT ZANDAKA FROM SP_TOUZACHOSEIHYO_ZENZAN(0, 1, '', '1401', '', '', 1, 1, DATE '2024-04-30', 0, 1, 0, 0, 1000)"),
              "600") << "each line counted on the other side";
    EXPECT_EQ(q("SELECT ZANDAKA FROM SP_TOUZACHOSEIHYO_ZENZAN(0, 0, '', '1401', '', '', 1, 1, DATE '2024-04-30', 0, 1, 3, 1, 1000)"),
              "800") << "up to the given line";
}

TEST_F(CompanySteps, TheOpeningBalanceListShowsAnAccountWithSubAccountsByThemAlone) {
    start(22);
    db->runScript("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1401', '1', 'H1');\n"
                  "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1401', ' ', ' ', 0);\n"
                  "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1401', '1', ' ', 40);\n"
                  "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1402', ' ', ' ', 70);\n"
                  "COMMIT;\n");
    // The blank row of 1401 is left out because the account has a sub-account, while 1402 has none
    // and shows its own row. The -1 stands for a null BUMONZAN.
    EXPECT_EQ(q("SELECT LIST(KCODE || '/' || HCODE || '/' || KAISIZAN || '/' || COALESCE(BUMONZAN, -1)) "
                "FROM SP_KAISIZAN_LIST(' ', '')"),
              "1401/1/40.0000/-1.0000,1402/ /70.0000/-1.0000");
    // The count must follow the same rule as the list: three balance rows, two lines.
    EXPECT_EQ(q("SELECT RECCOUNT FROM SP_KAISIZAN_COUNT(' ', '')"), "2");
}
