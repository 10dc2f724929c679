// The company steps 3.0.0 to 12.0.0: the files each reads for the kind of data and the edition,
// the default rows and process permissions of their direct work, and that work on real databases
// of generation 0.
#include "core/scramblerkey.h"
#include "core/textcipher.h"
#include "dbupdate/budgetseeds.h"
#include "dbupdate/filesteps.h"
#include "dbupdate/processpermissions.h"
#include "dbupdate/updatesteps.h"
#include "tests/dbupdate/companychart.h"
#include "tests/dbupdate/dbupdatetest.h"

#include <algorithm>

using namespace dbupdatetest;
using dbupdate::TStepFacts;

namespace {

// Derives the medical flag from both types, as data type 3 alone is not enough. The found mark and
// the account kind keep their defaults, and tests that need them set them on a copy.
TStepFacts Facts(int dataType, int codeType, int oem = 0) {
    TStepFacts f;
    f.dataType = dataType;
    f.codeType = codeType;
    f.medical = dataType == 3 && codeType == 1;
    f.oemType = oem;
    return f;
}
// Data type and code type of the four kinds the cases use. The last two share data type 2 and
// differ only in the code type.
const TStepFacts kCorporation = Facts(1, 1), kMedical = Facts(3, 1), kIndividual = Facts(2, 1), kRealEstate = Facts(2, 2);

// "01 03" for vqzup01.sql and vqzup03.sql; other names as they stand.
std::string Numbers(const std::vector<std::string>& names) {
    // A name is shortened only if it has exactly 11 characters, as vqzup01.sql does.
    // vqzup70201.sql has 14 and stays whole, so a file taken over from another step stands out in
    // the expected text.
    std::string out;
    for (const auto& n : names) {
        std::string s = n.size() == 11 && n.starts_with("vqzup") ? n.substr(5, 2) : n;
        out += (out.empty() ? "" : " ") + s;
    }
    return out;
}

// An empty files text means that the step reads no file for these facts.
struct FileCase {
    TDbVersion v;
    TStepFacts facts;
    const char* files;
};

}  // namespace

TEST(FileStepRules, EachStepReadsTheFilesOfItsRulesInListOrder) {
    // The found mark makes a step skip files: 3.0.4 then leaves out 04, and 7.0.4 leaves out the
    // two vqzup702 files.
    TStepFacts found = kCorporation;
    found.found = true;
    // Step 3.0.6 goes by the account kind: the default reads nothing, kind 1 reads 01 and kind 2
    // reads 02.
    TStepFacts kind1 = kMedical, kind2 = kMedical;
    kind1.accountKind = 1;
    kind2.accountKind = 2;
    // The texts are compared whole, so they fix the order as well as the choice. Step 8.0.2, for
    // one, reads 07 before 01.
    const FileCase cases[] = {
        {{3, 0, 0}, kCorporation, "01 02 03 04 05 06 07 08 09 10"},
        {{3, 0, 3}, kRealEstate, ""},
        {{3, 0, 3}, kMedical, "01 02 03 04 05 06"},
        {{3, 0, 4}, found, "01 02 03"},
        {{3, 0, 4}, kCorporation, "01 02 03 04"},
        {{3, 0, 6}, kMedical, ""},
        {{3, 0, 6}, kind1, "01"},
        {{3, 0, 6}, kind2, "02"},
        {{3, 0, 7}, kCorporation, "01 08"},
        {{3, 0, 7}, kMedical, "01 02 03 04 05 06 07 08"},
        {{4, 0, 0}, kCorporation, "01 02 03 06 07 08"},
        {{4, 0, 0}, kMedical, "01 04 05 06 09"},
        {{4, 0, 2}, kMedical, "01 03 04 05 06"},
        {{5, 0, 0}, kMedical, "01 03 04 05 06 07 08 11"},
        {{5, 0, 0}, Facts(1, 1, 1), "02 04 05 06 07 08 09 10 11"},
        {{5, 0, 2}, kIndividual, "01"},
        {{5, 0, 5}, kCorporation, "01 02 04"},
        {{5, 0, 5}, Facts(1, 1, 1), "01 02 05"},
        {{5, 0, 5}, kIndividual, "01 02"},
        {{5, 0, 5}, kMedical, "01 03"},
        {{6, 0, 0}, kCorporation, "01 02 03 04 05 06 07 08 09 15 16 18"},
        {{6, 0, 0}, kMedical, "01 02 10 11 12 13 14 15 17 18"},
        {{6, 1, 0}, kMedical, "01 02 03 05"},
        {{6, 1, 3}, kCorporation, "01 03 04 05 06 07"},
        {{7, 0, 0}, kMedical, "04 05 06 07 09 10"},
        {{7, 0, 0}, kCorporation, "01 02 03 08 10 11"},
        {{7, 0, 3}, Facts(1, 1, 1), "02 03"},
        {{7, 0, 4}, kCorporation, "vqzup70201.sql vqzup70202.sql 01 02 03"},
        {{7, 0, 4}, found, "01 02 03"},
        {{8, 0, 2}, kCorporation, "07 01 02 05 06"},
        {{8, 0, 2}, kMedical, "07 03 04 05 06"},
        {{8, 0, 3}, kMedical, ""},
        {{9, 0, 0}, kMedical, "01 02 03 05"},
        {{9, 0, 4}, kCorporation, "01 02 03 04 06"},
        {{9, 0, 4}, kMedical, "02 03 05 07"},
        {{10, 0, 0}, kMedical, "01 02 03"},
        {{10, 0, 1}, kIndividual, "01 02 03"},
        {{10, 0, 3}, kCorporation, "01"},
        {{11, 0, 0}, kMedical, "01 02 03 04 05 07"},
        {{11, 0, 1}, kMedical, "01 02 03"},
        {{11, 1, 0}, kMedical, "02 03 04"},
        {{11, 1, 0}, kRealEstate, "01 03 04"},
        {{12, 0, 0}, kMedical, "01 02"},
        {{12, 0, 0}, kCorporation, "01 02 03"},
    };
    // The facts are printed with a mismatch because many rows share a version and differ only in
    // the kind of data or the edition.
    for (const auto& c : cases)
        EXPECT_EQ(Numbers(dbupdate::StepFilesRead(c.v, c.facts)), c.files)
            << VersionText(c.v) << " data type " << c.facts.dataType << "/" << c.facts.codeType << " edition " << c.facts.oemType;
}

