// The export of the demo companies, on the program's road (data module, general engine through
// its transactions, XML file), compared with balances computed here from the demo's own opening
// balances and journal entries, and with the figures the demo's description gives.
#include "balance_fixture.h"
#include "demoledger.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "linkage/comdataexport.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"
#include "tools/demo/lib/demobuild.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

using namespace linkage;
using namespace balancetest;
namespace fs = std::filesystem;

namespace {

// The demo companies are built once and shared by the tests of the suite, while the process state,
// the data module and the output folder are new for each test.
class DemoExport : public ::testing::Test {
protected:
    // The order of this list gives the record numbers used below: 1 is the corporation, 2 the sole
    // proprietor.
    static void SetUpTestSuite() { s_demo = new DemoData({demo::corporationCompany(), demo::soleProprietorCompany()}); }
    static void TearDownTestSuite() {
        delete s_demo;
        s_demo = nullptr;
    }

    void SetUp() override {
        // The reset must come first, since it would wipe the settings made below. The data module
        // is created only after the user, password and log folder are in place.
        resetProcessState();
        SystemDef.DbUser = demo::DbUser;
        SystemDef.DbPassword = demo::DbPassword;
        SystemDef.LogDir = dir.path.string();
        dm = std::make_unique<TDM>();
        DM = dm.get();
        env.commonDataDir = s_demo->inst.commonDir;
        env.homeDir = demo::HomeDirName;
        env.applicationRegKey = "SOFTWARE\\Zelmar";
        env.zaimuRegKey = "Zaimu";
        env.registryFile = s_demo->inst.registryFile;
    }
    void TearDown() override {
        dm.reset();
        resetProcessState();
    }

    // Connects the company as the wizard does and writes its file for positions 0..endPeriod.
    std::vector<FileAccount> exportCompany(int rec, int tax, int endPeriod) {
        const demo::CompanyPlace& p = s_demo->place(rec);
        // An ASSERT cannot be used in a function that returns a value, so a failed connection is
        // reported here but does not stop the export.
        EXPECT_TRUE(dm->fnAccDatConnected("", p.folder.string(), false));
        BalanceSettings s;
        s.dataType = p.company.dataType;
        s.codeType = p.company.codeType;
        s.kaisiNo = 1;
        setCompany(s);
        fs::path file = dir.path / "out.xml";
        {
            // The settings file of the receiving program lives in a folder of this test.
            ExportEnvironment e = env;
            e.commonDataDir = dir.path;
            TUtiwakesyoDataExport x(dir.path / "zarufen-rendo", 0, "", e);
            EXPECT_EQ(x.productName, "ゼルマー財務");
            x.companyName = p.company.name;
            x.fiscalStart = p.company.kishu;
            x.fiscalEnd = p.company.kimatu;
            // Periods are positions from 0 to 15. An endPeriod of 0 covers the first position
            // alone, 15 the whole year.
            x.startPeriod = 0;
            x.endPeriod = endPeriod;
            x.lastPeriod = 15;
            x.taxExcluded = tax;
            x.dataKind = p.company.dataType;
            WriteLinkageDocument(x, file);
        }
        // The tests export several times with one data module, so each export gives its data set
        // back before the next one connects. The exporter is already destroyed by then.
        dm->fnAccDatDisconnected(p.folder.string(), false, false);
        return readAccounts(file);
    }

    // Every account of the file against the ledger; every account with a balance is in the file.
    void expectLedger(int rec, int tax, int endPeriod) {
        SCOPED_TRACE("company " + std::to_string(rec) + " tax " + std::to_string(tax) + " end " + std::to_string(endPeriod));
        const demo::Company& c = s_demo->place(rec).company;
        // The export names the last position counted from 0, the ledger takes the number of
        // positions: 0 becomes 1, 6 becomes 7, 15 becomes 16.
        const int upTo = endPeriod == 15 ? 16 : endPeriod + 1;
        Ledger ledger(c, tax == 1, upTo);
        std::vector<FileAccount> file = exportCompany(rec, tax, endPeriod);
        // With an empty list the loop below would check nothing.
        ASSERT_FALSE(file.empty());
        for (const FileAccount& f : file) {
            const demo::Account* a = c.accountByUser(f.code);
            ASSERT_NE(a, nullptr) << f.code;
            // Accounts of group 9900 must not reach the file; the second loop skips them for the
            // same reason.
            EXPECT_NE(a->groupM1, "9900");
            EXPECT_EQ(f.name, a->name);
            // The balancing account takes the year's result on top of its own opening.
            std::int64_t want = a->groupM2 == "3340" ? ledger.balance(a->kcode) + ledger.profit() : ledger.balance(a->kcode);
            EXPECT_EQ(f.zandaka, fileText(want, a->kind)) << f.code << " " << f.name;
            for (const auto& sub : f.subs) {
                // A sub-account is an array of code, name and balance, so sub[0] selects it in the
                // ledger and sub[2] is its written figure.
                std::int64_t s = ledger.balance(a->kcode, sub[0]);
                EXPECT_EQ(sub[2], fileText(s, a->kind)) << f.code << "-" << sub[0];
            }
        }
        for (const demo::Account& a : c.accounts) {
            // An account without a balance may be in the file or not. For the balancing account
            // only its own ledger balance counts here, without the year's result.
            if (a.groupM1 == "9900" || ledger.balance(a.kcode) == 0) continue;
            bool found = false;
            for (const FileAccount& f : file) found = found || f.code == a.userCode;
            EXPECT_TRUE(found) << "missing " << a.userCode << " " << a.name;
        }
    }

