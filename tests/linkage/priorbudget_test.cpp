// The prior years' and budget figures over rows held in memory: the slots of a two-year history,
// budgets and actual figures, the totals of every slot and budget period, data that start
// within the year, a shorter past year, the statements of each scope (a step without one is
// skipped) and the medical twin.
#include "medical_fixture.h"

#include "linkage/medicalpriorbudget.h"
#include "linkage/priorbudget.h"

#include <gtest/gtest.h>

using namespace linkage;
using namespace balancetest;

namespace {

// One account's history for one year. nendo counts back from the current year: 1 is last year, 2
// the year before, 0 the current one. The keys of zan are periods from 1 on and go to index period
// - 1; a key of 0 would wrap to a huge index.
PriorYearRow history(const std::string& kCode, const std::string& hCode, int nendo, long long kishu,
                     std::map<int, long long> zan) {
    PriorYearRow r;
    r.kCode = kCode;
    r.hCode = hCode;
    r.nendo = nendo;
    r.kishu = yen(kishu);
    for (auto [p, v] : zan) r.zan[static_cast<std::size_t>(p - 1)] = yen(v);
    return r;
}

// yosan2 is the last parameter, behind the actual figures and their kinds, so a caller that wants
// a second budget must pass those two as well, empty if need be.
BudgetRow budget(const std::string& kCode, const std::string& hCode, std::map<int, long long> yosan,
                 std::map<int, long long> jisseki = {}, std::map<int, int> jkubun = {},
                 std::map<int, long long> yosan2 = {}) {
    BudgetRow r;
    r.kCode = kCode;
    r.hCode = hCode;
    for (auto [p, v] : yosan) r.yosan[static_cast<std::size_t>(p - 1)] = yen(v);
    for (auto [p, v] : yosan2) r.yosan2[static_cast<std::size_t>(p - 1)] = yen(v);
    for (auto [p, v] : jisseki) r.jisseki[static_cast<std::size_t>(p - 1)] = yen(v);
    for (auto [p, v] : jkubun) r.jkubun[static_cast<std::size_t>(p - 1)] = v;
    return r;
}

// Answers from memory and records what it was asked. statements and params grow together, so entry
// i of both belongs to the same query, in the order the load made them; the tests rely on this to
// check sequence and bound values.
class MemoryPriorReader : public MbPriorBudgetReader {
public:
    int kurikosi = 0;
    std::vector<std::pair<std::string, std::string>> classes;
    std::vector<std::string> departments;
    std::vector<PriorYearRow> prior;
    std::vector<BudgetRow> budgets;
    std::map<std::string, std::vector<PriorYearRow>> priorByDepartment;
    std::vector<std::string> statements;
    std::vector<PriorBudgetParams> params;
    std::vector<std::pair<std::string, std::string>> departmentQueries;

    int kurikosi1() override { return kurikosi; }
    std::vector<std::pair<std::string, std::string>> expenseClasses() override { return classes; }
    // The facility is recorded as empty here, which tells a query by group alone from one by group
    // and facility.
    std::vector<std::string> groupDepartments(const std::string& group) override {
        departmentQueries.emplace_back(group, "");
        return departments;
    }
    std::vector<std::string> facilityGroupDepartments(const std::string& group, const std::string& facility) override {
        departmentQueries.emplace_back(group, facility);
        return departments;
    }
    std::vector<PriorYearRow> priorYearRows(const PriorBudgetStatement& st, const PriorBudgetParams& p) override {
        statements.push_back(st.sql);
        params.push_back(p);
        auto it = priorByDepartment.find(p.bCode);
        return it != priorByDepartment.end() ? it->second : prior;
    }
    std::vector<BudgetRow> budgetRows(const PriorBudgetStatement& st, const PriorBudgetParams& p) override {
        statements.push_back(st.sql);
        params.push_back(p);
        return budgets;
    }
};

// The small corporation of the fixture, loaded; its history: cash over two years, bank
// sub-account 1 last year, sales and fees last year.
MemoryPriorReader smallCorporationHistory() {
    MemoryPriorReader r;
    // The years of K111 join up: 800 + 50 + 150 closes the older one at 1000, which is also the
    // opening of the next.
    r.prior = {
        history("K111", " ", 2, 800, {{1, 50}, {16, 150}}),
        history("K111", " ", 1, 1000, {{1, 20}, {4, 30}}),
        history("K131", "1", 1, 0, {{1, 100}}),
        history("K411", " ", 1, 0, {{1, 300}, {2, 200}}),
        history("K535", " ", 1, 0, {{2, 120}}),
        history("K999", " ", 1, 0, {{1, 7}}),  // not in the chart
    };
    r.budgets = {
        budget("K411", " ", {{1, 900}, {2, 1800}}, {{1, 500}, {3, 7}, {4, 4}}, {}, {{1, 800}}),
        budget("K535", " ", {{1, 100}}),
    };
    r.classes = {{"K535", "販売"}, {"K411", "売上"}};
    return r;
}

// Whole percent and tenths in raw units. The factor 1000 for a tenth goes with a scale of 10000:
// pct(91, 3) is 910000 + 3000 = 913000.
Currency pct(int whole, int tenth = 0) { return Currency::fromRaw(whole * Currency::Scale + tenth * 1000); }

}  // namespace