TEST(FileStepRules, LayoutsAndListsOfTheSteps) {
    struct LayoutCase {
        TDbVersion v;
        char layout;
        std::size_t listed;
    };
    // The listed number counts the files for every kind of data together, so it can be larger than
    // what one data set reads: 8.0.2 lists 7, of which a corporation reads 5. The layout letter
    // also settles what a missing file does, which
    // AMissingListedFileEndsALayoutDStepBeforeAnythingRuns shows.
    const LayoutCase cases[] = {{{3, 0, 0}, 'A', 10}, {{3, 0, 7}, 'B', 8}, {{4, 0, 0}, 'B', 9},  {{5, 0, 5}, 'C', 5},
                                {{6, 0, 0}, 'C', 18}, {{7, 0, 0}, 'C', 11}, {{7, 0, 3}, 'D', 3}, {{7, 0, 4}, 'D', 6},
                                {{8, 0, 2}, 'D', 7},  {{9, 0, 4}, 'D', 7},  {{10, 0, 1}, 'E', 4}, {{10, 0, 4}, 'E', 3},
                                {{10, 0, 5}, 'F', 1}, {{11, 0, 0}, 'F', 8}, {{12, 0, 0}, 'F', 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(dbupdate::FileStepLayout(c.v), c.layout) << VersionText(c.v);
        EXPECT_EQ(dbupdate::ListedStepFiles(c.v).size(), c.listed) << VersionText(c.v);
    }
    EXPECT_EQ(dbupdate::ListedStepFiles({8, 0, 2}).front(), "vqzup07.sql");
    // A version that is not a file step has no layout, and asking for one throws.
    EXPECT_THROW(dbupdate::FileStepLayout({2, 0, 4}), std::logic_error);
}

TEST(FileStepRules, TitlesOfTheEditions) {
    struct TextCase {
        void (*describe)(TDbUpdateListRec&);
        int oem;
        const char* title;
    };
    const TextCase cases[] = {{w7UserDbUpdate703::Describe, 0, "医療法人データの決算書レイアウトを変更"},
                              {w7UserDbUpdate703::Describe, 1, "消費税試算表の仕訳帳ジャンプ機能の仕様変更"},
                              {w7UserDbUpdate802::Describe, 2, "不具合修正"},
                              {w7UserDbUpdate900::Describe, 1, "機能強化および不具合修正"},
                              {w7UserDbUpdate1000::Describe, 2, "機能強化および不具合修正"},
                              {w7UserDbUpdate300::Describe, 1, "ゼルマー財務１１のデータ形式に変換"}};
    for (const auto& c : cases) {
        // Describe takes the edition from the global OemType, so it is set before each call. The
        // record is new for each case, so no title is left over from the case before.
        OemType = static_cast<std::uint8_t>(c.oem);
        TDbUpdateListRec r;
        c.describe(r);
        EXPECT_EQ(r.Title, c.title);
        EXPECT_EQ(r.BackupFlag, 1);
    }
    // Edition 1 has a third item at the end of the description. These tests have no fixture to
    // reset the global, so the edition goes back to 0 before the last description is read.
    OemType = 1;
    TDbUpdateListRec r700;
    w7UserDbUpdate700::Describe(r700);
    EXPECT_TRUE(r700.Description.ends_with("\r３）個別原価管理機能を新たに追加します。"));
    OemType = 0;
    TDbUpdateListRec r1101;
    w7UserDbUpdate1101::Describe(r1101);
    EXPECT_TRUE(r1101.Description.ends_with("できるようになりました。。"));
}

TEST(BudgetSeeds, GroupsRulesAndThresholdsByKindAndEdition) {
    // Tells the three sorts of seed rows apart by how the statement begins, so the table below can
    // give a number for each sort.
    auto count = [](const std::vector<std::string>& rows, const char* head) {
        return std::count_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.starts_with(head); });
    };
    struct SeedCase {
        int step, dataType, codeType, oem;
        long groups, rules, thresholds;
    };
    // Each step seeds one data type and gives no rows for others: 802 goes with type 1, 803 with
    // type 2 and 902 with type 3. Only the number of groups changes with the code type and the
    // edition; the rules and thresholds of a step stay the same, even where there are no groups at
    // all.
    const SeedCase cases[] = {
        {802, 1, 1, 0, 12, 12, 4}, {802, 1, 1, 1, 19, 12, 4}, {802, 1, 1, 2, 19, 12, 4}, {802, 3, 1, 0, 0, 0, 0},
        {802, 2, 1, 0, 0, 0, 0},   {803, 2, 1, 0, 10, 10, 2}, {803, 2, 3, 0, 10, 10, 2}, {803, 2, 2, 0, 3, 10, 2},
        {803, 2, 4, 0, 7, 10, 2},  {803, 2, 1, 1, 15, 10, 2}, {803, 2, 2, 1, 3, 10, 2},  {803, 2, 4, 2, 7, 10, 2},
        {803, 2, 3, 1, 0, 10, 2},  {803, 1, 1, 0, 0, 0, 0},   {902, 3, 1, 0, 0, 12, 4},  {902, 1, 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto rows = dbupdate::SeedsOf(c.step, c.dataType, c.codeType, c.oem);
        const std::string what = std::to_string(c.step) + " " + std::to_string(c.dataType) + "/" + std::to_string(c.codeType) +
                                 " edition " + std::to_string(c.oem);
        EXPECT_EQ(count(rows, "INSERT INTO KAMOKU_KOSEI_GROUP"), c.groups) << what;
        EXPECT_EQ(count(rows, "INSERT INTO TESMIRAN_YOJITU_HYOKARULE"), c.rules) << what;
        EXPECT_EQ(count(rows, "UPDATE KAMOKUMST"), c.thresholds) << what;
    }
    // In edition 0 the rows lie in blocks: groups at 0 to 11, rules at 12 to 23, thresholds from
    // 24. The fixed indexes below depend on those 12 groups; with the 19 of another edition they
    // would point elsewhere.
    const auto corp = dbupdate::CorporationSeeds(0);
    EXPECT_EQ(corp.front(), "INSERT INTO KAMOKU_KOSEI_GROUP VALUES('法人税等','8301',' ')");
    // For sales the lower rate 0.95 comes first with kind 0 and 1.05 follows with kind 1. The next
    // row, for a cost, has the two pairs the other way round.
    EXPECT_EQ(corp[12], "INSERT INTO TESMIRAN_YOJITU_HYOKARULE VALUES('4800','売上',0.95,0,1.05,1)");
    EXPECT_EQ(corp[13], "INSERT INTO TESMIRAN_YOJITU_HYOKARULE VALUES('5100','変動費',1.05,1,0.95,0)");
    EXPECT_EQ(corp[24], "UPDATE KAMOKUMST SET TESMIRAN_YOJITU_RATE1=0.95,TESMIRAN_YOJITU_KIND1=0,TESMIRAN_YOJITU_RATE2=1.05,"
                        "TESMIRAN_YOJITU_KIND2=1 WHERE GROUPM1='7100'");
}

