// The prior-year and budget figures on the demo corporation and the demo medical corporation,
// through the front and the engines over the data module: a two-year history and a budget are
// stored here in the tables the SP_KANENDO and SP_YOSAN procedures read, and the lines are
// compared with sums worked out by hand from those rows.
#include "balance_fixture.h"
#include "demoledger.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "linkage/balancefront.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>

using namespace linkage;
using namespace balancetest;
namespace fs = std::filesystem;

namespace {

// Checks ZanLoadPriorYearAndBudget against demo databases whose history and budget rows are
// written once for the whole suite. Each test picks a company with connect, which opens its
// database and fills the AccInf globals, and then calls load, which reads the balance lines under
// those globals. The stored rows are sparse cumulative balances, so an expected movement is the
// difference between a period and the last stored one before it. Figures of the current year are
// compared with a Ledger of the same company instead of literals.
struct PastBalance {
    const char* facility;
    const char* kcode;
    const char* hcode;
    const char* bcode;
    // Period counted back from the last year's closing at 0: -15 is period 1 of the last year and
    // -16 its opening. -31 and -32 are the same two points one year earlier.
    int mnum;
    long long nukizan;
    // Tax in whole yen, kept out of nukizan. A load that includes tax adds the two, so 12,000 and
    // 1,200 show as 13,200.
    long long zeigaku;
};

// Balances accumulated up to each past period (tax part apart), as the year-end update stores them.
const PastBalance CorporationHistory[] = {
    {" ", "1101", " ", " ", -32, 30000, 0},   {" ", "1101", " ", " ", -31, 31000, 0},
    {" ", "1101", " ", " ", -16, 40000, 0},   {" ", "1101", " ", " ", -15, 41000, 0},
    {" ", "1101", " ", " ", -12, 45000, 0},   {" ", "1101", " ", " ", 0, 50000, 0},
    {" ", "1112", "001", " ", -16, 10000, 0}, {" ", "1112", "001", " ", -15, 12000, 0},
    {" ", "1112", "001", " ", 0, 13000, 0},   {" ", "4101", " ", "01", -15, 1000, 100},
    {" ", "4101", " ", "01", -14, 2500, 250},  {" ", "4101", " ", "01", 0, 12000, 1200},
};
// Account 5111 has a row at -15 only, so its 330,000 with tax has to be carried to the closing,
// where the result lines expect 12,000,000 - 330,000 = 11,670,000. A later row for it would change
// that sum.
const PastBalance MedicalHistory[] = {
    {"01", "1101", " ", " ", -32, 500000, 0},     {"01", "1101", " ", " ", -16, 600000, 0},
    {"01", "1101", " ", " ", -15, 610000, 0},     {"01", "1101", " ", " ", 0, 700000, 0},
    {"01", "4111", " ", "01", -15, 1000000, 0},   {"01", "4111", " ", "01", 0, 12000000, 0},
    {"01", "5111", " ", "01", -15, 300000, 30000},
};

void storeHistory(const fs::path& folder, const PastBalance* rows, std::size_t count,
                  const std::function<void(db::Transaction&)>& more) {
    db::Attachment att((folder / "vqacc.fdb").string(),
                       db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    db::Transaction tr(att);
    tr.start();
    // One statement serves all rows: each pass sets all seven parameters again, so nothing is left
    // over from the row before.
    db::Statement q(tr, "INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, ZEIGAKU) "
                        "VALUES (:S, :K, :H, :B, :M, :N, :Z)");
    for (std::size_t i = 0; i < count; ++i) {
        const PastBalance& r = rows[i];
        q.setString("S", r.facility).setString("K", r.kcode).setString("H", r.hcode).setString("B", r.bcode);
        q.setInt("M", r.mnum).setCurrency("N", Currency::fromUnits(r.nukizan)).setCurrency("Z", Currency::fromUnits(r.zeigaku));
        q.execute();
    }
    // The extra writes run in the same transaction before the single commit, so the callback
    // leaves committing to this function.
    more(tr);
    tr.commit();
}

void storeBudget(db::Transaction& tr, const char* facility, const char* kcode, const char* bcode, int mnum,
                 long long byosan, long long byosan2) {
    // MATCHING names the key columns, so a row already stored for the same account, department and
    // period is overwritten rather than doubled. HCODE is a fixed blank, which puts the budget on
    // the account itself and not on a sub-account.
    db::Statement q(tr, "UPDATE OR INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, BYOSAN, BYOSAN2) "
                        "VALUES (:S, :K, ' ', :B, :M, :Y, :Y2) MATCHING (SCODE, KCODE, HCODE, BCODE, MNUM)");
    q.setString("S", facility).setString("K", kcode).setString("B", bcode).setInt("M", mnum);
    q.setCurrency("Y", Currency::fromUnits(byosan)).setCurrency("Y2", Currency::fromUnits(byosan2));
    q.execute();
}

class PriorYearOnTheDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Shared by the tests of the suite, since the history goes in by plain INSERTs and is
        // stored only here. Companies are addressed by number: the medical one is 3 although it
        // stands second in this list.
        s_demo = new DemoData({demo::corporationCompany(), demo::medicalCompany()});
        storeHistory(s_demo->place(1).folder, CorporationHistory, std::size(CorporationHistory), [](db::Transaction& tr) {
            storeBudget(tr, " ", "4101", "01", 1, 9000, 8000);
            storeBudget(tr, " ", "4101", "01", 2, 18000, 0);
            // Matters to a load with generalOption 1, where it takes the tax out of the past
            // figures. A load with 0 ignores it, which is why the first test still expects 13,200.
            db::Statement k(tr, "UPDATE ACCDEF1 SET KURIKOSI1 = 1 WHERE REC = 1");
            k.execute();
        });
        storeHistory(s_demo->place(3).folder, MedicalHistory, std::size(MedicalHistory), [](db::Transaction& tr) {
            storeBudget(tr, "01", "4111", "01", 1, 13000000, 0);
        });
    }
    static void TearDownTestSuite() {
        delete s_demo;
        s_demo = nullptr;
    }