// Period p of the year n back goes to slot p - 16 * n: the year before last fills -31 to -16 and
// last year -15 to 0. The opening of the older year stands one slot earlier, at -32.
TEST(PriorYear, TwoYearsOfHistoryAndABudgetIntoTheSlotsAndTotals) {
    LoadedLines l = loadRows(smallCorporationRows());
    MemoryPriorReader reader = smallCorporationHistory();
    BalanceSettings s = corporationSettings();
    s.sime = 99;
    s.kishu = *Date::fromYmd(2024, 4, 1);
    TrialBalanceRequest request;
    LoadPriorYearAndBudgetFrom(reader, l.lines, request, s);
    EXPECT_EQ(reader.statements, (std::vector<std::string>{"SELECT * FROM SP_KANENDO_ZANDAKA( :TAX,'')",
                                                           "SELECT * FROM SP_YOSAN( :TAX,'' )"}));

    const TBALANCE& cash = lineOf(l.lines, "K111");
    EXPECT_EQ(cash.BalanceByPeriod[-32], yen(800));
    EXPECT_EQ(cash.MovementByPeriod[-31], yen(50));
    EXPECT_EQ(cash.BalanceByPeriod[-31], yen(850));
    // A period without movement carries the balance on, so the 850 of period 1 reaches period 15
    // unchanged.
    EXPECT_EQ(cash.BalanceByPeriod[-17], yen(850));
    EXPECT_EQ(cash.MovementByPeriod[-16], yen(150));
    // One slot with two meanings: the closing of the older year, 850 + 150, and the opening of the
    // next. In this history both are 1000.
    EXPECT_EQ(cash.BalanceByPeriod[-16], yen(1000));
    EXPECT_EQ(cash.BalanceByPeriod[-15], yen(1020));
    EXPECT_EQ(cash.MovementByPeriod[-12], yen(30));
    EXPECT_EQ(cash.BalanceByPeriod[-12], yen(1050));
    EXPECT_EQ(cash.BalanceByPeriod[0], yen(1050));  // the last year's closing, not this opening
    EXPECT_EQ(cash.BalanceByPeriod[16], yen(1300)); // the current year stays
    const TBALANCE& bank = lineOf(l.lines, "K131");
    // The history has a row only for sub-account 1 and none for K131 itself; its movement is added
    // to the account as well as to the sub-line.
    EXPECT_EQ(bank.BalanceByPeriod[0], yen(100));
    EXPECT_EQ(bank.SubLines[0].BalanceByPeriod[0], yen(100));
    EXPECT_EQ(bank.SubLines[1].BalanceByPeriod[0], yen(0));
    EXPECT_EQ(l.lines[0].MovementByPeriod[-15], yen(7));  // an account outside the chart
    EXPECT_EQ(lineOf(l.lines, "K535").Account.ExpenseClass, "販売");

    // Totals of the last year's closing: assets, sales, the profit lines, and the balancing
    // account of a corporation.
    auto at = [&](int n) -> const TBALANCE& { return l.lines[static_cast<std::size_t>(n)]; };
    EXPECT_EQ(at(1).BalanceByPeriod[0], yen(1150));
    EXPECT_EQ(at(11).BalanceByPeriod[0], yen(1150));
    EXPECT_EQ(at(11).BalanceByPeriod[-16], yen(1000));
    EXPECT_EQ(at(28).BalanceByPeriod[0], yen(500));
    EXPECT_EQ(at(28).MovementByPeriod[-14], yen(200));
    EXPECT_EQ(at(30).BalanceByPeriod[0], yen(120));
    EXPECT_EQ(at(36).BalanceByPeriod[0], yen(380));
    EXPECT_EQ(at(45).BalanceByPeriod[0], yen(380));
    // The account takes what balances the assets. The history has no liabilities, so that is the
    // whole 1150 and not just the profit of 380.
    EXPECT_EQ(lineOf(l.lines, "K334").BalanceByPeriod[0], yen(1150));
    EXPECT_EQ(at(27).BalanceByPeriod[0], yen(1150));
    EXPECT_EQ(cash.RatioByPeriod[0], pct(91, 3));  // 1050 / 1150
    EXPECT_EQ(at(11).RatioByPeriod[0], pct(0));  // "1900" is a bound, not within it
    // The openings of the current year through rules 1-9.
    EXPECT_EQ(at(11).StartOpening, yen(1000));
    EXPECT_EQ(at(27).StartOpening, yen(1000));

    // Budgets and actual figures: per account, then the profit lines.
    const TBALANCE& sales = lineOf(l.lines, "K411");
    EXPECT_EQ(sales.BudgetByPeriod[2], yen(1800));
    EXPECT_EQ(sales.Budget1ByPeriod[1], yen(900));
    EXPECT_EQ(sales.Budget2ByPeriod[1], yen(800));
    EXPECT_EQ(sales.ActualByMonth[1], yen(500));
    EXPECT_EQ(sales.ActualByMonth[3], yen(11));  // the adjustment period folds into its month
    // Folding moves the amount, 7 + 4 = 11 in month 3, and leaves slot 4 empty, so a sum over the
    // slots does not count it twice.
    EXPECT_EQ(sales.ActualByMonth[4], yen(0));
    EXPECT_EQ(at(28).BudgetByPeriod[1], yen(900));
    EXPECT_EQ(at(36).BudgetByPeriod[1], yen(800));
    EXPECT_EQ(at(45).BudgetByPeriod[2], yen(1800));
    EXPECT_EQ(at(28).Budget2ByPeriod[1], yen(800));
    EXPECT_EQ(at(45).ActualByMonth[1], yen(500));
}

