// Generation 0 of each database, brought forward by every update step through the real runner,
// has the metadata of the 12.0.0 installation databases.
#include "dbupdate/systemstep.h"
#include "dbupdate/updaterunner.h"
#include "platform/text.h"
#include "tests/dbupdate/companychart.h"
#include "tests/dbupdate/dbupdatetest.h"
#include "tests/dbupdate/metadata.h"

#include <algorithm>

using namespace dbupdatetest;

namespace {

// One data set kind. The datatype and codetype pair goes both into the ACCDEF1 row and into
// AccInf; procs names the script that only the template loads, because generation 0 must get the
// same objects from the update steps.
struct Kind {
    const char* name;
    int datatype;
    const char* procs;
    int codetype = 1;
};

// Builds the script with the one ACCDEF1 row and the accounts the steps rely on. It serves twice:
// as the rows of generation 0 before the update, and on the template after its metadata has been
// read.
std::string accDef(int datatype, int codetype) {
    return "INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, ACCTIME) "
           "VALUES (1, " + std::to_string(datatype) + ", " + std::to_string(codetype) + ", 1, DATE '2024-04-01', DATE '2025-03-31', DATE '2024-04-01', "
           "99, 1, 0, CURRENT_TIMESTAMP);\nCOMMIT;\n" + UpdateStepChart() +
           // Individuals depreciate on 6202, which step 2.0.0 puts into their fixed-asset journal settings.
           (datatype == 2 ? "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES "
                            "('6202', '6202', '6200', '6200', 'K6202', 1, 'P');\nCOMMIT;\n"
                          : "");
}

class Generation : public UpdateTest, public ::testing::WithParamInterface<Kind> {
protected:
    // The base goes first, since SystemDef.SqlDir is read only after it has run.
    void SetUp() override {
        UpdateTest::SetUp();
        assembleUpdateFiles(SystemDef.SqlDir);
    }
    // Reads through an attachment of its own that ends with the call, so no connection to the
    // database stays open between checks.
    std::vector<std::string> metadataOf(testsupport::TestDatabase& d) {
        db::Attachment a = d.attach();
        return metadataLines(a);
    }
};

// A facility and an account added to a data set: its triggers prepare them. A fixed-asset
// account with a sub-account and a department exist before the facility; a second fixed-asset
// account follows it.
void expectNewFacilityAndAccountPrepared(testsupport::TestDatabase& d) {
    // The order of the inserts is part of the test: account 1450, its sub-account and department
    // T1 must be there when facility T9 arrives, and 1460 must come after it. The commit makes the
    // rows visible to the attachment opened next.
    d.runScript("INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) "
                "VALUES ('1450', '1450', '1450', '1450', '1450', 'T1450', 1, 'B');\n"
                "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1450', '001', 'S1');\n"
                "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('T1', 'D1');\n"
                "INSERT INTO SISETUMST (SCODE, SNAME, BUMEX) VALUES ('T9', 'F9', 1);\n"
                "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) "
                "VALUES ('1460', '1460', '1460', '1460', '1460', 'T1460', 1, 'B');\n"
                "COMMIT;\n");
    db::Attachment a = d.attach();
    // Pairs of a query and its expected single value. Where the number of rows depends on the
    // chart, the query compares two counts and answers 'all'. The KAMOKU_SZ count leaves 1460 out
    // on the right side only, so a row for 1460 under T9 would make the counts differ. In
    // "48/-31/16" the numbers from -31 to 16 are exactly 48, so distinct values leave no gap.
    const char* const checks[][2] = {
        {"SELECT COUNT(*) FROM HOJOMST WHERE KCODE IN ('1450', '1460') AND HCODE = ' '", "2"},
        {"SELECT IIF((SELECT COUNT(*) FROM KAMOKU_SZ WHERE SCODE = 'T9' AND BCODE = ' ') = "
         "(SELECT COUNT(*) FROM KAMOKUMST K JOIN HOJOMST H ON H.KCODE = K.KCODE WHERE K.USE = 1 AND K.KCODE <> '1460'), 'all', 'not all') "
         "FROM RDB$DATABASE",
         "all"},
        {"SELECT LIST(IIF(HCODE = ' ', 'own', HCODE), ',') FROM (SELECT HCODE FROM KAMOKU_SZ WHERE SCODE = 'T9' AND KCODE = '1450' "
         "ORDER BY HCODE)",
         "own,001"},
        {"SELECT COUNT(*) FROM KAMOKU_TAX WHERE SCODE = 'T9' AND BCODE = ' '", "32"},
        {"SELECT COUNT(*) || '/' || MIN(TEXT) FROM TORDICTI WHERE SCODE = 'T9' AND SORTCODE = 1", "1/あ"},
        {"SELECT COUNT(*) FROM TORDICTI WHERE SCODE = 'T9'", "50"},
        {"SELECT COUNT(*) FROM SWKDICTI WHERE SCODE = 'T9'", "50"},
        {"SELECT COUNT(*) FROM KS_TRANSSWK WHERE SCODE = 'T9'", "1"},
        {"SELECT COUNT(*) FROM KS_SETSWK WHERE SCODE = 'T9' AND KCODE = '1450'", "1"},
        {"SELECT COUNT(*) || '/' || MIN(MNUM) || '/' || MAX(MNUM) FROM ACCDEF5 WHERE SCODE = 'T9' AND BCODE = ' '", "48/-31/16"},
        {"SELECT COUNT(*) FROM YOSOKUINF WHERE SCODE = 'T9' AND BCODE = ' '", "1"},
        {"SELECT IIF((SELECT COUNT(*) FROM SISETUBUM WHERE SCODE = 'T9') = (SELECT COUNT(*) FROM BUMONMST WHERE BCODE <> ' '), "
         "'all', 'not all') FROM RDB$DATABASE",
         "all"},
        {"SELECT IIF((SELECT COUNT(*) FROM KS_SETSWK WHERE KCODE = '1460') = (SELECT COUNT(*) FROM SISETUMST), 'all', 'not all') "
         "FROM RDB$DATABASE",
         "all"},
    };
    // A mismatch does not end the loop, and the query is printed with it, so one run shows every
    // table that was not prepared.
    for (const auto& c : checks) EXPECT_EQ(scalar(a, c[0]), c[1]) << c[0];
}

}  // namespace

