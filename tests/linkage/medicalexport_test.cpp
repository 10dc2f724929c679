// The export of the demo medical corporation on the program's road (data module, the front's
// engines over their transactions, XML file): the medical layout's numbering and division lines,
// the file against balances computed here from the demo's openings and entries, and a data type 3
// company outside the medical code system, which the general engine serves.
#include "balance_fixture.h"
#include "demoledger.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "linkage/balancefront.h"
#include "linkage/comdataexport.h"
#include "linkage/medicalscheme.h"
#include "linkage/zaimudataload.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

using namespace linkage;
using namespace balancetest;
namespace fs = std::filesystem;

namespace {

// The corporation's chart and journal kept by a company of data type 3 with the general code
// system (code type 2).
demo::Company generalCodedMedicalCompany() {
    // Chart and journal come from the corporation unchanged. Record and code are replaced so that
    // it can stand beside the medical company in one DemoData.
    demo::Company c = demo::corporationCompany();
    c.rec = 6;
    c.code = "6001";
    c.listName = "デモ医療（一般科目）";
    c.name = "医療法人デモ一般";
    c.dataType = 3;
    c.codeType = 2;
    return c;
}

// What the settings load puts into AccInf for the balance engines, read from the company's
// ACCDEF1: the layout flag is set for data type 3 with code type 1 only.
void loadCompanySettings(TDM& dm) {
    db::Transaction tr(dm.IBDatabaseDAT);
    tr.start();
    db::Statement q(tr, "SELECT DATATYPE, CODETYPE, KAISINO, SIME, KISHU, KIMATU, ZKISHU, ZZKISHU FROM ACCDEF1 WHERE REC=1");
    q.execute();
    // A failed ASSERT leaves this function only: connect would go on with an AccInf that was not
    // filled.
    ASSERT_TRUE(q.fetch());
    AccInf.DATATYPE = q.field("DATATYPE").asInt();
    AccInf.CODETYPE = q.field("CODETYPE").asInt();
    AccInf.KAISINO = q.field("KAISINO").asInt();
    AccInf.SIME = q.field("SIME").asInt();
    AccInf.KISHU = q.field("KISHU").asDate();
    AccInf.KIMATU = q.field("KIMATU").asDate();
    AccInf.zKISHU = q.field("ZKISHU").asDate();
    AccInf.zzKISHU = q.field("ZZKISHU").asDate();
    AccInf.IryouHoujin = AccInf.DATATYPE == 3 && AccInf.CODETYPE == 1;
    q.close();
    tr.commit();
}

// The demo databases are built once and shared by the tests of the suite, while each test gets its
// own data module and temporary folder. A committed change therefore stays visible to the tests
// that follow, unless the test undoes it.
class MedicalDemoExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_demo = new DemoData({demo::medicalCompany(), generalCodedMedicalCompany()}); }
    static void TearDownTestSuite() {
        delete s_demo;
        s_demo = nullptr;
    }

    void SetUp() override {
        // AccInf, SystemDef and DM are process-wide, so they are cleared before the settings of
        // this test go in. DM only points at the module; the fixture's dm owns it.
        resetProcessState();
        SystemDef.DbUser = demo::DbUser;
        SystemDef.DbPassword = demo::DbPassword;
        SystemDef.LogDir = dir.path.string();
        dm = std::make_unique<TDM>();
        DM = dm.get();
    }
    void TearDown() override {
        // Disconnecting needs the living module, so it comes before dm.reset(). A test that never
        // connected skips it.
        if (connected) dm->fnAccDatDisconnected(connected->string(), false, false);
        dm.reset();
        resetProcessState();
    }

    // Returns a value, so it can use EXPECT but not ASSERT, and a failed connection does not stop
    // the test here. The returned company belongs to s_demo and stays valid for the whole suite.
    const demo::Company& connect(int rec) {
        const demo::CompanyPlace& p = s_demo->place(rec);
        EXPECT_TRUE(dm->fnAccDatConnected("", p.folder.string(), false));
        // Remembered for TearDown, which disconnects by this folder.
        connected = p.folder;
        loadCompanySettings(*dm);
        return p.company;
    }

    // The balances as the export's loader computes them, positions 0..endPeriod.
    std::unique_ptr<TUtiwakesyoDataMake> load(int tax, int endPeriod = 15) {
        // Reads AccInf, so connect has to run first.
        auto l = std::make_unique<TUtiwakesyoDataMake>();
        l->startPeriod = 0;
        l->endPeriod = endPeriod;
        l->lastPeriod = 15;
        l->taxMode = tax;
        // Depends on the data type alone: the company with the general code system also asks for
        // division 16, although another engine serves it.
        l->businessDivision = AccInf.DATATYPE == 3 ? 16 : 0;
        l->Load();
        return l;
    }

    // Writes the document and reads it back within the call. The path is the same for each call of
    // a test, so the returned accounts are what a test keeps, not the file.
    std::vector<FileAccount> exportFile(const demo::Company& c, int tax, int endPeriod) {
        fs::path file = dir.path / "out.xml";
        ExportEnvironment e;
        e.commonDataDir = dir.path;
        e.homeDir = demo::HomeDirName;
        e.applicationRegKey = "SOFTWARE\\Zelmar";
        e.zaimuRegKey = "Zaimu";
        e.registryFile = s_demo->inst.registryFile;
        TUtiwakesyoDataExport x(dir.path / "zarufen-rendo", 0, "", e);
        x.companyName = c.name;
        x.fiscalStart = c.kishu;
        x.fiscalEnd = c.kimatu;
        x.startPeriod = 0;
        x.endPeriod = endPeriod;
        x.lastPeriod = 15;
        // The same 0 or 1 that load takes as taxMode; 1 asks for amounts without tax.
        x.taxExcluded = tax;
        x.dataKind = c.dataType;
        WriteLinkageDocument(x, file);
        return readAccounts(file);
    }

    // The pointer leads into the vector passed in and is valid only as long as that vector, so the
    // result of exportFile has to be kept in a variable first.
    static const FileAccount* find(const std::vector<FileAccount>& file, const std::string& code) {
        for (const FileAccount& f : file)
            if (f.code == code) return &f;
        return nullptr;
    }

    // The entries are in display order, so the line is searched by its number and not used as an
    // index.
    static bool shown(const SortKeys& keys, int line) {
        for (const TQSORT& k : keys)
            if (k.LineNo == line) return k.Key != HiddenKey;
        return false;
    }

    // Commits, so that the next load sees the new division. The change outlives the test in the
    // shared database and has to be set back.
    void setDivision(const std::string& facility, int division) {
        db::Transaction tr(dm->IBDatabaseDAT);
        tr.start();
        db::Statement q(tr, "UPDATE SISETUMST SET MB_JIGYOU=:J WHERE SCODE=:S");
        q.setInt("J", division).setString("S", facility);
        q.execute();
        tr.commit();
    }

    static DemoData* s_demo;
    TempDir dir;
    std::unique_ptr<TDM> dm;
    // Empty until connect has run.
    std::optional<fs::path> connected;
};

