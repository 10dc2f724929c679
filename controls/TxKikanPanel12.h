#pragma once
// The 12-month panel: one cell per month of the fiscal year (no adjustment or closing cells),
// captioned with the calendar month numbers; months outside the company's year are off and blank.
#include "controls/kikanpanelbase.h"

namespace controls {

class TxKikanPanel12 : public KikanPanelBase {
    Q_OBJECT

public:
    explicit TxKikanPanel12(QWidget* parent = nullptr);

    // Both writers clamp the value and its partner to 0 ... LastNo, put them in order and make
    // them the anchor and the moving cell too.
    void setStno(int value) override;
    void setEdno(int value) override;

    // Period slot (period number - 1) of Stno and Edno; the value itself outside 0-11.
    int StMonNo() const { return slotOfCell(m_stno); }
    int EdMonNo() const { return slotOfCell(m_edno); }
    // The last month's cell.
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

    // Months from the first fiscal month, 0-11; 11 for any other distance.
    static int slotOfDate(int closingDay, Date fiscalStart, Date date);

private:
    static int slotOfCell(int cell);
    void setRange(int start, int end);

    int m_lastNo = 11;
};

}  // namespace controls
