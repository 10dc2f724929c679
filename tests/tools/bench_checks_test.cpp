// The benchmarks' output checks: a wrong export file, a short isql result, an unbalanced ledger
// or a dump missing rows must be caught, and sound outputs must pass.
#include "benchmarks/dumpcheck.h"
#include "benchmarks/exportcheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// isql's layout: heading, "=" runs for the widths, rows, the heading repeated.
const char* kFloor =
    "\n"
    "KCODE   USERCODE GROUPM2 KNAME    DAC USE \n"
    "======= ======== ======= ======== === === \n"
    "K1      101      1110    Cash       1   1 \n"
    "K2      201      2110    Payable    3   1 \n"
    "\n"
    "KCODE   USERCODE GROUPM2 KNAME    DAC USE \n"
    "======= ======== ======= ======== === === \n"
    "K3      301      3340    Retained   3   1 \n"
    "\n"
    "KCODE   HCODE HNAME    \n"
    "======= ===== ======== \n"
    "K1            Cash     \n"
    "K1      001   Bank A   \n"
    "K1      002   Bank B   \n"
    "K2            Payable  \n"
    "K3            Retained \n"
    "\n"
    "KCODE   HCODE           KAISIZAN \n"
    "======= ===== ================== \n"
    "K1      001         1000.0000 \n"
    "K1      002          500.0000 \n"
    "K2                   300.0000 \n"
    "\n"
    "KCODE   HCODE MNUM      KAR_NUK      KAR_TAX      KAS_NUK      KAS_TAX \n"
    "======= ===== ==== ============ ============ ============ ============ \n"
    "K1      001      1     200.0000      20.0000      50.0000       0.0000 \n"
    "K1      002      2       0.0000       0.0000     500.0000       0.0000 \n"
    "K2               1      10.0000       0.0000     110.0000       0.0000 \n";

// Builds one account element. An empty balance becomes the self-closed KANJYOKAMOKU_ZANDAKA, and
// subs goes in unchanged after it. The same arguments give the same text, which the
// missing-account case relies on: it rebuilds Payable's element to find and cut it out of
// soundXml.
std::string account(int n, const std::string& code, const std::string& name, const std::string& balance,
                    const std::string& subs = "") {
    return "<KANJYOKAMOKU Count=\"" + std::to_string(n) + "\">\n<KANJYOKAMOKU_CODE>" + code +
           "</KANJYOKAMOKU_CODE>\n<KANJYOKAMOKU_NAME>" + name + "</KANJYOKAMOKU_NAME>\n" +
           (balance.empty() ? "<KANJYOKAMOKU_ZANDAKA/>\n" : "<KANJYOKAMOKU_ZANDAKA>" + balance + "</KANJYOKAMOKU_ZANDAKA>\n") +
           subs + "</KANJYOKAMOKU>\n";
}

// Same shape as account, one level down. The empty balance matters here: K1/002 nets to 500 + 0 -
// 500 = 0, and soundXml writes that zero as an empty element, so the check has to read it as 0.
std::string sub(int n, const std::string& code, const std::string& name, const std::string& balance) {
    return "<HOJYOKAMOKU Count=\"" + std::to_string(n) + "\">\n<HOJYOKAMOKU_CODE>" + code + "</HOJYOKAMOKU_CODE>\n<HOJYOKAMOKU_NAME>" +
           name + "</HOJYOKAMOKU_NAME>\n" +
           (balance.empty() ? "<HOJYOKAMOKU_ZANDAKA/>\n" : "<HOJYOKAMOKU_ZANDAKA>" + balance + "</HOJYOKAMOKU_ZANDAKA>\n") +
           "</HOJYOKAMOKU>\n";
}

// K1 (debit kind): 1500 + 220 - 550 = 1170, its subs 1170 and 0; K2 (credit kind): 300 + 110 - 10
// = 400; K3 from the scheme, any figure.
std::string soundXml(const std::string& k1 = "1170", const std::string& sub2 = "", bool withSub2 = true) {
    // Bank A's 1170 is 1000 + 220 - 50. With withSub2 false the account's own figure stays right,
    // as Bank B adds 0, so the absent element is the only thing wrong.
    return "<REPORT>\n<DATA>\n" +
           account(1, "101", "Cash", k1, sub(1, "001", "Bank A", "1170") + (withSub2 ? sub(2, "002", "Bank B", sub2) : "")) +
           account(2, "201", "Payable", "400") + account(3, "301", "Retained", "999") + "</DATA>\n</REPORT>\n";
}