DemoData* MedicalDemoExport::s_demo = nullptr;

}  // namespace

TEST_F(MedicalDemoExport, AccountsFromLine61AndTotalsOfTheMedicalLayout) {
    const demo::Company& c = connect(3);
    // Without the flag the general engine would load the company and the line numbers below would
    // mean something else.
    ASSERT_TRUE(AccInf.IryouHoujin);
    std::unique_ptr<TUtiwakesyoDataMake> l = load(0);
    EXPECT_EQ(l->capacity, 700);
    ASSERT_GE(l->lines.size(), 700u);
    for (int n = 0; n < MbFirstAccountLine; ++n) EXPECT_TRUE(l->lines[static_cast<std::size_t>(n)].Account.KCode.empty()) << n;
    // Every account of the chart, one line each, from line 61 on.
    std::set<std::string> loaded;
    int n = MbFirstAccountLine;
    // Stops at the first line without a code, so n ends one past the last account.
    for (; n < static_cast<int>(l->lines.size()) && !l->lines[static_cast<std::size_t>(n)].Account.KCode.empty(); ++n)
        loaded.insert(l->lines[static_cast<std::size_t>(n)].Account.KCode);
    std::set<std::string> chart;
    for (const demo::Account& a : c.accounts) chart.insert(a.kcode);
    EXPECT_EQ(loaded, chart);
    // The set drops duplicates, so only this count shows an account that took two lines.
    EXPECT_EQ(n, MbFirstAccountLine + static_cast<int>(c.accounts.size()));

    // Facilities of the divisions 8 (01), 4 (02) and 2 (03), none of division 1.
    EXPECT_TRUE(shown(l->sortKeys, 26));
    EXPECT_TRUE(shown(l->sortKeys, 28));
    EXPECT_TRUE(shown(l->sortKeys, 30));
    EXPECT_FALSE(shown(l->sortKeys, 31));
    // Three divisions have facilities, so their sum gets its own line.
    EXPECT_TRUE(shown(l->sortKeys, 32));
    EXPECT_FALSE(shown(l->sortKeys, 1));  // closing kind 2

    // Totals against the ledger: revenue of the divisions, expenses, the results.
    Ledger g(c, false, 16);
    // Indexes by line number; the sort keys play no part in it.
    auto line = [&](int k) -> const TBALANCE& { return l->lines[static_cast<std::size_t>(k)]; };
    auto yen = [](std::int64_t v) { return Currency::fromUnits(v); };
    const std::int64_t hospital = g.balance("4111") + g.balance("4121");
    const std::int64_t revenue = hospital + g.balance("4211") + g.balance("4311");
    std::int64_t expenses = 0;
    for (const char* k : {"5111", "5211", "5221", "5311", "5411", "5421", "5511", "5611", "5621", "5631"})
        expenses += g.balance(k);
    const std::int64_t operating = revenue - expenses;
    // Balances are positive on the account's own side, so the income of 7111 is added and the
    // expense of 7211 subtracted.
    const std::int64_t ordinary = operating + g.balance("7111") - g.balance("7211");
    // Assets are the accounts whose group sorts below "2000" as text. Kind 2 marks the contra
    // accounts: their balance is positive on the credit side and has to lower the sum.
    std::int64_t assets = 0;
    for (const demo::Account& a : c.accounts)
        if (a.groupM1 < "2000") assets += a.kind == 2 ? -g.balance(a.kcode) : g.balance(a.kcode);
    EXPECT_EQ(line(26).RangeClosing, yen(hospital));
    EXPECT_EQ(line(28).RangeClosing, yen(g.balance("4211")));
    EXPECT_EQ(line(30).RangeClosing, yen(g.balance("4311")));
    EXPECT_EQ(line(32).RangeClosing, yen(revenue));
    EXPECT_EQ(line(41).RangeClosing, yen(expenses));
    EXPECT_EQ(line(42).RangeClosing, yen(operating));
    EXPECT_EQ(line(45).RangeClosing, yen(ordinary));
    EXPECT_EQ(line(49).RangeClosing, yen(ordinary - g.balance("9211")));
    // The year's result appears in the balance sheet as well and has to agree with the profit and
    // loss statement.
    EXPECT_EQ(line(20).RangeClosing, line(49).RangeClosing);
    EXPECT_EQ(line(11).RangeClosing, yen(assets));
    EXPECT_EQ(line(24).RangeClosing, yen(assets));  // the balance sheet balances
    // The corporation as a whole: the main road names its totals by business, the profit lines
    // by their sign.
    EXPECT_EQ(line(32).Account.Name, "事業収益合計");
    EXPECT_EQ(line(25).Account.Name, "医業収益");
    // A result of exactly zero takes the name of a profit.
    EXPECT_EQ(line(42).Account.Name, operating >= 0 ? "医業利益" : "医業損失");
}