    // Returns a pointer into the caller's vector, valid only while that vector lives unchanged, or
    // null when the code is absent.
    const FileAccount* find(const std::vector<FileAccount>& file, const std::string& code) {
        for (const FileAccount& f : file)
            if (f.code == code) return &f;
        return nullptr;
    }

    static DemoData* s_demo;
    TempDir dir;
    ExportEnvironment env;
    std::unique_ptr<TDM> dm;
};

DemoData* DemoExport::s_demo = nullptr;

}  // namespace

TEST_F(DemoExport, CorporationMatchesItsLedger) {
    // The three ends cover the whole year, the first position alone and a range that stops inside
    // the year.
    for (int tax : {0, 1})
        for (int end : {15, 0, 6}) expectLedger(1, tax, end);
}

TEST_F(DemoExport, SoleProprietorMatchesItsLedger) {
    for (int tax : {0, 1})
        for (int end : {15, 4}) expectLedger(2, tax, end);
}

TEST_F(DemoExport, CorporationFiguresOfTheDemo) {
    std::vector<FileAccount> included = exportCompany(1, 0, 15);
    ASSERT_NE(find(included, "101"), nullptr);
    EXPECT_EQ(find(included, "101")->zandaka, "932400");
    EXPECT_EQ(find(included, "112")->zandaka, "5995000");
    EXPECT_EQ(find(included, "112")->subs.at(0), (std::array<std::string, 3>{"001", "東京商会", "3410000"}));
    EXPECT_EQ(find(included, "401")->zandaka, "59070000");
    EXPECT_EQ(find(included, "502")->zandaka, "25476000");
    EXPECT_EQ(find(included, "609")->zandaka, "3960000");
    // A zero balance is written as empty text. Account 205 receives the tax on sales, so it has a
    // figure only in the export with tax excluded.
    EXPECT_EQ(find(included, "205")->zandaka, "");
    // The contra account of the assets is written negated.
    EXPECT_EQ(find(included, "149")->zandaka.substr(0, 1), "-");
    // Closing stock (group 5300) sorts after the purchases and before the expenses.
    std::vector<std::string> order;
    for (const FileAccount& f : included) order.push_back(f.code);
    // Gives the position of a code in the file; a code that is absent gets order.size(), which is
    // after every other.
    auto at = [&](const std::string& c) { return std::find(order.begin(), order.end(), c) - order.begin(); };
    EXPECT_LT(at("502"), at("531"));
    EXPECT_LT(at("531"), at("601"));

    std::vector<FileAccount> excluded = exportCompany(1, 1, 15);
    // The two exports agree: 53,700,000 without tax and 5,370,000 of tax on account 205 make the
    // 59,070,000 of the export with tax included.
    EXPECT_EQ(find(excluded, "401")->zandaka, "53700000");
    EXPECT_EQ(find(excluded, "205")->zandaka, "5370000");
    EXPECT_EQ(find(excluded, "132")->zandaka, "2850060");

    // End position 0 limits the sales to the first month.
    std::vector<FileAccount> april = exportCompany(1, 1, 0);
    EXPECT_EQ(find(april, "401")->zandaka, "3550000");
}

TEST_F(DemoExport, SoleProprietorsDrawingsAreWrittenNegated) {
    // The proprietor has a data type of its own, which exportCompany takes from the company, so
    // this also runs the export with settings other than the corporation's.
    std::vector<FileAccount> file = exportCompany(2, 0, 15);
    ASSERT_NE(find(file, "301"), nullptr);
    EXPECT_EQ(find(file, "301")->zandaka, "-2400000");  // kind 4
    EXPECT_EQ(find(file, "401")->zandaka, "10890000");
    EXPECT_EQ(find(file, "101")->zandaka, "349200");
}
