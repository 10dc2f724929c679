// The intermediate XML file and the receiving program's settings, end to end from trial-balance
// rows held in memory: the figures in the file are the hand-computed ones of the fixture.
#include "balance_fixture.h"

#include "core/accrecord.h"
#include "core/appinfo.h"
#include "linkage/comdataexport.h"
#include "linkage/zaimudataload.h"
#include "platform/inifile.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/childprocess.h"
#include "tests/support/plantedname.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace linkage;
using namespace balancetest;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder, registry file and engines, and makeExport builds an exporter on
// them. The exporter reads the registry and the settings file when it is constructed,
// WriteLinkageDocument loads the rows and writes the document, and the settings are saved when the
// exporter is destroyed. A test must therefore end the exporter's life before it looks at the
// saved settings. ReadBack parses the finished file and answers XPath queries on it. Cases about
// file owners and modes run in a child process, which hands back an exit status and reported text.
struct ExportFixture : ::testing::Test {
    TempDir dir;
    EngineScope engines;
    ExportEnvironment env;

    ExportFixture() {
        env.commonDataDir = dir.path / "common";
        // The backslash separates folders: the settings end up in Zelmar/Zarufen/ini below the
        // common folder, which is the path the tests build by hand.
        env.homeDir = "Zelmar\\Zarufen";
        env.applicationRegKey = "SOFTWARE\\Maker";
        // Matching against the product keys ignores case: "Zelmar" here finds the key ZELMAR12
        // registered below.
        env.zaimuRegKey = "Zelmar";
        env.registryFile = dir.path / "registry.ini";
        // The product has to be registered before makeExport runs, because the exporter looks up
        // its name and version while it is being constructed.
        addProduct("ZELMAR12", "ゼルマー財務12", "12.3.1");
        engines.general.reader.rows = smallCorporationRows();
    }

    // Each call opens the registry file anew and adds one key, so several calls build up a list of
    // installed products. A test that needs a different list removes the file first, since the
    // constructor has already put ZELMAR12 there.
    void addProduct(const std::string& sub, const std::string& product, const std::string& version) {
        platform::Registry reg(env.registryFile);
        reg.writeString(platform::RegistryRoot::LocalMachine, "SOFTWARE\\Maker\\" + sub, "Product", product);
        reg.writeString(platform::RegistryRoot::LocalMachine, "SOFTWARE\\Maker\\" + sub, "Version", version);
    }

    // Construction may throw EExportFileError when the registry or settings file cannot be read.
    // The fields are assigned after construction, so the company name set here replaces the one
    // read from the settings file and is the one saved at destruction.
    std::unique_ptr<TUtiwakesyoDataExport> makeExport(int functionNumber = 0, const std::string& file = {}) {
        auto e = std::make_unique<TUtiwakesyoDataExport>(dir.path / "bin" / "zarufen-rendo", functionNumber, file, env);
        e->companyName = "山田商事";
        e->fiscalYearNumber = 12;
        e->fiscalStart = *Date::fromYmd(2023, 4, 1);
        e->fiscalEnd = *Date::fromYmd(2024, 3, 31);
        // Periods are positions counted from 0, while the engine is asked in numbers counted from
        // 1. An end position equal to lastPeriod means the full year including closing, so 0 to 15
        // becomes periods 1 to 16.
        e->startPeriod = 0;
        e->endPeriod = 15;
        e->lastPeriod = 15;
        e->dataKind = 1;
        return e;
    }
};

// The file read back with libxml2 (which decodes it by its declaration).
class ReadBack {
public:
    // A file that is missing or not well-formed leaves a null document, so check ok() before
    // relying on a query. XML_PARSE_NONET keeps the parser from fetching anything over the
    // network.
    explicit ReadBack(const fs::path& file) : m_doc(xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET)) {}
    // The object owns the parsed tree and frees it here, so keep it as a local and do not copy it.
    ~ReadBack() {
        if (m_doc) xmlFreeDoc(m_doc);
    }
    bool ok() const { return m_doc != nullptr; }
    // The path is wrapped in string(), which yields the text of the first matching node. A missing
    // node and an empty element both give "", so a test that must tell them apart has to look at
    // the raw bytes as well.
    std::string text(const std::string& xpath) const {
        xmlXPathContextPtr ctx = xmlXPathNewContext(m_doc);
        // The joined expression is a temporary that lives until this statement ends, which is long
        // enough for the evaluation.
        xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("string(" + xpath + ")").c_str()), ctx);
        // The text is copied out before the result object that owns it is freed.
        std::string out = r && r->stringval ? reinterpret_cast<const char*>(r->stringval) : "";
        xmlXPathFreeObject(r);
        xmlXPathFreeContext(ctx);
        return out;
    }
    // XPath turns the number into text such as "8", which is parsed back. An evaluation that fails
    // gives an empty text, on which std::stoi throws.
    int count(const std::string& xpath) const { return std::stoi(text("count(" + xpath + ")")); }
    std::vector<std::string> childNames(const std::string& xpath) const {
        std::vector<std::string> names;
        xmlXPathContextPtr ctx = xmlXPathNewContext(m_doc);
        xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>((xpath + "/*").c_str()), ctx);
        if (r && r->nodesetval)
            for (int i = 0; i < r->nodesetval->nodeNr; ++i)
                names.push_back(reinterpret_cast<const char*>(r->nodesetval->nodeTab[i]->name));
        xmlXPathFreeObject(r);
        xmlXPathFreeContext(ctx);
        return names;
    }
    // Code, name and balance of the n-th account (from 1).
    std::array<std::string, 3> account(int n) const {
        std::string k = "/REPORT/DATA/KANJYOKAMOKU[" + std::to_string(n) + "]";
        return {text(k + "/KANJYOKAMOKU_CODE"), text(k + "/KANJYOKAMOKU_NAME"), text(k + "/KANJYOKAMOKU_ZANDAKA")};
    }

