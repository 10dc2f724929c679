// The medical-corporation trial-balance load over rows held in memory: numbering, total lines and
// their names, division lines, statements and their bound values, growth beyond the capacity and
// the passes of a department group.
#include "medical_fixture.h"

#include "linkage/medicallayout.h"

#include <gtest/gtest.h>

using namespace linkage;
using namespace balancetest;

namespace {

std::vector<MbTrialBalanceRow> smallMedicalRows() {
    return {
        mbAccount("1101", "現金", 1, 1000, {{1, 500}}, {{2, 200}}),
        mbAccount("1102", "普通預金", 1, 0, {{3, 300}}, {}, 2),
        mbSub("1102", "001", "Ａ銀行", 0, {{3, 100}}),
        mbSub("1102", "002", "Ｂ銀行", 0, {{3, 200}}),
        [] {
            // The lambda allows one field to be changed inside the initializer list. The group
            // 3110 differs from the code 3111, unlike in the other rows.
            MbTrialBalanceRow r = mbAccount("3111", "資本金", 3, 1300, {}, {{3, 300}});
            r.groupM1 = "3110";
            return r;
        }(),
        mbAccount("4111", "入院診療収益", 3, 0, {}, {{1, 500}}),
        mbAccount("5111", "医薬品費", 1, 0, {{2, 200}}),
    };
}

}  // namespace

TEST(MedicalLoad, MainRoadNumbersFromLine61AndNamesTheTotalsOfTheWholeCorporation) {
    MemoryMbReader reader;
    reader.rows = smallMedicalRows();
    MbLines l;
    // Returns the last line in use: 60 reserved lines and five accounts give 65.
    int last = LoadMbTrialBalanceFrom(reader, l.lines, l.keys, mainRoad(1));
    EXPECT_EQ(last, 65);
    ASSERT_EQ(reader.statements, (std::vector<std::string>{"SELECT * From SP_SISANHYO( '' ,:TAX,0 ) "}));
    EXPECT_EQ(reader.params[0].tax, 1);
    // Division 16 asks with the query for 0, which the reader answers with the names of the whole
    // corporation.
    EXPECT_EQ(reader.totalQueries, (std::vector<std::string>{MbTotalLinesQuery(0)}));
    for (int n = 0; n <= 60; ++n) EXPECT_TRUE(l[n].Account.KCode.empty()) << n;
    EXPECT_EQ(l[61].Account.KCode, "1101");
    EXPECT_EQ(l[62].SubLineCount, 2);
    // Sub-accounts count from 0 in the order of their rows.
    EXPECT_EQ(l[62].SubLines[1].HName, "Ｂ銀行");
    EXPECT_EQ(l[65].Account.KCode, "5111");
    EXPECT_EQ(l[61].Account.Group3, "1101");
    // Index 16 is the balance after the last period: 1000 + 500 - 200 = 1300.
    EXPECT_EQ(l[61].BalanceByPeriod[16], yen(1300));

    // Total lines: all four group texts, the names of the corporation as a whole.
    EXPECT_EQ(l[25].Account.GroupM1, "4180");
    EXPECT_EQ(l[25].Account.Group4, "4180");
    EXPECT_EQ(l[25].Account.Name, "医業収益");            // "4180" keeps its name
    EXPECT_EQ(l[32].Account.Name, "事業収益合計");        // "医業" -> "事業"
    EXPECT_EQ(l[46].Account.Name, "特別利益");            // "臨時" -> "特別"
    EXPECT_EQ(l[31].Account.Name, "その他事業収益合計");
    EXPECT_EQ(l[23].Account.Name, "純資産の部合計");
    EXPECT_EQ(l[24].Account.Name, "負債純資産の部合計");
    EXPECT_EQ(l[32].Account.BsPl, "P");
    EXPECT_EQ(l[24].Account.BsPl, "B");
    EXPECT_EQ(l[39].Account.GroupM1, "6780");

    // Keys: line 1 hidden (closing kind 2), entry 0 stays in place, the rest sorted by key.
    EXPECT_FALSE(l.shown(1));
    EXPECT_EQ(l.keys[0].LineNo, 0);
    // Neighbours are compared from entry 1 on, since entry 0 takes no part in the sorting.
    for (int i = 2; i <= last; ++i) EXPECT_LE(l.keys[static_cast<std::size_t>(i - 1)].Key, l.keys[static_cast<std::size_t>(i)].Key);
    // An account sorts by GroupM1 and its code: cash right after the total line 1's key would be.
    EXPECT_EQ(l.keys[1].LineNo, 61);
    // The group "1101" followed by the code "1101".
    EXPECT_EQ(l.keys[1].Key, "11011101");
}