TEST_P(Generation, EveryCompanyStepBringsGenerationZeroToTheTemplate) {
    const Kind k = GetParam();
    // The gen0 script runs on top of companydb.sql, and the accDef rows are in place before the
    // first step.
    auto& gen0 = companyDb({testsupport::schemaScript("companydb.sql"), testsupport::schemaDir() / "gen0" / "companydb-gen0.sql"},
                           accDef(k.datatype, k.codetype));
    // Repeats the pair stored in ACCDEF1; both must agree before the connect and the run.
    AccInf.DATATYPE = k.datatype;
    AccInf.CODETYPE = k.codetype;
    ASSERT_TRUE(DM->fnAccDatConnected("", SystemDef.DataDir, false));
    TDbUpdateRunner runner;
    // The 1 selects the company steps, where the system test below passes 0. The version is left
    // empty, so the connection above must already be open for it to be found.
    runner.PrepareUpdate(1, "");
    ASSERT_EQ(runner.FirstPending, 0) << "generation 0 is older than every step";
    // The text after the comparison is built only on failure: the last box shown, if there was
    // one, and the error log.
    ASSERT_EQ(runner.Execute(nullptr), ui::mrOk) << (ui.shown.empty() ? "" : ui.shown.back().text + "\n" + ui.shown.back().details)
                                                 << coretest::slurp(fs::path(SystemDef.LogDir) / "ErrDataup.txt");
    // The data module is dropped here; the checks below use attachments of their own.
    dm.reset();
    {
        db::Attachment a = gen0.attach();
        EXPECT_EQ(scalar(a, "SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"), "12.0.0");
    }
    // The template is made from the installation scripts alone and no step runs on it, so it is an
    // independent measure of the result.
    auto& tmpl = add({testsupport::schemaScript("companydb.sql"), testsupport::schemaScript("company-procs.sql"),
                      testsupport::schemaScript(k.procs)},
                     "template.fdb");
    const auto got = metadataOf(gen0);
    const auto want = metadataOf(tmpl);
    // Two empty lists would compare equal; the lower bound rules that out.
    EXPECT_GT(want.size(), 500u);
    // The vectors must match in order as well as content, and a failure prints only the
    // difference.
    EXPECT_TRUE(got == want) << metadataDiff(got, want);
    {
        SCOPED_TRACE("updated data set");
        expectNewFacilityAndAccountPrepared(gen0);
    }
    {
        SCOPED_TRACE("new data set");
        // The template was built without the accDef rows, so they are added before the facility
        // and account inserts that build on them.
        tmpl.runScript(accDef(k.datatype, k.codetype));
        expectNewFacilityAndAccountPrepared(tmpl);
    }
}

// One suite per kind, so that each stays within the time limit on a loaded machine.
INSTANTIATE_TEST_SUITE_P(Corporation, Generation, ::testing::Values(Kind{"corporation", 1, "company-general.sql"}),
                         [](const auto& info) { return std::string(info.param.name); });