private:
    xmlDocPtr m_doc;
};

// Only standard output is captured; a command whose messages matter needs 2>&1. A failing command
// has its status appended, so an empty result from a started command means success without output.
// The number is the raw wait status of pclose: an exit code of 1 shows as 256.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (rc != 0) out += "\n[exit " + std::to_string(rc) + "]";
    return out;
}

// The search resumes one byte after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
std::size_t countOf(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
    return n;
}

// Lists folders and links as well as regular files, in no fixed order, without descending. The
// callers compare only the number of entries, which reveals a leftover temporary file.
std::vector<fs::path> filesIn(const fs::path& d) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(d)) out.push_back(e.path().filename());
    return out;
}

}  // namespace

// The figures cross-check each other. Assets are 1300 + 300 - 150 = 1450, and capital plus profit
// is 1300 + 150 = 1450; the profit of 150 is sales of 500 less fees of 350. Changing a fixture row
// means recomputing both sides.
TEST_F(ExportFixture, FullYearFileHoldsTheHandComputedBalances) {
    auto e = makeExport();
    fs::path file = dir.path / "out.xml";
    WriteLinkageDocument(*e, file);

    // The declaration and the form of empty elements are checked on the raw bytes, because a
    // parser hides both.
    const std::string bytes = slurp(file);
    EXPECT_TRUE(bytes.starts_with("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>")) << bytes.substr(0, 60);
    EXPECT_EQ(bytes.find("standalone"), std::string::npos);

    ReadBack x(file);
    ASSERT_TRUE(x.ok());
    EXPECT_EQ(x.childNames("/REPORT"), (std::vector<std::string>{"SYSTEM", "BASIC", "DATA"}));
    EXPECT_EQ(x.childNames("/REPORT/SYSTEM"),
              (std::vector<std::string>{"GYOUMUPREFIX", "VERSION", "FUNCTIONID", "CONNECTEDPROGRAMVER", "PROGRAMNAME", "PROGRAMVER"}));
    EXPECT_EQ(x.text("/REPORT/SYSTEM/GYOUMUPREFIX"), "UG13");
    EXPECT_EQ(x.text("/REPORT/SYSTEM/VERSION"), "1");
    EXPECT_EQ(x.text("/REPORT/SYSTEM/FUNCTIONID"), "1");
    // This is the exporter's requiredVersion, not the installed version; the latter comes from the
    // registry and appears as PROGRAMVER.
    EXPECT_EQ(x.text("/REPORT/SYSTEM/CONNECTEDPROGRAMVER"), "12.0.0");
    EXPECT_EQ(x.text("/REPORT/SYSTEM/PROGRAMNAME"), "ゼルマー財務12");
    EXPECT_EQ(x.text("/REPORT/SYSTEM/PROGRAMVER"), "12.3.1");
    EXPECT_EQ(x.text("/REPORT/BASIC/KOMONSAKINAME"), "山田商事");
    EXPECT_EQ(x.text("/REPORT/BASIC/JIGYOUNENDOFROM"), "20230401");
    EXPECT_EQ(x.text("/REPORT/BASIC/JIGYOUNENDOTO"), "20240331");

    // Accounts only (no total line), in the order of their keys, numbered from 1.
    ASSERT_EQ(x.count("/REPORT/DATA/KANJYOKAMOKU"), 8);
    using A = std::array<std::string, 3>;
    EXPECT_EQ(x.account(1), (A{"111", "現金", "1300"}));           // kind 1: 1000 + 500 - 200
    EXPECT_EQ(x.account(2), (A{"131", "普通預金", "300"}));
    EXPECT_EQ(x.account(3), (A{"115", "貸倒引当金", "-150"}));     // kind 2: negated
    EXPECT_EQ(x.account(4), (A{"125", "仮払金", ""}));             // zero: empty element
    EXPECT_EQ(x.account(5), (A{"311", "資本金", "1300"}));
    EXPECT_EQ(x.account(6), (A{"334", "繰越利益剰余金", "150"}));  // derived: the year's profit
    EXPECT_EQ(x.account(7), (A{"411", "売上高", "500"}));
    EXPECT_EQ(x.account(8), (A{"535", "支払手数料", "350"}));
    // Count is the running number within the file and has nothing to do with the account code.
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(x.text("/REPORT/DATA/KANJYOKAMOKU[" + std::to_string(n) + "]/@Count"), std::to_string(n));
    // The empty balance of account 125 must still be written as an element. The query above would
    // also give "" if the element were left out.
    EXPECT_NE(bytes.find("<KANJYOKAMOKU_ZANDAKA/>"), std::string::npos);

    // The two sub-accounts add up to their account: 100 + 200 = 300. Their Count starts again from
    // 1 within the account.
    const std::string bank = "/REPORT/DATA/KANJYOKAMOKU[2]/HOJYOKAMOKU";
    ASSERT_EQ(x.count(bank), 2);
    EXPECT_EQ(x.text(bank + "[1]/@Count"), "1");
    EXPECT_EQ(x.text(bank + "[1]/HOJYOKAMOKU_CODE"), "1");
    EXPECT_EQ(x.text(bank + "[1]/HOJYOKAMOKU_NAME"), "Ａ銀行");
    EXPECT_EQ(x.text(bank + "[1]/HOJYOKAMOKU_ZANDAKA"), "100");
    EXPECT_EQ(x.text(bank + "[2]/@Count"), "2");
    EXPECT_EQ(x.text(bank + "[2]/HOJYOKAMOKU_ZANDAKA"), "200");
    EXPECT_EQ(x.count("/REPORT/DATA/KANJYOKAMOKU[1]/HOJYOKAMOKU"), 0);

    // The loader asked the front for the whole company, standard layout, closing kind 2.
    ASSERT_EQ(engines.general.loads.size(), 1u);
    const TrialBalanceRequest& r = engines.general.loads[0];
    EXPECT_EQ(r.facilityCode, " ");
    EXPECT_EQ(r.departmentCode, " ");
    EXPECT_EQ(r.scope, 0);
    EXPECT_EQ(r.reportKind, 0);
    EXPECT_EQ(r.closingKind, 2);
    EXPECT_EQ(r.taxMode, 0);
    ASSERT_EQ(engines.general.ranges.size(), 1u);
    // Positions 0 and 15 arrive as period numbers 1 and 16.
    EXPECT_EQ(engines.general.ranges[0].startPeriod, 1);
    EXPECT_EQ(engines.general.ranges[0].endPeriod, 16);
    EXPECT_EQ(engines.general.ranges[0].presetRange, 0);
    EXPECT_EQ(engines.general.reader.statements, (std::vector<std::string>{"SELECT * From SP_SISANHYO( :TAX, '' ,'' ) "}));
}

