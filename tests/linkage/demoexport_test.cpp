// The export of the demo companies, on the program's road (data module, general engine through
// its transactions, XML file), compared with balances computed here from the demo's own opening
// balances and journal entries, and with the figures the demo's description gives.
#include "balance_fixture.h"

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

// The corporation and the sole proprietor, built once for this suite.
struct DemoData {
    testsupport::TempDir tmp{"rendo-demo-export"};
    demo::Installation inst;
    DemoData() {
        demo::Options o;
        o.dir = tmp.path() / "demo";
        o.operators = demo::demoOperators("demo-admin", "demo-user");
        o.companies = {demo::corporationCompany(), demo::soleProprietorCompany()};
        o.schemaDir = testsupport::schemaDir();
        inst = demo::createInstallation(o);
    }
    const demo::CompanyPlace& place(int rec) const {
        for (const auto& p : inst.companies)
            if (p.company.rec == rec) return p;
        throw std::logic_error("no such demo company");
    }
};

// Balances of every account and sub-account after period `upTo`, in the direction of the kind,
// from the openings and the entries (tax excluded: each side's tax part goes to the provisional
// tax account of its class on the same side).
class Ledger {
public:
    Ledger(const demo::Company& c, bool taxExcluded, int upTo) : m_c(c) {
        for (const demo::Opening& o : c.openings) {
            m_balance[{o.kcode, ""}] += o.amount;
            m_balance[{o.kcode, o.hcode}] += o.amount;
        }
        std::string taxIn, taxOut;
        for (const auto& [name, kcode] : c.specialAccounts) {
            if (name == "仮払消費税") taxIn = kcode;
            if (name == "仮受消費税") taxOut = kcode;
        }
        c.forEachEntry([&](const demo::Entry& e) {
            if (e.period > upTo) return;
            auto post = [&](const demo::Side& s, bool debit, std::int64_t net, std::int64_t tax) {
                const demo::Account* a = c.accountByUser(s.userCode);
                if (!a) throw std::logic_error("entry on an unknown account " + s.userCode);
                const std::int64_t amount = taxExcluded ? net : net + tax;
                move(a->kcode, s.hcode, debit, amount);
                if (taxExcluded && tax != 0) move(s.taxUh == 1 ? taxOut : taxIn, " ", debit, tax);
            };
            post(e.debit, true, e.debitNet(), e.debitTax());
            post(e.credit, false, e.creditNet(), e.creditTax());
        });
    }
    std::int64_t balance(const std::string& kcode, const std::string& hcode = "") const {
        auto it = m_balance.find({kcode, hcode});
        return it == m_balance.end() ? 0 : it->second;
    }
    // The year's result: credits minus debits of the profit-and-loss accounts.
    std::int64_t profit() const {
        std::int64_t p = 0;
        for (const demo::Account& a : m_c.accounts)
            if (!a.bs() && a.groupM1 != "9900") p += (a.kind == 2 || a.kind == 3) ? balance(a.kcode) : -balance(a.kcode);
        return p;
    }

private:
    void move(const std::string& kcode, const std::string& hcode, bool debit, std::int64_t amount) {
        const demo::Account* a = m_c.accountByKcode(kcode);
        const bool debitSide = a->kind == 1 || a->kind == 4;
        const std::int64_t m = debit == debitSide ? amount : -amount;
        m_balance[{kcode, ""}] += m;
        m_balance[{kcode, hcode}] += m;
    }
    const demo::Company& m_c;
    std::map<std::pair<std::string, std::string>, std::int64_t> m_balance;
};

std::string fileText(std::int64_t balance, int kind) {
    if (kind == 2 || kind == 4) balance = -balance;
    return balance == 0 ? std::string() : std::to_string(balance);
}

struct FileAccount {
    std::string code, name, zandaka;
    std::vector<std::array<std::string, 3>> subs;
};

