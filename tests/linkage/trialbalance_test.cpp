// Turning trial-balance rows into lines, sub-lines, names and keys.
#include "balance_fixture.h"

#include "linkage/balancefront.h"
#include "linkage/trialbalance.h"

#include <gtest/gtest.h>

using namespace linkage;
using namespace balancetest;

// Feeds hand-made trial-balance rows, total-line names and sort keys through the linkage code and
// checks what comes out. Rows pass from a row source into ReadTrialBalanceRows, which fills two
// parallel arrays: the balance lines, and the sort keys whose LineNo points back to a line. Line
// numbers below 51 belong to fixed lines such as totals and notes; accounts start at 51. Where a
// test builds the arrays itself, InitBalanceLines runs before names or rows are applied, because a
// reading pass adds to amounts already there. Further tests cover the choice of the SQL statement,
// the transfer of notes and the order QuickSortKey gives.
TEST(ReadTrialBalanceRows, NumbersAccountsFrom51AndSkipsGroup9900) {
    LoadedLines l = loadRows(smallCorporationRows());
    // Eight accounts besides "9900"; the bank's two sub-account rows make no lines.
    EXPECT_EQ(l.last, 58);
    EXPECT_EQ(l.lines[51].Account.KCode, "K111");
    EXPECT_EQ(l.lines[52].Account.KCode, "K131");
    EXPECT_EQ(l.lines[53].Account.KCode, "K115");
    EXPECT_EQ(l.lines[58].Account.KCode, "K535");
    EXPECT_TRUE(l.lines[59].Account.KCode.empty());
    // The search runs over the whole array, so the skipped group may not turn up on a fixed line
    // below 51 either.
    for (const TBALANCE& line : l.lines) EXPECT_NE(line.Account.KCode, "K9900");

    const TBALANCE& cash = l.lines[51];
    EXPECT_EQ(cash.Account.Name, "現金");
    EXPECT_EQ(cash.Account.Kind, 1);
    EXPECT_EQ(cash.YearOpening, yen(1000));
    EXPECT_EQ(cash.StartOpening, yen(1000));
    EXPECT_EQ(cash.DebitByPeriod[1], yen(500));
    EXPECT_EQ(cash.CreditByPeriod[2], yen(200));
    // Balances run on from the opening: 1000 at index 0, 1000 + 500 = 1500 after the debit of
    // period 1, then 1500 - 200 = 1300 after the credit of period 2, which is still the figure at
    // index 16.
    EXPECT_EQ(cash.BalanceByPeriod[0], yen(1000));
    EXPECT_EQ(cash.BalanceByPeriod[1], yen(1500));
    EXPECT_EQ(cash.BalanceByPeriod[16], yen(1300));
    // A credit-side kind moves by credit - debit.
    const TBALANCE& allowance = l.lines[53];
    // A debit counts as negative here, hence the -50 in period 5, and 200 - 50 leaves the 150 at
    // index 16.
    EXPECT_EQ(allowance.MovementByPeriod[3], yen(200));
    EXPECT_EQ(allowance.MovementByPeriod[5], yen(-50));
    EXPECT_EQ(allowance.BalanceByPeriod[16], yen(150));
}

TEST(ReadTrialBalanceRows, NoRowsLeaveTheAccountLinesEmpty) {
    LoadedLines l = loadRows({});
    // With nothing read the last line is 50, one below the first account line, so a loop from 51
    // up to the last line runs zero times.
    EXPECT_EQ(l.last, 50);
    for (std::size_t n = 51; n < l.lines.size(); ++n) EXPECT_TRUE(l.lines[n].Account.KCode.empty());
}

