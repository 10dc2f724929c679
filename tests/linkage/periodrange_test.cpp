// Totals over a period range: the figures of accounts, sub-accounts and total lines, computed by
// hand from the small corporation of the fixture.
#include "balance_fixture.h"

#include "linkage/balancefront.h"
#include "linkage/periodrange.h"
#include "linkage/totalscheme.h"

#include <gtest/gtest.h>

using namespace linkage;
using namespace balancetest;

namespace {

// A percentage as the fixed-point value the ratios are compared in, with four decimals: 33.4 gives
// raw 334000. The cast cuts towards zero, so half a unit is first added away from zero; otherwise
// a product just under the whole number would lose its last unit.
Currency ratio(double percent) { return Currency::fromRaw(static_cast<std::int64_t>(percent * 10000 + (percent < 0 ? -0.5 : 0.5))); }

// Input and output of one calculation together: CalcPeriodRange writes its results into the loaded
// lines themselves. It must stay an aggregate, as the tests build it from braces.
struct Computed {
    LoadedLines l;
    RowsNameSource names;
    const TBALANCE& line(int n) const { return l.lines[static_cast<std::size_t>(n)]; }
    const TBALANCE& account(const std::string& k) const { return lineOf(l.lines, k); }
};

// The arguments come in another order here than in CalcPeriodRange, which takes the opening flag
// and the preset ahead of the range. All four are int here, so a mix-up would still compile.
void compute(Computed& c, int start, int end, int preset = 0, const BalanceSettings& s = corporationSettings(),
             int openingFlag = 0) {
    CalcPeriodRange(c.l.lines, openingFlag, preset, start, end, s, c.names);
}

}  // namespace

TEST(CalcPeriodRange, FullYearOfTheSmallCorporation) {
    Computed c{loadRows(smallCorporationRows()), {}};
    compute(c, 1, 16);

    const TBALANCE& cash = c.account("K111");  // kind 1: opening 1000, debit 500, credit 200
    EXPECT_EQ(cash.RangeOpening, yen(1000));
    EXPECT_EQ(cash.RangeDebit, yen(500));
    EXPECT_EQ(cash.RangeCredit, yen(200));
    EXPECT_EQ(cash.RangeClosing, yen(1300));
    EXPECT_EQ(c.account("K115").RangeClosing, yen(150));  // kind 2: credit 200 - debit 50
    EXPECT_EQ(c.account("K125").RangeClosing, yen(0));
    EXPECT_EQ(c.account("K319").RangeClosing, yen(1300));
    EXPECT_EQ(c.account("K411").RangeClosing, yen(500));
    EXPECT_EQ(c.account("K535").RangeClosing, yen(350));

    const TBALANCE& bank = c.account("K131");
    EXPECT_EQ(bank.RangeClosing, yen(300));
    ASSERT_EQ(bank.SubLineCount, 2);
    EXPECT_EQ(bank.SubLines[0].RangeClosing, yen(100));
    EXPECT_EQ(bank.SubLines[1].RangeClosing, yen(200));
    // Per mille rounded up, then a tenth: 333.3 -> 334 -> 33.4, 666.7 -> 667 -> 66.7.
    EXPECT_EQ(bank.SubLines[0].RangeRatio, ratio(33.4));
    // The two shares are rounded up one by one and add up to 100.1, so sub-line ratios need not
    // sum to 100.
    EXPECT_EQ(bank.SubLines[1].RangeRatio, ratio(66.7));

    // Gathering and deriving.
    EXPECT_EQ(c.line(1).RangeClosing, yen(1600));
    EXPECT_EQ(c.line(1).SummedCount, 2);
    // The contra account lowers line 2's opening and closing and raises its movements.
    EXPECT_EQ(c.line(2).RangeClosing, yen(1600 - 150));
    // Each side is added on its own, so the closing still follows from the sums: opening 1000 +
    // debits 850 - credits 400 = 1450, the same as 1600 - 150.
    EXPECT_EQ(c.line(2).RangeDebit, yen(500 + 300 + 50));
    EXPECT_EQ(c.line(2).RangeCredit, yen(200 + 200));
    EXPECT_EQ(c.line(11).RangeClosing, yen(1450));
    EXPECT_EQ(c.line(19).RangeClosing, yen(1300));
    EXPECT_EQ(c.line(27).RangeClosing, yen(1450));  // the books balance
    EXPECT_EQ(c.line(28).RangeClosing, yen(500));
    EXPECT_EQ(c.line(30).RangeClosing, yen(350));

    // The balancing account receives the year's profit; line 36 and the profit lines below it
    // show the result as a credit movement alone.
    const TBALANCE& retained = c.account("K334");
    EXPECT_EQ(retained.RangeOpening, yen(0));
    EXPECT_EQ(retained.RangeClosing, yen(150));
    EXPECT_EQ(retained.RangeCredit, yen(150));
    EXPECT_EQ(c.line(21).RangeClosing, yen(150));
    EXPECT_EQ(c.line(22).RangeClosing, yen(150));
    for (int n : {36, 38, 41, 44, 45}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(c.line(n).RangeClosing, yen(150));
        EXPECT_EQ(c.line(n).RangeDebit, yen(0));
        EXPECT_EQ(c.line(n).RangeCredit, c.line(n).RangeClosing - c.line(n).RangeOpening);
    }
    EXPECT_EQ(c.line(36).Account.Name, "売上総利益");
    EXPECT_EQ(c.line(45).Account.Name, "当期純利益");
    // One lookup for each of the five lines in the loop above. The name depends on the sign of the
    // result, so it can be chosen only once the totals are known.
    EXPECT_EQ(c.names.lookups, 5);

    // Composition ratios against the asset total and against sales.
    EXPECT_EQ(cash.RangeRatio, ratio(89.7));  // 1300 / 1450
    EXPECT_EQ(c.account("K535").RangeRatio, ratio(70.0));
    for (int n : {11, 27, 28}) EXPECT_EQ(c.line(n).RangeRatio, ratio(100.0));
}

