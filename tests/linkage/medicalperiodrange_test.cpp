// The medical-corporation range totals on a small clinic whose books balance: the cascade, the
// derivation rules, names by sign, ratios, the ranges that carry the year so far into retained
// earnings, and the period totals of the prior-year figures.
#include "medical_fixture.h"

#include "core/accrecord.h"
#include "linkage/medicalperiodrange.h"
#include "linkage/medicalscheme.h"

#include <gtest/gtest.h>

using namespace linkage;
using namespace balancetest;

namespace {

// Openings: cash 1000, accumulated depreciation 100 (contra), payables 300, capital 600.
// Period 1 hospital revenue 500 in cash, period 2 drugs 200 paid in cash, period 3 depreciation 50,
// period 6 further payables 40 for drugs.
std::vector<MbTrialBalanceRow> clinicRows() {
    return {
        mbAccount("1101", "現金", 1, 1000, {{1, 500}}, {{2, 200}}),
        mbAccount("1491", "減価償却累計額", 2, 100, {}, {{3, 50}}),
        mbAccount("2111", "買掛金", 3, 300, {}, {{6, 40}}),
        mbAccount("3111", "出資金", 3, 600),
        mbAccount("3471", "繰越利益剰余金", 3, 0),
        mbAccount("4111", "入院診療収益", 3, 0, {}, {{1, 500}}),
        mbAccount("5111", "医薬品費", 1, 0, {{2, 200}, {6, 40}}),
        mbAccount("5411", "減価償却費", 1, 0, {{3, 50}}),
    };
}

BalanceSettings clinicSettings() {
    BalanceSettings s;
    s.dataType = 3;
    s.codeType = 1;
    s.iryouHoujin = true;
    s.kaisiNo = 1;
    s.sime = 99;
    s.kishu = *Date::fromYmd(2024, 4, 1);
    s.kimatu = *Date::fromYmd(2025, 3, 31);
    s.kurikosiCode = "3471";
    return s;
}

MbLines loadClinic(std::vector<MbTrialBalanceRow> rows = clinicRows(), int division = 16) {
    MemoryMbReader reader;
    reader.rows = std::move(rows);
    MbLines l;
    TrialBalanceRequest r = mainRoad();
    if (division != 16) {
        r.scope = 1;
        r.businessDivision = division;
    }
    LoadMbTrialBalanceFrom(reader, l.lines, l.keys, r);
    return l;
}

Currency pct(int whole, int tenth = 0) { return Currency::fromRaw(whole * Currency::Scale + tenth * 1000); }

}  // namespace