    void SetUp() override {
        resetProcessState();
        SystemDef.DbUser = demo::DbUser;
        SystemDef.DbPassword = demo::DbPassword;
        SystemDef.LogDir = dir.path.string();
        dm = std::make_unique<TDM>();
        DM = dm.get();
    }
    void TearDown() override {
        // The company is disconnected while the data module still exists. A test that never called
        // connect has no folder to pass and skips this.
        if (connected) dm->fnAccDatDisconnected(connected->string(), false, false);
        dm.reset();
        resetProcessState();
    }

    const demo::Company& connect(int rec) {
        const demo::CompanyPlace& p = s_demo->place(rec);
        EXPECT_TRUE(dm->fnAccDatConnected("", p.folder.string(), false));
        connected = p.folder;
        const demo::Company& c = p.company;
        // connect has to run before load, which reads DATATYPE from here for one of its arguments.
        AccInf.DATATYPE = c.dataType;
        AccInf.CODETYPE = c.codeType;
        AccInf.KAISINO = 1;
        AccInf.SIME = 99;
        AccInf.KISHU = c.kishu;
        AccInf.KIMATU = c.kimatu;
        AccInf.zKISHU = c.kishu.addMonths(-12);
        AccInf.zzKISHU = c.kishu.addMonths(-24);
        AccInf.IryouHoujin = c.dataType == 3 && c.codeType == 1;
        return c;
    }

    struct Loaded {
        BalanceLines lines;
        SortKeys keys;
        // Returns a reference into lines, so the Loaded has to outlive it. n is a line number and
        // must not be negative, because the cast would turn -1 into a huge index; negative indexes
        // belong to the period arrays.
        const TBALANCE& operator[](int n) const { return lines[static_cast<std::size_t>(n)]; }
        const TBALANCE& of(const std::string& kCode) const { return lineOf(lines, kCode); }
    };
    Loaded load(int tax, int generalOption = 0, int medicalOption = 0) {
        Loaded l;
        l.lines.resize(static_cast<std::size_t>(ZanLineCapacity()));
        l.keys.resize(l.lines.size());
        ZanLoadPriorYearAndBudget(l.lines, l.keys, " ", " ", tax, 0, 0, 0, AccInf.DATATYPE == 3 ? 16 : 0, generalOption,
                                  2, medicalOption);
        // The load must not leave this transaction open behind it, whichever test calls it.
        EXPECT_FALSE(dm->IBTransactionDATSS.isActive());
        return l;
    }

