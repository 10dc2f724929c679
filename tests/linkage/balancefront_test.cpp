// The balance front: capacity and engine by the company's layout, line clearing, data kinds.
#include "balance_fixture.h"

#include "linkage/balancefront.h"
#include "core/accrecord.h"
#include "linkage/balancesettings.h"

#include <gtest/gtest.h>

using namespace linkage;
using namespace balancetest;

namespace {

// Records which engine served a request.
class NamedEngine : public BalanceEngine {
public:
    explicit NamedEngine(std::string n) : name(std::move(n)) {}
    void loadTrialBalance(BalanceLines&, SortKeys&, const TrialBalanceRequest& r) override {
        calls.push_back("load");
        last = r;
    }
    void calcPeriodRange(BalanceLines&, const PeriodRangeRequest& r) override {
        calls.push_back("range");
        lastRange = r;
    }
    // Only the call is noted here; unlike the other two, this request leaves no arguments to
    // check.
    void loadPriorYearAndBudget(BalanceLines&, SortKeys&, const TrialBalanceRequest&, int) override {
        calls.push_back("prior");
    }
    std::string name;
    std::vector<std::string> calls;
    TrialBalanceRequest last;
    PeriodRangeRequest lastRange;
};

// Registers both engines for one test, so that the calls lists show where the front sent each
// request. The destructor unregisters them while they still exist and then resets AccInf, which
// the test has changed, so that the next test starts from the defaults.
struct NamedEngineScope {
    NamedEngine general{"general"};
    NamedEngine medical{"medical"};
    NamedEngineScope() {
        setGeneralBalanceEngine(&general);
        setMedicalBalanceEngine(&medical);
    }
    ~NamedEngineScope() {
        setGeneralBalanceEngine(nullptr);
        setMedicalBalanceEngine(nullptr);
        resetProcessState();
    }
};

}  // namespace

TEST(BalanceFront, TheCompanyOpenAtTheCallPicksEngineAndCapacity) {
    NamedEngineScope e;
    BalanceLines lines;
    SortKeys keys;
    // Data type 3 with code type 2 is not the medical layout: the settings load leaves the flag off.
    AccInf.DATATYPE = 3;
    AccInf.CODETYPE = 2;
    AccInf.IryouHoujin = false;
    EXPECT_EQ(ZanLineCapacity(), 500);
    // The values 1 and 2 among the arguments are the tax mode and the closing kind checked below.
    // This shows that the front puts its long argument list into the right fields of the request.
    ZanLoadTrialBalance(lines, keys, " ", " ", 1, 0, 0, 2, 0, 16, 0);
    ZanCalcPeriodRange(lines, 0, 0, 1, 12, 16);
    EXPECT_EQ(e.general.calls, (std::vector<std::string>{"load", "range"}));
    EXPECT_EQ(e.general.last.taxMode, 1);
    EXPECT_EQ(e.general.last.closingKind, 2);
    EXPECT_EQ(e.general.lastRange.endPeriod, 12);

    // Another company opened: the next call switches, with no other step.
    AccInf.CODETYPE = 1;
    // This flag decides: with it the capacity goes from 500 to 700 and the requests go to the
    // medical engine. The same engines stay registered, so nothing of the first company's choice
    // may be remembered.
    AccInf.IryouHoujin = true;
    EXPECT_EQ(ZanLineCapacity(), 700);
    ZanCalcPeriodRange(lines, 0, 0, 1, 16, 16);
    ZanLoadPriorYearAndBudget(lines, keys, " ", " ", 0, 0, 0, 0, 16, 0, 2, 0);
    EXPECT_EQ(e.medical.calls, (std::vector<std::string>{"range", "prior"}));
    EXPECT_EQ(e.medical.lastRange.businessDivision, 16);
    // Still the two calls from the first company, so neither of the later requests reached the
    // general engine as well.
    EXPECT_EQ(e.general.calls.size(), 2u);
}