TEST(MenuProcesses, PositionsOfTheCompanyMenu) {
    struct MenuCase {
        int page, menu, dataType, oem;
        const char* name;
        const char* option;
    };
    // An empty name means that the position has no process. The same position can depend on the
    // edition, as 2/17 does, or on the data type, as 3/4 and 3/5 do. An option is expected only
    // where one process serves several positions.
    const MenuCase cases[] = {
        {0, 0, 1, 0, "QvTesmiran1", ""},       {2, 0, 1, 0, "QvSiwake", "SyoriType=0"},
        {2, 2, 1, 0, "QvMotocho", "SyoriType=0"}, {2, 17, 1, 0, "", ""},
        {2, 17, 1, 1, "QvKobetuIchiranhyo", ""}, {2, 19, 1, 2, "QvKobetuMotocho", ""},
        {3, 5, 1, 0, "QvKojinKessansyo", ""},  {3, 4, 1, 0, "", ""},
        {3, 4, 3, 0, "QvMBHokukuKansa", ""},   {3, 14, 3, 0, "", ""},
        {3, 5, 3, 0, "QvCashFlow", ""},        {4, 0, 1, 0, "QvUtiwake01", ""},
        {4, 16, 1, 0, "QvUtiwake17", ""},      {4, 17, 1, 0, "", ""},
        {4, 18, 1, 0, "", ""},                 {4, 19, 3, 0, "QvUtiwakeAll", ""},
        {1, 19, 1, 0, "QvZenkamoku2", ""},     {5, 0, 1, 0, "", ""},
    };
    for (const auto& c : cases) {
        const auto p = dbupdate::CompanyMenuProcess(c.page, c.menu, c.dataType, c.oem);
        EXPECT_EQ(p.name, c.name) << c.page << "/" << c.menu << " data type " << c.dataType << " edition " << c.oem;
        EXPECT_EQ(p.option, c.option) << c.page << "/" << c.menu;
    }
}

