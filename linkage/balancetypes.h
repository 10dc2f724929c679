#pragma once
// The line record of the balance engines and its companions. One TBALANCE is one line of a
// balance report: a total line at a fixed number, or an account line with its sub-lines. The
// engines only fill these records; reading the database and writing the file live elsewhere.
#include "core/textroutines.h"
#include "platform/currency.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace linkage {

// An array addressed by period slot rather than by offset. The slots -32..19 hold three fiscal
// years side by side (current year 1..16, prior year p-16, the year before p-32). Access is
// checked: a slot outside the range throws std::out_of_range instead of touching a neighbour.
//
// Storage follows what a load writes: each year is allocated on the first write into it (a
// non-const access), and a slot of a year never written reads as zero. The years are the year
// before last (-32..-16), the last year (-15..-1), the current year with its opening (0..16)
// and the slots after it (17..19). A standard trial balance thus keeps 17 slots a period array,
// and a line without budgets keeps no budget storage at all: an array never written is one null
// pointer. A year once allocated stays where it is, so a reference to a slot stays valid while
// others are written.
template <int Lo, int Hi, class T = Currency>
class SlotArray {
public:
    static constexpr int Low = Lo;
    static constexpr int High = Hi;

    SlotArray() = default;
    SlotArray(const SlotArray& o) { *this = o; }
    SlotArray(SlotArray&&) noexcept = default;
    SlotArray& operator=(const SlotArray& o) {
        if (this == &o) return *this;
        if (!o.m_y) {
            m_y.reset();
            return *this;
        }
        auto years = std::make_unique<YearBlocks>();
        for (std::size_t y = 0; y < Years; ++y) {
            if (!(*o.m_y)[y]) continue;
            auto d = std::make_unique<T[]>(static_cast<std::size_t>(size(y)));
            std::copy((*o.m_y)[y].get(), (*o.m_y)[y].get() + size(y), d.get());
            (*years)[y] = std::move(d);
        }
        m_y = std::move(years);
        return *this;
    }
    SlotArray& operator=(SlotArray&&) noexcept = default;

    T& operator[](int slot) {
        check(slot);
        const std::size_t y = yearOf(slot);
        if (!m_y) m_y = std::make_unique<YearBlocks>();
        std::unique_ptr<T[]>& block = (*m_y)[y];
        if (!block) block = std::make_unique<T[]>(static_cast<std::size_t>(size(y)));
        return block[static_cast<std::size_t>(slot - first(y))];
    }
    const T& operator[](int slot) const {
        check(slot);
        static const T zero{};
        const std::size_t y = yearOf(slot);
        const T* block = m_y ? (*m_y)[y].get() : nullptr;
        return block ? block[static_cast<std::size_t>(slot - first(y))] : zero;
    }
    static constexpr bool contains(int slot) { return slot >= Lo && slot <= Hi; }
    void clear() { m_y.reset(); }
    bool operator==(const SlotArray& o) const {
        for (int s = Lo; s <= Hi; ++s)
            if (!((*this)[s] == o[s])) return false;
        return true;
    }

private:
    // Only the years the range reaches have a place.
    static constexpr std::size_t yearOfSlot(int slot) { return slot >= 17 ? 3 : slot >= 0 ? 2 : slot >= -15 ? 1 : 0; }
    static constexpr std::size_t FirstYear = yearOfSlot(Lo);
    static constexpr std::size_t Years = yearOfSlot(Hi) - FirstYear + 1;
    static void check(int slot) {
        if (!contains(slot)) throw std::out_of_range("period slot out of range");
    }
    static std::size_t yearOf(int slot) { return yearOfSlot(slot) - FirstYear; }
    static int first(std::size_t y) {
        constexpr int f[4] = {-32, -15, 0, 17};
        return std::max(f[y + FirstYear], Lo);
    }
    static int size(std::size_t y) {
        constexpr int l[4] = {-16, -1, 16, 19};
        return std::min(l[y + FirstYear], Hi) - first(y) + 1;
    }

    // The years' blocks sit behind one pointer: most arrays of a line (budgets, prior years, the
    // period arrays a sub-line gives back once its range figures are made) are never written,
    // and each of those costs one null pointer.
    using YearBlocks = std::array<std::unique_ptr<T[]>, Years>;
    std::unique_ptr<YearBlocks> m_y;
};

using PeriodSlots = SlotArray<-32, 19>;          // per-period amounts of three years
using BudgetSlots = SlotArray<0, 19>;            // budget per period
using MonthSlots = SlotArray<0, 15>;             // budget and actual arrays per month
using MonthKindSlots = SlotArray<0, 15, std::int32_t>;

// Facility (branch) record of a line; the engines leave it empty.
struct TSISREC {
    std::string Code;
    std::string Name;
    std::int32_t Number = 0;
    std::string Text1;
    std::int64_t Value = 0;
    std::string Text2;
    std::string Text3;
    std::uint8_t Flag = 0;
};

// Department record of a line; the engines leave it empty.
struct TBUMREC {
    std::string Code;
    std::string Name;
    std::int32_t Number = 0;
    std::array<Currency, 20> Amounts{};
};