// Only movements up to period 3 count: K115's debit of 50 and the bank's debits of 300 fall later,
// and so does the 50 that brings K535 from 400 down to 350.
TEST(CalcPeriodRange, RangeEndingBeforeTheLastPeriod) {
    Computed c{loadRows(smallCorporationRows()), {}};
    compute(c, 1, 3);
    EXPECT_EQ(c.account("K111").RangeClosing, yen(1300));
    EXPECT_EQ(c.account("K115").RangeClosing, yen(200));
    EXPECT_EQ(c.account("K131").RangeClosing, yen(0));
    EXPECT_EQ(c.account("K131").SubLines[0].RangeClosing, yen(0));
    EXPECT_EQ(c.account("K131").SubLines[0].RangeRatio, yen(0));  // the account's closing is 0
    EXPECT_EQ(c.account("K319").RangeClosing, yen(1000));
    EXPECT_EQ(c.account("K535").RangeClosing, yen(400));
    EXPECT_EQ(c.account("K334").RangeClosing, yen(100));
    EXPECT_EQ(c.line(36).RangeClosing, yen(100));
    EXPECT_EQ(c.line(27).RangeClosing, c.line(11).RangeClosing);
}

TEST(CalcPeriodRange, LaterStartAddsTheEarlierMovementsToTheOpening) {
    Computed c{loadRows(smallCorporationRows()), {}};
    compute(c, 5, 16);
    const TBALANCE& cash = c.account("K111");
    // Periods 1 to 4 move into the opening, 1000 + 500 - 200 = 1300, and leave no cash movement
    // for the range itself.
    EXPECT_EQ(cash.RangeOpening, yen(1300));
    EXPECT_EQ(cash.RangeDebit, yen(0));
    EXPECT_EQ(cash.RangeClosing, yen(1300));
    const TBALANCE& allowance = c.account("K115");
    EXPECT_EQ(allowance.RangeOpening, yen(200));
    EXPECT_EQ(allowance.RangeDebit, yen(50));
    EXPECT_EQ(allowance.RangeClosing, yen(150));
    const TBALANCE& bank = c.account("K131");
    EXPECT_EQ(bank.SubLines[1].RangeOpening, yen(0));
    EXPECT_EQ(bank.SubLines[1].RangeDebit, yen(200));
}

