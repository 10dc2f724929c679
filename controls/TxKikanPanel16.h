#pragma once
// The 16-period panel: one cell per period of a fiscal year, numbered as the accounting calendar
// numbers them (cells 0-2, 4-6, 8-10, 12-14 the months, 3, 7, 11 the quarter adjustment periods,
// the cell after the last month the closing period). Month cells read the calendar month of that
// fiscal month, adjustment cells "・" and the closing cell "決"; cells outside the company's
// periods are off and blank. Screens pick their period range with it.
#include "controls/kikanpanelbase.h"

#include <array>

namespace controls {

class TxKikanPanel16 : public KikanPanelBase {
    Q_OBJECT

public:
    explicit TxKikanPanel16(QWidget* parent = nullptr);

    // Writing Edno clamps it to LastNo.
    void setEdno(int value) override;

    // Stored; a disabled panel draws its selected cells in DisabledRangeColor.
    std::int32_t DisabelColor() const { return m_disabelColor; }
    void setDisabelColor(std::int32_t value);

    // The closing period cell is offered.
    bool KESSAN() const { return m_kessan; }
    void setKESSAN(bool value);

    // Period slot (period number - 1) of Stno and Edno; the value itself outside 0-15.
    int StMonthNo() const { return slotOfCell(m_stno); }
    int EdMonthNo() const { return slotOfCell(m_edno); }
    // The cell of the closing period: one after the last month's cell.
    int LastNo() const { return m_lastNo; }

    using KikanPanelBase::KakuteiMode;
    using KikanPanelBase::setKakuteiMode;
    using KikanPanelBase::KakuteiMNo;
    using KikanPanelBase::setKakuteiMNo;
    using KikanPanelBase::KakuteiBackColor;
    using KikanPanelBase::setKakuteiBackColor;
    using KikanPanelBase::KakuteiFontColor;
    using KikanPanelBase::setKakuteiFontColor;

    void SetKikan(int closingDay, Date fiscalStart, Date fiscalEnd, Date startDate) override;

    // The cell of a date: months from the first fiscal month laid out by quarters; 15 for a date
    // before the year or past its twelfth month.
    static int slotOfDate(int closingDay, Date fiscalStart, Date date);

private:
    int slotOfCell(int cell) const { return cell >= 0 && cell < 16 ? m_slotMap[cell] : cell; }

    std::array<int, 16> m_slotMap{};
    int m_lastNo = 0;
    bool m_kessan = true;
    std::int32_t m_disabelColor = 0xC0C0C0;
};

}  // namespace controls
