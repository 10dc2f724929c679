#pragma once
// The quarter panel: four cells "1" ... "4" for the quarters of the fiscal year, or two cells
// "上" and "下" for its halves (BtnCnt 2). The cells from the start date's quarter to the fiscal
// end's quarter are offered.
#include "controls/kikanpanelbase.h"

namespace controls {

class TxKikanPanel4 : public KikanPanelBase {
    Q_OBJECT

public:
    explicit TxKikanPanel4(QWidget* parent = nullptr);

    // 4 or 2; other values are ignored. Writing it selects every cell.
    int BtnCnt() const { return m_btnCnt; }
    void setBtnCnt(int value);

    void SetKikan(int closingDay, Date fiscalStart, Date fiscalEnd, Date startDate) override;

    // The cell of a date: its quarter (or half) by the months from the first fiscal month; a
    // distance outside 0-11 counts as the twelfth month.
    int cellOfDate(int closingDay, Date fiscalStart, Date date) const;

protected:
    int columnCount() const override { return m_btnCnt; }

private:
    void applyCaptions();

    int m_btnCnt = 4;
};

}  // namespace controls