    static DemoData* s_demo;
    TempDir dir;
    std::unique_ptr<TDM> dm;
    std::optional<fs::path> connected;
};

DemoData* PriorYearOnTheDemo::s_demo = nullptr;

}  // namespace

TEST_F(PriorYearOnTheDemo, CorporationTwoYearsAndABudget) {
    const demo::Company& c = connect(1);
    Loaded l = load(0);
    // Cash: the year before last from 30,000 (period 1: +1,000; closing: +9,000), the last year
    // from 40,000 (period 1: +1,000; period 4: +4,000; closing: +5,000).
    const TBALANCE& cash = l.of("1101");
    EXPECT_EQ(cash.BalanceByPeriod[-32], yen(30000));
    EXPECT_EQ(cash.MovementByPeriod[-31], yen(1000));
    // No rows lie between -31 and -16, so the 31,000 stands through -17 and the whole step to
    // 40,000 falls to -16.
    EXPECT_EQ(cash.BalanceByPeriod[-17], yen(31000));
    EXPECT_EQ(cash.MovementByPeriod[-16], yen(9000));
    EXPECT_EQ(cash.BalanceByPeriod[-16], yen(40000));
    EXPECT_EQ(cash.BalanceByPeriod[-15], yen(41000));
    EXPECT_EQ(cash.MovementByPeriod[-12], yen(4000));
    // The row at -12 is the last one before the closing: 45,000 stays until -1, and 0 takes the
    // remaining 5,000.
    EXPECT_EQ(cash.BalanceByPeriod[-1], yen(45000));
    EXPECT_EQ(cash.MovementByPeriod[0], yen(5000));
    EXPECT_EQ(cash.BalanceByPeriod[0], yen(50000));
    // The current year as the journal has it.
    EXPECT_EQ(cash.BalanceByPeriod[16], yen(Ledger(c, false, 16).balance("1101")));
    // Bank, through its sub-account 001.
    const TBALANCE& bank = l.of("1112");
    EXPECT_EQ(bank.BalanceByPeriod[-16], yen(10000));
    EXPECT_EQ(bank.BalanceByPeriod[0], yen(13000));
    // The loop below would pass over an empty list without checking anything, so a sub-account is
    // required first. History is stored for 001 alone, and the others must show zero.
    ASSERT_GE(bank.SubLineCount, 1);
    for (const THOJOUTIWAKE& s : bank.SubLines)
        EXPECT_EQ(s.BalanceByPeriod[0], yen(s.HCode == "001" ? 13000 : 0)) << s.HCode;
    // Sales of department 01, tax included: 1,100, 1,650, and 10,450 at the closing.
    const TBALANCE& sales = l.of("4101");
    EXPECT_EQ(sales.BalanceByPeriod[-15], yen(1100));
    // 2,750 accumulated at -14 less 1,100 at -15 gives 1,650; the closing then adds 13,200 - 2,750
    // = 10,450.
    EXPECT_EQ(sales.MovementByPeriod[-14], yen(1650));
    EXPECT_EQ(sales.MovementByPeriod[0], yen(10450));
    EXPECT_EQ(sales.BalanceByPeriod[0], yen(13200));

    // Totals of the last year's closing.
    EXPECT_EQ(l[1].BalanceByPeriod[0], yen(63000));
    EXPECT_EQ(l[11].BalanceByPeriod[0], yen(63000));
    EXPECT_EQ(l[11].BalanceByPeriod[-16], yen(50000));
    EXPECT_EQ(l[11].BalanceByPeriod[-32], yen(30000));
    EXPECT_EQ(l[27].BalanceByPeriod[0], yen(63000));
    EXPECT_EQ(l[28].BalanceByPeriod[0], yen(13200));
    EXPECT_EQ(l[45].BalanceByPeriod[0], yen(13200));
    // The raw value counts ten-thousandths: 79.365... is rounded to one decimal, 79.4, and held as
    // 794,000.
    EXPECT_EQ(cash.RatioByPeriod[0], Currency::fromRaw(794000));  // 50,000 / 63,000 = 79.4 %

    // Budget of sales (9,000 and 18,000, second budget 8,000) and the actual figure of April.
    EXPECT_EQ(sales.BudgetByPeriod[1], yen(9000));
    EXPECT_EQ(sales.BudgetByPeriod[2], yen(18000));
    EXPECT_EQ(sales.Budget2ByPeriod[1], yen(8000));
    const std::int64_t april = Ledger(c, false, 1).balance("4101");
    EXPECT_EQ(sales.ActualByMonth[1], yen(april));
    EXPECT_EQ(l[28].BudgetByPeriod[1], yen(9000));
    EXPECT_EQ(l[45].BudgetByPeriod[2], yen(18000));
    EXPECT_EQ(l[28].ActualByMonth[1], yen(april));
}