TEST(MedicalLoad, CapitalAndFundNamesFollowTheCorporationsForm) {
    struct Case {
        bool zaidan, kikin;
        const char* account;
        const char* total;
    };
    // The second flag counts only while the first is false. With the first set, both cases keep
    // the row's own account name and the total reads the same.
    for (const Case& c : {Case{false, false, "出資金", "出資金合計"}, Case{false, true, "基金", "基金合計"},
                          Case{true, true, "資本金", "出資金合計"}, Case{true, false, "資本金", "出資金合計"}}) {
        SCOPED_TRACE(std::string(c.account) + " " + c.total);
        MemoryMbReader reader;
        reader.rows = smallMedicalRows();
        // The order of the values matters: both are bool, so exchanged ones would still compile.
        reader.form = {c.zaidan, c.kikin};
        MbLines l;
        LoadMbTrialBalanceFrom(reader, l.lines, l.keys, mainRoad());
        EXPECT_EQ(l.of("3111").Account.Name, c.account);
        EXPECT_EQ(l[15].Account.Name, c.total);
    }
}

TEST(MedicalLoad, DivisionLinesShowWhereTheCompanyHasFacilitiesOfTheDivision) {
    struct Case {
        std::array<int, 4> counts;  // divisions 8, 4, 2, 1
        std::array<bool, 5> shown;  // lines 26, 28, 30, 31, 32
    };
    for (const Case& c : {Case{{1, 1, 1, 0}, {true, true, true, false, true}},
                          Case{{2, 0, 0, 0}, {true, false, false, false, false}},
                          Case{{0, 1, 0, 3}, {false, true, false, true, true}},
                          Case{{0, 0, 0, 0}, {false, false, false, false, false}}}) {
        MemoryMbReader reader;
        reader.counts = c.counts;
        MbLines l;
        LoadMbTrialBalanceFrom(reader, l.lines, l.keys, mainRoad());
        // The same order as Case::shown, because one index runs through both.
        const int lines[] = {26, 28, 30, 31, 32};
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(l.shown(lines[i]), c.shown[i]) << "line " << lines[i];
    }
    // A facility group (scope 5) counts its own facilities.
    MemoryMbReader reader;
    TrialBalanceRequest r = mainRoad();
    r.scope = 5;
    // In this scope the facility code carries the code of the group; it reaches each of the four
    // counts and is bound as GCODE.
    r.facilityCode = "G1";
    MbLines l;
    LoadMbTrialBalanceFrom(reader, l.lines, l.keys, r);
    ASSERT_EQ(reader.countGroups.size(), 4u);
    EXPECT_EQ(reader.countGroups[0], std::optional<std::string>("G1"));
    EXPECT_EQ(reader.statements, (std::vector<std::string>{"SELECT * FROM SP_SISANHYO_GROUP( :GCODE ,:TAX) "}));
    EXPECT_EQ(reader.params[0].gCode, "G1");
}

TEST(MedicalLoad, ADepartmentOnTheMainRoadHidesTheLastTotalsAndBindsItsCode) {
    MemoryMbReader reader;
    reader.rows = smallMedicalRows();
    TrialBalanceRequest r = mainRoad();
    // The department alone selects another procedure, while report kind and scope stay those of
    // the main road.
    r.departmentCode = "01";
    MbLines l;
    LoadMbTrialBalanceFrom(reader, l.lines, l.keys, r);
    ASSERT_EQ(reader.statements, (std::vector<std::string>{"SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE, 0 ) "}));
    EXPECT_EQ(reader.params[0].bCode, "01");
    for (int n = 46; n <= 53; ++n) {
        EXPECT_FALSE(l.shown(n)) << n;
        EXPECT_TRUE(l[n].Account.GroupM1.empty()) << n;
        EXPECT_TRUE(l[n].Account.Name.empty()) << n;
    }
    EXPECT_TRUE(l.shown(45));
}

