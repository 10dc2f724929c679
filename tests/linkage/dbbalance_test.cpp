// The general engine on a real embedded company database: the statements it runs, the values it
// binds, the transactions it uses and what a failure leaves. The trial-balance procedures of this
// database hand back stored rows, so that each test states exactly what the engine receives.
#include "balance_fixture.h"

#include "core/accrecord.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "linkage/balanceerrors.h"
#include "linkage/balancefront.h"
#include "linkage/comdataexport.h"
#include "linkage/dbtrialbalance.h"
#include "linkage/generalbalanceengine.h"
#include "linkage/zaimudataload.h"
#include "tests/support/testdatabase.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace linkage;
using namespace balancetest;
namespace fs = std::filesystem;

namespace {

// Builds the sixteen column declarations KAR01 to KAR16 (or KAS01 to KAS16), each with a comma in
// front, so that the text can be appended to a column list but cannot start one.
std::string columns(const char* prefix, const char* type) {
    std::string s;
    for (int p = 1; p <= 16; ++p) {
        // snprintf cuts a longer text without an error; the longest one used here, ", KAR01
        // NUMERIC(18,4)", takes 21 characters.
        char buf[48];
        std::snprintf(buf, sizeof buf, ", %s%02d %s", prefix, p, type);
        s += buf;
    }
    return s;
}

// Gives the same sixteen names without their types, for select and insert lists. With ":" as colon
// the result reads ", :KAR01, :KAR02" and so on, which serves as the variables of an INTO clause
// and as the parameters of an INSERT.
std::string names(const char* prefix, const char* colon = "") {
    std::string s;
    for (int p = 1; p <= 16; ++p) {
        char buf[32];
        std::snprintf(buf, sizeof buf, ", %s%s%02d", colon, prefix, p);
        s += buf;
    }
    return s;
}

// The tables the load reads and procedures that return the rows of TBROWS for a tax mode (and a
// department), in their order.
std::string companySql(bool withHojcnt = true) {
    // One text declares both the columns of TBROWS and the values the procedures return. The table
    // keeps HOJCNT in either case, so insertRows works whether or not the procedures return it.
    const std::string rowCols = "GROUPM1 VARCHAR(6), GROUPM2 VARCHAR(6), USERCODE VARCHAR(6), KCODE VARCHAR(6), "
                                "KNAME VARCHAR(14), BSPL VARCHAR(1), HOJCNT INTEGER, HCODE VARCHAR(6), "
                                "HNAME VARCHAR(14), TAISHAKU INTEGER, KAISIZAN NUMERIC(18,4)" +
                                columns("KAR", "NUMERIC(18,4)") + columns("KAS", "NUMERIC(18,4)");
    // The erased text includes the comma after HOJCNT, so the list stays valid SQL. It must match
    // the spelling in rowCols exactly: if find fails, erase throws std::out_of_range.
    const std::string outCols = withHojcnt ? rowCols : [&] {
        std::string c = rowCols;
        c.erase(c.find("HOJCNT INTEGER, "), std::string("HOJCNT INTEGER, ").size());
        return c;
    }();
    // FOR SELECT assigns its values by position, so sel and into must name the same columns in the
    // same order, and HOJCNT has to drop out of both together.
    const std::string sel = std::string("GROUPM1, GROUPM2, USERCODE, KCODE, KNAME, BSPL, ") + (withHojcnt ? "HOJCNT, " : "") +
                            "HCODE, HNAME, TAISHAKU, KAISIZAN" + names("KAR") + names("KAS");
    const std::string into = std::string(":GROUPM1, :GROUPM2, :USERCODE, :KCODE, :KNAME, :BSPL, ") +
                             (withHojcnt ? ":HOJCNT, " : "") + ":HCODE, :HNAME, :TAISHAKU, :KAISIZAN" +
                             names("KAR", ":") + names("KAS", ":");
    // The terminator is changed to ^ while the procedures are created, because their bodies
    // contain semicolons. The procedures filter by PTAX, and the department one by PBCODE as well;
    // the other parameters are accepted but do not affect the rows. Rows without a department are
    // those with an empty BCODE.
    return "CREATE TABLE ACCDEF1 (REC INTEGER, BUMON INTEGER);\n"
           "INSERT INTO ACCDEF1 VALUES (1, 0);\n"
           "CREATE TABLE ACCTOTALNAME (REC INTEGER, KGROUP VARCHAR(6), KESKUBUN INTEGER, ARRAYNUM INTEGER, "
           "PLUSNAME VARCHAR(28), MINUSNAME VARCHAR(28), MODIFY INTEGER, KESSAN_TEXT VARCHAR(28), KESSAN_USE INTEGER);\n"
           "CREATE TABLE GROUPLIST (GCODE VARCHAR(6), BCODE VARCHAR(6), SEQ INTEGER);\n"
           "CREATE TABLE KAMOKUMST (KCODE VARCHAR(6), EXT1_KS INTEGER, USE INTEGER);\n"
           "CREATE TABLE TBROWS (SEQ INTEGER, TAX INTEGER, BCODE VARCHAR(6), " + rowCols + ");\n"
           "SET TERM ^ ;\n"
           "CREATE PROCEDURE SP_SISANHYO (PTAX INTEGER, PSCODE VARCHAR(6), PSITENGROUP VARCHAR(6))\n"
           "RETURNS (" + outCols + ") AS BEGIN\n"
           "  FOR SELECT " + sel + " FROM TBROWS WHERE TAX = :PTAX AND BCODE = '' ORDER BY SEQ INTO " + into + "\n"
           "  DO SUSPEND;\nEND^\n"
           "CREATE PROCEDURE SP_SISANHYO_BUMON (PTAX INTEGER, PHAIBUN INTEGER, PSCODE VARCHAR(6), PBCODE VARCHAR(6))\n"
           "RETURNS (" + outCols + ") AS BEGIN\n"
           "  FOR SELECT " + sel + " FROM TBROWS WHERE TAX = :PTAX AND BCODE = :PBCODE ORDER BY SEQ INTO " + into + "\n"
           "  DO SUSPEND;\nEND^\n"
           "SET TERM ; ^\n"
           "COMMIT;\n";
}

// A company database with the engine working on it. The order of the members matters: each is
// built from those above it, and destruction runs in reverse, so the engine and the transactions
// go before the attachment, and the attachment before the database.
struct Company {
    testsupport::TestDatabase database;
    db::Attachment attachment;
    db::Transaction snapshot;
    db::Transaction normal;
    GeneralBalanceEngine engine;