TEST(MedicalRange, TheYearThroughTheCascadeAndTheRules) {
    MbLines l = loadClinic();
    MemoryMbNames names;
    CalcMbPeriodRange(l.lines, 0, 0, 1, 16, 16, clinicSettings(), names);
    // Accounts.
    EXPECT_EQ(l.of("1101").RangeClosing, yen(1300));
    EXPECT_EQ(l.of("1491").RangeClosing, yen(150));
    EXPECT_EQ(l.of("3471").RangeClosing, yen(0));
    // Balance sheet: cash into line 1, the contra account lowers the fixed assets.
    EXPECT_EQ(l[1].RangeClosing, yen(1300));
    EXPECT_EQ(l[6].RangeClosing, yen(-150));
    EXPECT_EQ(l[11].RangeOpening, yen(900));
    EXPECT_EQ(l[11].RangeClosing, yen(1150));
    EXPECT_EQ(l[14].RangeClosing, yen(340));
    EXPECT_EQ(l[15].RangeClosing, yen(600));
    // Line 19 is the remainder: the year's profit on top of the carried earnings, as credit.
    EXPECT_EQ(l[19].RangeOpening, yen(0));
    EXPECT_EQ(l[19].RangeClosing, yen(210));
    EXPECT_EQ(l[19].RangeDebit, yen(0));
    EXPECT_EQ(l[19].RangeCredit, yen(210));
    EXPECT_EQ(l[24].RangeClosing, yen(1150));
    // Profit and loss.
    EXPECT_EQ(l[25].RangeClosing, yen(500));
    EXPECT_EQ(l[26].RangeClosing, yen(500));
    EXPECT_EQ(l[26].SummedCount, 1);
    EXPECT_EQ(l[32].RangeClosing, yen(500));
    EXPECT_EQ(l[33].RangeClosing, yen(240));
    EXPECT_EQ(l[36].RangeClosing, yen(50));
    EXPECT_EQ(l[41].RangeClosing, yen(290));
    for (int n : {42, 45, 48, 49, 50, 53, 20}) EXPECT_EQ(l[n].RangeClosing, yen(210)) << n;
    EXPECT_EQ(l[42].RangeDebit, yen(0));
    EXPECT_EQ(l[42].RangeCredit, yen(210));
    EXPECT_EQ(l[MbDerivedLine].RangeClosing, yen(210 - 210 - 0));
    // Names by sign for the division the range is asked for.
    EXPECT_EQ(l[42].Account.Name, "医業利益");
    EXPECT_EQ(l[49].Account.Name, "当期純利益");
    // Ratios against assets, liabilities and net assets, and revenue.
    EXPECT_EQ(l.of("1101").RangeRatio, pct(113, 0));  // 1300 / 1150 = 113.04
    EXPECT_EQ(l.of("2111").RangeRatio, pct(29, 6));   // 340 / 1150
    EXPECT_EQ(l.of("5111").RangeRatio, pct(48));      // 240 / 500
    EXPECT_EQ(l[32].RangeRatio, pct(100));

    // A second call gives the same ranges.
    const Currency before = l[49].RangeClosing;
    CalcMbPeriodRange(l.lines, 0, 0, 1, 16, 16, clinicSettings(), names);
    EXPECT_EQ(l[49].RangeClosing, before);
    EXPECT_EQ(l[26].SummedCount, 1);
}

TEST(MedicalRange, ProfitLinesAreNamedBySignAndByBusiness) {
    MemoryMbNames names;
    struct Case {
        int division;
        long long closing;
        const char* name;
    };
    for (const Case& c : {Case{16, 1, "医業利益"}, Case{16, -1, "医業損失"}, Case{0, -1, "事業損失"},
                          Case{8, 5, "医業利益"}, Case{255, 0, "旧"} /* no total row belongs to every bit */})
        EXPECT_EQ(MbTotalName(names, "6950", "旧", yen(c.closing), c.division), c.name) << c.division << " " << c.closing;
    // Other groups keep their name without asking.
    const int asked = names.lookups;
    EXPECT_EQ(MbTotalName(names, "4800", "医業収益合計", yen(-5), 0), "医業収益合計");
    EXPECT_EQ(names.lookups, asked);
}

TEST(MedicalRange, ARangeWithinTheYearCarriesTheYearSoFarIntoRetainedEarnings) {
    MbLines l = loadClinic();
    MemoryMbNames names;
    CalcMbPeriodRange(l.lines, 0, 2, 0, 0, 16, clinicSettings(), names);  // periods 5-8
    // Profit and loss start from zero; periods 1-4 earned 250, carried into 3471.
    EXPECT_EQ(l.of("4111").RangeOpening, yen(0));
    EXPECT_EQ(l.of("5111").RangeOpening, yen(0));
    EXPECT_EQ(l.of("5111").RangeClosing, yen(40));
    EXPECT_EQ(l.of("3471").RangeOpening, yen(250));
    EXPECT_EQ(l.of("3471").RangeClosing, yen(250));
    EXPECT_EQ(l[19].RangeOpening, yen(250));
    // A profit-and-loss comparison of a quarter sums the prior year's movements (none here).
    EXPECT_EQ(l.of("4111").PriorComparison, yen(0));
}

TEST(MedicalRange, AShortYearClosesAQuarterAtTheClosingPeriod) {
    std::vector<MbTrialBalanceRow> rows = clinicRows();
    rows.push_back(mbAccount("4121", "外来診療収益", 3, 0, {}, {{6, 11}, {16, 70}}));
    BalanceSettings s = clinicSettings();
    MemoryMbNames names;
    MbLines full = loadClinic(rows);
    CalcMbPeriodRange(full.lines, 0, 2, 0, 0, 16, s, names);
    EXPECT_EQ(full.of("4121").RangeCredit, yen(11));
    s.kimatu = *Date::fromYmd(2024, 9, 30);  // six months: the last month is period 7
    MbLines shortYear = loadClinic(rows);
    CalcMbPeriodRange(shortYear.lines, 0, 2, 0, 0, 16, s, names);
    EXPECT_EQ(shortYear.of("4121").RangeCredit, yen(81));
}

