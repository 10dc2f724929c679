/*
 * Lays a fiscal year out as period cells: the months, an adjustment cell after each of the first
 * three quarters and a closing cell right after the last month. SetKikan derives m_lastNo and
 * m_last from the dates, then fills captions and m_slotMap in one loop, so that StMonthNo and
 * EdMonthNo can translate a cell into its period. setKESSAN later moves m_last by one cell to
 * offer or withdraw the closing period and leaves the map alone.
 */
#include "controls/TxKikanPanel16.h"

#include "controls/colorvalue.h"

#include <QApplication>
#include <algorithm>

namespace controls {

namespace {
constexpr int CellCount16 = 16;
constexpr int ClosingSlot = 15;
bool isAdjustmentCell(int cell) { return cell == 3 || cell == 7 || cell == 11; }
}  // namespace

TxKikanPanel16::TxKikanPanel16(QWidget* parent) : KikanPanelBase(CellCount16, true, parent) {
    m_slotMap.fill(-1);
    resize(scaled(242), scaled(22));
    const int year = Date::today().year();
    SetKikan(99, Date::fromYmd(year, 1, 1).value_or(Date{}), Date::fromYmd(year, 12, 31).value_or(Date{}),
             Date::fromYmd(year, 1, 1).value_or(Date{}));
}

void TxKikanPanel16::setEdno(int value) {
    value = std::min(value, m_lastNo);
    if (value == m_edno) return;
    m_edno = value;
    Redraw();
}

void TxKikanPanel16::setDisabelColor(std::int32_t value) {
    if (value == m_disabelColor) return;
    m_disabelColor = value;
    Redraw();
}

void TxKikanPanel16::setKESSAN(bool value) {
    if (value == m_kessan) return;
    m_kessan = value;
    if (!value) {
        // The closing cell is the last selectable one; the range itself stays as it is.
        setCellOff(m_last, false);
        m_last = std::max(0, m_last - 1);
    } else if (m_last + 1 < CellCount16) {
        // In a twelve-month year m_last goes from 14 back to 15. The slot needs no change, because
        // SetKikan maps the closing cell even while it is not offered.
        m_last += 1;
        m_cells[m_last]->setEnabled(true);
        m_cells[m_last]->setCaption(QStringLiteral("決"));
    }
}

int TxKikanPanel16::slotOfDate(int closingDay, Date fiscalStart, Date date) {
    const int d = monthDistance(closingDay, fiscalStart, date);
    // One adjustment cell is skipped for each finished quarter: distance 5 gives cell 6, distance
    // 11 gives cell 14.
    if (d >= 0 && d <= 2) return d;
    if (d >= 3 && d <= 5) return d + 1;
    if (d >= 6 && d <= 8) return d + 2;
    if (d >= 9 && d <= 11) return d + 3;
    // Past the twelfth month (a year longer than twelve months has no cells) or before the year.
    return ClosingSlot;
}

void TxKikanPanel16::SetKikan(int closingDay, Date fiscalStart, Date fiscalEnd, Date startDate) {
    m_closingDay = closingDay;
    m_fiscalStart = fiscalStart;
    m_fiscalEnd = fiscalEnd;
    m_startDate = startDate;
    // A closing day the calendar does not know: the dates are used as given.
    if (!isClosingDay(closingDay)) QApplication::beep();

    const int lastMonthCell = slotOfDate(closingDay, fiscalStart, fiscalEnd);
    m_lastNo = lastMonthCell + 1;
    // An end date outside the twelve months already gives cell 15; the cap keeps m_last a valid
    // cell index.
    m_last = std::min(m_kessan ? lastMonthCell + 1 : lastMonthCell, CellCount16 - 1);

    const int first = slotOfDate(closingDay, fiscalStart, startDate);
    m_first = first;
    m_stno = first;
    m_edno = m_kikanMove ? m_last : first;

    for (int i = 0; i < CellCount16; ++i) {
        m_slotMap[i] = -1;
        m_cells[i]->setVisible(true);
        m_cells[i]->setEnabled(true);
        m_cells[i]->setCaption(QString());
        m_cells[i]->setColors(m_backColor, m_fontColor);
    }
    for (int i = 0; i < std::min(first, CellCount16); ++i) setCellOff(i, true);

    for (int j = 0; j <= std::min(m_lastNo, CellCount16 - 1); ++j) {
        // Tested first because the closing cell can fall on an adjustment position: a nine-month
        // year ends in cell 10, so cell 11 becomes the closing cell with slot 15.
        if (j == m_lastNo) {
            m_cells[j]->setCaption(QStringLiteral("決"));
            m_slotMap[j] = ClosingSlot;
        } else if (isAdjustmentCell(j)) {
            m_cells[j]->setCaption(QStringLiteral("・"));
            m_slotMap[j] = j;
        } else if (j < ClosingSlot) {
            m_slotMap[j] = j;
            // Reverses slotOfDate, counting months from 0: cell 4 gives 3, cell 14 gives 14 - 3 =
            // 11.
            const int month = j - j / 4;  // adjustment cells before j
            const Date closing = closingDateOfMonth(month, closingDay, fiscalStart);
            m_cells[j]->setCaption(QString::number(closing.month()));
        }
    }
    // Has to follow the loop above, which captions the closing cell even without KESSAN; in that
    // case the cell is switched off here.
    for (int i = m_kessan ? m_lastNo + 1 : m_lastNo; i < CellCount16; ++i) setCellOff(i, false);

    m_anchor = m_stno;
    m_moving = m_edno;
    layoutCells();
}

}  // namespace controls