namespace {

class CompanyFileSteps : public UpdateTest {
protected:
    // The base goes first because it sets SqlDir and makes the folder. Each test then has its own
    // copy of the sql files and may delete from it without touching the cache or other tests.
    void SetUp() override {
        UpdateTest::SetUp();
        assembleUpdateFiles(SystemDef.SqlDir);
    }
    // Builds a new generation 0 database and makes it the current data set. The caller's rows run
    // last, so they can change accounts of the chart. A test may call this repeatedly: DataDir and
    // db move to the new database, and the earlier ones live on until TearDown.
    void open(int datatype, int codetype, const std::string& rows = {}) {
        db = &companyDb({testsupport::schemaScript("companydb.sql"), testsupport::schemaDir() / "gen0" / "companydb-gen0.sql"},
                        "INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, "
                        "ACCTIME) VALUES (1, " + std::to_string(datatype) + ", " + std::to_string(codetype) +
                            ", 1, DATE '2024-04-01', DATE '2025-03-31', DATE '2024-04-01', 99, 1, 0, CURRENT_TIMESTAMP);\n"
                            "COMMIT;\n" + UpdateStepChart() + rows);
        // Kept equal to the ACCDEF1 row just written, so that a step finds the same kind of data
        // in memory as in the database.
        AccInf.DATATYPE = datatype;
        AccInf.CODETYPE = codetype;
    }
    std::string q(const std::string& sql) {
        db::Attachment a = db->attach();
        return scalar(a, sql);
    }
    // Text for a failed assertion: the last message shown with its details, then the step's error
    // log. It is streamed after the macro, so it is put together only when the check fails.
    std::string failure() {
        return (ui.shown.empty() ? std::string() : ui.shown.back().text + "\n" + ui.shown.back().details) +
               coretest::slurp(fs::path(SystemDef.LogDir) / "ErrDataup.txt");
    }
    testsupport::TestDatabase* db = nullptr;
};

// A suite of its own, so that each stays within the time limit on a loaded machine.
class BudgetSeedSteps : public CompanyFileSteps {};

// Rows the steps convert, and the budget columns of the accounts that step 2.0.0 adds.
const char* const kMenuRows =
    "ALTER TABLE KAMOKUMST ADD TESMIRAN_YOJITU_RATE1 CURRENCY, ADD TESMIRAN_YOJITU_KIND1 INTEGER DEFAULT 0, "
    "ADD TESMIRAN_YOJITU_RATE2 CURRENCY, ADD TESMIRAN_YOJITU_KIND2 INTEGER DEFAULT 0;\n"
    "COMMIT;\n"
    "INSERT INTO JOBCONTROL (REC, LEVELNO, PAGENO, MENUNO) VALUES (1, 200, 2, 0);\n"
    "INSERT INTO JOBCONTROL (REC, LEVELNO, PAGENO, MENUNO) VALUES (2, 200, 2, 17);\n"
    "INSERT INTO JOBCONTROL (REC, LEVELNO, PAGENO, MENUNO) VALUES (3, 200, 4, 16);\n"
    "INSERT INTO JOBCONTROL (REC, LEVELNO, PAGENO, MENUNO) VALUES (4, 200, 4, 17);\n"
    "INSERT INTO JOBCONTROL (REC, LEVELNO, PAGENO, MENUNO) VALUES (5, 1200, 3, 4);\n"
    "INSERT INTO JOBCONTROL (REC, LEVELNO, PAGENO, MENUNO) VALUES (6, 1200, 3, 14);\n"
    "INSERT INTO JOBCONTROL (REC, LEVELNO, PAGENO, MENUNO) VALUES (7, 1200, 1, 0);\n"
    "UPDATE KAMOKUMST SET GROUPM1 = '7100' WHERE KCODE = '8101';\n"
    "UPDATE KAMOKUMST SET GROUPM1 = '7110' WHERE KCODE = '8201';\n"
    "COMMIT;\n";

// Gives the first column of every row, where scalar gives only the first row. The caller's
// attachment must stay open for the length of the call; the transaction is ended here.
std::vector<std::string> rows(db::Attachment& a, const std::string& sql) {
    std::vector<std::string> out;
    db::Transaction tr(a);
    tr.start();
    db::Statement s(tr, sql);
    s.execute();
    while (s.fetch()) out.push_back(s.field(0).asStringTrimmed());
    s.close();
    tr.commit();
    return out;
}

}  // namespace