TEST(CalcPeriodRange, StartBeforeTheFirstPeriodIsReportedAndSummedAsGiven) {
    // Not handed to compute: it receives the message by being alive while the calculation runs, so
    // it must be declared before the call.
    RecordingPresenter p;
    Computed c{loadRows(smallCorporationRows()), {}};
    compute(c, 0, 16);
    ASSERT_EQ(p.shown.size(), 1u);
    EXPECT_EQ(p.shown[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(p.shown[0].text, "期間番号は「1～16」です。 [0-16]\r");
    EXPECT_EQ(c.account("K111").RangeClosing, yen(1300));
}

TEST(CalcPeriodRange, QuarterOfAProfitAndLossAccount) {
    Computed c{loadRows(smallCorporationRows()), {}};
    // The const_cast is allowed because c itself is not const. The figures have to be in the lines
    // before compute reads them.
    TBALANCE& expense = const_cast<TBALANCE&>(c.account("K535"));
    TBALANCE& cash = const_cast<TBALANCE&>(c.account("K111"));
    // The prior year's figures, as the prior-year load would leave them.
    for (int p = 9; p <= 12; ++p) expense.MovementByPeriod[p - 16] = yen(p);
    cash.BalanceByPeriod[12 - 16] = yen(777);
    // Period 10 lies in the third quarter, periods 9 to 12, which the preset 3 selects while start
    // and end are passed as 0.
    expense.DebitByPeriod[10] = yen(40);
    compute(c, 0, 0, 3);
    EXPECT_EQ(expense.RangeOpening, yen(0));
    EXPECT_EQ(expense.RangeClosing, yen(40));
    EXPECT_EQ(expense.PriorComparison, yen(9 + 10 + 11 + 12));
    EXPECT_EQ(cash.RangeOpening, yen(1300));
    // For cash the comparison is last year's balance at the quarter's end, slot 12 - 16 = -4; the
    // expense compares the sum of four periods' movements, 42.
    EXPECT_EQ(cash.PriorComparison, yen(777));
}

// Account and sub-line both have 100 in period 1 and 10 in period 5, where quarter 2 begins. A
// sub-line that kept its opening would close at 110 beside an account closing at 10.
TEST(CalcPeriodRange, QuarterClearsTheSubLinesOpeningWithTheirAccount) {
    Computed c{loadRows({
                   account("P", "610", "雑費", "6100", "6110", 1, "P", 0, {{1, 100}, {5, 10}}, {}, 1),
                   subAccount("P", "1", "内訳", 0, {{1, 100}, {5, 10}}),
               }),
               {}};
    compute(c, 0, 0, 2);
    const TBALANCE& a = c.account("P");
    EXPECT_EQ(a.RangeClosing, yen(10));
    EXPECT_EQ(a.SubLines[0].RangeOpening, yen(0));
    EXPECT_EQ(a.SubLines[0].RangeClosing, yen(10));
}

// The flag drops everything before the range: cash has no movement from period 5 on and ends at 0,
// and K115 shows just its debit, 0 - 50 = -50.
TEST(CalcPeriodRange, OpeningFlagStartsFromZero) {
    Computed c{loadRows(smallCorporationRows()), {}};
    compute(c, 5, 16, 0, corporationSettings(), 1);
    EXPECT_EQ(c.account("K111").RangeOpening, yen(0));
    EXPECT_EQ(c.account("K111").RangeClosing, yen(0));
    EXPECT_EQ(c.account("K115").RangeClosing, yen(-50));
}

TEST(CalcPeriodRange, ManufacturingCostsReachLine30ThroughLines29And35) {
    std::vector<TrialBalanceRow> rows = smallCorporationRows();
    rows.push_back(account("K511", "511", "仕入高", "5100", "5110", 1, "P", 0, {{1, 70}}));
    rows.push_back(account("K550", "550", "材料費", "5500", "5500", 1, "P", 0, {{1, 30}}));
    Computed c{loadRows(rows), {}};
    compute(c, 1, 16);
    EXPECT_EQ(c.line(35).RangeClosing, yen(30));
    EXPECT_EQ(c.line(29).RangeClosing, yen(30));
    EXPECT_EQ(c.line(29).RangeDebit, c.line(35).RangeDebit);
    EXPECT_EQ(c.line(30).RangeClosing, yen(350 + 70 + 30));
    EXPECT_EQ(c.line(36).RangeClosing, yen(500 - 450));
}

TEST(CalcPeriodRange, ALossTakesTheMinusNameWithTheAmountSuffix) {
    std::vector<TrialBalanceRow> rows = smallCorporationRows();
    rows.push_back(account("K536", "536", "広告費", "5300", "5360", 1, "P", 0, {{7, 151}}));
    Computed c{loadRows(rows), {}};
    BalanceSettings s = corporationSettings();
    s.kingakuPlus = 1;
    compute(c, 1, 16, 0, s);
    EXPECT_EQ(c.line(36).RangeClosing, yen(-1));
    EXPECT_EQ(c.line(36).Account.Name, "売上総損失金額");
    EXPECT_EQ(c.line(37).Account.Name, "販売費・一般管理費");
}

TEST(CalcPeriodRange, TheBalancingAccountIgnoresItsOwnFigures) {
    std::vector<TrialBalanceRow> rows = smallCorporationRows();
    for (TrialBalanceRow& r : rows)
        if (r.kCode == "K334") r.kaisizan = yen(999);
    Computed c{loadRows(rows), {}};
    compute(c, 1, 16);
    EXPECT_EQ(c.account("K334").RangeOpening, yen(0));
    // With its own 999 counted in, the account would close at 1149 and the balance sheet would no
    // longer agree.
    EXPECT_EQ(c.account("K334").RangeClosing, yen(150));
}

TEST(CalcPeriodRange, SoleProprietorDerivesLine23ByTheBalanceRule) {
    BalanceSettings s = corporationSettings();
    s.dataType = 2;
    Computed c{loadRows(smallCorporationRows(), s), {}};
    compute(c, 1, 16, 0, s);
    EXPECT_EQ(c.account("K334").RangeClosing, yen(0));
    // What the asset total leaves after K319: 1450 - 1300 = 150. K334 gets nothing for this data
    // type; otherwise the same 150 would stand in the balance sheet twice.
    EXPECT_EQ(c.line(23).RangeClosing, yen(150));
    EXPECT_EQ(c.line(23).RangeDebit, yen(0));
    EXPECT_EQ(c.line(23).RangeCredit, yen(150));
    EXPECT_EQ(c.line(26).RangeClosing, yen(1450));
}

TEST(CalcPeriodRange, RunningTwiceGivesTheSameFigures) {
    Computed c{loadRows(smallCorporationRows()), {}};
    compute(c, 1, 16);
    // A copy, as the second run overwrites the lines in place; a reference would compare the
    // figures with themselves.
    BalanceLines once = c.l.lines;
    compute(c, 1, 16);
    for (std::size_t n = 0; n < once.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(c.l.lines[n].RangeOpening, once[n].RangeOpening);
        EXPECT_EQ(c.l.lines[n].RangeClosing, once[n].RangeClosing);
        EXPECT_EQ(c.l.lines[n].RangeCredit, once[n].RangeCredit);
        EXPECT_EQ(c.l.lines[n].RangeRatio, once[n].RangeRatio);
    }
    // The figures are made afresh on every run, but the count goes on from the first one, 2
    // becoming 4, so it equals the number of accounts only after a single run.
    EXPECT_EQ(c.line(1).SummedCount, 2 * once[1].SummedCount);
}

TEST(CalcPeriodRange, NotesShownApartCloseAtTheirOwnBalance) {
    Computed c{loadRows(smallCorporationRows()), {}};
    // Only the balance of period 3, the last of the range, is set and no movement, so the 42 has
    // to come from the stored balance.
    c.l.lines[48].BalanceByPeriod[3] = yen(42);
    BalanceSettings s = corporationSettings();
    s.tegataSousaiKbn = 1;
    compute(c, 1, 3, 0, s);
    EXPECT_EQ(c.line(48).RangeClosing, yen(42));
}

TEST(GatherTargetLine, FirstMatchWithBothBoundsExcluded) {
    struct Case {
        const char* group;
        int periodRange;
        int priorYear;
        int budget;
    };
    const Case cases[] = {
        {"1110", 1, 1, 0},  {"1120", 0, 0, 0}, {"1121", 2, 2, 0},  {"1000", 0, 0, 0},
        {"3335", 0, 0, 0},  {"3340", 0, 0, 0}, {"3381", 23, 23, 0}, {"4110", 28, 28, 28},
        {"5685", 46, 46, 46}, {"5785", 0, 34, 34}, {"5795", 34, 34, 34}, {"5830", 36, 36, 36},
        {"8399", 45, 45, 45}, {"8400", 0, 0, 0}, {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(gatherTargetLine(c.group, GatherScheme::PeriodRange), c.periodRange);
        EXPECT_EQ(gatherTargetLine(c.group, GatherScheme::PriorYear), c.priorYear);
        EXPECT_EQ(gatherTargetLine(c.group, GatherScheme::Budget), c.budget);
    }
}

TEST(TotalLineName, BySignAndModify) {
    TotalNameRow row;
    row.plusName = "営業利益";
    row.minusName = "営業損失";
    row.modify = 1;
    EXPECT_EQ(TotalLineName(row, "旧", yen(0), 0), "営業利益");
    EXPECT_EQ(TotalLineName(row, "旧", yen(-1), 0), "営業損失");
    EXPECT_EQ(TotalLineName(row, "旧", yen(-1), 1), "営業損失金額");
    row.modify = 0;
    // With modify 0 neither the sign nor the suffix matters and the plus name is used.
    EXPECT_EQ(TotalLineName(row, "旧", yen(-1), 1), "営業利益");
    EXPECT_EQ(TotalLineName(std::nullopt, "旧", yen(-1), 1), "旧");
}

TEST(Ratios, RoundingAndLimits) {
    struct Case {
        double fraction;
        double percent;
    };
    // Fractions become percentages with one decimal, halves going away from zero: 0.0005 is 0.05
    // percent and gives 0.1, its negative gives -0.1, while 0.00049 falls to 0.
    const Case cases[] = {
        {0.0, 0.0},      {0.00049, 0.0}, {0.0005, 0.1},   {-0.0005, -0.1},   {0.12345, 12.3},
        {0.12355, 12.4}, {-0.12355, -12.4}, {1.5, 150.0}, {1.23456, 123.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(RatioRound(c.fraction), ratio(c.percent));
    }
    // The limits are not symmetric: 150.0 is 15000 percent and is held at 9999, -20.0 is -2000
    // percent and is held at -999.
    EXPECT_EQ(clampRatio(RatioRound(150.0)), ratio(9999.0));
    EXPECT_EQ(clampRatio(RatioRound(-20.0)), ratio(-999.0));
    EXPECT_EQ(roundUpToWhole(Currency::fromRaw(3333333)), yen(334));
    EXPECT_EQ(roundUpToWhole(yen(-3)), yen(-3));
    // Rounding up goes towards the larger number, not away from zero, so -1.5 becomes -1.
    EXPECT_EQ(roundUpToWhole(Currency::fromRaw(-15000)), yen(-1));
}

namespace {

// Prepares the lines before any row is read: both vectors at full size, then initialised, named
// and keyed, because the reader is handed these keys together with the lines.
LoadedLines loadTotallingSubLines(const std::vector<TrialBalanceRow>& rows, const SubLineRange& range) {
    LoadedLines l;
    l.lines.resize(GeneralLineCapacity);
    l.keys.resize(GeneralLineCapacity);
    InitBalanceLines(l.lines, l.keys);
    ApplyTotalLineNames(l.lines, l.keys, corporationTotalNames(), 2, 0);
    ApplyStandardLayoutKeys(l.keys, corporationSettings());
    VectorRowSource source(rows);
    TrialBalanceReadOptions options;
    options.settings = corporationSettings();
    // This option makes the reader total each sub-line for the range; the calculation afterwards
    // has to ask for the same range.
    options.subLineRange = range;
    l.last = ReadTrialBalanceRows(source, l.lines, l.keys, options);
    return l;
}

}  // namespace

// The export's load totals each sub-line for its range as it reads it and keeps no period
// arrays: the range figures are those of the totals made from the arrays.
TEST(CalcPeriodRange, SubLinesTotalledWhileReadingMatchTheirPeriodArrays) {
    std::vector<TrialBalanceRow> rows = smallCorporationRows();
    // The sub-accounts split the account's movements between them: 8 takes 5 and 7, 9 takes 30 and
    // 100.
    rows.push_back(account("L", "210", "借入金", "2100", "2110", 3, "B", 0, {{4, 30}, {9, 5}}, {{2, 100}, {12, 7}}, 2));
    rows.push_back(subAccount("L", "8", "乙銀行", 15, {{9, 5}}, {{12, 7}}));
    rows.push_back(subAccount("L", "9", "甲銀行", 40, {{4, 30}}, {{2, 100}}));
    struct Case {
        int openingFlag, start, end;
    };
    for (const Case c : {Case{0, 1, 16}, Case{0, 3, 9}, Case{0, 5, 5}, Case{1, 1, 16}, Case{1, 4, 12}, Case{0, 13, 16}}) {
        SCOPED_TRACE(testing::Message() << "opening " << c.openingFlag << " periods " << c.start << "-" << c.end);
        Computed arrays{loadRows(rows), {}};
        Computed made{loadTotallingSubLines(rows, {c.openingFlag, c.start, c.end}), {}};
        compute(arrays, c.start, c.end, 0, corporationSettings(), c.openingFlag);
        compute(made, c.start, c.end, 0, corporationSettings(), c.openingFlag);
        // Counts the sub-lines compared, so that the test cannot pass by finding none: two of K131
        // and two of L.
        int subLines = 0;
        for (std::size_t n = 0; n < arrays.l.lines.size(); ++n) {
            const TBALANCE& a = arrays.l.lines[n];
            const TBALANCE& m = made.l.lines.at(n);
            EXPECT_EQ(m.RangeClosing, a.RangeClosing) << n;
            ASSERT_EQ(m.SubLines.size(), a.SubLines.size()) << n;
            for (std::size_t i = 0; i < a.SubLines.size(); ++i) {
                const THOJOUTIWAKE& as = a.SubLines[i];
                const THOJOUTIWAKE& ms = m.SubLines[i];
                ASSERT_TRUE(ms.RangeMadeFor);
                EXPECT_EQ(ms.BalanceByPeriod, PeriodSlots());
                EXPECT_EQ(ms.RangeOpening, as.RangeOpening) << n << "/" << i;
                EXPECT_EQ(ms.RangeDebit, as.RangeDebit) << n << "/" << i;
                EXPECT_EQ(ms.RangeCredit, as.RangeCredit) << n << "/" << i;
                EXPECT_EQ(ms.RangeClosing, as.RangeClosing) << n << "/" << i;
                EXPECT_EQ(ms.RangeRatio, as.RangeRatio) << n << "/" << i;
                ++subLines;
            }
        }
        EXPECT_EQ(subLines, 4);
        // The arrays are gone: another range cannot be totalled from them.
        EXPECT_THROW(compute(made, c.start, c.end == 16 ? 15 : 16, 0, corporationSettings(), c.openingFlag),
                     std::logic_error);
    }
}