    explicit Company(bool withHojcnt = true)
        : database(companySql(withHojcnt)),
          attachment(database.attach()),
          snapshot(attachment, db::TransactionKind::Snapshot),
          normal(attachment),
          engine(snapshot, normal) {
        // Registers the engine for the whole process, which is how the loader and the export reach
        // it without being handed it. Only one Company should therefore exist at a time.
        setGeneralBalanceEngine(&engine);
        setCompany(corporationSettings());
        insertTotalNames();
    }
    // The body of the destructor runs before the members are destroyed, so the registration is
    // withdrawn while the engine still exists and no dangling pointer is left for the next test.
    ~Company() {
        setGeneralBalanceEngine(nullptr);
        resetProcessState();
    }

    // Uses a transaction of its own and commits it, because the engine's snapshot sees only what
    // was committed before it started. REC counts from 1 in the order of the list.
    void insertTotalNames() {
        db::Transaction tr(attachment);
        tr.start();
        db::Statement q(tr, "INSERT INTO ACCTOTALNAME (REC, KGROUP, KESKUBUN, ARRAYNUM, PLUSNAME, MINUSNAME, MODIFY) "
                            "VALUES (:REC, :KGROUP, :KESKUBUN, :ARRAYNUM, :PLUSNAME, :MINUSNAME, :MODIFY)");
        int rec = 0;
        for (const TotalNameRow& r : corporationTotalNames()) {
            q.setInt("REC", ++rec).setString("KGROUP", r.kGroup).setInt("KESKUBUN", r.kesKubun);
            q.setInt("ARRAYNUM", r.arrayNum).setString("PLUSNAME", r.plusName).setString("MINUSNAME", r.minusName);
            q.setInt("MODIFY", r.modify);
            q.execute();
        }
        tr.commit();
    }

