// The trial-balance procedures of corporations and sole proprietors on the demo companies: every
// row against the figures computed from the demo's openings and journal entries, tax included
// and excluded, and the documented closing balances that other tests rely on.
#include "tests/schema/demoinstall.h"

#include <gtest/gtest.h>

#include <map>

using namespace demotest;

namespace {

// The tax flag as the SQL literal the procedures take: "0" leaves tax in the amounts, "1" moves it
// to the provisional tax accounts, as Expect does for taxExcluded.
std::string ptax(bool excluded) { return excluded ? "1" : "0"; }

}  // namespace

// Reads each procedure through SQL and lets Expect work out the same scope from the journal.
// Expect keeps a reference to its company, and place() hands out references into the installation,
// so demo has to outlive x and xs.
TEST(GeneralTrialBalance, EveryProcedureMatchesTheJournal) {
    DemoInstall demo({demo::corporationCompany(), demo::soleProprietorCompany()});
    const demo::Company& corp = demo.place(1).company;
    const demo::Company& sole = demo.place(2).company;
    Expect x(corp), xs(sole);
    db::Attachment att = demo.attachCompany(1);
    const Scope all;

    // Both tax modes run through the same calls. The flag in the SQL text and the ex given to
    // Expect must come from the same loop variable, or the two sides would be compared in
    // different modes.
    for (bool ex : {false, true}) {
        const std::string t = ptax(ex);
        const std::string mode = ex ? " tax excluded" : " tax included";
        // An empty hcode in a row reaches this as nullopt and asks for the account with its
        // sub-accounts; any other code, ' ' included, asks for that one line.
        auto whole = [&](const std::string& k, std::optional<std::string> h) { return x.account(k, h, all, ex); };

        expectStandardRows(rowsOf(att, "SELECT * FROM SP_SISANHYO(" + t + ", '', '')"), x, whole, "SP_SISANHYO" + mode);
        // Facility ' ' must give the same figures as the empty facility in the call before, hence
        // the same expectation.
        expectStandardRows(rowsOf(att, "SELECT * FROM SP_SISANHYO(" + t + ", ' ', '')"), x, whole,
                           "SP_SISANHYO of facility ' '" + mode);
        // This procedure takes no facility, so the expected scope restricts the department and
        // leaves the facility open.
        expectStandardRows(rowsOf(att, "SELECT * FROM SP_SISANHYO_BUMONGOKEI(" + t + ", '01')"), x,
                           [&](const std::string& k, std::optional<std::string> h) {
                               return x.account(k, h, departments({"01"}), ex);
                           },
                           "SP_SISANHYO_BUMONGOKEI 01" + mode);
        // Group G1 must resolve to departments 01 and 02; the expectation names them directly
        // instead of reading the group from the database.
        expectStandardRows(rowsOf(att, "SELECT * FROM SP_SISANHYO_BUMON_GROUP(" + t + ", ' ', 'G1')"), x,
                           [&](const std::string& k, std::optional<std::string> h) {
                               return x.account(k, h, departments({"01", "02"}), ex);
                           },
                           "SP_SISANHYO_BUMON_GROUP G1" + mode);
        for (const char* b : {"00", "01", "02", "03"}) {
            // The 1 after the tax flag asks for apportioned figures. The sub-account is ignored
            // because allocated() has no such parameter, so a row is compared with the whole
            // account whatever its hcode. Department '00' is in the list to check the share it
            // keeps for itself.
            expectStandardRows(rowsOf(att, "SELECT * FROM SP_SISANHYO_BUMON(" + t + ", 1, ' ', '" + b + "')"), x,
                               [&](const std::string& k, std::optional<std::string>) { return x.allocated(k, " ", b, ex); },
                               std::string("SP_SISANHYO_BUMON apportioned ") + b + mode);
        }
        // With 0 in place of 1 nothing is shared out: '00' shows its own postings, and sub-account
        // rows are compared again.
        expectStandardRows(rowsOf(att, "SELECT * FROM SP_SISANHYO_BUMON(" + t + ", 0, ' ', '00')"), x,
                           [&](const std::string& k, std::optional<std::string> h) {
                               return x.account(k, h, departments({"00"}), ex);
                           },
                           "SP_SISANHYO_BUMON 00 as posted" + mode);

        // The form name serves twice, as the suffix of the procedure and as the form whose print
        // lines Expect adds up.
        for (const char* form : {"A4", "A3"}) {
            const std::string f = form;
            expectLineRows(rowsOf(att, "SELECT * FROM SP_SISANHYO_" + f + "(" + t + ", '', '')"),
                           [&](int rec) { return x.line(f, rec, all, ex); }, "SP_SISANHYO_" + f + mode);
            // The apportioned figures of the accounts are added up by print line, so this covers
            // the allocation and the line layout together.
            expectLineRows(rowsOf(att, "SELECT * FROM SP_SISANHYO_BUMON_" + f + "(" + t + ", 1, ' ', '01')"),
                           [&](int rec) { return x.allocatedLine(f, rec, " ", "01", ex); },
                           "SP_SISANHYO_BUMON_" + f + " 01 apportioned" + mode);
            expectLineRows(rowsOf(att, "SELECT * FROM SP_SISANHYO_BUMONGOKEI_" + f + "(" + t + ", '02')"),
                           [&](int rec) { return x.line(f, rec, departments({"02"}), ex); },
                           "SP_SISANHYO_BUMONGOKEI_" + f + " 02" + mode);
        }
        // The rows of this procedure are matched by mstrec with the lines of form "KS", not by
        // account code.
        auto kessan = rowsOf(att, "SELECT * FROM SP_SISANHYO_KESSAN(" + t + ", -1)");
        expectLineRows(kessan, [&](int rec) { return x.line("KS", rec, all, ex); }, "SP_SISANHYO_KESSAN" + mode);

        // The sole proprietor: 事業主貸 is a contra account of the capital.
        db::Attachment satt = demo.attachCompany(2);
        // The lambda whole cannot be reused here, as it asks the corporation's Expect; this one
        // asks xs.
        expectStandardRows(rowsOf(satt, "SELECT * FROM SP_SISANHYO(" + t + ", '', '')"), xs,
                           [&](const std::string& k, std::optional<std::string> h) { return xs.account(k, h, all, ex); },
                           "sole proprietor SP_SISANHYO" + mode);
        expectLineRows(rowsOf(satt, "SELECT * FROM SP_SISANHYO_A4(" + t + ", '', '')"),
                       [&](int rec) { return xs.line("A4", rec, all, ex); }, "sole proprietor SP_SISANHYO_A4" + mode);
    }
}