TEST(BalanceFront, WithoutTheDataModuleTheMedicalRequestFails) {
    // No engine registered: the front takes the medical engine of the data module, which needs one.
    setMedicalBalanceEngine(nullptr);
    // The flag alone asks for the medical engine. The front must then throw and not fall back on
    // the general one.
    AccInf.IryouHoujin = true;
    BalanceLines lines;
    EXPECT_THROW(ZanCalcPeriodRange(lines, 0, 0, 1, 16, 16), std::logic_error);
    // EXPECT_THROW does not end the test when it fails, so the flag is reset in either case.
    resetProcessState();
}

TEST(BalanceFront, InitClearsLinesAndHidesEveryEntry) {
    BalanceLines one(1);
    // The keys start out empty: the initialisation itself has to bring them to the number of
    // lines, here one.
    SortKeys keys;
    one[0].Account.KCode = "X";
    InitBalanceLines(one, keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].Key, HiddenKey);
    EXPECT_EQ(keys[0].LineNo, 0);
    EXPECT_TRUE(one[0].Account.KCode.empty());
}

TEST(BalanceFront, ClearKeepsRecordNumbersCountsComparisonAndSubLines) {
    TBALANCE l;
    // The amounts and record numbers from here on differ from one another and from zero, so a
    // field that was cleared, kept or mixed up with another shows in the checks.
    l.Account.Name = "名";
    l.Account.Kind = 3;
    l.YearOpening = yen(5);
    l.RangeClosing = yen(6);
    // Slot -32 is the lowest one, so the clearing has to cover the negative slots too, not just
    // the periods from 1 on.
    l.BalanceByPeriod[-32] = yen(7);
    l.SubLineCount = 1;
    l.SubLines.resize(1);
    l.MasterRec = 8;
    l.SubRec = 9;
    l.SummedCount = 10;
    l.PriorComparison = yen(11);
    ClearBalanceLine(l);
    EXPECT_TRUE(l.Account.Name.empty());
    EXPECT_EQ(l.Account.Kind, 0);
    EXPECT_EQ(l.YearOpening, yen(0));
    EXPECT_EQ(l.RangeClosing, yen(0));
    EXPECT_EQ(l.BalanceByPeriod[-32], yen(0));
    // The count goes back to 0 while the vector keeps its one element. After a clear the two
    // differ, so the number of sub-lines in use cannot be taken from the vector's size.
    EXPECT_EQ(l.SubLineCount, 0);
    EXPECT_EQ(l.SubLines.size(), 1u);
    EXPECT_EQ(l.MasterRec, 8);
    EXPECT_EQ(l.SubRec, 9);
    EXPECT_EQ(l.SummedCount, 10);
    EXPECT_EQ(l.PriorComparison, yen(11));
}

TEST(BalanceFront, MedicalDataKindsByExactName) {
    EXPECT_TRUE(IsIryouDataKbn("医療法人"));
    EXPECT_TRUE(IsIryouDataKbn("個人(クリニック)"));
    EXPECT_FALSE(IsIryouDataKbn("個人"));
    // The trailing space is enough to make it another name: nothing is trimmed before the
    // comparison.
    EXPECT_FALSE(IsIryouDataKbn("医療法人 "));
}

TEST(BalanceFront, PeriodSlotsRefuseASlotOutsideTheirRange) {
    TBALANCE l;
    // Both ends belong to the range: -32 to 19 makes 52 slots, and the first slot beyond either
    // end, 20 or -33, throws.
    EXPECT_NO_THROW(l.DebitByPeriod[-32] = yen(1));
    EXPECT_NO_THROW(l.DebitByPeriod[19] = yen(1));
    EXPECT_THROW(l.DebitByPeriod[20] = yen(1), std::out_of_range);
    EXPECT_THROW(l.DebitByPeriod[-33] = yen(1), std::out_of_range);
    // The budget slots have a narrower range: -1 is refused here, though it lies within the debit
    // slots' range.
    EXPECT_THROW(l.BudgetByPeriod[-1] = yen(1), std::out_of_range);
}
