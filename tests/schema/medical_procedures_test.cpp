// The trial-balance procedures of a medical corporation on the demo's 医療法人: facilities,
// business divisions, facility groups, departments and the print-line forms, every row against
// the figures computed from the demo's openings and journal entries.
#include "tests/schema/demoinstall.h"

#include <gtest/gtest.h>

using namespace demotest;

namespace {

// Facilities of a business division bit (0: all).
std::vector<std::string> division(const demo::Company& c, int bit) {
    // The divisions of a facility are bits, so one facility may count in several of them. A bit
    // that no facility has gives an empty list.
    std::vector<std::string> r;
    for (const demo::Facility& f : c.facilities)
        if (bit == 0 || (f.jigyou & bit) != 0) r.push_back(f.code);
    return r;
}

// Takes the facility test from one scope and the department test from the other. A scope built by
// departments() alone would leave the facility open.
Scope facilityAndDepartment(std::vector<std::string> facs, std::vector<std::string> depts) {
    Scope s = facilities(std::move(facs));
    s.department = departments(std::move(depts)).department;
    return s;
}

}  // namespace

// Works like the test of the general procedures, but the arguments here stand in a different
// order: some procedures take the facility before the tax flag, others begin with the flag.
// Company 3 must stay alive in demo while x refers to it.
TEST(MedicalTrialBalance, EveryProcedureMatchesTheJournal) {
    DemoInstall demo({demo::medicalCompany()});
    const demo::Company& med = demo.place(3).company;
    Expect x(med);
    db::Attachment att = demo.attachCompany(3);

    for (bool ex : {false, true}) {
        const std::string t = ex ? "1" : "0";
        const std::string mode = ex ? " tax excluded" : " tax included";
        // Compares account and sub-account rows. The scope has to describe the same selection as
        // the SQL text, as nothing derives one from the other.
        auto standard = [&](const std::string& sql, const Scope& scope, const std::string& what) {
            expectStandardRows(rowsOf(att, sql), x,
                               [&](const std::string& k, std::optional<std::string> h) { return x.account(k, h, scope, ex); },
                               what + mode);
        };
        // The counterpart for print lines: rows are matched by mstrec, and the form must be the
        // one the procedure is laid out for.
        auto lines = [&](const std::string& sql, const std::string& form, const Scope& scope, const std::string& what) {
            expectLineRows(rowsOf(att, sql), [&](int rec) { return x.line(form, rec, scope, ex); }, what + mode);
        };

        standard("SELECT * FROM SP_SISANHYO('', " + t + ", 0)", facilities(division(med, 0)), "SP_SISANHYO");
        // Division 16 must give the same figures as 0, the whole company, so the expectation is
        // not built from that bit.
        standard("SELECT * FROM SP_SISANHYO('', " + t + ", 16)", facilities(division(med, 0)), "SP_SISANHYO 16");
        // These bits do restrict the result, and the facilities are picked by the same bit from
        // the company's data.
        for (int bit : {8, 4, 2})
            standard("SELECT * FROM SP_SISANHYO('', " + t + ", " + std::to_string(bit) + ")",
                     facilities(division(med, bit)), "SP_SISANHYO division " + std::to_string(bit));
        standard("SELECT * FROM SP_SISANHYO('02', " + t + ", 0)", facilities({"02"}), "SP_SISANHYO facility 02");
        standard("SELECT * FROM SP_SISANHYO_SISETU('03', " + t + ")", facilities({"03"}), "SP_SISANHYO_SISETU 03");
        // G1 is a group of facilities here and must resolve to 01 and 02; in the corporation's
        // test the same code is a group of departments.
        standard("SELECT * FROM SP_SISANHYO_GROUP('G1', " + t + ")", facilities({"01", "02"}), "SP_SISANHYO_GROUP G1");
        // No facility is given and the division is 0, so department 01 is added up over the
        // facilities.
        standard("SELECT * FROM SP_SISANHYO_BUMONGOKEI(" + t + ", '01', 0)", departments({"01"}),
                 "SP_SISANHYO_BUMONGOKEI 01");
        // Division 8 is expected as facility 01, written out and not taken from division(), so the
        // procedure's own choice of facilities is checked against a fixed answer.
        standard("SELECT * FROM SP_SISANHYO_BUMONGOKEI(" + t + ", '02', 8)", facilityAndDepartment({"01"}, {"02"}),
                 "SP_SISANHYO_BUMONGOKEI 02 division 8");
        for (const char* b : {"00", "01", "02"}) {
            // The final 1 asks for apportioned figures within facility 01. The sub-account is
            // ignored, since allocated() works on whole accounts.
            expectStandardRows(rowsOf(att, "SELECT * FROM SP_SISANHYO_BUMON('01', '" + std::string(b) + "', " + t + ", 1)"), x,
                               [&](const std::string& k, std::optional<std::string>) { return x.allocated(k, "01", b, ex); },
                               std::string("SP_SISANHYO_BUMON 01/") + b + " apportioned" + mode);
        }
        // With the final 0 the common department shows only what was posted to it, and
        // sub-accounts are told apart again.
        standard("SELECT * FROM SP_SISANHYO_BUMON('01', '00', " + t + ", 0)", facilityAndDepartment({"01"}, {"00"}),
                 "SP_SISANHYO_BUMON 01/00 as posted");

        for (const char* form : {"A4", "A3"}) {
            const std::string f = form;
            // The same form name selects the procedure and the print lines that Expect adds up.
            lines("SELECT * FROM SP_SISANHYO_" + f + "('', " + t + ", 0)", f, facilities(division(med, 0)),
                  "SP_SISANHYO_" + f);
            lines("SELECT * FROM SP_SISANHYO_" + f + "('01', " + t + ", 0)", f, facilities({"01"}),
                  "SP_SISANHYO_" + f + " facility 01");
            // Department and division together must come down to facility 01 with department 01.
            lines("SELECT * FROM SP_SISANHYO_JIGYOBETUBUMON_" + f + "(" + t + ", '01', 8)", f,
                  facilityAndDepartment({"01"}, {"01"}), "SP_SISANHYO_JIGYOBETUBUMON_" + f + " 01 division 8");
            // The print lines of the apportioned figures, for one department of one facility.
            expectLineRows(rowsOf(att, "SELECT * FROM SP_SISANHYO_BUMON_" + f + "('01', '02', " + t + ", 1)"),
                           [&](int rec) { return x.allocatedLine(f, rec, "01", "02", ex); },
                           "SP_SISANHYO_BUMON_" + f + " 01/02 apportioned" + mode);
        }
        // These stand outside the loop because they use the form "KS", for which the loop has no
        // turn.
        lines("SELECT * FROM SP_SISANHYO_BUMONGOKEI_KS(" + t + ", '01')", "KS", departments({"01"}),
              "SP_SISANHYO_BUMONGOKEI_KS 01");
        lines("SELECT * FROM SP_SISETUHIKAKU_SISANHYO('', '', " + t + ", 0, 0)", "KS", facilities(division(med, 0)),
              "SP_SISETUHIKAKU_SISANHYO");
        lines("SELECT * FROM SP_SISETUHIKAKU_SISANHYO('03', '', " + t + ", 0, 0)", "KS", facilities({"03"}),
              "SP_SISETUHIKAKU_SISANHYO facility 03");
        // The facility stays empty and the group is named instead; in this call the last argument
        // is 1, where the two calls above pass 0.
        lines("SELECT * FROM SP_SISETUHIKAKU_SISANHYO('', 'G1', " + t + ", 0, 1)", "KS", facilities({"01", "02"}),
              "SP_SISETUHIKAKU_SISANHYO group G1");
    }
}