// Sub-account record of a line; the engines leave it empty.
struct THOJREC {
    std::array<std::string, 4> Texts;
    std::array<std::int32_t, 4> Numbers{};
};

// The account record inside a line. A non-empty KCode marks an account line; total lines carry
// only their group code (in both group texts) and their name.
struct TKMKREC {
    std::string KCode;       // internal account code
    std::string UserCode;    // account code shown to users
    std::string GroupM1;
    std::string GroupM2;
    std::string Group3;      // filled by the medical-corporation engine only
    std::string Group4;
    std::string Name;
    std::int32_t Kind = 0;   // 1-4: which side is normal and how the line sums into totals
    std::string BsPl;        // "B" balance sheet, "P" profit and loss
    std::string ExpenseClass;
};

// The range a load may total the sub-lines for as it goes (period numbers 1-16, presets
// already resolved), so that it need not keep their period arrays.
struct SubLineRange {
    int openingFlag = 0;
    int startPeriod = 1;
    int endPeriod = 16;
    bool operator==(const SubLineRange&) const = default;
};

// One sub-account line of an account line.
struct THOJOUTIWAKE {
    std::string HCode;
    std::string HName;
    Currency RangeOpening;
    Currency RangeDebit;
    Currency RangeCredit;
    Currency RangeClosing;
    Currency RangeRatio;
    Currency YearOpening;
    PeriodSlots DebitByPeriod;
    PeriodSlots CreditByPeriod;
    PeriodSlots MovementByPeriod;
    PeriodSlots BalanceByPeriod;
    BudgetSlots BudgetByPeriod;
    MonthSlots Budget1ByPeriod;
    MonthSlots Budget2ByPeriod;
    MonthSlots Budget3ByPeriod;
    MonthSlots ActualByMonth;
    MonthKindSlots ActualKindByMonth;
    Currency StartOpening;
    // Set when the load made the range opening, debit and credit and gave the period arrays
    // back (the export's load): the range they were made for.
    std::optional<SubLineRange> RangeMadeFor;
};

// One balance line.
struct TBALANCE {
    TSISREC Facility;
    TBUMREC Department;
    TKMKREC Account;
    THOJREC SubAccount;
    Currency YearOpening;          // opening at the start of the current year's data (KAISIZAN)
    Currency FiscalStartOpening;   // opening at the first period of the fiscal year (KISHU0)
    std::int32_t SubLineCount = 0; // sub-lines in use: readers take at most SubLines.size()
    std::vector<THOJOUTIWAKE> SubLines;
    std::int32_t MasterRec = 0;
    std::int32_t SubRec = 0;
    std::int32_t SummedCount = 0;
    std::int32_t LineFlag = 0;
    Currency RangeOpening;
    Currency RangeDebit;
    Currency RangeCredit;
    Currency RangeClosing;         // the amount the linkage file carries
    Currency RangeRatio;           // percent with one decimal
    Currency PriorComparison;
    PeriodSlots DebitByPeriod;
    PeriodSlots CreditByPeriod;
    PeriodSlots MovementByPeriod;
    PeriodSlots BalanceByPeriod;
    PeriodSlots RatioByPeriod;
    BudgetSlots BudgetByPeriod;
    MonthSlots Budget1ByPeriod;
    MonthSlots Budget2ByPeriod;
    MonthSlots Budget3ByPeriod;
    MonthSlots ActualByMonth;
    MonthKindSlots ActualKindByMonth;
    Currency StartOpening;
};

using BalanceLines = std::vector<TBALANCE>;
// Sort pairs (TQSORT: a key and a line number), sorted with QuickSortKey (core/textroutines.h).
using SortKeys = std::vector<TQSORT>;

// Key of a hidden or unused line: "ﾟ", the single CP932 byte 0xDF, which sorts after every key
// of digits and Latin letters.
inline const std::string HiddenKey = "\uFF9F";

// Line numbers of the general layout.
constexpr int FirstAccountLine = 51;
constexpr int LastFixedLine = 50;
constexpr int DiscountedNotesLine = 48;
constexpr int EndorsedNotesLine = 49;

// Line capacities: the minimum the loader allocates; the engines grow the arrays when a company
// has more accounts.
constexpr int GeneralLineCapacity = 500;
constexpr int MedicalLineCapacity = 700;

// Kind rules. A line's movement in the direction of its kind: debit - credit for kinds 1 and 4,
// credit - debit otherwise.
constexpr bool isDebitSideKind(int kind) { return kind == 1 || kind == 4; }
inline Currency kindMovement(int kind, Currency debit, Currency credit) {
    return isDebitSideKind(kind) ? debit - credit : credit - debit;
}
// How a line's opening, closing and comparison amounts enter a total line: +1 for kinds 1 and
// 3, -1 for the contra kinds 2 and 4, 0 for any other value.
constexpr int kindTotalSign(int kind) {
    return (kind == 1 || kind == 3) ? 1 : (kind == 2 || kind == 4) ? -1 : 0;
}

}  // namespace linkage