    // SEQ starts again at 1 on each call and the procedures sort by SEQ alone. Rows of two calls
    // with the same tax mode and department are therefore interleaved, with no fixed order between
    // equal numbers. The default empty department is the one SP_SISANHYO selects.
    void insertRows(const std::vector<TrialBalanceRow>& rows, int tax, const std::string& department = "") {
        db::Transaction tr(attachment);
        tr.start();
        db::Statement q(tr, "INSERT INTO TBROWS (SEQ, TAX, BCODE, GROUPM1, GROUPM2, USERCODE, KCODE, KNAME, BSPL, "
                            "HOJCNT, HCODE, HNAME, TAISHAKU, KAISIZAN" + names("KAR") + names("KAS") +
                            ") VALUES (:SEQ, :TAX, :BCODE, :GROUPM1, :GROUPM2, :USERCODE, :KCODE, :KNAME, :BSPL, "
                            ":HOJCNT, :HCODE, :HNAME, :TAISHAKU, :KAISIZAN" + names("KAR", ":") + names("KAS", ":") + ")");
        int seq = 0;
        for (const TrialBalanceRow& r : rows) {
            q.setInt("SEQ", ++seq).setInt("TAX", tax).setString("BCODE", department);
            q.setString("GROUPM1", r.groupM1).setString("GROUPM2", r.groupM2).setString("USERCODE", r.userCode);
            q.setString("KCODE", r.kCode).setString("KNAME", r.kName).setString("BSPL", r.bsPl);
            q.setInt("HOJCNT", r.hojCnt).setString("HCODE", r.hCode).setString("HNAME", r.hName);
            q.setInt("TAISHAKU", r.taishaku).setCurrency("KAISIZAN", r.kaisizan);
            // The column names count from 1 and the arrays from 0: KAR01 takes r.kar[0] and KAR16
            // takes r.kar[15].
            for (int p = 1; p <= 16; ++p) {
                char kar[8], kas[8];
                std::snprintf(kar, sizeof kar, "KAR%02d", p);
                std::snprintf(kas, sizeof kas, "KAS%02d", p);
                q.setCurrency(kar, r.kar[static_cast<std::size_t>(p - 1)]);
                q.setCurrency(kas, r.kas[static_cast<std::size_t>(p - 1)]);
            }
            q.execute();
        }
        tr.commit();
    }

    // Runs one statement and commits it, so that the next load sees the change. The temporary
    // Statement is gone at the end of its line, before the commit.
    void execute(const std::string& sql) {
        db::Transaction tr(attachment);
        tr.start();
        db::Statement(tr, sql).execute();
        tr.commit();
    }
};

// The small corporation with tax excluded: the sales and the expense of period 2 without their
// 10 % tax, which goes to the tax accounts.
std::vector<TrialBalanceRow> taxExcludedRows() {
    std::vector<TrialBalanceRow> rows = smallCorporationRows();
    for (TrialBalanceRow& r : rows) {
        // The sales of 500 split into 455 and 45 of tax, the expense of 200 into 182 and 18. The
        // two rows inserted below carry the 45 and the 18, so the ledger still balances.
        if (r.kCode == "K411") r.kas[0] = yen(455);
        if (r.kCode == "K535") r.kar[1] = yen(182);
    }
    // This insertion moves the later rows down by one, so the offset 7 of the next insertion
    // already counts K116.
    rows.insert(rows.begin() + 5, account("K116", "116", "仮払消費税", "1100", "1160", 1, "B", 0, {{2, 18}}));
    rows.insert(rows.begin() + 7, account("K215", "215", "仮受消費税", "2100", "2150", 3, "B", 0, {}, {{1, 45}}));
    return rows;
}

}  // namespace