TEST_F(BudgetSeedSteps, Step802SeedsCorporationDataAndConvertsTheMenuPermissions) {
    // No step before 8.0.2 has run, so kMenuRows adds the budget columns itself, then the old menu
    // rows, and moves two accounts into the groups 7100 and 7110.
    open(1, 1, kMenuRows);
    ASSERT_EQ(w7UserDbUpdate802::UpdateProc(), kStepOk) << failure();
    EXPECT_EQ(q("SELECT COUNT(*) FROM KAMOKU_KOSEI_GROUP"), "12");
    EXPECT_EQ(q("SELECT COUNT(*) FROM TESMIRAN_YOJITU_HYOKARULE"), "12");
    // The rate is multiplied by 100 and cast so that the comparison does not depend on decimals.
    // Account 8101 is in group 7100, which has a threshold; 8201 in group 7110 has none for a
    // corporation and stays null.
    EXPECT_EQ(q("SELECT CAST(TESMIRAN_YOJITU_RATE1 * 100 AS INTEGER) || '/' || TESMIRAN_YOJITU_KIND2 FROM KAMOKUMST WHERE KCODE = '8101'"), "95/1");
    EXPECT_EQ(q("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE = '8201' AND TESMIRAN_YOJITU_RATE1 IS NULL"), "1");
    db::Attachment a = db->attach();
    // Only the four rows of level 200 count here. Positions 2/0 and 4/16 become processes, 2/17
    // and 4/17 have none in edition 0 and are dropped, and the three rows of level 1200 are not
    // read.
    EXPECT_EQ(rows(a, "SELECT LEVELNO || ' ' || PROC_ID || ' [' || PROC_OPTION || ']' FROM JOBCONTROL2 ORDER BY PROC_ID"),
              (std::vector<std::string>{"200 QvSiwake [SyoriType=0]", "200 QvUtiwake17 []"}));
    EXPECT_EQ(q("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"), "8.0.2");
}