TEST_F(MedicalDemoExport, FileMatchesTheLedger) {
    const demo::Company& c = connect(3);
    // Four exports: with and without tax, each for the full year and for a range ending at
    // position 6.
    for (int tax : {0, 1}) {
        for (int end : {15, 6}) {
            SCOPED_TRACE("tax " + std::to_string(tax) + " end " + std::to_string(end));
            // The ledger takes one more than the end position: 15 gives 16 and 6 gives 7.
            Ledger ledger(c, tax == 1, end == 15 ? 16 : end + 1);
            std::vector<FileAccount> file = exportFile(c, tax, end);
            ASSERT_FALSE(file.empty());
            // The comparison runs both ways. Here each account in the file has to exist in the
            // chart with the right name and balance; the loop after it requires each account with
            // a balance to be in the file. An account at zero may be present or absent.
            for (const FileAccount& f : file) {
                const demo::Account* a = c.accountByUser(f.code);
                ASSERT_NE(a, nullptr) << f.code;
                EXPECT_EQ(f.name, a->name);
                EXPECT_EQ(f.zandaka, fileText(ledger.balance(a->kcode), a->kind)) << f.code;
                // sub[0] is the sub-account's code and sub[2] its balance. The text is formed with
                // the kind of the account above it.
                for (const auto& sub : f.subs) EXPECT_EQ(sub[2], fileText(ledger.balance(a->kcode, sub[0]), a->kind));
            }
            for (const demo::Account& a : c.accounts) {
                if (ledger.balance(a.kcode) != 0) {
                    EXPECT_NE(find(file, a.userCode), nullptr) << a.userCode;
                }
            }
        }
    }
    // A debit-side and a credit-side account as the demo states them.
    std::vector<FileAccount> included = exportFile(c, 0, 15);
    // Fixed amounts, independent of Ledger, so a mistake shared by the ledger and the export would
    // still show.
    EXPECT_EQ(find(included, "1101")->zandaka, "1916000");
    EXPECT_EQ(find(included, "4111")->zandaka, "150600000");
    EXPECT_EQ(find(included, "5111")->zandaka, "41052000");
    std::vector<FileAccount> excluded = exportFile(c, 1, 15);
    // The same expense without 10 % tax: 41052000 / 1.1 = 37320000.
    EXPECT_EQ(find(excluded, "5111")->zandaka, "37320000");
    EXPECT_EQ(find(excluded, "1321")->zandaka, "6032000");
    // Accounts in the order of their groups: assets before revenue before expenses.
    auto at = [&](const std::string& code) {
        // A code that is not in the file gets the size, a position behind all accounts present.
        for (std::size_t i = 0; i < included.size(); ++i)
            if (included[i].code == code) return i;
        return included.size();
    };
    EXPECT_LT(at("1101"), at("4111"));
    EXPECT_LT(at("4111"), at("5111"));
}