// The kind of K411's month 3 is 1 here, and that keeps the 4 of period 4 out: the month shows 7,
// where the same figures unmarked gave 11 in the test above.
TEST(PriorYear, AMarkedMonthKeepsItsAdjustmentPeriodApartAndAnUnknownSubAccountUpdatesTheAccount) {
    LoadedLines l = loadRows(smallCorporationRows());
    PriorRowMatch match;
    ReadBudgetRows(l.lines,
                   {budget("K411", " ", {{1, 5}}, {{3, 7}, {4, 4}}, {{3, 1}}),
                    budget("K131", "9", {{1, 60}}, {{1, 6}})},
                   match);
    const TBALANCE& sales = lineOf(l.lines, "K411");
    EXPECT_EQ(sales.ActualByMonth[3], yen(7));
    EXPECT_EQ(sales.ActualKindByMonth[3], 1);
    // K131 has no sub-account 9. The row is not dropped: its amounts go to the account while both
    // sub-lines stay at zero, so the sub-lines do not add up to their account.
    const TBALANCE& bank = lineOf(l.lines, "K131");
    EXPECT_EQ(bank.BudgetByPeriod[1], yen(60));
    EXPECT_EQ(bank.ActualByMonth[1], yen(6));
    EXPECT_EQ(bank.SubLines[0].BudgetByPeriod[1], yen(0));
    EXPECT_EQ(bank.SubLines[1].BudgetByPeriod[1], yen(0));
}