// The figures differ from the full year and still balance: 1300 - 200 = 1100 on the asset side,
// and 1000 + 100 = 1100 for capital and profit. The bank account has no balance yet, so its
// element is empty and not "0".
TEST_F(ExportFixture, RangeEndingBeforeTheLastPeriod) {
    auto e = makeExport();
    e->endPeriod = 2;  // position 2: period number 3
    // The flag has to reach two places, the load request as taxMode and the query as its tax
    // parameter; both are checked at the end.
    e->taxExcluded = 1;
    fs::path file = dir.path / "out.xml";
    WriteLinkageDocument(*e, file);
    ReadBack x(file);
    using A = std::array<std::string, 3>;
    EXPECT_EQ(x.account(1), (A{"111", "現金", "1300"}));
    EXPECT_EQ(x.account(2), (A{"131", "普通預金", ""}));
    EXPECT_EQ(x.text("/REPORT/DATA/KANJYOKAMOKU[2]/HOJYOKAMOKU[2]/HOJYOKAMOKU_ZANDAKA"), "");
    EXPECT_EQ(x.account(3), (A{"115", "貸倒引当金", "-200"}));
    EXPECT_EQ(x.account(5), (A{"311", "資本金", "1000"}));
    EXPECT_EQ(x.account(6), (A{"334", "繰越利益剰余金", "100"}));
    EXPECT_EQ(x.account(8), (A{"535", "支払手数料", "400"}));
    EXPECT_EQ(engines.general.ranges.at(0).endPeriod, 3);
    EXPECT_EQ(engines.general.loads.at(0).taxMode, 1);
    EXPECT_EQ(engines.general.reader.params.at(0).tax, 1);
}