TEST_F(MedicalDemoExport, DivisionLinesFollowTheFacilityCounts) {
    connect(3);
    // The destructor runs however the test is left, by a failed ASSERT or an exception too, and
    // before TearDown disconnects. It puts back the demo's divisions, on which the other tests of
    // the suite rely.
    struct Restore {
        std::function<void()> f;
        ~Restore() { f(); }
    } restore{[&] {
        setDivision("02", 4);
        setDivision("03", 2);
    }};
    setDivision("03", 8);  // no home-visit nursing left
    std::unique_ptr<TUtiwakesyoDataMake> l = load(0);
    EXPECT_TRUE(shown(l->sortKeys, 26));
    EXPECT_TRUE(shown(l->sortKeys, 28));
    EXPECT_FALSE(shown(l->sortKeys, 30));
    EXPECT_TRUE(shown(l->sortKeys, 32));
    setDivision("02", 8);  // only hospitals: their sum is the hospitals' line itself
    // The shown lines are settled during a load, so the changed division needs a new one.
    l = load(0);
    EXPECT_TRUE(shown(l->sortKeys, 26));
    EXPECT_FALSE(shown(l->sortKeys, 28));
    EXPECT_FALSE(shown(l->sortKeys, 32));
}

TEST_F(MedicalDemoExport, DataType3WithAnotherCodeTypeIsServedByTheGeneralEngine) {
    const demo::Company& c = connect(6);
    ASSERT_EQ(AccInf.DATATYPE, 3);
    EXPECT_FALSE(AccInf.IryouHoujin);
    // The capacity follows the layout: 500 lines for the general one against 700 for the medical
    // one.
    EXPECT_EQ(ZanLineCapacity(), 500);
    std::unique_ptr<TUtiwakesyoDataMake> l = load(0);
    EXPECT_EQ(l->capacity, 500);
    // The chart's first account stands on the first line after the fixed ones, and the last fixed
    // line itself carries no account code.
    EXPECT_EQ(l->lines[static_cast<std::size_t>(FirstAccountLine)].Account.KCode, c.accounts.front().kcode);
    EXPECT_TRUE(l->lines[static_cast<std::size_t>(LastFixedLine)].Account.KCode.empty());

    Ledger ledger(c, false, 16);
    std::vector<FileAccount> file = exportFile(c, 0, 15);
    // User codes, as the file carries them; the ledger is asked by the internal code of the same
    // account.
    for (const char* code : {"101", "112", "401", "502"}) {
        const demo::Account* a = c.accountByUser(code);
        ASSERT_NE(find(file, code), nullptr) << code;
        EXPECT_EQ(find(file, code)->zandaka, fileText(ledger.balance(a->kcode), a->kind)) << code;
    }
    EXPECT_EQ(find(file, "101")->zandaka, "932400");
}

TEST_F(MedicalDemoExport, AFailedMedicalLoadIsShownAndEndsTheExportWithoutAFile) {
    // The medical layout asked of a data set whose procedures are the general ones.
    const demo::Company& c = connect(6);
    // Has to follow connect, which sets the flag to false for code type 2.
    AccInf.IryouHoujin = true;
    // Collects the messages for the check below.
    RecordingPresenter shown;
    fs::path file = dir.path / "out.xml";
    try {
        exportFile(c, 0, 15);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "the export went on";
    } catch (const EDataExportError& err) {
        EXPECT_EQ(err.code(), 1);
    }
    EXPECT_FALSE(fs::exists(file));
    // The failed load must not leave its transaction open.
    EXPECT_FALSE(dm->IBTransactionDATSS.isActive());
    // Exactly one message: the failure is not reported again on its way out of the export.
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_TRUE(shown.shown[0].text.starts_with("試算表読込")) << shown.shown[0].text;
}