TEST(PriorYear, DataFromTheFourthMonthTakeTheirOpeningFromEveryDepartment) {
    BalanceSettings s = corporationSettings();
    s.kaisiNo = 4;  // data from July: periods 1-4 lie before
    s.sime = 99;
    s.kishu = *Date::fromYmd(2024, 4, 1);
    LoadedLines l = loadRows(smallCorporationRows(), s);
    MemoryPriorReader reader;
    reader.departments = {"01", "02"};
    // Rows of year 0 hold the current year's periods before the data start. The 99 in period 5 is
    // there to show that a period the data covers itself is left out.
    reader.priorByDepartment["01"] = {history("K411", " ", 0, 100, {{1, 10}, {5, 99}})};
    reader.priorByDepartment["02"] = {history("K411", " ", 0, 50, {{1, 5}, {2, 1}})};
    TrialBalanceRequest request;
    request.scope = 4;
    request.facilityCode = "S1";
    request.departmentCode = "G1";
    request.allocation = 1;
    LoadPriorYearAndBudgetFrom(reader, l.lines, request, s);
    // Stops before the fixed indexes below. Both departments' prior years are read before the
    // first budget, so the first budget statement is entry 2.
    ASSERT_EQ(reader.params.size(), 4u);  // prior years of both, then budgets of both
    EXPECT_EQ(reader.statements[0], "SELECT * FROM SP_KANENDO_BUMON_ZANDAKA( :TAX,:SCODE,:BCODE,:HAIBUN)");
    EXPECT_EQ(reader.statements[2], "SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE,:BCODE,:HAIBUN)");
    EXPECT_EQ(reader.params[1].bCode, "02");
    EXPECT_EQ(reader.params[1].sCode, "S1");
    EXPECT_EQ(reader.params[1].haibun, 1);
    const TBALANCE& sales = lineOf(l.lines, "K411");
    // Openings add up over the departments, 100 + 50, and so do movements: 10 + 5 gives 165 after
    // period 1, and the 1 of department 02 makes it 166, which is carried on to period 4.
    EXPECT_EQ(sales.StartOpening, yen(150));
    // Periods 1-4 (c = 4) from both; period 5 belongs to the data itself and is not written.
    EXPECT_EQ(sales.MovementByPeriod[1], yen(15));
    EXPECT_EQ(sales.BalanceByPeriod[1], yen(165));
    EXPECT_EQ(sales.BalanceByPeriod[2], yen(166));
    EXPECT_EQ(sales.BalanceByPeriod[4], yen(166));
    EXPECT_EQ(sales.MovementByPeriod[5], yen(0));
}