// Drives the loader directly, without an exporter or a file. The end number is the end position
// plus 1, except when the end position equals the last period, where it becomes 16. So 10 of 11
// gives 11, whereas 11 of 11 gives 16 and not 12.
TEST_F(ExportFixture, RangeEndRule) {
    struct Case {
        int start, end, last;
        int startNumber, endNumber;
    };
    // A short fiscal year that ends at its last period still totals up to the closing period.
    const Case cases[] = {{0, 11, 11, 1, 16}, {0, 15, 15, 1, 16}, {0, 10, 11, 1, 11}, {3, 7, 15, 4, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        // The engine keeps a record of each range it is asked for, so it is cleared for the check
        // that one case makes exactly one request.
        engines.general.ranges.clear();
        TUtiwakesyoDataMake loader;
        loader.startPeriod = c.start;
        loader.endPeriod = c.end;
        loader.lastPeriod = c.last;
        loader.Load();
        EXPECT_EQ(loader.capacity, 500);
        ASSERT_EQ(engines.general.ranges.size(), 1u);
        EXPECT_EQ(engines.general.ranges[0].startPeriod, c.startNumber);
        EXPECT_EQ(engines.general.ranges[0].endPeriod, c.endNumber);
    }
}

// The rows are placed in the medical engine's reader only, and the general engine must stay
// unasked. The settings and the exporter's dataKind both have to say 3 here.
TEST_F(ExportFixture, MedicalDataPassesBusinessDivision16) {
    BalanceSettings s = corporationSettings();
    s.dataType = 3;
    s.iryouHoujin = true;
    engines.setSettings(s);
    engines.medical.reader.rows = smallCorporationRows();
    auto e = makeExport();
    e->dataKind = 3;
    WriteLinkageDocument(*e, dir.path / "out.xml");
    ASSERT_EQ(engines.medical.loads.size(), 1u);
    EXPECT_EQ(engines.medical.loads[0].businessDivision, 16);
    EXPECT_EQ(engines.medical.ranges.at(0).businessDivision, 16);
    EXPECT_TRUE(engines.general.loads.empty());
}

// The ampersand must be escaped exactly once: escaping a text that is already escaped would give
// "&amp;amp;". The name also has a character whose two-byte form is checked directly.
TEST_F(ExportFixture, CompanyNameWithAmpersandAndWaveDashRoundTrips) {
    auto e = makeExport();
    e->companyName = "A&B～商事";
    fs::path file = dir.path / "name.xml";
    WriteLinkageDocument(*e, file);
    const std::string bytes = slurp(file);
    EXPECT_EQ(countOf(bytes, "A&amp;B"), 1u);
    EXPECT_EQ(countOf(bytes, "&amp;amp;"), 0u);
    EXPECT_NE(bytes.find("\x81\x60"), std::string::npos);  // "～" in CP932
    // Thirteen bytes cover the whole name: 7 for "A&amp;B" and 2 for each of the three characters
    // after it.
    EXPECT_EQ(text::fromCp932(bytes.substr(bytes.find("A&amp;B"), 13)), "A&amp;B～商事");

    const std::string f = "'" + file.string() + "'";
    // An empty result stands for two things here, no message and exit status 0, since run()
    // appends a failing status.
    EXPECT_EQ(run("xmllint --noout " + f + " 2>&1"), "");
    const std::string utf8 = run("iconv -f CP932 -t UTF-8 " + f);
    EXPECT_NE(utf8.find("<KOMONSAKINAME>A&amp;B～商事</KOMONSAKINAME>"), std::string::npos) << utf8;
    // (xmllint decodes "Shift_JIS" by the JIS table, which reads 0x8160 as U+301C; the receiving
    // program reads Windows Shift_JIS, that is CP932, as iconv does here.)
    ReadBack x(file);
    EXPECT_EQ(x.text("/REPORT/BASIC/KOMONSAKINAME"), "A&B～商事");
}

// The name is made of one half-width and one full-width space, so a name of blanks counts as
// empty, whichever width they have. The file that was there before must survive the failure byte
// for byte.
TEST_F(ExportFixture, AnEmptyAccountNameGivesCode2AndKeepsThePreviousFile) {
    for (TrialBalanceRow& r : engines.general.reader.rows)
        if (r.kCode == "K125") r.kName = " 　";
    fs::path file = dir.path / "out.xml";
    {
        std::ofstream(file) << "previous";
    }
    auto e = makeExport();
    try {
        WriteLinkageDocument(*e, file);
        // FAIL leaves the test function at once; it throws nothing, so the handler below sees only
        // the exporter's own error.
        FAIL() << "no error";
    } catch (const EDataExportError& err) {
        EXPECT_EQ(err.code(), 2);
        EXPECT_STREQ(err.what(), "空の科目名が設定されています。");
        // The detail names the account as the file would, without the K of the row's code.
        EXPECT_EQ(err.detail(), "科目ｺｰﾄﾞ:125");
    }
    EXPECT_EQ(slurp(file), "previous");
    EXPECT_EQ(filesIn(dir.path).size(), 3u);  // out.xml, the common folder, the registry; no temporary file
}

TEST_F(ExportFixture, ATextTheFileCannotHoldFailsNamingTheAccount) {
    // Control characters come from the database as they stand; XML 1.0 has no form for them, so
    // they fail like a character without a Shift_JIS form.
    struct Case {
        const char* what;
        // An empty hCode selects the account's own row and puts the text into its account name;
        // otherwise the text goes into the name of that sub-account.
        std::string kCode, hCode, text;
        const char* detail;
    };
    // A \x escape swallows every hexadecimal digit that follows it, so in a new case the character
    // after the escape must not be one of 0-9 or a-f. The existing cases continue with a bracket
    // or a Japanese character.
    const std::vector<Case> cases = {
        {"BEL in a name", "K125", "", "仮払\a金", "科目ｺｰﾄﾞ:125"},
        {"0x01 in a name", "K411", "", "売上\x01高", "科目ｺｰﾄﾞ:411"},
        {"ESC in a name", "K111", "", "現\x1b[31m金", "科目ｺｰﾄﾞ:111"},
        {"U+FFFF in a name", "K125", "", "仮払金\xEF\xBF\xBF", "科目ｺｰﾄﾞ:125"},
        {"no Shift_JIS form", "K535", "", "支払\U0001F600", "科目ｺｰﾄﾞ:535"},
        {"ESC in a sub-account name", "K131", "2", "Ｂ\x1b銀行", "科目ｺｰﾄﾞ:131-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows are restored for each case. Otherwise the bad name of an earlier case would
        // still be there and could be the one reported.
        engines.general.reader.rows = smallCorporationRows();
        for (TrialBalanceRow& r : engines.general.reader.rows) {
            if (r.kCode != c.kCode || r.hCode != c.hCode) continue;
            if (c.hCode.empty()) r.kName = c.text;
            else r.hName = c.text;
        }
        const fs::path file = dir.path / "out.xml";
        {
            std::ofstream(file) << "previous";
        }
        auto e = makeExport();
        try {
            WriteLinkageDocument(*e, file);
            // ADD_FAILURE records the failure and goes on, so one bad case does not hide the
            // results of the others.
            ADD_FAILURE() << "no error";
        } catch (const EDataExportError& err) {
            EXPECT_EQ(err.code(), 4);
            EXPECT_STREQ(err.what(), kUnwritableTextMessage);
            EXPECT_EQ(err.detail(), c.detail);
        }
        EXPECT_EQ(slurp(file), "previous");
        EXPECT_EQ(filesIn(dir.path).size(), 3u) << "no temporary file";
    }
    // Tab, line feed and carriage return are XML text.
    EXPECT_TRUE(IsXmlText("a\tb\nc\rd"));
    // The length is given because the literal would otherwise end at its NUL and leave the valid
    // text "a".
    EXPECT_FALSE(IsXmlText(std::string("a\0b", 3)));
}

// Real file system errors are provoked: a missing folder, a regular file used as a folder, a name
// of 264 bytes where common file systems allow 255, and a folder in place of the file. The first
// two share one message, as the user has the same thing to correct.
TEST_F(ExportFixture, AFailedSaveNamesTheFileAndGivesTheSystemTextAsDetails) {
    std::ofstream(dir.path / "plain") << "x";
    fs::create_directories(dir.path / "folder.xml");
    struct Case {
        fs::path file;
        const char* message;
    };
    const std::vector<Case> cases = {
        {dir.path / "no-such-folder" / "a.xml", "中間ファイルの保存先のフォルダがありません。"},
        {dir.path / "plain" / "a.xml", "中間ファイルの保存先のフォルダがありません。"},
        {dir.path / (std::string(260, 'n') + ".xml"), "中間ファイルの名前が長すぎます。"},
        {dir.path / "folder.xml", "中間ファイルと同じ名前のフォルダがあります。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        auto e = makeExport();
        try {
            WriteLinkageDocument(*e, c.file);
            ADD_FAILURE() << "no error";
        } catch (const EExportFileError& err) {
            // The message is the explanation, a carriage return and the path the caller asked for.
            // The system's own text is kept apart in details().
            EXPECT_EQ(std::string(err.what()), std::string(c.message) + "\r" + c.file.string());
            EXPECT_FALSE(err.details().empty());
            EXPECT_EQ(std::string(err.what()).find(".~rnd"), std::string::npos) << "the temporary name is not shown";
        }
    }
    // Missing permission and lack of space are passed in as error numbers, so these messages are
    // tested without having to bring about the condition.
    EXPECT_EQ(ExportFileFailureText("/x/a.xml", EACCES), "中間ファイルに書き込む権限がありません。\r/x/a.xml");
    EXPECT_EQ(ExportFileFailureText("/x/a.xml", EFBIG), "中間ファイルを書き込む領域が足りません。\r/x/a.xml");
}

// Each spoil step runs inside the child, and its changes to the files outlive the child. The
// parent undoes them at the end of each turn.
TEST_F(ExportFixture, AFileThatCannotBeReadStopsWithItsName) {
    // Run as an ordinary user: the superuser reads a file whatever its mode.
    const fs::path settings = env.commonDataDir / "Zelmar" / "Zarufen" / "ini" / "Zarufen.ini";
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"registry values the user may not read", [&] { fs::permissions(env.registryFile, fs::perms::none); },
         "インストール情報のファイルを読み込めませんでした。\r" + env.registryFile.string()},
        {"settings saved in UTF-8",
         [&] {
             fs::create_directories(settings.parent_path());
             // The literal is written as it stands in the source, in UTF-8. Some UTF-8 texts
             // happen to be valid CP932 too, so another company name would have to be checked
             // before it is used here.
             std::ofstream(settings) << "[UTIWAKESYO]\r\nKOMONSAKI=株式会社デモ商事\r\n";
         },
         "連動先の設定ファイルを読み込めませんでした。\r" + settings.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The files are handed over first so that the child can work in the folder and fails only
        // on the file it has spoiled.
        testsupport::giveToOrdinaryUser(dir.path.string());
        // The child's status tells the outcomes apart: 0 for the expected message with details, 1
        // for another message or missing details, 2 for no error at all.
        const auto r = testsupport::runInChild(
            [&] {
                c.spoil();
                try {
                    makeExport();
                } catch (const EExportFileError& e) {
                    testsupport::report(e.what());
                    return e.what() == c.message && !e.details().empty() ? 0 : 1;
                }
                return 2;
            },
            true);
        EXPECT_EQ(r.status, 0) << r.output;
        fs::permissions(env.registryFile, fs::perms::owner_read | fs::perms::owner_write);
        // Removing a file that does not exist is no error, so this also serves the registry case,
        // which creates no settings file.
        fs::remove(settings);
    }
}

// The receiving program writes its settings as Shift_JIS settings text: a file that is none
// (UTF-16, NUL bytes, a line of megabytes, random bytes) stops the start with the read failure's
// message and is never rewritten.
TEST_F(ExportFixture, SettingsThatAreNoSettingsTextStopTheStartAndAreNeverRewritten) {
    const fs::path settings = env.commonDataDir / "Zelmar" / "Zarufen" / "ini" / "Zarufen.ini";
    fs::create_directories(settings.parent_path());
    const std::string good = text::toCp932("[UTIWAKESYO]\r\nKOMONSAKI=旧会社\r\nEXPORTFILE=/x/old.xml\r\n");
    // These are the little-endian byte order mark and then each character followed by a zero byte,
    // which is correct UTF-16 because the text is plain ASCII.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[UTIWAKESYO]\r\nEXPORTFILE=/x/old.xml\r\n")) utf16 += std::string(1, c) + '\0';
    std::string random(64 * 1024, '\0');
    // The seed is fixed, so each run tests the same bytes and a failure can be repeated. It must
    // not be zero, since the shift and xor steps would then yield zeros for ever.
    std::uint32_t x = 2463534242u;
    for (char& c : random) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    // The NUL case states its length of 11: six characters up to "a", two NULs, "b" and the line
    // end. Without it the text would stop after "DATA=a".
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"UTF-16", utf16},
        {"NUL bytes", good + std::string("DATA=a\0\0b\r\n", 11)},
        {"a 5 MB line", good + "DATA=" + std::string(5 * 1024 * 1024, 'a') + "\r\n"},
        {"random bytes", random},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        { std::ofstream(settings, std::ios::binary) << bytes; }
        try {
            // The error leaves the constructor, so no exporter comes into being and no destructor
            // runs that could save over the file.
            makeExport();
            ADD_FAILURE() << "read as settings";
        } catch (const EExportFileError& e) {
            EXPECT_EQ(std::string(e.what()), "連動先の設定ファイルを読み込めませんでした。\r" + settings.string());
            EXPECT_NE(e.details().find("is no settings file"), std::string::npos) << e.details();
        }
        EXPECT_TRUE(testsupport::sameBytes(slurp(settings), bytes)) << "never rewritten";
    }
}