// Both row sets lie in the same table and differ only in TAX, so the figures are right only if the
// loader's tax mode reaches the procedure.
TEST(GeneralBalanceEngine, LoadsAndTotalsFromTheCompanyDatabase) {
    Company c;
    c.insertRows(smallCorporationRows(), 0);
    c.insertRows(taxExcludedRows(), 1);

    for (int tax : {0, 1}) {
        SCOPED_TRACE(tax);
        TUtiwakesyoDataMake loader;
        loader.taxMode = tax;
        loader.Load();
        // The load has to end both transactions itself; the next pass of the loop loads through
        // the same two.
        EXPECT_FALSE(c.snapshot.isActive());
        EXPECT_FALSE(c.normal.isActive());
        const TBALANCE& cash = lineOf(loader.lines, "K111");
        EXPECT_EQ(cash.RangeClosing, yen(1300));
        EXPECT_EQ(cash.Account.Name, "現金");
        const TBALANCE& bank = lineOf(loader.lines, "K131");
        ASSERT_EQ(bank.SubLineCount, 2);
        EXPECT_EQ(bank.SubLines[1].HName, "Ｂ銀行");
        EXPECT_EQ(bank.SubLines[1].RangeClosing, yen(200));
        EXPECT_EQ(lineOf(loader.lines, "K115").RangeClosing, yen(150));
        EXPECT_EQ(lineOf(loader.lines, "K411").RangeClosing, yen(tax == 0 ? 500 : 455));
        EXPECT_EQ(lineOf(loader.lines, "K535").RangeClosing, yen(tax == 0 ? 350 : 332));
        // K334 takes up the result of the year: 500 - 350 = 150 with tax included, 455 - 332 = 123
        // with tax excluded.
        EXPECT_EQ(lineOf(loader.lines, "K334").RangeClosing, yen(tax == 0 ? 150 : 455 - 332));
        EXPECT_EQ(loader.lines[36].Account.Name, "売上総利益");
        // Keys sorted: the accounts come in key order after the total lines before them.
        std::vector<std::string> order;
        // LineNo is an index into loader.lines. Total lines have no KCode and are left out of the
        // comparison.
        for (const TQSORT& k : loader.sortKeys)
            if (!loader.lines[static_cast<std::size_t>(k.LineNo)].Account.KCode.empty())
                order.push_back(loader.lines[static_cast<std::size_t>(k.LineNo)].Account.KCode);
        // The order follows the sort keys and not the account codes: K131 comes before K115.
        if (tax == 0)
            EXPECT_EQ(order, (std::vector<std::string>{"K111", "K131", "K115", "K125", "K319", "K334", "K411", "K535"}));
        else
            EXPECT_EQ(order, (std::vector<std::string>{"K111", "K131", "K115", "K116", "K125", "K215", "K319", "K334",
                                                       "K411", "K535"}));
    }
}

TEST(GeneralBalanceEngine, ProfitLinesAreNamedFromTheTable) {
    Company c;
    std::vector<TrialBalanceRow> rows = smallCorporationRows();
    // The added expense of 151 is one more than the profit of 150, which turns the result into -1
    // and calls for the loss names instead of the profit names.
    rows.push_back(account("K536", "536", "広告費", "5300", "5360", 1, "P", 0, {{7, 151}}));
    c.insertRows(rows, 0);
    SystemDef.KingakuPlus = 1;
    TUtiwakesyoDataMake loader;
    loader.Load();
    EXPECT_EQ(loader.lines[36].RangeClosing, yen(-1));
    EXPECT_EQ(loader.lines[36].Account.Name, "売上総損失金額");
    EXPECT_EQ(loader.lines[45].Account.Name, "当期純損失金額");
}

TEST(GeneralBalanceEngine, DepartmentGroupBindsItsCodesAndAddsTheDepartments) {
    Company c;
    // A code with a quote must reach the database as a value, never as SQL text.
    c.execute("INSERT INTO GROUPLIST VALUES ('G''1', 'B1', 1)");
    // The doubled quote is SQL's way of writing the code G'1, the same value that r.departmentCode
    // holds below.
    c.execute("INSERT INTO GROUPLIST VALUES ('G''1', 'B2', 2)");
    c.execute("INSERT INTO GROUPLIST VALUES ('G2', 'B3', 1)");
    c.insertRows({account("A", "100", "預金", "1100", "1110", 1, "B", 10)}, 0, "B1");
    c.insertRows({account("A", "100", "預金", "1100", "1110", 1, "B", 5)}, 0, "B2");
    // B3 belongs to group G2. If the load ignored the group, the opening balance would be 1015
    // instead of 10 + 5 = 15.
    c.insertRows({account("A", "100", "預金", "1100", "1110", 1, "B", 1000)}, 0, "B3");
    BalanceLines lines(GeneralLineCapacity);
    SortKeys keys(GeneralLineCapacity);
    TrialBalanceRequest r;
    r.scope = 4;
    r.departmentCode = "G'1";
    c.engine.loadTrialBalance(lines, keys, r);
    EXPECT_EQ(lines[51].YearOpening, yen(15));

    // A company that keeps departments apart shows no balance sheet for a department.
    c.execute("UPDATE ACCDEF1 SET BUMON = 1");
    // The same lines and keys are passed again without being cleared, so the load must also
    // replace whatever the first one left in them.
    c.engine.loadTrialBalance(lines, keys, r);
    EXPECT_TRUE(lines[11].Account.Name.empty());
    EXPECT_EQ(lines[28].Account.Name, "純売上高");
}