// The only kind with a procedure script other than company-general.sql.
INSTANTIATE_TEST_SUITE_P(Medical, Generation, ::testing::Values(Kind{"medical", 3, "company-medical.sql"}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Individual, Generation, ::testing::Values(Kind{"individual", 2, "company-general.sql", 1}),
                         [](const auto& info) { return std::string(info.param.name); });
// Differs from Individual only in codetype, 2 instead of the 1 given there; datatype 2 makes
// accDef add account 6202 for both.
INSTANTIATE_TEST_SUITE_P(RealEstate, Generation, ::testing::Values(Kind{"realestate", 2, "company-general.sql", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes over SetUp and metadataOf for a test without parameters. Tests on this class must use
// TEST_F and must not call GetParam, which googletest permits only in parameterized tests.
class SystemGeneration : public Generation {};

namespace {

// Rows of generation 0 that the steps convert.
const char* const kSystemRows =
    "INSERT INTO JOBCONTROL VALUES (500, 1, 0);\n"
    "INSERT INTO JOBCONTROL VALUES (500, 11, 3);\n"
    "INSERT INTO JOBCONTROL VALUES (1500, 12, 0);\n"
    "INSERT INTO JOBCONTROL VALUES (1500, 0, 0);\n"
    "INSERT INTO JOBCONTROL VALUES (1500, 10, 5);\n"
    "INSERT INTO SYSDEF (OPCODE, DICTEKAUTO, DICTORAUTO) VALUES (10001, 0, 2);\n"
    "INSERT INTO SYSREG (OPCODE, SCODE, STYPE, STEXT) VALUES (10001, '取引先項目の入力区分', '整数', '1');\n"
    "INSERT INTO SYSTEMINI (REC, RESERVE1, RESERVE2, RESERVE4, SSTR) VALUES (10, 1, 5, 7, 'NAME=山田商店' || ASCII_CHAR(13) || 'TEL=03-1234');\n"
    "INSERT INTO DATALIST (REC, PASNAME) VALUES (1, '/srv/data/0001');\n"
    "COMMIT;\n";

// Returns the first column of each row as text, in the order the query gives, so a caller that
// compares lists needs an ORDER BY. NULL becomes "<null>" to differ from an empty string.
std::vector<std::string> rowsOf(db::Attachment& a, const std::string& sql) {
    std::vector<std::string> out;
    db::Transaction tr(a);
    tr.start();
    db::Statement s(tr, sql);
    s.execute();
    while (s.fetch()) out.push_back(s.field(0).isNull() ? "<null>" : s.field(0).asStringTrimmed());
    s.close();
    // The commit also keeps what a selected procedure has written; the SP_DATALIST_INSERT check
    // below depends on it.
    tr.commit();
    return out;
}

}  // namespace

TEST_F(SystemGeneration, EverySystemStepBringsGenerationZeroToTheTemplate) {
    auto& gen0 = systemDb({testsupport::schemaScript("sysdb.sql"), testsupport::schemaDir() / "gen0" / "sysdb-gen0.sql"},
                          kSystemRows);
    // A long operator name: the memo of 11.0.1 and 12.0.0 is cut within 127 bytes.
    SystemDef.OpName.clear();
    // The character takes two bytes in CP932, so 70 of them make 140 and exceed 127 even without
    // the rest of the memo. As 127 is odd, a cut counted in bytes alone could fall inside a
    // character.
    for (int i = 0; i < 70; ++i) SystemDef.OpName += "経";
    TDbUpdateRunner runner;
    ASSERT_TRUE(DM->fnAccDefConnected("", true));
    runner.PrepareUpdate(0, "");  // no VERSION row yet: 0.0.0
    ASSERT_EQ(runner.FirstPending, 0);
    // The lambda runs only on failure and gathers every box shown, not just the last, followed by
    // the error log.
    ASSERT_EQ(runner.Execute(nullptr), ui::mrOk) << [this] {
        std::string all;
        for (const auto& m : ui.shown) all += m.text + "\n" + m.details + "\n";
        all += coretest::slurp(fs::path(SystemDef.LogDir) / "ErrDataup.txt");
        return all;
    }();
    dm.reset();
    {
        db::Attachment a = gen0.attach();
        EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM VERSION"), "18") << "each step its own row";
        EXPECT_EQ(scalar(a, "SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM VERSION ORDER BY REC DESC"), "12.0.0");
        std::vector<std::string> versions;
        // The expected versions come from the step list itself, so the rows must follow it in
        // number and order by REC.
        for (const auto& st : SystemDbUpdateSteps()) versions.push_back(VersionText(VersionOf(st)));
        EXPECT_EQ(rowsOf(a, "SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM VERSION ORDER BY REC"), versions);
        for (const auto& memo : rowsOf(a, "SELECT MEMO FROM VERSION WHERE MAJOR >= 11 ORDER BY REC")) {
            // The limit counts CP932 bytes, so the memo is converted before it is measured.
            EXPECT_LE(text::toCp932(memo).size(), 127u) << memo;
            EXPECT_NE(memo.find(",1,経経経"), std::string::npos) << memo;
        }
        // Each string joins name, sign, start year and YEAROFFSET: "令和R20192019" is 令和, R, 2019
        // and 2019.
        EXPECT_EQ(rowsOf(a, "SELECT GNAME || GSIGN || EXTRACT(YEAR FROM STARTDATE) || YEAROFFSET FROM GENGO ORDER BY STARTDATE"),
                  (std::vector<std::string>{"明治M18681868", "大正T19121912", "昭和S19261926", "平成H19891989",
                                            "令和R20192019"}));
        EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM DATAPLACEMAN"), "100");
        EXPECT_EQ(scalar(a, "SELECT NAME || '|' || PATH FROM DATAPLACEMAN WHERE REC = 0"), dbupdate::DataPlaceName(SystemDef.SysDir) + "|" + SystemDef.SysDir);
        // A NULL in a SQL || chain makes the whole result NULL, so "6||" also shows that NAME is
        // empty and not NULL.
        EXPECT_EQ(scalar(a, "SELECT ORDERKBN || '|' || NAME || '|' || PATH FROM DATAPLACEMAN WHERE REC = 5"),
                  "6||" + SystemDef.SysDir + "05");
        // The sort is on the joined text, which puts "1500" before "500".
        EXPECT_EQ(rowsOf(a, "SELECT LEVELNO || ' ' || PROC_ID || ' [' || PROC_OPTION || ']' FROM JOBCONTROL2 ORDER BY 1"),
                  (std::vector<std::string>{"1500 QvTesmiran1 []", "500 QvSiwake [SyoriType=1]"}))
            << "page 12 of level 1500 became page 10 (the process of page 0 too, carried once); positions without a "
               "process stay behind";
        auto settings = rowsOf(a, "SELECT SCODE || '=' || STEXT FROM SYSREG WHERE OPCODE = 10001 AND SCODE CONTAINING '＿'");
        // Both lists are sorted here, so the comparison does not depend on the collation of the
        // database.
        std::sort(settings.begin(), settings.end());
        std::vector<std::string> want{"摘要＿辞書開く区分=1",   "摘要＿連想開く区分=0",   "摘要＿自動開く区分=0",
                                      "摘要＿入力なし区分=0",   "取引先＿辞書開く区分=0", "取引先＿連想開く区分=1",
                                      "取引先＿自動開く区分=1", "取引先＿入力なし区分=1"};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(settings, want);
        // RESERVE3 and RESERVE5 are not in the inserted row; a NULL left in either would lose the
        // whole string. Five columns give six digits, so one of them holds two.
        EXPECT_EQ(scalar(a, "SELECT RESERVE1 || RESERVE2 || RESERVE3 || RESERVE4 || RESERVE5 FROM SYSTEMINI WHERE REC = 10"), "163100");
        // Carriage returns are shown as '/'. The stored NAME and TEL lines keep their values, an
        // empty JYUSHO line stands between them, and the text now ends with a carriage return.
        EXPECT_EQ(scalar(a, "SELECT REPLACE(SSTR, ASCII_CHAR(13), '/') FROM SYSTEMINI WHERE REC = 10"),
                  "NAME=山田商店/JYUSHO=/TEL=03-1234/");
        // Existing data-list rows get the values the steps set (0.3.1 sets none for KYOYULOCK).
        EXPECT_EQ(scalar(a, "SELECT '[' || DATACODE || '|' || DATA_STATUS || '|' || YOBI1 || '|' || CLOUD || '|' || READ_ONLY || "
                            "'|' || UPDATE_LOCK || '|' || GASSAN || '|' || COALESCE(KYOYULOCK, 'null') || ']' FROM DATALIST WHERE REC = 1"),
                  "[|0||0|0|0|0|null]");
    }
    {
        // The place-aware form of the empty-slot procedure: an empty place starts at slot 1.
        db::Attachment a = gen0.attach();
        // Arguments are the place, its path and the number of slots; each path ends in the slot
        // number with four digits.
        EXPECT_EQ(rowsOf(a, "SELECT REC || ' ' || PATHNAME FROM SP_DATALIST_INSERT(5, '/srv/p5', 3)"),
                  (std::vector<std::string>{"1 /srv/p5/0001", "2 /srv/p5/0002", "3 /srv/p5/0003"}));
        // The call above also stored its slots, so this count must come after it.
        EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC = 5"), "3");
    }
    auto& tmpl = add({testsupport::schemaScript("sysdb.sql")}, "template.fdb");
    const auto got = metadataOf(gen0);
    const auto want = metadataOf(tmpl);
    EXPECT_TRUE(got == want) << metadataDiff(got, want);
}