TEST_F(BudgetSeedSteps, Step802OfMedicalDataReadsTheMedicalLevelAndStep902WritesItsRules) {
    open(3, 1, kMenuRows);
    // For medical data this step writes no seeds but still converts the menu permissions.
    ASSERT_EQ(w7UserDbUpdate802::UpdateProc(), kStepOk) << failure();
    EXPECT_EQ(q("SELECT COUNT(*) FROM KAMOKU_KOSEI_GROUP"), "0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM TESMIRAN_YOJITU_HYOKARULE"), "0");
    {
        // Read from level 1200 but written as level 200. Positions 3/4 and 1/0 give the two
        // processes and 3/14 gives none. The block closes the attachment before step 9.0.2 starts.
        db::Attachment a = db->attach();
        EXPECT_EQ(rows(a, "SELECT LEVELNO || ' ' || PROC_ID FROM JOBCONTROL2 ORDER BY PROC_ID"),
                  (std::vector<std::string>{"200 QvMBHokukuKansa", "200 QvSimulation"}));
    }
    ASSERT_EQ(w7UserDbUpdate902::UpdateProc(), kStepOk) << failure();
    EXPECT_EQ(q("SELECT COUNT(*) FROM TESMIRAN_YOJITU_HYOKARULE"), "12");
    EXPECT_EQ(q("SELECT FMEISHOU FROM TESMIRAN_YOJITU_HYOKARULE WHERE FGCODE = '8300'"), "税引前当期純利益");
    // The medical thresholds reach group 7110, which those of a corporation leave alone, so 8201
    // has a rate here.
    EXPECT_EQ(q("SELECT CAST(TESMIRAN_YOJITU_RATE1 * 100 AS INTEGER) FROM KAMOKUMST WHERE KCODE = '8201'"), "95");
}

TEST_F(BudgetSeedSteps, AFailedDirectWorkIsRolledBackAndGives19) {
    // A process row already there makes the conversion hit the key after the seeds were written.
    open(1, 1, std::string(kMenuRows) + "INSERT INTO JOBCONTROL2 (LEVELNO, PROC_ID, PROC_OPTION) VALUES (200, 'QvSiwake', 'SyoriType=0');\nCOMMIT;\n");
    // The seeds and the conversion share one transaction. The duplicate key comes up in the
    // conversion, after the seeds, so both are undone and the only process row left is the one put
    // there beforehand.
    EXPECT_EQ(w7UserDbUpdate802::UpdateProc(), kStepPostWorkFailed);
    EXPECT_EQ(q("SELECT COUNT(*) FROM KAMOKU_KOSEI_GROUP"), "0") << "the seeds went with the rollback";
    EXPECT_EQ(q("SELECT COUNT(*) FROM JOBCONTROL2"), "1");
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().text, "Ver 8.0.2 のデータベース更新に失敗しました。");
    // A failed step must also let go of its connection, or the next step would start with one
    // open.
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

TEST_F(CompanyFileSteps, AMissingListedFileEndsALayoutDStepBeforeAnythingRuns) {
    open(1, 1, kMenuRows);
    // Deletes a file that this data set does read, after the fixture has copied the folder.
    fs::remove(fs::path(SystemDef.SqlDir) / "802" / "vqzup07.sql");
    EXPECT_EQ(w7UserDbUpdate802::UpdateProc(), kStepFileMissing);
    // Neither the scripts nor the direct work has left a trace, and the version is still 0. The
    // same database can therefore serve for the second half of the test.
    EXPECT_EQ(q("SELECT COUNT(*) FROM JOBCONTROL2"), "0");
    EXPECT_EQ(q("SELECT MAJOR FROM ACCVERSION"), "0");
    // Layouts A to C leave a missing file out.
    fs::remove_all(fs::path(SystemDef.SqlDir) / "300");
    // The whole folder of the step is gone, and the step still succeeds and writes its version.
    EXPECT_EQ(w7UserDbUpdate300::UpdateProc(), kStepOk) << failure();
    EXPECT_EQ(q("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION"), "3.0.0");
}

TEST_F(CompanyFileSteps, Step700MovesTheDataPasswordIntoTheScrambledKey) {
    struct PasswordCase {
        const char* stored;  // nullptr: no key
        const char* plain;   // "" : neither key afterwards
    };
    // Blanks around the password, the full-width one included, are cut off before it is scrambled.
    // A password of blanks alone counts as none: the old key goes and no new one is made, the same
    // outcome as with no key at all.
    const PasswordCase cases[] = {{"　abc123 ", "abc123"}, {"   ", ""}, {nullptr, ""}};
    for (const auto& c : cases) {
        std::string rows;
        if (c.stored)
            rows = std::string("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', 'データパスワード', '文字', '") +
                   c.stored + "');\nCOMMIT;\n";
        // A new database for each case, so that the keys of one case cannot satisfy the checks of
        // the next.
        open(1, 1, rows);
        ASSERT_EQ(w7UserDbUpdate700::UpdateProc(), kStepOk) << failure();
        EXPECT_EQ(q("SELECT COUNT(*) FROM ACCREG WHERE ACODE = 'データパスワード'"), "0");
        const std::string coded = q("SELECT ATEXT FROM ACCREG WHERE ACODE = 'データパスワードV2'");
        if (*c.plain == 0) {
            EXPECT_EQ(coded, "<no row>");
            continue;
        }
        // Decoding needs the same key word and the same lengths of 8 as the step used; otherwise
        // the text would not come back.
        TEasyEncodeInfo info;
        info.KeyWord = ScramblerKeyWord();
        EasyEncodeInit(info);
        info.TargetLength = 8;
        info.Count = 8;
        info.CodedText = coded;
        ASSERT_TRUE(EasyDecode(info));
        // Only as many characters as the expected password has are compared, and whatever follows
        // up to the target length is ignored.
        EXPECT_EQ(info.PlainText.substr(0, 6), c.plain);
        // Guards against a stored value that merely begins with the plain password.
        EXPECT_NE(coded.find("abc123"), 0u);
    }
}