TEST(PriorYear, AShorterLastYearClosesWithTheMovementAfterItsLastMonth) {
    BalanceSettings s = corporationSettings();
    s.sime = 99;
    s.kishu = *Date::fromYmd(2024, 4, 1);
    // Six months are two quarters, each of three months and an adjustment period. That makes eight
    // periods, so last year's own part ends at period 8, slot 8 - 16 = -8.
    s.zKishu = *Date::fromYmd(2023, 10, 1);  // six months
    s.zzKishu = *Date::fromYmd(2022, 10, 1);
    LoadedLines l = loadRows(smallCorporationRows(), s);
    // The steps of the load are called one by one. Their order matters: the shortening works on
    // the balances that the reading has built up, so it must come last.
    ClearBeforeDataStart(l.lines, s.kaisiNo);
    ReadPriorYearRows(l.lines, {history("K111", " ", 1, 1000, {{1, 10}, {6, 20}, {10, 3}, {16, 5}})}, PriorRowMatch{}, s,
                      true);
    ApplyShorterEarlierYears(l.lines, s);
    const TBALANCE& cash = lineOf(l.lines, "K111");
    EXPECT_EQ(cash.BalanceByPeriod[-8], yen(1030));  // the adjustment period after its last quarter
    // Periods 9 to 15 are emptied, among them the 3 read for period 10, which is not lost but
    // moved into the closing slot.
    for (int slot = -7; slot <= -1; ++slot) {
        EXPECT_EQ(cash.BalanceByPeriod[slot], yen(0)) << slot;
        EXPECT_EQ(cash.MovementByPeriod[slot], yen(0)) << slot;
    }
    EXPECT_EQ(cash.BalanceByPeriod[0], yen(1038));
    // Both movements after the short year's end are gathered here, 3 + 5 = 8, and the closing
    // follows as 1030 + 8 = 1038.
    EXPECT_EQ(cash.MovementByPeriod[0], yen(8));
    // A year of twelve months is left as read.
    BalanceSettings full = s;
    full.zKishu = *Date::fromYmd(2023, 4, 1);
    full.zzKishu = *Date::fromYmd(2022, 4, 1);
    LoadedLines m = loadRows(smallCorporationRows(), full);
    ClearBeforeDataStart(m.lines, full.kaisiNo);
    ReadPriorYearRows(m.lines, {history("K111", " ", 1, 1000, {{10, 3}})}, PriorRowMatch{}, full, true);
    ApplyShorterEarlierYears(m.lines, full);
    // Period 10 is slot -6, which the six-month year had emptied; here its 1000 + 3 stays.
    EXPECT_EQ(lineOf(m.lines, "K111").BalanceByPeriod[-6], yen(1003));
}