TEST(MedicalLoad, RowsBeyondTheCapacityGrowTheArrays) {
    MemoryMbReader reader;
    // The codes run from 5000 to 5799 and each debit equals its index, so a row that landed on the
    // wrong line would show by its amount.
    for (int i = 0; i < 800; ++i) reader.rows.push_back(mbAccount(std::to_string(5000 + i), "費用", 1, 0, {{1, i}}));
    MbLines l;
    int last = LoadMbTrialBalanceFrom(reader, l.lines, l.keys, mainRoad());
    // 60 reserved lines and 800 accounts end at 860, beyond the capacity of 700.
    EXPECT_EQ(last, 860);
    ASSERT_GE(l.lines.size(), 861u);
    // The keys have to grow with the lines, as each line in use needs an entry to be sorted.
    ASSERT_GE(l.keys.size(), l.lines.size());
    EXPECT_EQ(l[860].Account.KCode, "5799");
    EXPECT_EQ(l[860].DebitByPeriod[1], yen(799));
    // Every account line has its key among the sorted entries.
    int accounts = 0;
    // Goes through the keys to the lines, so an account that lost its entry in the growth would be
    // missing from the count.
    for (int i = 1; i <= last; ++i)
        if (!l[l.keys[static_cast<std::size_t>(i)].LineNo].Account.KCode.empty()) ++accounts;
    EXPECT_EQ(accounts, 800);
}

TEST(MedicalLoad, ADepartmentGroupAddsEachDepartmentByAccountAndSubAccountCode) {
    MemoryMbReader reader;
    // Each department gets a statement and a pass of its own over the same arrays.
    reader.departments = {"01", "02"};
    reader.rowsByDepartment["01"] = {
        mbAccount("1102", "普通預金", 1, 100, {{1, 10}}, {}, 1),
        mbSub("1102", "001", "Ａ銀行", 100, {{1, 10}}),
        mbAccount("5111", "医薬品費", 1, 0, {{2, 20}}),
    };
    // Another order, an account the first lacks, and a sub-account more.
    reader.rowsByDepartment["02"] = {
        mbAccount("5111", "医薬品費", 1, 0, {{2, 5}}),
        mbAccount("5211", "給料", 1, 0, {{2, 7}}),
        mbAccount("1102", "普通預金", 1, 50, {{1, 3}}, {}, 2),
        mbSub("1102", "002", "Ｂ銀行", 20, {{1, 1}}),
        mbSub("1102", "001", "Ａ銀行", 30, {{1, 2}}),
    };
    TrialBalanceRequest r = mainRoad();
    r.reportKind = 0;
    r.scope = 4;
    r.facilityCode = "01";
    // In this scope the department code names the group; the single departments come from the
    // reader and are bound one after the other as BCODE.
    r.departmentCode = "G1";
    r.allocation = 1;
    MbLines l;
    int last = LoadMbTrialBalanceFrom(reader, l.lines, l.keys, r);
    EXPECT_EQ(reader.departmentQueries, (std::vector<std::pair<std::string, std::string>>{{"G1", "01"}}));
    ASSERT_EQ(reader.params.size(), 2u);
    EXPECT_EQ(reader.params[1].bCode, "02");
    EXPECT_EQ(reader.params[1].sCode, "01");
    EXPECT_EQ(reader.params[1].haibun, 1);
    EXPECT_EQ(reader.statements[0], "SELECT * From SP_SISANHYO_BUMON( :SCODE, :BCODE ,:TAX, :HAIBUN ) ");
    // Three different accounts in two passes: 1102 and 5111 are found again, and only 5211 takes a
    // new line.
    EXPECT_EQ(last, 63);
    const TBALANCE& bank = l.of("1102");
    // Openings add up, 100 + 50, and so do the movements of period 1, 10 + 3.
    EXPECT_EQ(bank.YearOpening, yen(150));
    EXPECT_EQ(bank.DebitByPeriod[1], yen(13));
    ASSERT_EQ(bank.SubLineCount, 2);
    EXPECT_EQ(bank.SubLines[0].HCode, "001");
    // Matched by code although the second department lists it last: 100 + 30 = 130, and with the
    // movements 10 and 2 the balance is 142.
    EXPECT_EQ(bank.SubLines[0].YearOpening, yen(130));
    EXPECT_EQ(bank.SubLines[0].BalanceByPeriod[1], yen(142));
    // Known to the second department only, so it is appended with its own figures: 20 + 1 = 21.
    EXPECT_EQ(bank.SubLines[1].HCode, "002");
    EXPECT_EQ(bank.SubLines[1].BalanceByPeriod[1], yen(21));
    EXPECT_EQ(l.of("5111").DebitByPeriod[2], yen(25));
    // An account the first department lacks starts from zero, so only the second one's 7 is there.
    EXPECT_EQ(l.of("5211").DebitByPeriod[2], yen(7));
    // Lines 1-53 of a department statement: the last totals hidden (scope 4).
    EXPECT_FALSE(l.shown(50));
}

