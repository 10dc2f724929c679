// The whole export on a company database built by the installation scripts, with a chart and a
// year of journal entries whose balances are computed here by hand: the figures in the file must
// be exactly those, with tax included and excluded, for the full year and for a shorter range.
#include "balance_fixture.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "db/transaction.h"
#include "linkage/balancefront.h"
#include "linkage/comdataexport.h"
#include "linkage/generalbalanceengine.h"
#include "tests/support/testdatabase.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

using namespace linkage;
using namespace balancetest;
namespace fs = std::filesystem;

namespace {

// One journal entry through SP_SIWAKE_INS as the journal writer calls it: user codes, both sides
// with their net amount and tax.
struct Side {
    const char* group;
    const char* userCode;
    const char* hCode;
    const char* name;
    int taxCode = 910;  // no tax
    int taxUh = 0;
    int taxDc = 0;
    long long net;
    long long tax = 0;
};

std::string entry(const char* date, int period, const Side& d, const Side& c, long long amount, long long tax) {
    auto side = [](const Side& s) {
        return "'" + std::string(s.group) + "', '" + s.userCode + "', '" + s.hCode + "', ' ', '" + s.name + "', '', '', " +
               std::to_string(s.taxCode) + ", " + std::to_string(s.taxUh) + ", " + std::to_string(s.taxDc) + ", " +
               std::to_string(s.net) + ", " + std::to_string(s.tax) + ", " + (s.tax ? "10" : "0") + ", 0";
    };
    return "SELECT NEWREC FROM SP_SIWAKE_INS('" + std::string(date) + "', " + std::to_string(period) +
           ", 0, 0, 0, 0, 0, ' ', " + side(d) + ", " + side(c) + ", " + std::to_string(amount) + ", " +
           std::to_string(tax) + ", 0, 1, 0, 0, 0, '', 0, '', 0, 0, 0, 0, 0, NULL, '', '', '', 0, 0, 0, 0, 0, 100000011);\n";
}

// The chart and the year (fiscal year from 1 April 2024):
//   opening: cash 1000, capital 1000
//   period 1  cash 500 / sales 500 (tax included: 455 + tax 45)
//   period 2  fees 200 (182 + tax 18) / cash 200
//   period 3  fees 200 / allowance 200 (no tax)
//   period 5  allowance 50 / fees 50
//   period 6  bank Ａ 100 / capital 100, bank Ｂ 200 / capital 200
std::string companyFixture() {
    std::string sql =
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('1101', '101', '1100', '1100', '1110', '現金', 1, 'B');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG, HOJOSW) VALUES ('1112', '112', '1100', '1100', '1110', '普通預金', 1, 'B', '○');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('1150', '115', '1100', '1100', '1150', '貸倒引当金', 2, 'B');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('1250', '125', '1200', '1200', '1250', '仮払金', 1, 'B');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('1305', '305', '1300', '1300', '1310', '仮払消費税', 1, 'B');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('2105', '505', '2100', '2100', '2110', '仮受消費税', 3, 'B');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('3190', '311', '3100', '3100', '3190', '資本金', 3, 'B');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('3340', '334', '3300', '3300', '3340', '繰越利益剰余金', 3, 'B');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('4101', '801', '4100', '4100', '4110', '売上高', 3, 'P');\n"
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, GROUPM0, GROUPM1, GROUPM2, KNAME, DAC, BPFLG) VALUES ('5350', '935', '5300', '5300', '5350', '支払手数料', 1, 'P');\n"
        "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('1101', '現金');\n"
        "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('1305', '仮払消費税');\n"
        "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('2105', '仮受消費税');\n"
        "INSERT INTO ACCDEF2 (KCODE, KNAME) VALUES ('3340', '繰越利益剰余金');\n"
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1112', '001', 'Ａ銀行');\n"
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1112', '002', 'Ｂ銀行');\n";
    for (const char* k : {"1112", "1150", "1250", "1305", "2105", "3340", "4101", "5350"})
        sql += std::string("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '") + k + "', ' ', ' ');\n";
    sql += "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '1101', ' ', ' ', 1000);\n"
           "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', '3190', ' ', ' ', 1000);\n"
           "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1112', '001', ' ');\n"
           "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '1112', '002', ' ');\n"
           "COMMIT;\n";
    sql += entry("2024-04-10", 1, {"1100", "101", " ", "現金", 910, 0, 0, 500},
                 {"4100", "801", " ", "売上高", 110, 1, 3, 455, 45}, 500, 45);
    sql += entry("2024-05-10", 2, {"5300", "935", " ", "支払手数料", 511, 2, 1, 182, 18},
                 {"1100", "101", " ", "現金", 910, 0, 0, 200}, 200, 18);
    sql += entry("2024-06-10", 3, {"5300", "935", " ", "支払手数料", 910, 0, 0, 200},
                 {"1100", "115", " ", "貸倒引当金", 910, 0, 0, 200}, 200, 0);
    sql += entry("2024-07-10", 5, {"1100", "115", " ", "貸倒引当金", 910, 0, 0, 50},
                 {"5300", "935", " ", "支払手数料", 910, 0, 0, 50}, 50, 0);
    sql += entry("2024-08-10", 6, {"1100", "112", "001", "普通預金", 910, 0, 0, 100},
                 {"3100", "311", " ", "資本金", 910, 0, 0, 100}, 100, 0);
    sql += entry("2024-08-12", 6, {"1100", "112", "002", "普通預金", 910, 0, 0, 200},
                 {"3100", "311", " ", "資本金", 910, 0, 0, 200}, 200, 0);
    return sql + "COMMIT;\n";
}