TEST(MedicalRange, OpeningFlagAndMessages) {
    RecordingPresenter presenter;
    MbLines l = loadClinic();
    MemoryMbNames names;
    CalcMbPeriodRange(l.lines, 1, 0, 5, 16, 16, clinicSettings(), names);
    EXPECT_EQ(l.of("1101").RangeOpening, yen(0));
    EXPECT_EQ(l.of("1101").RangeClosing, yen(0));
    EXPECT_TRUE(presenter.shown.empty());
    CalcMbPeriodRange(l.lines, 0, 0, 0, 16, 3, clinicSettings(), names);
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_NE(presenter.shown[0].text.find("事業区分の設定が必要です。"), std::string::npos);
    EXPECT_NE(presenter.shown[1].text.find("期間番号は「1～16」です。 [0-16]"), std::string::npos);
    // Unknown division: gathered as the corporation.
    EXPECT_EQ(l[1].RangeClosing, yen(1300));
}

TEST(MedicalRange, DivisionTwoGathersByTheDivisionGroups) {
    // A report of division 2 holds the rows of its facilities only.
    std::vector<MbTrialBalanceRow> rows = clinicRows();
    std::erase_if(rows, [](const MbTrialBalanceRow& r) { return r.kCode == "4111"; });
    MbTrialBalanceRow visit = mbAccount("4311", "訪問看護療養費収益", 3, 0, {}, {{1, 90}});
    visit.groupR1 = "4390";
    visit.groupR2 = "4390";
    rows.push_back(visit);
    MemoryMbNames names;
    MbLines whole = loadClinic(rows, 16);
    CalcMbPeriodRange(whole.lines, 0, 0, 1, 16, 16, clinicSettings(), names);
    EXPECT_EQ(whole[29].RangeClosing, yen(90));  // between 4300 and 4380 by GroupM1
    MbLines nursing = loadClinic(rows, 2);
    CalcMbPeriodRange(nursing.lines, 0, 0, 1, 16, 2, clinicSettings(), names);
    EXPECT_EQ(nursing[29].RangeClosing, yen(0));   // not below 4380 by GROUPR1
    EXPECT_EQ(nursing[30].RangeClosing, yen(90));
}

TEST(MedicalRange, AnAccountOfAnotherKindAddsItsMovementsButNotItsBalance) {
    std::vector<MbTrialBalanceRow> rows = clinicRows();
    rows.push_back(mbAccount("1102", "仮勘定", 5, 70, {{1, 9}}));
    MbLines l = loadClinic(rows);
    MemoryMbNames names;
    CalcMbPeriodRange(l.lines, 0, 0, 1, 16, 16, clinicSettings(), names);
    EXPECT_EQ(l[1].RangeClosing, yen(1300));
    EXPECT_EQ(l[1].RangeDebit, yen(509));
}

TEST(MedicalRange, ARatioBeyondTheRangeIsLimitedButAPeriodRatioIsDropped) {
    MbLines l = loadClinic({mbAccount("1101", "現金", 1, 1200), mbAccount("1102", "普通預金", 1, -1190)});
    MemoryMbNames names;
    CalcMbPeriodRange(l.lines, 0, 0, 1, 16, 16, clinicSettings(), names);
    EXPECT_EQ(l[11].RangeClosing, yen(10));
    EXPECT_EQ(l.of("1101").RangeRatio, pct(9999));
    EXPECT_EQ(l.of("1102").RangeRatio, pct(-999));
    SumMbPeriodTotals(l.lines, 16, 16);
    EXPECT_EQ(l[11].BalanceByPeriod[16], yen(10));
    EXPECT_EQ(l.of("1101").RatioByPeriod[16], yen(0));
    EXPECT_EQ(l.of("1102").RatioByPeriod[16], yen(0));
    EXPECT_EQ(l[11].RatioByPeriod[16], pct(100));
}
