/*
 * Lays a fiscal year out as twelve month cells and keeps the selected range. SetKikan turns the
 * dates into cell numbers, resets the cells, switches off those outside the offered range and
 * writes the month captions; the constructor runs it once for the current calendar year, so the
 * panel has a range before a caller sets dates. Later writes of Stno or Edno go through setRange,
 * which relies on the m_lastNo that SetKikan left.
 */
#include "controls/TxKikanPanel12.h"

#include <QApplication>
#include <algorithm>

namespace controls {

namespace {
constexpr int CellCount12 = 12;
// Skips slots 3, 7 and 11, so cell 3 maps to slot 4 and cell 11 to slot 14.
constexpr int MonthSlots[CellCount12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
}  // namespace

TxKikanPanel12::TxKikanPanel12(QWidget* parent) : KikanPanelBase(CellCount12, true, parent) {
    // Arrow keys and Enter as the 16-period panel, except that Enter leaves the report pending:
    // leaving the panel reports once more.
    m_enterClearsKbdMouse = false;
    resize(scaled(CellCount12 * 18 + 8), scaled(22));
    const int year = Date::today().year();
    SetKikan(99, Date::fromYmd(year, 1, 1).value_or(Date{}), Date::fromYmd(year, 12, 31).value_or(Date{}),
             Date::fromYmd(year, 1, 1).value_or(Date{}));
}

int TxKikanPanel12::slotOfCell(int cell) { return cell >= 0 && cell < CellCount12 ? MonthSlots[cell] : cell; }

int TxKikanPanel12::slotOfDate(int closingDay, Date fiscalStart, Date date) {
    const int d = monthDistance(closingDay, fiscalStart, date);
    return d >= 0 && d <= 11 ? d : 11;
}

void TxKikanPanel12::setRange(int start, int end) {
    start = std::clamp(start, 0, m_lastNo);
    end = std::clamp(end, 0, m_lastNo);
    // With Edno at 4, setStno(9) arrives here as 9 and 4 and ends as Stno 4, Edno 9.
    if (start > end) std::swap(start, end);
    m_stno = m_anchor = start;
    m_edno = m_moving = end;
    Redraw();
}

void TxKikanPanel12::setStno(int value) { setRange(value, m_edno); }
void TxKikanPanel12::setEdno(int value) { setRange(m_stno, value); }

void TxKikanPanel12::SetKikan(int closingDay, Date fiscalStart, Date fiscalEnd, Date startDate) {
    m_closingDay = closingDay;
    m_fiscalStart = fiscalStart;
    m_fiscalEnd = fiscalEnd;
    m_startDate = startDate;
    if (!isClosingDay(closingDay)) QApplication::beep();

    m_lastNo = slotOfDate(closingDay, fiscalStart, fiscalEnd);
    m_last = m_lastNo;
    const int first = slotOfDate(closingDay, fiscalStart, startDate);
    m_first = first;
    m_stno = first;
    m_edno = m_kikanMove ? m_last : first;

    // An earlier call may have left cells off or captioned, so all twelve start again from the
    // same state.
    for (int i = 0; i < CellCount12; ++i) {
        m_cells[i]->setVisible(true);
        m_cells[i]->setEnabled(true);
        m_cells[i]->setCaption(QString());
        m_cells[i]->setColors(m_backColor, m_fontColor);
    }
    for (int i = 0; i < first; ++i) setCellOff(i, true);
    // Starts at 0, so the cells switched off before the first month get their month number too.
    for (int j = 0; j <= m_lastNo; ++j)
        m_cells[j]->setCaption(QString::number(closingDateOfMonth(j, closingDay, fiscalStart).month()));
    for (int i = m_lastNo + 1; i < CellCount12; ++i) setCellOff(i, false);

    m_anchor = m_stno;
    m_moving = m_edno;
    layoutCells();
}

}  // namespace controls