TEST(GeneralBalanceEngine, AFailedLoadIsShownAndEndsTheExportWithCode1) {
    Company c;
    // Without the procedure the database itself rejects the statement, so the error carries a
    // database error code, unlike the missing column in the next test.
    c.execute("DROP PROCEDURE SP_SISANHYO");
    RecordingPresenter shown;
    TempDir dir;
    ExportEnvironment env;
    env.commonDataDir = dir.path;
    env.homeDir = "Zarufen";
    env.registryFile = dir.path / "registry.ini";
    fs::path file = dir.path / "out.xml";
    {
        // The inner block destroys the exporter before the test looks for the file, so the check
        // covers what remains after its cleanup too.
        TUtiwakesyoDataExport e(dir.path / "zarufen-rendo", 0, "", env);
        try {
            WriteLinkageDocument(e, file);
            FAIL() << "the export went on";
        } catch (const EDataExportError& err) {
            EXPECT_EQ(err.code(), 1);
            EXPECT_STREQ(err.what(), "科目の集計処理に失敗しました。");
        }
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(c.snapshot.isActive());
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_EQ(shown.shown[0].kind, ui::MsgKind::Error);
    // Only the leading digits shared by Firebird's error codes are compared, and below only the
    // minus sign of the SQLCODE, so the test does not depend on the exact error number.
    EXPECT_TRUE(shown.shown[0].text.starts_with("試算表読込\r\nErrCode<335544")) << shown.shown[0].text;
    EXPECT_NE(shown.shown[0].text.find("SQLCODE<-"), std::string::npos);
}

TEST(GeneralBalanceEngine, AResultWithoutAColumnOfTheLayoutIsShownLineByLine) {
    // With false the procedures do not return HOJCNT. The statement still runs, and the failure
    // comes only when the engine asks the result for that column.
    Company c(false);
    c.insertRows(smallCorporationRows(), 0);
    RecordingPresenter shown;
    BalanceLines lines(GeneralLineCapacity);
    SortKeys keys(GeneralLineCapacity);
    EXPECT_THROW(c.engine.loadTrialBalance(lines, keys, TrialBalanceRequest{}), TrialBalanceLoadError);
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_EQ(shown.shown[0].text, "試算表読込\rcolumn not found: HOJCNT\r");
    EXPECT_FALSE(c.snapshot.isActive());
}

TEST(GeneralBalanceEngine, AnActiveSnapshotIsCommittedBeforeTheLoadStartsItsOwn) {
    Company c;
    c.insertRows(smallCorporationRows(), 0);
    // A snapshot never sees rows committed after its start. If the load went on with this one,
    // K999 would be missing from the lines.
    c.snapshot.start();
    // Rows added after the old snapshot began are seen by the load's new snapshot.
    c.insertRows({account("K999", "999", "後から", "1100", "1110", 1, "B", 1)}, 0);
    BalanceLines lines(GeneralLineCapacity);
    SortKeys keys(GeneralLineCapacity);
    c.engine.loadTrialBalance(lines, keys, TrialBalanceRequest{});
    // The caller's transaction has been ended by the load, so a caller that wants to go on with it
    // must start it again.
    EXPECT_FALSE(c.snapshot.isActive());
    EXPECT_EQ(lineOf(lines, "K999").YearOpening, yen(1));
}