// The company database, built once for the tests of this file.
class BuiltCompany {
public:
    static BuiltCompany& instance() {
        static BuiltCompany c;
        return c;
    }
    // A second copy for the tests that change figures (and put them back).
    static BuiltCompany& scratch() {
        static BuiltCompany c;
        return c;
    }
    const fs::path& folder() const { return m_dir.path(); }
    const fs::path& file() const { return m_file; }

private:
    BuiltCompany() : m_dir("balance-company") {
        QProcess build;
        build.setProcessChannelMode(QProcess::MergedChannels);
        // The database belongs to the user the program connects with.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ISC_USER", QString::fromStdString(testsupport::defaultDbUser().user));
        environment.insert("ISC_PASSWORD", QString::fromStdString(testsupport::defaultDbUser().password));
        build.setProcessEnvironment(environment);
        build.start(QString::fromStdString((testsupport::schemaDir() / "build-databases").string()),
                    {"--company-only", "--kishu", "2024-04-01", QString::fromStdString(m_dir.path().string())});
        if (!build.waitForFinished(-1) || build.exitCode() != 0)
            throw std::runtime_error("build-databases failed: " + build.readAll().toStdString());
        m_file = m_dir.path() / "vqacc.fdb";
        testsupport::runIsql(m_file.string(), companyFixture(), testsupport::defaultDbUser());
    }
    testsupport::TempDir m_dir;
    fs::path m_file;
};

// The program's road: the data module connects the company database and the front's general
// engine reads it through the data module's transactions.
struct CompanyExport : ::testing::Test {
    TempDir dir;
    ExportEnvironment env;
    std::unique_ptr<TDM> dm;

    void SetUp() override { connect(BuiltCompany::instance()); }
    void connect(BuiltCompany& company) {
        resetProcessState();
        SystemDef.DbUser = testsupport::defaultDbUser().user;
        SystemDef.DbPassword = testsupport::defaultDbUser().password;
        SystemDef.LogDir = dir.path.string();
        dm = std::make_unique<TDM>();
        DM = dm.get();
        ASSERT_TRUE(dm->fnAccDatConnected("", company.folder().string(), false));
        setCompany(corporationSettings());
        env.commonDataDir = dir.path;
        env.homeDir = "Zarufen";
        env.registryFile = dir.path / "registry.ini";
    }
    void TearDown() override { disconnect(); }
    void disconnect() {
        dm.reset();
        DM = nullptr;
        resetProcessState();
    }