// Figures other developers' end-to-end tests compare against: full-year closing balances (all
// sixteen periods) of a few accounts and sub-accounts, tax included and excluded, and a single
// period's total, worked out by hand from the demo's entries.
TEST(GeneralTrialBalance, DocumentedDemoFigures) {
    DemoInstall demo({demo::corporationCompany(), demo::soleProprietorCompany()});
    // An empty hcode picks the account row. The kind goes to closing() and sets the direction in
    // which the balance counts as positive.
    struct Case {
        int company;
        const char* kcode;
        const char* hcode;
        int kind;
        std::int64_t included, excluded;
    };
    // The pairs hang together: sales of 59,070,000 with 10 % tax are 53,700,000 without it, and
    // the 5,370,000 between them is the balance of 2105. The two tax accounts stay at 0 with tax
    // included, while cash, bank and receivables are equal in both modes.
    const Case cases[] = {
        {1, "1101", "", 1, 932400, 932400},         // 101 現金
        {1, "1112", "001", 1, 2270640, 2270640},    // 103 普通預金 / 001 みずほ銀行
        {1, "1131", "", 1, 5995000, 5995000},       // 112 売掛金
        {1, "1131", "001", 1, 3410000, 3410000},    // 112 売掛金 / 001 東京商会
        {1, "4101", "", 3, 59070000, 53700000},     // 401 売上高
        {1, "5102", "", 1, 25476000, 23160000},     // 502 仕入高
        {1, "6109", "", 1, 3960000, 3600000},       // 609 地代家賃
        {1, "2105", "", 3, 0, 5370000},             // 205 仮受消費税
        {1, "1305", "", 1, 0, 2850060},             // 132 仮払消費税
        {2, "1101", "", 1, 349200, 349200},         // 101 現金
        {2, "1112", "001", 1, 875000, 875000},      // 103 普通預金 / 001 みずほ銀行
        {2, "4101", "", 3, 10890000, 9900000},      // 401 売上高
        {2, "3101", "", 4, 2400000, 2400000},       // 301 事業主貸
    };
    // Keyed by company and tax flag. The rows are held by value, so they remain usable after the
    // attachment of the loop below has gone.
    std::map<std::pair<int, int>, std::vector<Row>> rows;
    for (int company : {1, 2}) {
        db::Attachment att = demo.attachCompany(company);
        for (int t : {0, 1}) rows[{company, t}] = rowsOf(att, "SELECT * FROM SP_SISANHYO(" + std::to_string(t) + ", '', '')");
    }
    for (const Case& c : cases) {
        const Row* ri = findRow(rows[{c.company, 0}], c.kcode, c.hcode);
        const Row* re = findRow(rows[{c.company, 1}], c.kcode, c.hcode);
        // Stops the test before a missing row is dereferenced in the comparisons that follow.
        ASSERT_TRUE(ri && re) << c.company << " " << c.kcode << "/" << c.hcode;
        EXPECT_EQ(ri->figures.closing(c.kind), c.included) << c.company << " " << c.kcode << "/" << c.hcode;
        EXPECT_EQ(re->figures.closing(c.kind), c.excluded) << c.company << " " << c.kcode << "/" << c.hcode;
    }
    // April's sales of the corporation: 2,200,000 + 1,650,000 + 55,000 with 10 % tax included.
    EXPECT_EQ(findRow(rows[{1, 0}], "4101")->figures.kas[1], 3905000);
    // 3,905,000 / 1.1 = 3,550,000.
    EXPECT_EQ(findRow(rows[{1, 1}], "4101")->figures.kas[1], 3550000);
    // The tax taken out of the sales, 3,905,000 - 3,550,000, appears in the same period and on the
    // same side.
    EXPECT_EQ(findRow(rows[{1, 1}], "2105")->figures.kas[1], 355000);
    // The closing period holds the depreciation.
    EXPECT_EQ(findRow(rows[{1, 0}], "6110")->figures.kar[16], 1200000);
}