TEST(ReadTrialBalanceRows, SubLinesAreTheRowsActuallyRead) {
    struct Case {
        const char* what;
        // The number of sub-account rows that the account row announces. The cases set it against
        // the rows that really follow.
        int hojCnt;
        std::vector<TrialBalanceRow> subs;
        std::vector<std::string> expectedCodes;
    };
    const std::vector<Case> cases = {
        {"two sub-accounts", 2, {subAccount("A", "1", "一"), subAccount("A", "2", "二")}, {"1", "2"}},
        {"a blank first row adds one", 2,
         {subAccount("A", "", "補助なし"), subAccount("A", "1", "一"), subAccount("A", "2", "二")}, {"", "1", "2"}},
        // Fewer rows than announced: no empty sub-line is left behind (it would carry an empty
        // name into the file).
        {"fewer rows than HOJCNT", 3, {subAccount("A", "1", "一"), subAccount("A", "2", "二")}, {"1", "2"}},
        {"fewer rows after a blank one", 3, {subAccount("A", " ", "補助なし"), subAccount("A", "1", "一")}, {" ", "1"}},
        {"one row of three", 3, {subAccount("A", "1", "一")}, {"1"}},
        // More rows than announced: they stay sub-lines and never become accounts of their own.
        {"more rows than HOJCNT", 1, {subAccount("A", "1", "一"), subAccount("A", "2", "二")}, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TrialBalanceRow> rows{account("A", "100", "預金", "1100", "1110", 1, "B", 0, {}, {}, c.hojCnt)};
        rows.insert(rows.end(), c.subs.begin(), c.subs.end());
        rows.push_back(account("B", "200", "次の科目", "1100", "1110", 1, "B", 5));
        LoadedLines l = loadRows(rows);
        ASSERT_EQ(l.last, 52);
        const TBALANCE& a = l.lines[51];
        // The count and the vector's size both have to equal the rows read, so that code looping
        // by either sees the same sub-lines. ASSERT stops the test before the loop below could
        // index past the end.
        ASSERT_EQ(a.SubLineCount, static_cast<int>(c.expectedCodes.size()));
        ASSERT_EQ(a.SubLines.size(), c.expectedCodes.size());
        for (std::size_t i = 0; i < c.expectedCodes.size(); ++i) EXPECT_EQ(a.SubLines[i].HCode, c.expectedCodes[i]);
        EXPECT_EQ(l.lines[52].Account.KCode, "B");
        EXPECT_EQ(l.lines[52].YearOpening, yen(5));
        EXPECT_EQ(l.lines[52].SubLineCount, 0);
    }
}

TEST(ReadTrialBalanceRows, SubLinesCarryTheirOwnPeriodsByTheAccountsKind) {
    // The sub-row carries no kind of its own, so the sign of its movements comes from account L,
    // kind 3, where credits add and debits subtract. The account opens at 0 and the sub-row at 40,
    // which shows whose opening was used.
    LoadedLines l = loadRows({
        account("L", "210", "借入金", "2100", "2110", 3, "B", 0, {{4, 30}}, {{2, 100}}, 1),
        subAccount("L", "9", "甲銀行", 40, {{4, 30}}, {{2, 100}}),
    });
    const THOJOUTIWAKE& s = l.lines[51].SubLines.at(0);
    EXPECT_EQ(s.HName, "甲銀行");
    EXPECT_EQ(s.YearOpening, yen(40));
    EXPECT_EQ(s.StartOpening, yen(40));
    EXPECT_EQ(s.MovementByPeriod[2], yen(100));
    EXPECT_EQ(s.MovementByPeriod[4], yen(-30));
    // 40 + 100 - 30 = 110, the sub-line's own opening plus its own movements.
    EXPECT_EQ(s.BalanceByPeriod[16], yen(110));
}

TEST(ReadTrialBalanceRows, KeysByGroupAndFourBytesOfTheUserCode) {
    // A key is a four-byte group part followed by the user code cut or padded to four bytes. "12"
    // gets two spaces and "123456" loses its last two digits, so every account key here is eight
    // bytes long in CP932.
    LoadedLines l = loadRows({
        account("A", "12", "短い", "1100", "1110", 1, "B", 0),
        account("B", "123456", "長い", "1100", "1110", 1, "B", 0),
        account("C", "5301", "製造経費", "5300", "5350", 1, "P", 0),
        // Three double-byte characters are six bytes: four bytes keep two of them.
        account("D", "ｱイウ", "かな", "1100", "1110", 1, "B", 0),
        account("E", "1アイ", "半分", "1100", "1110", 1, "B", 0),
    });
    EXPECT_EQ(l.keys[51].Key, "111012  ");
    EXPECT_EQ(l.keys[52].Key, "11101234");
    EXPECT_EQ(l.keys[53].Key, "58815301");
    // Bytes are counted in CP932: the half-width kana takes one and the next character two, which
    // makes three. The third character would need bytes four and five, so it is dropped whole and
    // a space fills the fourth byte.
    EXPECT_EQ(l.keys[54].Key, "1110ｱイ ");
    EXPECT_EQ(l.keys[55].Key, "11101ア ");
    // LineNo is what leads from a key back to its line once sorting has moved the keys, so it must
    // equal the index before the sort.
    for (int n = 51; n <= 55; ++n) EXPECT_EQ(l.keys[static_cast<std::size_t>(n)].LineNo, n);
    // Line 30 sorts after the accounts of group "5300"; line 29 is hidden.
    EXPECT_EQ(l.keys[30].Key, "5882");
    EXPECT_EQ(l.keys[29].Key, HiddenKey);
}

TEST(ReadTrialBalanceRows, GrowsPastTheCapacityAndDropsNoAccount) {
    std::vector<TrialBalanceRow> rows;
    for (int i = 0; i < 600; ++i) {
        std::string code = std::to_string(1000 + i);
        rows.push_back(account("K" + code, code, "科目" + code, "1100", "1110", 1, "B", i));
    }
    LoadedLines l = loadRows(rows);
    EXPECT_EQ(l.last, 650);
    // Both sizes are asserted before index 650 is used. The key array has to grow along with the
    // lines, or a late account would have no key to be sorted by.
    ASSERT_GE(l.lines.size(), 651u);
    ASSERT_GE(l.keys.size(), l.lines.size());
    EXPECT_EQ(l.lines[650].Account.KCode, "K1599");
    EXPECT_EQ(l.lines[650].YearOpening, yen(599));
    EXPECT_EQ(l.keys[650].LineNo, 650);
    EXPECT_EQ(l.keys[650].Key, "11101599");
}

TEST(ReadTrialBalanceRows, DepartmentPassesAddIntoTheSameLines) {
    // Scope 4 reads each department of a group into the same lines from 51 again.
    std::vector<TrialBalanceRow> first{
        account("A", "100", "預金", "1100", "1110", 1, "B", 10, {{1, 5}}, {}, 1),
        subAccount("A", "1", "一", 10, {{1, 5}}),
    };
    std::vector<TrialBalanceRow> second{
        account("A", "100", "預金", "1100", "1110", 1, "B", 1, {{1, 2}}, {}, 1),
        subAccount("A", "1", "一", 1, {{1, 2}}),
    };
    // The first pass goes through the fixture; the second calls the reader directly on the same
    // arrays with no InitBalanceLines in between, as clearing them would lose the first
    // department's amounts.
    LoadedLines l = loadRows(first);
    VectorRowSource again(second);
    TrialBalanceReadOptions options;
    options.settings = corporationSettings();
    // The result is 51 again and not 52: the second department's row lands on the line the first
    // one made.
    EXPECT_EQ(ReadTrialBalanceRows(again, l.lines, l.keys, options), 51);
    EXPECT_EQ(l.lines[51].YearOpening, yen(11));
    EXPECT_EQ(l.lines[51].DebitByPeriod[1], yen(7));
    ASSERT_EQ(l.lines[51].SubLineCount, 1);
    EXPECT_EQ(l.lines[51].SubLines[0].YearOpening, yen(11));
    // The openings add up to 10 + 1 = 11 and the debits to 5 + 2 = 7, so the final balance is 18.
    // It has to include both passes, not just the last one.
    EXPECT_EQ(l.lines[51].SubLines[0].BalanceByPeriod[16], yen(18));
}

TEST(TotalLineNames, NamesKeysAndHiddenLines) {
    BalanceLines lines(GeneralLineCapacity);
    SortKeys keys(GeneralLineCapacity);
    InitBalanceLines(lines, keys);
    // The fourth argument is the closing kind, which decides which of the alternative total lines
    // get a key. The last one is 0 here and 10 in the headings test below.
    ApplyTotalLineNames(lines, keys, corporationTotalNames(), 2, 0);
    EXPECT_EQ(lines[11].Account.Name, "資産の部合計");
    EXPECT_EQ(lines[11].Account.GroupM1, "1900");
    EXPECT_EQ(lines[11].Account.GroupM2, "1900");
    EXPECT_EQ(lines[11].Account.BsPl, "B");
    EXPECT_EQ(lines[36].Account.BsPl, "P");
    EXPECT_EQ(keys[11].Key, "1900");
    EXPECT_EQ(keys[11].LineNo, 11);
    // KESKUBUN 2 rows apply to closing kind 2; the row of closing kind 1 is named but hidden.
    EXPECT_EQ(keys[2].Key, "1180");
    EXPECT_EQ(lines[25].Account.Name, "新株予約権合計");
    // Being hidden is a matter of the key alone: the line keeps its name while HiddenKey sends it
    // to the end of the sort.
    EXPECT_EQ(keys[25].Key, HiddenKey);
    // Line 29 takes line 35's name; line 47 is hidden without group codes.
    EXPECT_EQ(lines[29].Account.Name, "当期製造原価");
    EXPECT_EQ(keys[47].Key, HiddenKey);
    EXPECT_TRUE(lines[47].Account.GroupM2.empty());

    // Closing kind 1 hides lines 2-4 instead.
    InitBalanceLines(lines, keys);
    ApplyTotalLineNames(lines, keys, corporationTotalNames(), 1, 0);
    for (int n : {2, 3, 4}) {
        EXPECT_EQ(keys[static_cast<std::size_t>(n)].Key, HiddenKey);
        EXPECT_TRUE(lines[static_cast<std::size_t>(n)].Account.GroupM1.empty());
    }
    EXPECT_EQ(keys[25].Key, "3680");

    HideDepartmentBalanceSheet(lines, keys);
    EXPECT_EQ(keys[11].Key, HiddenKey);
    EXPECT_TRUE(lines[11].Account.Name.empty());
    EXPECT_EQ(keys[28].Key, "4800");
    EXPECT_EQ(keys[44].Key, HiddenKey);
}

TEST(TotalLineNames, ClosingStatementHeadings) {
    std::vector<TotalNameRow> rows = corporationTotalNames();
    for (TotalNameRow& r : rows) {
        r.kessanUse = 1;
        // Each heading carries its row's own number, so the expected texts below show which row a
        // line was named from.
        r.kessanText = "見出し" + std::to_string(r.arrayNum);
    }
    BalanceLines lines(GeneralLineCapacity);
    SortKeys keys(GeneralLineCapacity);
    InitBalanceLines(lines, keys);
    ApplyTotalLineNames(lines, keys, rows, 2, 10);
    EXPECT_EQ(lines[5].Account.Name, "【見出し5】");
    EXPECT_EQ(lines[6].Account.Name, "（見出し6）");
    EXPECT_EQ(lines[19].Account.Name, "見出し19");
    EXPECT_EQ(lines[11].Account.Name, "資産の部合計");
}

TEST(ChooseTrialBalanceStatement, ByReportKindAndScopeWithCodesAsParameters) {
    struct Case {
        int reportKind, scope;
        const char* department;
        const char* sql;
        std::vector<std::string> params;
        bool perDepartment, closing, note;
    };
    // A department code matters at scope 0: a blank one selects SP_SISANHYO, while "B01" selects
    // the department totals procedure and adds BCODE. At scope 4 perDepartment is set, as the
    // statement is then run for one department after another.
    const std::vector<Case> cases = {
        {0, 0, " ", "SELECT * From SP_SISANHYO( :TAX, '' ,'' ) ", {"TAX"}, false, false, true},
        {0, 0, "B01", "SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE ) ", {"TAX", "BCODE"}, false, false, false},
        {0, 1, " ", "SELECT * From SP_SISANHYO( :TAX, '' , :SITENGROUP ) ", {"TAX", "SITENGROUP"}, false, false, true},
        {0, 2, " ", "SELECT * From SP_SISANHYO( :TAX, :SCODE ,''  ) ", {"TAX", "SCODE"}, false, false, true},
        {0, 3, "B", "SELECT * From SP_SISANHYO_BUMON(  :TAX, :HAIBUN,  :SCODE, :BCODE ) ",
         {"TAX", "HAIBUN", "SCODE", "BCODE"}, false, false, true},
        {0, 4, "G", "SELECT * FROM SP_SISANHYO_BUMON( :TAX, :HAIBUN,  :SCODE, :BCODE) ",
         {"TAX", "HAIBUN", "SCODE", "BCODE"}, true, false, true},
        {1, 0, " ", "SELECT * From SP_SISANHYO_A4( :TAX, '' , '' ) ", {"TAX"}, false, false, false},
        {2, 2, " ", "SELECT * From SP_SISANHYO_A3(:TAX, :SCODE , '' ) ", {"TAX", "SCODE"}, false, false, false},
        {2, 4, " ", "SELECT * From SP_SISANHYO_BUMON_A3( :TAX, :HAIBUN, :SCODE, :BCODE ) ",
         {"TAX", "HAIBUN", "SCODE", "BCODE"}, true, false, false},
        {4, 30, " ", "SELECT * FROM SP_SISANHYO_KESSAN( :TAX , :ZENTAX ) ", {"TAX", "ZENTAX"}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto st = ChooseTrialBalanceStatement(c.reportKind, c.scope, c.department, 3);
        ASSERT_TRUE(st);
        // The text is compared character by character, uneven spaces included. The parameter names
        // are listed in the order they appear in the SQL, and the department code itself is never
        // part of the text.
        EXPECT_EQ(st->sql, c.sql);
        EXPECT_EQ(st->params, c.params);
        EXPECT_EQ(st->perDepartment, c.perDepartment);
        EXPECT_EQ(st->closingFlag, c.closing);
        EXPECT_EQ(st->noteFlag, c.note);
    }
    // Combinations without a statement give an empty result, so a caller has to test it before
    // reading the SQL.
    EXPECT_FALSE(ChooseTrialBalanceStatement(0, 5, " ", 2));
    EXPECT_FALSE(ChooseTrialBalanceStatement(3, 0, " ", 2));
    EXPECT_FALSE(ChooseTrialBalanceStatement(5, 0, " ", 2));
    // The same choice as the first case, but with 2 instead of 3 as the last argument, which alone
    // turns the note flag off.
    EXPECT_FALSE(ChooseTrialBalanceStatement(0, 0, " ", 2)->noteFlag);
    EXPECT_EQ(LayoutTableUpdates(1).size(), 2u);
    EXPECT_EQ(LayoutTableUpdates(0).size(), 0u);
}

TEST(NoteLines, DiscountedAndEndorsedNotesMoveOutOfTheReceivables) {
    BalanceSettings s = corporationSettings();
    // The transfer needs this setting as well as noteFlag in the read options; the three codes
    // tell the reader which accounts take part.
    s.tegataSousaiKbn = 1;
    s.uketoriTegataCode = "UKE";
    s.waribikiTegataCode = "WAR";
    s.uragakiTegataCode = "URA";
    std::vector<TrialBalanceRow> rows{
        account("UKE", "120", "受取手形", "1100", "1120", 1, "B", 1000, {{1, 100}}),
        account("WAR", "121", "割引手形", "1100", "1120", 3, "B", 300, {}, {{1, 50}}),
        account("URA", "122", "裏書手形", "1100", "1120", 1, "B", 200),
    };
    BalanceLines lines(GeneralLineCapacity);
    SortKeys keys(GeneralLineCapacity);
    InitBalanceLines(lines, keys);
    VectorRowSource src(rows);
    TrialBalanceReadOptions o;
    o.settings = s;
    o.noteFlag = true;
    ASSERT_EQ(ReadTrialBalanceRows(src, lines, keys, o), 53);
    // The discounted notes (kind 3) come off the receivables' opening; the endorsed add to it.
    EXPECT_EQ(lines[51].YearOpening, yen(1000 - 300 + 200));
    EXPECT_EQ(lines[48].Account.KCode, "WAR");
    EXPECT_EQ(lines[48].YearOpening, yen(300));
    EXPECT_EQ(lines[48].CreditByPeriod[1], yen(50));
    EXPECT_EQ(lines[49].Account.KCode, "URA");
    // The movements go over as well as the opening: the receivables had no credit of their own, so
    // these 50 come from the discounted notes.
    EXPECT_EQ(lines[51].CreditByPeriod[1], yen(50));
    EXPECT_EQ(lines[52].YearOpening, yen(0));
    EXPECT_EQ(lines[52].CreditByPeriod[1], yen(0));
    EXPECT_EQ(keys[52].Key, HiddenKey);
    EXPECT_EQ(keys[53].Key, HiddenKey);
    EXPECT_EQ(keys[48].Key, HiddenKey);

    // Without the setting nothing moves.
    InitBalanceLines(lines, keys);
    VectorRowSource src2(rows);
    // noteFlag is still true in these options, so this second read shows that the setting alone
    // stops the transfer.
    o.settings.tegataSousaiKbn = 0;
    ReadTrialBalanceRows(src2, lines, keys, o);
    EXPECT_EQ(lines[51].YearOpening, yen(1000));
    EXPECT_TRUE(lines[48].Account.KCode.empty());
}

TEST(QuickSortKey, OrdersByCp932BytesWithHiddenLast) {
    SortKeys keys{{HiddenKey, 0}, {"5882", 1}, {"1110111 ", 2}, {"ｱ", 3}, {"1110", 4}, {"A", 5}};
    // The bounds are the first and the last index, both inclusive, hence size - 1. "1110" comes
    // before "1110111 " because a key that is the beginning of another sorts first.
    QuickSortKey(keys, 0, static_cast<int>(keys.size()) - 1);
    std::vector<int> order;
    for (const TQSORT& k : keys) order.push_back(k.LineNo);
    // Digits, then Latin letters (0x41), then half-width kana (0xB1) and "ﾟ" (0xDF).
    EXPECT_EQ(order, (std::vector<int>{4, 2, 1, 5, 3, 0}));
}

TEST(QuickSortKey, EqualKeysComeOutInThePartitionsOrder) {
    // Not stable: the pivot exchange moves equal keys past each other.
    SortKeys keys{{"B", 0}, {"B", 1}, {"A", 2}, {"B", 3}, {"B", 4}};
    QuickSortKey(keys, 0, 4);
    std::vector<int> order;
    for (const TQSORT& k : keys) order.push_back(k.LineNo);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 4, 1, 0}));
}