// In an ini folder opened to every user, another user's own Zarufen.ini (naming a file of the
// clerk's as the export file) is neither read nor written: the start stops and names it. The
// clerk's own file in that folder is read as ever.
TEST_F(ExportFixture, AnotherUsersSettingsInAnOpenFolderAreNeitherReadNorWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's file needs the superuser";
    const fs::path ini = env.commonDataDir / "Zelmar" / "Zarufen" / "ini", settings = ini / "Zarufen.ini";
    const fs::path victim = dir.path / "home" / "victim.txt";
    fs::create_directories(ini);
    fs::create_directories(victim.parent_path());
    { std::ofstream(victim) << "the clerk's own"; }
    testsupport::giveToOrdinaryUser(dir.path.string());
    // This must follow the handing over above, which would otherwise take the folder back from the
    // superuser. Mode 01777 lets everyone create files in it, while only the owner may remove or
    // rename them.
    ASSERT_EQ(::chown(ini.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(ini.c_str(), 01777), 0);
    const std::string planted = "[UTIWAKESYO]\r\nEXPORTFILE=" + victim.string() + "\r\n";
    for (const bool theirs : {true, false}) {
        SCOPED_TRACE(theirs ? "another user's file" : "the clerk's own file");
        { std::ofstream(settings, std::ios::binary) << planted; }
        const uid_t owner = theirs ? testsupport::otherUid() : testsupport::ordinaryUid();
        // A group of -1 leaves the group as it is.
        ASSERT_EQ(::chown(settings.c_str(), owner, static_cast<gid_t>(-1)), 0);
        // The mode lets everyone read and write, so the ordinary permission check would let the
        // clerk in. The refusal has to come from the check of the owner.
        ASSERT_EQ(::chmod(settings.c_str(), 0666), 0);
        // Status 0 means the export file was taken from the settings, 1 that some other value was
        // found, and 2 that the start was refused.
        const auto r = testsupport::runInChild(
            [&] {
                try {
                    auto e = makeExport();
                    testsupport::report("export file " + e->exportFile);
                    return e->exportFile == victim.string() ? 0 : 1;
                } catch (const EExportFileError& e) {
                    testsupport::report(e.what() + std::string("|") + e.details());
                    return 2;
                }
            },
            true);
        if (theirs) {
            EXPECT_EQ(r.status, 2) << r.output;
            EXPECT_NE(r.output.find("連動先の設定ファイルを読み込めませんでした。\r" + settings.string() + "|"), std::string::npos)
                << r.output;
            EXPECT_NE(r.output.find("belongs to another user of a shared folder"), std::string::npos) << r.output;
            EXPECT_EQ(slurp(settings), planted) << "not written";
        } else {
            EXPECT_EQ(r.status, 0) << r.output;
        }
        EXPECT_EQ(slurp(victim), "the clerk's own");
        fs::remove(settings);
    }
}

// A run by the superuser with a user's installation leaves the user's settings file the user's.
TEST_F(ExportFixture, ARunByTheSuperuserLeavesTheSettingsFileItsOwners) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser";
    const fs::path settings = env.commonDataDir / "Zelmar" / "Zarufen" / "ini" / "Zarufen.ini";
    fs::create_directories(settings.parent_path());
    { std::ofstream(settings, std::ios::binary) << "[UTIWAKESYO]\r\nKOMONSAKI=old\r\n"; }
    ASSERT_EQ(::chown(settings.c_str(), testsupport::ordinaryUid(), testsupport::ordinaryGid()), 0);
    ASSERT_EQ(::chmod(settings.c_str(), 0644), 0);
    // The exporter is built and destroyed in one statement, which reads the settings file and
    // writes it back with the new company name.
    makeExport().reset();
    struct stat st {};
    ASSERT_EQ(::stat(settings.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, testsupport::ordinaryUid());
    EXPECT_EQ(st.st_gid, testsupport::ordinaryGid());
    // The mask keeps the permission bits together with the set-id and sticky bits, and drops the
    // file type.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Without this check the test would also pass if the file had not been written at all.
    EXPECT_EQ(platform::IniFile(settings).readString("UTIWAKESYO", "KOMONSAKI"), "山田商事") << "written";
}

TEST_F(ExportFixture, AnotherUsersLinkInASharedFolderRefusesTheFileAndTouchesNothing) {
    // Another local user links a name in /tmp (here: a sticky folder every user may write) to the
    // clerk's notes; the clerk, an ordinary user, exports to that name. The clerk's own link there
    // is followed.
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs the superuser";
    const fs::path home = dir.path / "home", shared = dir.path / "shared";
    fs::create_directories(home);
    fs::create_directories(shared);
    { std::ofstream(home / "notes.txt") << "my notes"; }
    testsupport::giveToOrdinaryUser(dir.path.string());
    ASSERT_EQ(::chmod((home / "notes.txt").c_str(), 0644), 0);
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const passwd* daemon = ::getpwnam("daemon");
    // The owner of the link must be neither the superuser nor missing from the case, so uid 1
    // stands in when there is no usable daemon account.
    const uid_t other = daemon && daemon->pw_uid != 0 ? daemon->pw_uid : 1;
    struct Case {
        const char* what;
        fs::path file, pointsTo;
        uid_t linkOwner;
        std::string refusal;  // empty: written where the link points
    };
    const std::vector<Case> cases = {
        {"another user's link", shared / "shared-linkage.xml", home / "notes.txt", other,
         "中間ファイルに書き込む権限がありません。\r" + (shared / "shared-linkage.xml").string()},
        {"the clerk's own link", shared / "mine.xml", home / "linkage.xml", testsupport::ordinaryUid(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.pointsTo, c.file);
        // lchown changes the owner of the link itself; chown would follow it and change the
        // target, which in the second case does not exist yet.
        ASSERT_EQ(::lchown(c.file.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
        const auto r = testsupport::runInChild(
            [&] {
                try {
                    // The temporary exporter lives until the end of the statement, so it outlasts
                    // the write and saves its settings right after it.
                    WriteLinkageDocument(*makeExport(), c.file);
                } catch (const EExportFileError& e) {
                    testsupport::report(e.what());
                    // An empty refusal never equals a message, so an error in the case that should
                    // succeed ends with status 1. Status 2 means a file was written although a
                    // refusal was due.
                    return e.what() == c.refusal ? 0 : 1;
                }
                return c.refusal.empty() ? 0 : 2;
            },
            true);
        EXPECT_EQ(r.status, 0) << r.output;
        // A save that put a new file in place of the name would have removed the link.
        EXPECT_TRUE(fs::is_symlink(c.file)) << "the link stays";
        EXPECT_EQ(slurp(home / "notes.txt"), "my notes");
        EXPECT_EQ(fs::status(home / "notes.txt").permissions(), fs::perms(0644));
        if (c.refusal.empty()) {
            EXPECT_TRUE(ReadBack(c.pointsTo).ok());
        }
    }
    // One link for each case is left in the shared folder, and the home folder holds the notes and
    // the file written through the clerk's link.
    EXPECT_EQ(filesIn(shared).size(), cases.size()) << "no temporary file";
    EXPECT_EQ(filesIn(home).size(), 2u) << "no temporary file";
}

// The sub-account is named by both codes, 131-2. No file existed before, so none may exist
// afterwards.
TEST_F(ExportFixture, AnEmptySubAccountNameGivesCode3AndNoFile) {
    for (TrialBalanceRow& r : engines.general.reader.rows)
        if (r.kCode == "K131" && r.hCode == "2") r.hName = "";
    auto e = makeExport();
    fs::path file = dir.path / "out.xml";
    try {
        WriteLinkageDocument(*e, file);
        FAIL() << "no error";
    } catch (const EDataExportError& err) {
        EXPECT_EQ(err.code(), 3);
        EXPECT_STREQ(err.what(), "空の補助名が設定されています。");
        EXPECT_EQ(err.detail(), "科目ｺｰﾄﾞ:131-2");
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ExportFixture, AFailedLoadGivesCode1AndNoFile) {
    engines.general.failLoad = true;
    auto e = makeExport();
    fs::path file = dir.path / "out.xml";
    try {
        WriteLinkageDocument(*e, file);
        FAIL() << "no error";
    } catch (const EDataExportError& err) {
        EXPECT_EQ(err.code(), 1);
        EXPECT_STREQ(err.what(), "科目の集計処理に失敗しました。");
        // No single account is to blame for a failed load, so the detail is empty.
        EXPECT_EQ(err.detail(), "");
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ExportFixture, ATextShiftJisCannotHoldIsRefused) {
    // The presenter has to be there before the exporter is destroyed, because that is when the
    // failure to save the settings is shown.
    RecordingPresenter shown;
    auto e = makeExport();
    e->companyName = "山田\U0001F600";
    fs::path file = dir.path / "out.xml";
    // A bad company name comes out as the conversion error itself, unlike a bad account name,
    // which is reported with code 4 and the account.
    EXPECT_THROW(WriteLinkageDocument(*e, file), text::ConversionError);
    EXPECT_FALSE(fs::exists(file));
    // The settings file cannot hold the name either: the failure is shown, not thrown.
    e.reset();
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_EQ(shown.shown[0].kind, ui::MsgKind::Error);
    EXPECT_TRUE(shown.shown[0].text.starts_with("連動先の設定ファイルを保存できませんでした。"));
}

TEST_F(ExportFixture, FunctionIdAndProductFromTheNewestMatchingKey) {
    fs::remove(env.registryFile);
    addProduct("XZELMAR11", "旧", "11.0.0");
    addProduct("XZELMAR12A", "甲", "12.0.0");
    // This key is both the last by name and the highest by version, so the expectations below hold
    // under either way of choosing.
    addProduct("XZELMAR12B", "乙", "12.1.0");
    // A function number other than 0 is taken over as the function id, here 7; with the default of
    // 0 the id becomes 1, as the last check shows.
    auto e = makeExport(7, "/cmd/out.xml");
    EXPECT_EQ(e->functionId, 7);
    EXPECT_EQ(e->productName, "乙");
    EXPECT_EQ(e->productVersion, "12.1.0");
    EXPECT_EQ(e->title, "内訳概況書のザルフェ from 乙（内訳書）");
    // The name is the last part of the program path in capitals.
    EXPECT_EQ(e->executableName, "ZARUFEN-RENDO");
    EXPECT_EQ(e->requiredVersion, "12.0.0");
    EXPECT_EQ(e->requiredMajorVersion, "12");
    EXPECT_EQ(e->linkageKind, "UG");
    EXPECT_EQ(e->closingDay, 99);
    EXPECT_TRUE(fs::is_directory(dir.path / "common" / "Zelmar" / "Zarufen" / "ini"));

    fs::remove(env.registryFile);
    // With nothing but a version 11 product installed there is no match: the name and version stay
    // empty, and construction still succeeds.
    addProduct("XZELMAR11", "旧", "11.0.0");
    auto old = makeExport();
    EXPECT_EQ(old->productName, "");
    EXPECT_EQ(old->productVersion, "");
    EXPECT_EQ(old->functionId, 1);
}

TEST_F(ExportFixture, SettingsFileKeepsDataAndWritesCompanyAndFile) {
    fs::path ini = dir.path / "common" / "Zelmar" / "Zarufen" / "ini" / "Zarufen.ini";
    fs::create_directories(ini.parent_path());
    {
        std::ofstream(ini, std::ios::binary) << text::toCp932("[UTIWAKESYO]\r\nDATA=受取側の値\r\nKOMONSAKI=旧会社\r\nEXPORTFILE=/x/old.xml\r\n");
    }
    {
        // The closing brace of this block destroys the exporter and so saves the settings; the
        // file must not be opened for the checks before that.
        auto e = makeExport();
        EXPECT_EQ(e->settingsData, "受取側の値");
        EXPECT_EQ(e->exportFile, "/x/old.xml");
        e->companyName = "新会社～";
        e->exportFile = "/y/new.xml";
    }
    platform::IniFile f(ini);
    EXPECT_EQ(f.readString("UTIWAKESYO", "DATA"), "受取側の値");
    EXPECT_EQ(f.readString("UTIWAKESYO", "KOMONSAKI"), "新会社～");
    EXPECT_EQ(f.readString("UTIWAKESYO", "EXPORTFILE"), "/y/new.xml");
    // The raw bytes show that the file is written in CP932 again, which reading it back through
    // IniFile alone would not prove.
    EXPECT_NE(slurp(ini).find(text::toCp932("KOMONSAKI=新会社～")), std::string::npos);

    // Started by a calling program: EXPORTFILE is neither read nor written.
    {
        auto e = makeExport(5, "/cmd/a.xml");
        EXPECT_EQ(e->exportFile, "/cmd/a.xml");
        EXPECT_EQ(e->companyName, "山田商事");  // set by makeExport after reading "新会社～"
        // The path is changed so that an exporter which did save it would be caught below. The
        // company name is still saved in this mode.
        e->exportFile = "/cmd/b.xml";
    }
    platform::IniFile g(ini);
    EXPECT_EQ(g.readString("UTIWAKESYO", "EXPORTFILE"), "/y/new.xml");
    EXPECT_EQ(g.readString("UTIWAKESYO", "KOMONSAKI"), "山田商事");
}

TEST_F(ExportFixture, SettingsFileIsCreatedWithAllThreeKeys) {
    { auto e = std::make_unique<TUtiwakesyoDataExport>(dir.path / "bin" / "x", 0, "", env); }
    platform::IniFile f(dir.path / "common" / "Zelmar" / "Zarufen" / "ini" / "Zarufen.ini");
    EXPECT_EQ(f.readSection("UTIWAKESYO"), (std::vector<std::string>{"DATA", "KOMONSAKI", "EXPORTFILE"}));
}

// Among the kinds tested, 2 and 4 turn the sign round and 1, 3 and 9 keep it. Zero gives an empty
// text for either sort, never "0" or "-0".
TEST(ZandakaText, SignZeroAndWholeNumbers) {
    EXPECT_EQ(ZandakaText(yen(150000), 2), "-150000");
    EXPECT_EQ(ZandakaText(yen(150000), 3), "150000");
    EXPECT_EQ(ZandakaText(yen(-150000), 4), "150000");
    EXPECT_EQ(ZandakaText(yen(-7), 1), "-7");
    EXPECT_EQ(ZandakaText(yen(0), 1), "");
    EXPECT_EQ(ZandakaText(yen(0), 2), "");
    EXPECT_EQ(ZandakaText(yen(1234567), 9), "1234567");
    // Raw amounts carry four decimals, so 15000 is 1.5 and is rounded to 2, and -1.5 to -2. Halves
    // go away from zero in these two examples.
    EXPECT_EQ(ZandakaText(Currency::fromRaw(15000), 1), "2");
    EXPECT_EQ(ZandakaText(Currency::fromRaw(-15000), 1), "-2");
}

// Without an environment argument the exporter takes its folders and keys from environment
// variables and global records, so these must be filled before it is constructed.
TEST(ExportEnvironment, TakesTheRunningInstallation) {
    TempDir dir;
    setenv("RENDO_COMMON_DATA_DIR", (dir.path / "common").c_str(), 1);
    setenv("RENDO_REGISTRY_FILE", (dir.path / "reg.ini").c_str(), 1);
    AppInfo.Application.RegKey = "SOFTWARE\\Maker";
    AppInfo.Zaimu.RegKey = "Zelmar";
    HomeDir = "Zelmar\\Zarufen";
    platform::Registry(dir.path / "reg.ini")
        .writeString(platform::RegistryRoot::LocalMachine, "SOFTWARE\\Maker\\Zelmar12", "Version", "12.0.5");
    {
        TUtiwakesyoDataExport e("/opt/rendo/bin/zarufen-rendo", 0, "");
        EXPECT_EQ(e.productVersion, "12.0.5");
        EXPECT_EQ(e.iniDir, dir.path / "common" / "Zelmar" / "Zarufen" / "ini");
    }
    EXPECT_TRUE(fs::exists(dir.path / "common" / "Zelmar" / "Zarufen" / "ini" / "Zarufen.ini"));
    // The variables and global records belong to the whole process, and tests that run later would
    // otherwise see values pointing to a deleted folder.
    unsetenv("RENDO_COMMON_DATA_DIR");
    unsetenv("RENDO_REGISTRY_FILE");
    resetProcessState();
    AppInfo = TAppInfoRec{};
}