// A password the scrambler would shorten or empty stops the step: the data set keeps its
// password in the plain key and gains no scrambled one.
TEST_F(CompanyFileSteps, Step700StopsOnAPasswordTheScramblerCannotKeepWhole) {
    // One case for each way to lose characters: a dash at the start, a dash inside, more than 8
    // characters, and full-width letters.
    for (const char* password : {"-secret1", "ab-cdefg", "LongPassword99", "ａｂｃ"}) {
        SCOPED_TRACE(password);
        open(1, 1,
             std::string("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', 'データパスワード', '文字', '") +
                 password + "');\nCOMMIT;\n");
        // The step reports this by an exception and not by a return code. Reaching the line after
        // the call is therefore the failure, recorded without leaving the test so that the state
        // of the data is still checked.
        try {
            w7UserDbUpdate700::UpdateProc();
            ADD_FAILURE() << "the step went on";
        } catch (const std::runtime_error& e) {
            // The message must name the key, so that the user knows what to change, but must not
            // contain the password itself.
            EXPECT_NE(std::string(e.what()).find("データパスワードを変換できない"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find(password), std::string::npos) << "the password is not shown";
        }
        EXPECT_EQ(q("SELECT ATEXT FROM ACCREG WHERE ACODE = 'データパスワード'"), password);
        EXPECT_EQ(q("SELECT COUNT(*) FROM ACCREG WHERE ACODE = 'データパスワードV2'"), "0");
        EXPECT_EQ(q("SELECT MAJOR FROM ACCVERSION"), "0") << "the step's script did not run";
        // The connection is closed although the step was left by an exception.
        EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    }
}

TEST_F(CompanyFileSteps, Step306WritesRoundedOpeningBalancesIntoThePeriodBeforeTheStart) {
    // The column GROUPM0 is added here because step 0.2.2, which would bring it, has not run. The
    // rows of period 8 start with 1 and 7, so the result shows that both columns are overwritten.
    open(1, 1,
         "ALTER TABLE KAMOKUMST ADD GROUPM0 AC_CODE;\nCOMMIT;\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1401', ' ', ' ', 1234.5);\n"
         "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1402', ' ', ' ', 1235.5);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, ZEIGAKU) VALUES (' ', '1401', ' ', ' ', 8, 1, 7);\n"
         "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, ZEIGAKU) VALUES (' ', '1402', ' ', ' ', 8, 1, 7);\n"
         "UPDATE ACCDEF1 SET CONVERT = 1, KAISINO = 7;\nCOMMIT;\n");
    // Conversion mark and start month are set in memory as well as in ACCDEF1, so the two agree
    // when the step runs.
    AccInf.CONVERT = 1;
    AccInf.KAISINO = 7;
    ASSERT_EQ(w7UserDbUpdate306::UpdateProc(), kStepOk) << failure();
    db::Attachment a = db->attach();
    // Halves go to the even neighbour: 1234.5 becomes 1234 and 1235.5 becomes 1236. Start month 7
    // is period 9, since every fourth period belongs to no month, so the balance goes into period
    // 8, and its tax is set to 0.
    EXPECT_EQ(rows(a, "SELECT KCODE || ' ' || CAST(NUKIZAN AS BIGINT) || ' ' || CAST(ZEIGAKU AS BIGINT) FROM KAMOKU_PZ ORDER BY KCODE"),
              (std::vector<std::string>{"1401 1234 0", "1402 1236 0"}));
}

TEST_F(CompanyFileSteps, Step904CopiesThePrintOptionsOfCorporationsAndZerosOthers) {
    // Values other than 0, so that copied settings can be told from the zeros written for other
    // kinds of data.
    SystemDef.ZeroPrint = 2;
    SystemDef.SankakuPlus = 1;
    SystemDef.Reserve2 = 3;
    SystemDef.TegataSousaiKbn = 1;
    SystemDef.HanbaihiKumiireKbn = 1;
    const char* const kColumns =
        "SELECT ZEROKAMOKUPRINT || ZEROPRINT || SONSHITUSANKAKU || SOTOWAKUKAHEN || FUSAINOBUKAIPAGE || HANBAIHIKUMIIRE || "
        "TEGATASOSAI FROM KESSAN WHERE REC = 1";
    open(1, 1);
    ASSERT_EQ(w7UserDbUpdate904::UpdateProc(), kStepOk) << failure();
    // Seven one-digit columns read from left to right; only ZEROPRINT, the second, is 0.
    EXPECT_EQ(q(kColumns), "1011111");
    // The settings in SystemDef are still those from above, and two columns are set to 1
    // beforehand. The zeros can thus come neither from the settings nor from column defaults.
    open(2, 1, "UPDATE KESSAN SET ZEROPRINT = 1, TEGATASOSAI = 1;\nCOMMIT;\n");
    ASSERT_EQ(w7UserDbUpdate904::UpdateProc(), kStepOk) << failure();
    EXPECT_EQ(q(kColumns), "0000000");
}

TEST_F(CompanyFileSteps, Step1200OfAPartnerEditionTakesTheUsbEntryOffTheFavourites) {
    open(3, 1,
         "INSERT INTO OPMENU (OPCODE, REC, CLASS) VALUES (1, 1, 'QvOvuHozn');\n"
         "INSERT INTO OPMENU (OPCODE, REC, CLASS) VALUES (1, 2, 'QvSiwake');\nCOMMIT;\n");
    // The removal goes by the edition, so it is set before the step runs. The second entry shows
    // that other favourites are kept.
    OemType = 1;
    ASSERT_EQ(w7UserDbUpdate1200::UpdateProc(), kStepOk) << failure();
    EXPECT_EQ(q("SELECT LIST(CLASS) FROM OPMENU"), "QvSiwake");
    EXPECT_EQ(q("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_SIWAKE_DELFLG'"), "1");
    // Index type 1 is a descending index in Firebird.
    EXPECT_EQ(q("SELECT RDB$INDEX_TYPE FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_SIWAKE_HIZUKE_D'"), "1");
}

TEST_F(CompanyFileSteps, Step400SetsTheSundryMarkAndClearsTheBranchAndDepartmentRows) {
    open(1, 1,
         "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM1, GROUPM2, KNAME, DAC, BPFLG, HOJOSW) VALUES ('9999', '9999', '9900', '9900', '諸口', 1, 'B', '×');\n"
         "INSERT INTO ACCDEF5 (SCODE, BCODE, MNUM, NUM1) VALUES ('', '01', 1, 5);\n"
         "INSERT INTO ACCDEF5 (SCODE, BCODE, MNUM, NUM1) VALUES ('01', '', 1, 5);\n"
         "INSERT INTO ACCDEF5 (SCODE, BCODE, MNUM, NUM1) VALUES ('01', '01', 1, 5);\nCOMMIT;\n");
    // The step finds the sundry account by this code, and with SITEN and BUMON set it also clears
    // the head counts that stand on no branch or no department.
    AccInf.ShokuchiCode = "9999";
    AccInf.SITEN = 1;
    AccInf.BUMON = 1;
    ASSERT_EQ(w7UserDbUpdate400::UpdateProc(), kStepOk) << failure();
    EXPECT_EQ(q("SELECT HOJOSW FROM KAMOKUMST WHERE KCODE = '9999'"), "－");
    {
        db::Attachment a = db->attach();
        // The rows with a blank branch or a blank department stay but fall to 0; the row that has
        // both codes keeps its 5.
        EXPECT_EQ(rows(a, "SELECT SCODE || '/' || BCODE || '=' || NUM1 FROM ACCDEF5 ORDER BY SCODE, BCODE"),
                  (std::vector<std::string>{"/01=0", "01/=0", "01/01=5"}));
    }
    // Step 3.0.7 makes its trigger once; a second run finds it.
    ASSERT_EQ(w7UserDbUpdate307::UpdateProc(), kStepOk) << failure();
    ASSERT_EQ(w7UserDbUpdate307::UpdateProc(), kStepOk) << failure();
    EXPECT_EQ(q("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'KAMOKUSZ_AFTER_DELETE2'"), "1");
}