TEST_F(PriorYearOnTheDemo, TaxOfThePastFiguresByTheRequestOrByTheCarriedSetting) {
    connect(1);
    // A tax argument of 1 leaves out the 1,200. The two loads below both pass 0 and differ only in
    // generalOption.
    EXPECT_EQ(load(1).of("4101").BalanceByPeriod[0], yen(12000));
    // With option 1 the company's KURIKOSI1 (1: without tax) decides.
    EXPECT_EQ(load(0, 1).of("4101").BalanceByPeriod[0], yen(12000));
    EXPECT_EQ(load(0, 0).of("4101").BalanceByPeriod[0], yen(13200));
}

TEST_F(PriorYearOnTheDemo, MedicalCorporationTwoYearsAndABudget) {
    const demo::Company& c = connect(3);
    Loaded l = load(0);
    // Stops the test before the fixed line numbers below are used as indexes.
    ASSERT_EQ(l.lines.size() >= 700, true);
    EXPECT_TRUE(l[60].Account.KCode.empty());
    const TBALANCE& cash = l.of("1101");
    EXPECT_EQ(cash.BalanceByPeriod[-32], yen(500000));
    EXPECT_EQ(cash.MovementByPeriod[-16], yen(100000));
    EXPECT_EQ(cash.BalanceByPeriod[-16], yen(600000));
    EXPECT_EQ(cash.BalanceByPeriod[-15], yen(610000));
    EXPECT_EQ(cash.BalanceByPeriod[0], yen(700000));
    EXPECT_EQ(cash.BalanceByPeriod[16], yen(Ledger(c, false, 16).balance("1101")));
    EXPECT_EQ(l.of("5111").BalanceByPeriod[-15], yen(330000));  // with its tax part

    // Medical total lines: assets, hospital revenue, expenses and the results.
    EXPECT_EQ(l[1].BalanceByPeriod[0], yen(700000));
    EXPECT_EQ(l[11].BalanceByPeriod[0], yen(700000));
    EXPECT_EQ(l[24].BalanceByPeriod[0], yen(700000));
    EXPECT_EQ(l[25].BalanceByPeriod[-15], yen(1000000));
    EXPECT_EQ(l[26].BalanceByPeriod[0], yen(12000000));
    EXPECT_EQ(l[32].BalanceByPeriod[0], yen(12000000));
    EXPECT_EQ(l[41].BalanceByPeriod[-15], yen(330000));
    EXPECT_EQ(l[42].BalanceByPeriod[-15], yen(670000));
    EXPECT_EQ(l[42].BalanceByPeriod[0], yen(11670000));
    EXPECT_EQ(l[49].BalanceByPeriod[0], yen(11670000));
    EXPECT_EQ(l[20].BalanceByPeriod[0], yen(11670000));

    // Budget of inpatient revenue and the actual figures of April.
    EXPECT_EQ(l.of("4111").BudgetByPeriod[1], yen(13000000));
    EXPECT_EQ(l[32].BudgetByPeriod[1], yen(13000000));
    // The budget stored here is for revenue alone, so the result line shows the full 13,000,000
    // with nothing deducted.
    EXPECT_EQ(l[42].BudgetByPeriod[1], yen(13000000));
    Ledger april(c, false, 1);
    // The total spans two accounts. 4121 counts although no history is stored for it, because the
    // actual figures come from the current year and not from the past balances.
    EXPECT_EQ(l[25].ActualByMonth[1], yen(april.balance("4111") + april.balance("4121")));
}