    // Code, name and balance of each account in the file, in file order, and each sub-account's.
    using Accounts = std::vector<std::array<std::string, 3>>;
    struct File {
        Accounts accounts;
        std::map<std::string, Accounts> subAccounts;
        std::string komonsaki;
    };
    void writeFile(int tax, int endPeriod, const fs::path& file) {
        TUtiwakesyoDataExport e(dir.path / "zarufen-rendo", 0, "", env);
        e.companyName = "検査商事";
        e.fiscalStart = *Date::fromYmd(2024, 4, 1);
        e.fiscalEnd = *Date::fromYmd(2025, 3, 31);
        e.startPeriod = 0;
        e.endPeriod = endPeriod;
        e.lastPeriod = 15;
        e.taxExcluded = tax;
        e.dataKind = 1;
        WriteLinkageDocument(e, file);
    }
    File exportWith(int tax, int endPeriod) {
        fs::path file = dir.path / "out.xml";
        writeFile(tax, endPeriod, file);
        File f;
        xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
        EXPECT_NE(doc, nullptr);
        if (!doc) return f;
        xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
        auto str = [&](const std::string& xpath) {
            xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("string(" + xpath + ")").c_str()), ctx);
            std::string s = r && r->stringval ? reinterpret_cast<const char*>(r->stringval) : "";
            xmlXPathFreeObject(r);
            return s;
        };
        f.komonsaki = str("/REPORT/BASIC/KOMONSAKINAME");
        int n = std::stoi(str("count(/REPORT/DATA/KANJYOKAMOKU)"));
        for (int i = 1; i <= n; ++i) {
            std::string k = "/REPORT/DATA/KANJYOKAMOKU[" + std::to_string(i) + "]";
            std::string code = str(k + "/KANJYOKAMOKU_CODE");
            f.accounts.push_back({code, str(k + "/KANJYOKAMOKU_NAME"), str(k + "/KANJYOKAMOKU_ZANDAKA")});
            int subs = std::stoi(str("count(" + k + "/HOJYOKAMOKU)"));
            for (int j = 1; j <= subs; ++j) {
                std::string h = k + "/HOJYOKAMOKU[" + std::to_string(j) + "]";
                f.subAccounts[code].push_back({str(h + "/HOJYOKAMOKU_CODE"), str(h + "/HOJYOKAMOKU_NAME"), str(h + "/HOJYOKAMOKU_ZANDAKA")});
            }
        }
        xmlXPathFreeContext(ctx);
        xmlFreeDoc(doc);
        return f;
    }
};

}  // namespace

TEST_F(CompanyExport, FullYearTaxIncluded) {
    File f = exportWith(0, 15);
    EXPECT_EQ(f.komonsaki, "検査商事");
    EXPECT_EQ(f.accounts, (Accounts{
                              {"101", "現金", "1300"},            // kind 1: 1000 + 500 - 200
                              {"112", "普通預金", "300"},
                              {"115", "貸倒引当金", "-150"},      // kind 2: 200 - 50, negated
                              {"125", "仮払金", ""},              // no figures: empty element
                              {"305", "仮払消費税", ""},
                              {"505", "仮受消費税", ""},
                              {"311", "資本金", "1300"},
                              {"334", "繰越利益剰余金", "150"},   // the year's profit, derived
                              {"801", "売上高", "500"},
                              {"935", "支払手数料", "350"},
                          }));
    EXPECT_EQ(f.subAccounts["112"], (Accounts{{"001", "Ａ銀行", "100"}, {"002", "Ｂ銀行", "200"}}));
    EXPECT_EQ(f.subAccounts.size(), 1u);
}

TEST_F(CompanyExport, FullYearTaxExcluded) {
    File f = exportWith(1, 15);
    EXPECT_EQ(f.accounts, (Accounts{
                              {"101", "現金", "1300"},
                              {"112", "普通預金", "300"},
                              {"115", "貸倒引当金", "-150"},
                              {"125", "仮払金", ""},
                              {"305", "仮払消費税", "18"},
                              {"505", "仮受消費税", "45"},
                              {"311", "資本金", "1300"},
                              {"334", "繰越利益剰余金", "123"},   // 455 - 332
                              {"801", "売上高", "455"},
                              {"935", "支払手数料", "332"},
                          }));
}

TEST_F(CompanyExport, RangeEndingBeforeTheLastPeriod) {
    // Position 2 is period number 3: the bank entries of period 6 and the release of period 5
    // are not in the range.
    File included = exportWith(0, 2);
    EXPECT_EQ(included.accounts, (Accounts{
                                     {"101", "現金", "1300"},
                                     {"112", "普通預金", ""},
                                     {"115", "貸倒引当金", "-200"},
                                     {"125", "仮払金", ""},
                                     {"305", "仮払消費税", ""},
                                     {"505", "仮受消費税", ""},
                                     {"311", "資本金", "1000"},
                                     {"334", "繰越利益剰余金", "100"},
                                     {"801", "売上高", "500"},
                                     {"935", "支払手数料", "400"},
                                 }));
    EXPECT_EQ(included.subAccounts["112"], (Accounts{{"001", "Ａ銀行", ""}, {"002", "Ｂ銀行", ""}}));
    File excluded = exportWith(1, 2);
    EXPECT_EQ(excluded.accounts[7], (std::array<std::string, 3>{"334", "繰越利益剰余金", "73"}));  // 455 - 382
    EXPECT_EQ(excluded.accounts[9], (std::array<std::string, 3>{"935", "支払手数料", "382"}));
}