// Figures of the medical corporation that other tests rely on (full-year closing balances).
TEST(MedicalTrialBalance, DocumentedDemoFigures) {
    DemoInstall demo({demo::medicalCompany()});
    db::Attachment att = demo.attachCompany(3);
    // The tax flag is the second argument here, and the empty facility with division 0 covers the
    // whole corporation.
    auto inc = rowsOf(att, "SELECT * FROM SP_SISANHYO('', 0, 0)");
    auto exc = rowsOf(att, "SELECT * FROM SP_SISANHYO('', 1, 0)");
    struct Case {
        const char* kcode;
        const char* hcode;
        int kind;
        std::int64_t included, excluded;
    };
    // 41,052,000 / 1.1 = 37,320,000, so this account adds 3,732,000 to the 6,032,000 of
    // provisional tax. Accounts without tax show the same balance twice. The accumulated
    // depreciation is read with kind 2, the direction in which its balance is positive.
    const Case cases[] = {
        {"1101", "", 1, 1916000, 1916000},          // 現金
        {"1102", "002", 1, 33650000, 33650000},     // 普通預金 / デモ信用金庫
        {"4111", "", 3, 150600000, 150600000},      // 入院診療収益 (not taxed)
        {"5111", "", 1, 41052000, 37320000},        // 医薬品費
        {"1321", "", 1, 0, 6032000},                // 仮払消費税
        {"1491", "", 2, 172600000, 172600000},      // 減価償却累計額
    };
    for (const Case& c : cases) {
        const Row* ri = findRow(inc, c.kcode, c.hcode);
        const Row* re = findRow(exc, c.kcode, c.hcode);
        // Both rows must exist before their figures are read through the pointers.
        ASSERT_TRUE(ri && re) << c.kcode << "/" << c.hcode;
        EXPECT_EQ(ri->figures.closing(c.kind), c.included) << c.kcode << "/" << c.hcode;
        EXPECT_EQ(re->figures.closing(c.kind), c.excluded) << c.kcode << "/" << c.hcode;
    }
    // The care facility alone: twelve months of 4,800,000 + 30,000 a month.
    auto care = rowsOf(att, "SELECT * FROM SP_SISANHYO_SISETU('02', 0)");
    ASSERT_TRUE(findRow(care, "4211"));
    // The monthly amount grows by 30,000 from 4,800,000: 12 * 4,800,000 = 57,600,000, plus 30,000
    // * (0 + 1 + ... + 11) = 1,980,000, makes 59,580,000.
    EXPECT_EQ(findRow(care, "4211")->figures.closing(3), 59580000);
    ASSERT_TRUE(findRow(care, "4111"));
    // The row is there although this facility has no such income. The whole Figures are compared,
    // not just the closing balance, so amounts that cancel each other out would be noticed too.
    EXPECT_EQ(findRow(care, "4111")->figures, Figures{});
}