// Changes the first occurrence only. from must occur in s: otherwise find gives npos and
// std::string::replace throws std::out_of_range, so a case whose text no longer matches soundXml
// fails instead of testing an unchanged file.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
}

TEST(BenchExportCheck, ReadsIsqlResultsAcrossRepeatedHeadings) {
    const auto t = bench::readIsqlOutput(kFloor);
    // Five headings but four results: the second heading repeats the first, so K3 below it joins
    // K1 and K2 as the third row.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].rows.size(), 3u);
    EXPECT_EQ(t[1].rows.size(), 5u);
    EXPECT_EQ(t[3].rows.size(), 3u);
    EXPECT_EQ(t[0].rows[2][t[0].column("KNAME")], "Retained");
    // Cells are kept as isql's text, four decimals included, with the padding gone.
    EXPECT_EQ(t[3].rows[0][t[3].column("KAR_TAX")], "20.0000");
}

TEST(BenchExportCheck, SoundFilePassesAndEachFaultIsCaught) {
    const auto floor = bench::readIsqlOutput(kFloor);
    std::size_t accounts = 0, subs = 0;
    EXPECT_TRUE(bench::checkExportXml(soundXml(), floor, &accounts, &subs).empty());
    // The counts follow the second result of kFloor: its three rows with a blank HCODE are
    // accounts, the two with a code are sub-accounts.
    EXPECT_EQ(accounts, 3u);
    EXPECT_EQ(subs, 2u);
    // Each case departs from the sound file in one respect, so a case that passes points at the
    // one comparison that is not made. The repeated account has its own Count of 4 and the right
    // figure; only its code occurs twice.
    const struct {
        const char* what;
        std::string xml;
    } wrong[] = {
        {"an account's figure", soundXml("1171")},
        {"a sub-account's figure", soundXml("1170", "5")},
        {"a missing sub-account", soundXml("1170", "", false)},
        {"a missing account", replaced(soundXml(), account(2, "201", "Payable", "400"), "")},
        {"an account twice", soundXml() + account(4, "201", "Payable", "400")},
        {"a name", replaced(soundXml(), ">Payable<", ">Payables<")},
        {"a sub-account's name", replaced(soundXml(), ">Bank B<", ">Bank C<")},
        {"no file content", ""},
    };
    for (const auto& w : wrong) EXPECT_FALSE(bench::checkExportXml(w.xml, floor).empty()) << w.what;
}

TEST(BenchExportCheck, LedgerTotalMustBeZero) {
    // 100 - 100 = 0. The indented 50 is a sub-account's part of K1: it is neither added to the
    // total nor counted among the 2 accounts expected.
    const std::string sound = "  100  K1\n   50    001\n  -100  K2\n--------\n  0\n";
    EXPECT_TRUE(bench::checkLedgerBalance(sound, 2).empty());
    EXPECT_FALSE(bench::checkLedgerBalance("  100  K1\n  -90  K2\n--------\n  10\n", 2).empty());
    // The text balances, but two accounts are not the three expected, so a ledger cut short cannot
    // pass on its zero alone.
    EXPECT_FALSE(bench::checkLedgerBalance(sound, 3).empty());
    // Empty output fails even when no accounts are expected, because there is no total line to
    // read.
    EXPECT_FALSE(bench::checkLedgerBalance("", 0).empty());
}

TEST(BenchDumpCheck, CountsTuplesOutsideQuotedTexts) {
    // Table A has brackets, a semicolon and an escaped quote inside its texts, and a tuple that
    // starts on the next line after its comma. B has CRLF line ends and its column list on a line
    // of its own, C has the list right after the name; neither list may count as a tuple.
    const std::string dump =
        "DELETE FROM A;\n"
        "INSERT INTO A VALUES\n"
        "(1,'x (y), z;'),(2,'it\\'s (')\n"
        ",(3,NULL);\n"
        "INSERT INTO B\r\n(C1,C2)\r\nVALUES\r\n(1,2);\r\n"
        "INSERT INTO A VALUES\n(4,'');\n"
        "INSERT INTO C(X) VALUES\n(1),(2);\n";
    const auto rows = bench::dumpRowsPerTable(dump);
    // Three tuples from the first INSERT and one from the later one: statements for the same table
    // add up.
    EXPECT_EQ(rows.at("A"), 4);
    EXPECT_EQ(rows.at("B"), 1);
    EXPECT_EQ(rows.at("C"), 2);
    EXPECT_EQ(rows.count("D"), 0u);
}

}  // namespace