// The file as bytes, for each tax mode and range: the recorded files were written before the
// trial-balance procedure's reading was reworked, and the figures, names, order and layout must
// not move with how the procedure sums them. A mismatch leaves the new file beside the test log.
TEST_F(CompanyExport, TheFileStaysByteForByteAsRecorded) {
    struct Case {
        int tax;
        int endPeriod;
        const char* recorded;
    };
    const Case cases[] = {
        {0, 15, "company-tax0-end15.xml"},
        {1, 15, "company-tax1-end15.xml"},
        {0, 2, "company-tax0-end2.xml"},
        {1, 2, "company-tax1-end2.xml"},
    };
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded);
        const fs::path recorded = testsupport::sourceDir() / "tests/fixtures/export" / c.recorded;
        ASSERT_TRUE(fs::exists(recorded)) << recorded;
        const fs::path file = dir.path / c.recorded;
        writeFile(c.tax, c.endPeriod, file);
        if (bytes(file) != bytes(recorded)) {
            const fs::path kept = fs::temp_directory_path() / ("rendo-export-mismatch-" + std::string(c.recorded));
            fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
            ADD_FAILURE() << "the file differs from " << recorded << "; written as " << kept;
        }
    }
}

// Openings at the edge of the 64-bit amount. Wrapped sums would be written as plausible wrong
// figures; the export fails instead, names the account and leaves the old file as it was. An
// amount that still fits is written exactly.
struct CompanyExportLimits : CompanyExport {
    void SetUp() override {}
};

TEST_F(CompanyExportLimits, AmountsBeyondSixtyFourBitsFailTheExportNamingTheAccount) {
    // The 64-bit minimum as NUMERIC(16,4): -9223372036854775808 units of 1/10000.
    const std::string minimum = "(CAST(-9223372036854775807 AS BIGINT) - 1) * 0.0001";
    struct Case {
        const char* what;
        std::string update;   // applied to the scratch copy, undone afterwards
        const char* named;    // the account the message names; empty: the export succeeds
        const char* cash;     // 現金 in the file when it succeeds
    } cases[] = {
        {"near-limit opening of a debit account",
         "UPDATE KAMOKU_SZ SET KAISIZAN = 922337203685000 WHERE KCODE='1101'", "科目ｺｰﾄﾞ:101 現金", nullptr},
        {"the 64-bit minimum on a kind-2 account",
         "UPDATE KAMOKU_SZ SET KAISIZAN = " + minimum + " WHERE KCODE='1150' AND HCODE=' '", "科目ｺｰﾄﾞ:115 貸倒引当金",
         nullptr},
        // The account's own figures fit; the balancing account derived from the assets does not.
        {"the 64-bit minimum on a debit account",
         "UPDATE KAMOKU_SZ SET KAISIZAN = " + minimum + " WHERE KCODE='1101'", "科目ｺｰﾄﾞ:334 繰越利益剰余金", nullptr},
        // No single account: the total line that cannot hold the sum is named.
        {"two openings that only their total cannot hold",
         "UPDATE KAMOKU_SZ SET KAISIZAN = 500000000000000 WHERE KCODE IN ('1101', '1250') AND HCODE=' '",
         "流動資産合計", nullptr},
        {"a large opening that fits",
         "UPDATE KAMOKU_SZ SET KAISIZAN = 900000000000000 WHERE KCODE='1101'", "", "900000000000300"},
    };
    BuiltCompany& company = BuiltCompany::scratch();
    const std::string undo =
        "UPDATE KAMOKU_SZ SET KAISIZAN = 0;\n"
        "UPDATE KAMOKU_SZ SET KAISIZAN = 1000 WHERE KCODE IN ('1101', '3190') AND HCODE=' ';\nCOMMIT;\n";
    const fs::path file = dir.path / "kept.xml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::runIsql(company.file().string(), c.update + ";\nCOMMIT;\n", testsupport::defaultDbUser());
        connect(company);
        {
            std::ofstream old(file, std::ios::binary | std::ios::trunc);
            old << "old file";
        }
        std::string detail;
        bool failed = false;
        try {
            writeFile(0, 15, file);
        } catch (const EDataExportError& e) {
            failed = true;
            detail = e.detail();
            EXPECT_STREQ(e.what(), "科目の集計処理に失敗しました。");
        }
        if (*c.named) {
            EXPECT_TRUE(failed);
            EXPECT_NE(detail.find(c.named), std::string::npos) << detail;
            std::ifstream in(file, std::ios::binary);
            std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(kept, "old file");
        } else {
            EXPECT_FALSE(failed) << detail;
            if (!failed) {
                File f = exportWith(0, 15);
                ASSERT_FALSE(f.accounts.empty());
                EXPECT_EQ(f.accounts[0][2], c.cash);
            }
        }
        disconnect();
        testsupport::runIsql(company.file().string(), undo, testsupport::defaultDbUser());
    }
}