TEST(MedicalLoad, DivisionsTwoAndFourTakeTheDivisionGroupsAndAFacilityItsOwnDivision) {
    MemoryMbReader reader;
    MbTrialBalanceRow visit = mbAccount("4311", "訪問看護療養費収益", 3, 0, {}, {{1, 90}});
    // Two different values, so that the checks show which group goes where: groupR1 into GroupM1
    // and groupR2 into Group4.
    visit.groupR1 = "4390";
    visit.groupR2 = "4391";
    reader.rows = {visit};
    // The only source of the division, as the request leaves it at 0. The total lines and the
    // bound value both have to follow it.
    reader.divisions["03"] = 2;
    TrialBalanceRequest r = mainRoad();
    r.scope = 2;
    r.facilityCode = "03";
    r.businessDivision = 0;  // taken from the facility
    MbLines l;
    LoadMbTrialBalanceFrom(reader, l.lines, l.keys, r);
    EXPECT_EQ(reader.totalQueries, (std::vector<std::string>{MbTotalLinesQuery(2)}));
    EXPECT_EQ(reader.statements, (std::vector<std::string>{"SELECT * From SP_SISANHYO_SISETU( :SCODE, :TAX ) "}));
    EXPECT_EQ(reader.params[0].sCode, "03");
    EXPECT_EQ(reader.params[0].jigyou, 2);
    EXPECT_EQ(l.of("4311").Account.GroupM1, "4390");
    EXPECT_EQ(l.of("4311").Account.Group4, "4391");
    // The hospital's lines are not among division 2's total lines.
    EXPECT_TRUE(l[25].Account.GroupM1.empty());
    EXPECT_EQ(l[29].Account.GroupM1, "4380");
}

TEST(MedicalLoad, ACombinationWithoutAStatementLoadsAndSortsNothing) {
    MemoryMbReader reader;
    reader.rows = smallMedicalRows();
    TrialBalanceRequest r = mainRoad();
    r.reportKind = MbReportA4;
    r.scope = 0;
    MbLines l;
    // With no accounts the result is 60, the last reserved line, and not 0.
    EXPECT_EQ(LoadMbTrialBalanceFrom(reader, l.lines, l.keys, r), 60);
    EXPECT_TRUE(reader.statements.empty());
    // The keys still stand as constructed, each entry pointing at its own line.
    for (std::size_t i = 0; i < l.keys.size(); ++i) EXPECT_EQ(l.keys[i].LineNo, static_cast<int>(i));
    EXPECT_TRUE(l[61].Account.KCode.empty());
}

TEST(MedicalLoad, ClosingFormsGroupByTheClosingLineAndTotalTheirSlots) {
    MemoryMbReader reader;
    MbTrialBalanceRow cash = mbAccount("1101", "現金", 1, 1000, {{1, 500}});
    cash.groupM3 = "1105";
    cash.mstRec = 3;
    cash.subRec = 7;
    reader.rows = {cash};
    TrialBalanceRequest r = mainRoad();
    r.reportKind = MbReportComparison;
    MbLines l;
    LoadMbTrialBalanceFrom(reader, l.lines, l.keys, r);
    EXPECT_EQ(reader.statements, (std::vector<std::string>{"SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','',:TAX ,0 ,0 )"}));
    EXPECT_EQ(l[61].Account.GroupM1, "1105");
    EXPECT_EQ(l[61].Account.Group4, "1105");
    EXPECT_EQ(l[61].MasterRec, 3);
    // This form sorts by the closing group and the sub record in two digits: "1105" and 7 give
    // "110507". The account code takes no part.
    EXPECT_EQ(l.keys[1].Key, "110507");
    // The period totals of every slot follow the rows (no total names in this form: nothing
    // gathers, and the derived assets hold nothing).
    EXPECT_EQ(l[61].BalanceByPeriod[16], yen(1500));
    EXPECT_EQ(l[11].BalanceByPeriod[16], yen(0));
}