TEST(PriorYear, EachScopeHasItsStatementsAndAStepWithoutOneIsSkipped) {
    struct Case {
        int scope, reportKind;
        const char* department;
        const char* prior;   // nullptr: no statement
        const char* budget;
    };
    // In scope 0 the department decides as well: a code selects the department statements, a blank
    // the general ones. The texts are compared exactly, uneven spaces and letter case included.
    const Case cases[] = {
        {0, 0, "01", "SELECT * FROM SP_Kanendo_BumonGokei( :TAX,:BCODE)", "SELECT * FROM SP_Yosan_BumonGokei(:TAX,:BCODE)"},
        {0, 1, "01", "SELECT * FROM SP_Kanendo_BumonGokei_A4( :TAX,:BCODE)", "SELECT * FROM SP_Yosan_BumonGokei_A4(:BCODE)"},
        {0, 2, "01", nullptr, nullptr},
        {0, 1, " ", "SELECT * FROM SP_KANENDO_ZANDAKA_A4( :TAX,'')", "SELECT * FROM SP_YOSAN_A4( '' )"},
        {0, 2, " ", "SELECT * FROM SP_KANENDO_ZANDAKA_A3( :TAX,'')", nullptr},
        {0, 3, " ", nullptr, nullptr},
        {1, 0, " ", "SELECT * FROM SP_KANENDO_GROUPZANDAKA( :TAX, :GCODE)", "SELECT * FROM SP_YOSAN_GROUP( :TAX,:GCODE )"},
        {1, 2, " ", "SELECT * FROM SP_KANENDO_GROUPZANDAKA_A4( :TAX, :GCODE)", "SELECT * FROM SP_YOSAN_GROUP_A4( :GCODE )"},
        {2, 0, " ", "SELECT * FROM SP_KANENDO_ZANDAKA( :TAX, :SCODE)", "SELECT * FROM SP_YOSAN( :TAX, :SCODE) "},
        {2, 3, " ", nullptr, nullptr},
        {3, 1, "01", "SELECT * FROM SP_KANENDO_BUMON_ZANDAKA_A4( :TAX, :SCODE,:BCODE,:HAIBUN)",
         "SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE,:BCODE,:HAIBUN)"},
        {5, 0, " ", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scope " + std::to_string(c.scope) + " report " + std::to_string(c.reportKind));
        PriorBudgetStatements st = ChoosePriorBudgetStatements(c.scope, c.reportKind, c.department);
        EXPECT_EQ(st.priorYear.has_value(), c.prior != nullptr);
        // Reads the texts only if both exist. A mismatch has already been reported by the check
        // before, and the loop goes on to the next case.
        if (st.priorYear && c.prior) {
            EXPECT_EQ(st.priorYear->sql, c.prior);
        }
        EXPECT_EQ(st.budget.has_value(), c.budget != nullptr);
        if (st.budget && c.budget) {
            EXPECT_EQ(st.budget->sql, c.budget);
        }
        // The codes are bound, never written into the text.
        for (const auto& s : {st.priorYear, st.budget}) {
            if (s) {
                EXPECT_EQ(s->sql.find("%"), std::string::npos);
            }
        }
    }
    // Without statements the load reads nothing and still totals what the trial balance left.
    LoadedLines l = loadRows(smallCorporationRows());
    MemoryPriorReader reader = smallCorporationHistory();
    TrialBalanceRequest request;
    // Report kind 2 with a department code has neither statement in scope 0, as in the table, so
    // the history and budgets held by the reader must stay unread.
    request.reportKind = 2;
    request.departmentCode = "01";
    EXPECT_NO_THROW(LoadPriorYearAndBudgetFrom(reader, l.lines, request, corporationSettings()));
    EXPECT_TRUE(reader.statements.empty());
    EXPECT_EQ(l.lines[11].BalanceByPeriod[16], yen(1450));
}

TEST(PriorYear, TheCarriedTaxSettingAndTheTrialBalanceItStartsFrom) {
    // Only the value 1 turns the tax setting on; 2 and 0 both give 0.
    for (auto [kurikosi, tax] : {std::pair{1, 1}, std::pair{2, 0}, std::pair{0, 0}}) {
        LoadedLines l = loadRows(smallCorporationRows());
        MemoryPriorReader reader;
        reader.kurikosi = kurikosi;
        TrialBalanceRequest request;
        // Set to the opposite of what is expected, so the check fails if the request's own mode is
        // passed on.
        request.taxMode = 1 - tax;  // not taken with option 1
        request.generalOption = 1;
        LoadPriorYearAndBudgetFrom(reader, l.lines, request, corporationSettings());
        ASSERT_FALSE(reader.params.empty());
        EXPECT_EQ(reader.params[0].tax, tax) << kurikosi;
    }
    TrialBalanceRequest r;
    r.generalOption = 1;
    // Option 1 becomes closing kind 3 and is itself replaced by -1; with option 0, closing kind 1
    // becomes 2.
    EXPECT_EQ(PriorYearTrialBalanceRequest(r).closingKind, 3);
    EXPECT_EQ(PriorYearTrialBalanceRequest(r).generalOption, -1);
    r.generalOption = 0;
    r.closingKind = 1;
    EXPECT_EQ(PriorYearTrialBalanceRequest(r).closingKind, 2);
}

namespace {

// Runs the medical load itself over rows in memory, so the tests below start from the lines and
// keys as that load leaves them.
MbLines loadMedical(std::vector<MbTrialBalanceRow> rows, TrialBalanceRequest request = mainRoad()) {
    MemoryMbReader reader;
    reader.rows = std::move(rows);
    MbLines l;
    LoadMbTrialBalanceFrom(reader, l.lines, l.keys, request);
    return l;
}

}  // namespace

TEST(MedicalPriorYear, HistoryAndBudgetOfTheMedicalLayout) {
    MbLines l = loadMedical({
        mbAccount("1101", "現金", 1, 1000, {{1, 500}}),
        mbAccount("4111", "入院診療収益", 3, 0, {}, {{1, 500}}),
        mbAccount("5111", "医薬品費", 1, 0, {{1, 100}}),
        mbAccount("9301", "前期繰越利益", 3, 40, {}, {{1, 2}}),
    });
    // Before the prior-year load only the credit of 2 is there. That load adds the opening of 40,
    // giving the 42 checked further down.
    EXPECT_EQ(l.of("9301").MovementByPeriod[1], yen(2));
    MemoryPriorReader reader;
    reader.prior = {
        history("1101", " ", 2, 700, {{16, 100}}),
        history("1101", " ", 1, 800, {{1, 50}}),
        history("4111", " ", 1, 0, {{1, 300}, {16, 60}}),
        history("5111", " ", 1, 0, {{2, 90}}),
        history("9301", " ", 1, 30, {{1, 4}}),
    };
    reader.budgets = {budget("4111", " ", {{1, 600}}, {{1, 500}}), budget("5111", " ", {{1, 150}})};
    // A value other than 0 or 1 shows that this load passes the setting on unchanged, where the
    // corporate one turns it into 0 or 1.
    reader.kurikosi = 7;
    BalanceSettings s;
    s.dataType = 3;
    s.codeType = 1;
    s.kaisiNo = 1;
    s.sime = 99;
    s.kishu = *Date::fromYmd(2024, 4, 1);
    TrialBalanceRequest request = mainRoad(1);
    request.closingKind = 2;
    LoadMbPriorYearAndBudgetFrom(reader, l.lines, request, 1, s);
    EXPECT_EQ(reader.statements, (std::vector<std::string>{"SELECT * From SP_KANENDO_ZANDAKA( '', :TAX , 0 ) ",
                                                           "SELECT * FROM SP_YOSAN( :TAX, '' , 0 )"}));
    EXPECT_EQ(reader.params[0].tax, 7);  // KURIKOSI1 as read

    // The account "9301" keeps its first balance as its first movement, and takes its
    // prior-year opening into its first movement.
    EXPECT_EQ(l.of("9301").MovementByPeriod[1], yen(42));
    EXPECT_EQ(l.of("9301").MovementByPeriod[-15], yen(34));
    // The opening of 30 now counts as movement, 30 + 4 = 34, and must not stand in the opening as
    // well, or the balance would be 64.
    EXPECT_EQ(l.of("9301").BalanceByPeriod[-15], yen(34));
    EXPECT_EQ(l.of("1101").MovementByPeriod[-15], yen(50));
    EXPECT_EQ(l.of("1101").BalanceByPeriod[-16], yen(800));

    // Totals of the last year's closing (slot 0): revenue 360, expenses 90.
    EXPECT_EQ(l[1].BalanceByPeriod[0], yen(850));
    EXPECT_EQ(l[11].BalanceByPeriod[0], yen(850));
    EXPECT_EQ(l[25].BalanceByPeriod[0], yen(360));
    EXPECT_EQ(l[26].BalanceByPeriod[0], yen(360));
    EXPECT_EQ(l[32].BalanceByPeriod[0], yen(360));
    EXPECT_EQ(l[41].BalanceByPeriod[0], yen(90));
    EXPECT_EQ(l[42].BalanceByPeriod[0], yen(270));
    EXPECT_EQ(l[49].BalanceByPeriod[0], yen(270));
    EXPECT_EQ(l[20].BalanceByPeriod[0], yen(270));
    // Slot -15 is last year's period 1, before the expense of period 2, so the result there is the
    // revenue alone.
    EXPECT_EQ(l[42].MovementByPeriod[-15], yen(300));
    EXPECT_EQ(l.of("4111").RatioByPeriod[0], Currency::fromUnits(100));
    // Budgets: 600 - 150 = 450; actual 500 of revenue.
    EXPECT_EQ(l[32].BudgetByPeriod[1], yen(600));
    EXPECT_EQ(l[42].BudgetByPeriod[1], yen(450));
    EXPECT_EQ(l[53].BudgetByPeriod[1], yen(450));
    EXPECT_EQ(l[26].ActualByMonth[1], yen(500));
}

TEST(MedicalPriorYear, StatementsOfTheMedicalProceduresAndDivisionGroupsOfTheLayouts) {
    // The report kind comes before the scope here and in ChooseMbPriorBudgetStatements.
    // ChoosePriorBudgetStatements takes them the other way round, and a swap of two integers would
    // still compile.
    struct Case {
        int reportKind, scope;
        const char* department;
        const char* prior;
        const char* budget;
    };
    const Case cases[] = {
        {0, 1, "01", "SELECT * FROM SP_KANENDO_BUMONGOKEI( :TAX, :BCODE, :JIGYOU ) ",
         "SELECT * FROM SP_YOSAN_BUMONGOKEI( :TAX, :BCODE, :JIGYOU )"},
        {0, 2, " ", "SELECT * From SP_KANENDO_ZANDAK_SISETU( :SCODE , :TAX ) ", "SELECT * FROM SP_YOSAN_SISETU(:TAX, :SCODE )"},
        {0, 5, " ", "SELECT * FROM SP_KANENDO_ZANDAKA_GROUP( :GCODE , :TAX ) ", "SELECT * FROM SP_YOSAN_GROUP( :TAX, :GCODE )"},
        {1, 2, " ", "SELECT * From SP_KANENDO_ZANDAKA_A4( :SCODE ,:TAX ,0 ) ", "SELECT * FROM SP_YOSAN_A4( :SCODE , 0 )"},
        {1, 0, " ", nullptr, nullptr},
        {2, 1, " ", "SELECT * From SP_KANENDO_JIGYOBETU_A3( :TAX, :JIGYOU ) ", nullptr},
        {3, 0, "01", "SELECT * FROM SP_KANENDO_BUMONGOKEI_KS( :TAX ,:BCODE, :JIGYOU )",
         "SELECT * FROM SP_YOSAN_BUMONGOKEI_KS( :BCODE )"},
        {4, 5, " ", "SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( '', :GCODE , :TAX , 0) ",
         "SELECT * FROM SP_YOSAN_KESSAN( '',:GCODE ,0)"},
        {4, 2, " ", nullptr, nullptr},
        {5, 0, " ", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("report " + std::to_string(c.reportKind) + " scope " + std::to_string(c.scope));
        PriorBudgetStatements st = ChooseMbPriorBudgetStatements(c.reportKind, c.scope, c.department);
        EXPECT_EQ(st.priorYear.has_value(), c.prior != nullptr);
        if (st.priorYear && c.prior) {
            EXPECT_EQ(st.priorYear->sql, c.prior);
        }
        EXPECT_EQ(st.budget.has_value(), c.budget != nullptr);
        if (st.budget && c.budget) {
            EXPECT_EQ(st.budget->sql, c.budget);
        }
    }

    // Division 4 finds the rows by print line through Group4.
    TrialBalanceRequest r = mainRoad();
    r.reportKind = MbReportA4;
    r.scope = 3;
    r.facilityCode = "02";
    r.departmentCode = "01";
    r.businessDivision = 4;
    MbTrialBalanceRow care = mbAccount("4211", "施設サービス収益", 3, 0, {}, {{1, 80}});
    care.groupR1 = "4290";
    // The two groups differ so that the result shows which one was taken: with division 4 the
    // line's Group4 is the second, 4291.
    care.groupR2 = "4291";
    care.subRec = 3;
    MbLines l = loadMedical({care}, r);
    EXPECT_EQ(l.of("4211").Account.Group4, "4291");
    MemoryPriorReader reader;
    reader.departments = {"01"};
    // No account code is set. The row can reach its line only through kGroup and subRec, so a
    // match by code would miss it.
    PriorYearRow row;
    row.kGroup = "4291";
    row.subRec = 3;
    row.nendo = 1;
    row.zan[0] = yen(25);
    reader.prior = {row};
    BalanceSettings s;
    s.kaisiNo = 1;
    LoadMbPriorYearAndBudgetFrom(reader, l.lines, r, 0, s);
    EXPECT_EQ(reader.statements.front(), "SELECT * From SP_KANENDO_BUMON_ZANDAKA_A4(  :SCODE, :BCODE, :TAX ,:HAIBUN )");
    EXPECT_EQ(reader.params.front().sCode, "02");
    EXPECT_EQ(reader.params.front().bCode, "01");
    EXPECT_EQ(l.of("4211").MovementByPeriod[-15], yen(25));
    // The lookup by group, subRec and division has to end at the same line as the lookup by
    // account code.
    EXPECT_EQ(FindMbLineByGroup(l.lines, "4291", 3, 4), FindMbAccountLine(l.lines, "4211"));
}