std::vector<FileAccount> readAccounts(const fs::path& file) {
    std::vector<FileAccount> out;
    xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
    if (!doc) return out;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    auto str = [&](const std::string& xpath) {
        xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("string(" + xpath + ")").c_str()), ctx);
        std::string s = r && r->stringval ? reinterpret_cast<const char*>(r->stringval) : "";
        xmlXPathFreeObject(r);
        return s;
    };
    const int n = std::stoi(str("count(/REPORT/DATA/KANJYOKAMOKU)"));
    for (int i = 1; i <= n; ++i) {
        const std::string k = "/REPORT/DATA/KANJYOKAMOKU[" + std::to_string(i) + "]";
        FileAccount a{str(k + "/KANJYOKAMOKU_CODE"), str(k + "/KANJYOKAMOKU_NAME"), str(k + "/KANJYOKAMOKU_ZANDAKA"), {}};
        const int subs = std::stoi(str("count(" + k + "/HOJYOKAMOKU)"));
        for (int j = 1; j <= subs; ++j) {
            const std::string h = k + "/HOJYOKAMOKU[" + std::to_string(j) + "]";
            a.subs.push_back({str(h + "/HOJYOKAMOKU_CODE"), str(h + "/HOJYOKAMOKU_NAME"), str(h + "/HOJYOKAMOKU_ZANDAKA")});
        }
        out.push_back(std::move(a));
    }
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return out;
}

class DemoExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_demo = new DemoData(); }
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
            x.startPeriod = 0;
            x.endPeriod = endPeriod;
            x.lastPeriod = 15;
            x.taxExcluded = tax;
            x.dataKind = p.company.dataType;
            WriteLinkageDocument(x, file);
        }
        dm->fnAccDatDisconnected(p.folder.string(), false, false);
        return readAccounts(file);
    }

    // Every account of the file against the ledger; every account with a balance is in the file.
    void expectLedger(int rec, int tax, int endPeriod) {
        SCOPED_TRACE("company " + std::to_string(rec) + " tax " + std::to_string(tax) + " end " + std::to_string(endPeriod));
        const demo::Company& c = s_demo->place(rec).company;
        const int upTo = endPeriod == 15 ? 16 : endPeriod + 1;
        Ledger ledger(c, tax == 1, upTo);
        std::vector<FileAccount> file = exportCompany(rec, tax, endPeriod);
        ASSERT_FALSE(file.empty());
        for (const FileAccount& f : file) {
            const demo::Account* a = c.accountByUser(f.code);
            ASSERT_NE(a, nullptr) << f.code;
            EXPECT_NE(a->groupM1, "9900");
            EXPECT_EQ(f.name, a->name);
            // The balancing account takes the year's result on top of its own opening.
            std::int64_t want = a->groupM2 == "3340" ? ledger.balance(a->kcode) + ledger.profit() : ledger.balance(a->kcode);
            EXPECT_EQ(f.zandaka, fileText(want, a->kind)) << f.code << " " << f.name;
            for (const auto& sub : f.subs) {
                std::int64_t s = ledger.balance(a->kcode, sub[0]);
                EXPECT_EQ(sub[2], fileText(s, a->kind)) << f.code << "-" << sub[0];
            }
        }
        for (const demo::Account& a : c.accounts) {
            if (a.groupM1 == "9900" || ledger.balance(a.kcode) == 0) continue;
            bool found = false;
            for (const FileAccount& f : file) found = found || f.code == a.userCode;
            EXPECT_TRUE(found) << "missing " << a.userCode << " " << a.name;
        }
    }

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
    EXPECT_EQ(find(included, "205")->zandaka, "");
    // The contra account of the assets is written negated.
    EXPECT_EQ(find(included, "149")->zandaka.substr(0, 1), "-");
    // Closing stock (group 5300) sorts after the purchases and before the expenses.
    std::vector<std::string> order;
    for (const FileAccount& f : included) order.push_back(f.code);
    auto at = [&](const std::string& c) { return std::find(order.begin(), order.end(), c) - order.begin(); };
    EXPECT_LT(at("502"), at("531"));
    EXPECT_LT(at("531"), at("601"));

    std::vector<FileAccount> excluded = exportCompany(1, 1, 15);
    EXPECT_EQ(find(excluded, "401")->zandaka, "53700000");
    EXPECT_EQ(find(excluded, "205")->zandaka, "5370000");
    EXPECT_EQ(find(excluded, "132")->zandaka, "2850060");

    std::vector<FileAccount> april = exportCompany(1, 1, 0);
    EXPECT_EQ(find(april, "401")->zandaka, "3550000");
}

TEST_F(DemoExport, SoleProprietorsDrawingsAreWrittenNegated) {
    std::vector<FileAccount> file = exportCompany(2, 0, 15);
    ASSERT_NE(find(file, "301"), nullptr);
    EXPECT_EQ(find(file, "301")->zandaka, "-2400000");  // kind 4
    EXPECT_EQ(find(file, "401")->zandaka, "10890000");
    EXPECT_EQ(find(file, "101")->zandaka, "349200");
}
