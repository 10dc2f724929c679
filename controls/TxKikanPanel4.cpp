/*
 * Offers the fiscal year as four quarters or two halves. cellOfDate turns a date into a cell
 * according to m_btnCnt, and SetKikan uses it to enable the cells from start to end and to place
 * the selection. setBtnCnt changes captions and selection at once but does not work out the
 * offered cells from the stored dates; that happens in the next SetKikan.
 */
#include "controls/TxKikanPanel4.h"

#include <QApplication>
#include <algorithm>

namespace controls {

namespace {
constexpr int CellCount4 = 4;
}  // namespace

TxKikanPanel4::TxKikanPanel4(QWidget* parent) : KikanPanelBase(CellCount4, false, parent) {
    m_enterClearsKbdMouse = false;
    m_rightWrapsAround = true;
    resize(scaled(80), scaled(22));
    applyCaptions();
    const int year = Date::today().year();
    SetKikan(99, Date::fromYmd(year, 1, 1).value_or(Date{}), Date::fromYmd(year, 12, 31).value_or(Date{}),
             Date::fromYmd(year, 1, 1).value_or(Date{}));
}

void TxKikanPanel4::applyCaptions() {
    static const char* const quarters[CellCount4] = {"1", "2", "3", "4"};
    for (int i = 0; i < CellCount4; ++i) {
        if (m_btnCnt == 2) {
            m_cells[i]->setCaption(i == 0 ? QStringLiteral("上") : i == 1 ? QStringLiteral("下") : QString());
            m_cells[i]->setVisible(i < 2);
        } else {
            m_cells[i]->setCaption(QString::fromLatin1(quarters[i]));
            m_cells[i]->setVisible(true);
        }
    }
}

void TxKikanPanel4::setBtnCnt(int value) {
    if (value != 2 && value != 4) return;
    m_btnCnt = value;
    applyCaptions();
    m_stno = 0;
    m_edno = m_btnCnt - 1;
    // The hidden halves must not stay reachable by the arrow keys until the next SetKikan.
    m_last = std::min(m_last, m_btnCnt - 1);
    // Uses the m_last just narrowed, so that m_first cannot end up above it: offered cells 1 to 2
    // of the quarters become 1 to 1 of the halves.
    m_first = std::min(m_first, m_last);
    m_anchor = m_stno;
    m_moving = m_edno;
    layoutCells();
}

int TxKikanPanel4::cellOfDate(int closingDay, Date fiscalStart, Date date) const {
    int d = monthDistance(closingDay, fiscalStart, date);
    if (d < 0 || d > 11) d = 11;
    // Distance 7 is cell 2 among the quarters and cell 1 among the halves.
    return m_btnCnt == 2 ? d / 6 : d / 3;
}

void TxKikanPanel4::SetKikan(int closingDay, Date fiscalStart, Date fiscalEnd, Date startDate) {
    m_closingDay = closingDay;
    m_fiscalStart = fiscalStart;
    m_fiscalEnd = fiscalEnd;
    m_startDate = startDate;
    if (!isClosingDay(closingDay)) QApplication::beep();

    for (int i = 0; i < CellCount4; ++i) m_cells[i]->setEnabled(false);
    m_stno = cellOfDate(closingDay, fiscalStart, startDate);
    m_edno = cellOfDate(closingDay, fiscalStart, fiscalEnd);
    for (int i = m_stno; i <= m_edno; ++i) m_cells[i]->setEnabled(true);
    m_first = m_stno;
    // A start cell after the end cell enables nothing in the loop above; the maximum still keeps
    // m_last from falling below m_first.
    m_last = std::max(m_stno, m_edno);
    // Comes after the loop and m_last, since both need the cell of the fiscal end.
    if (!m_kikanMove) m_edno = m_stno;
    m_anchor = m_stno;
    m_moving = m_edno;
    layoutCells();
}

}  // namespace controls
