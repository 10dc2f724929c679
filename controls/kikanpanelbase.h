#pragma once
// What the period-range panels share: a strip of child cells, one per period, on which the user
// picks one cell or a contiguous range with the mouse (press, drag, release) or the arrow keys
// (Left/Right move the anchor, Shift+Left/Right the moving end). The owner learns of a user's
// choice through OnMouseUp, raised after a mouse selection, after Enter, and on leaving the panel
// after arrow-key changes; it reads Stno and Edno there.
//
// The anchor and the moving cell are the ends of the selection in progress; the Stno/Edno writers
// leave them alone, so the arrow keys start from the last SetKikan, mouse selection or key.
#include "controls/kikancell.h"
#include "controls/panelevents.h"
#include "platform/date.h"

#include <QRect>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <vector>

namespace controls {

class KikanPanelBase : public QWidget {
    Q_OBJECT

public:
    ~KikanPanelBase() override;

    int Stno() const { return m_stno; }
    virtual void setStno(int value);
    int Edno() const { return m_edno; }
    virtual void setEdno(int value);

    // A range may be selected; when false only one cell.
    bool KikanMove() const { return m_kikanMove; }
    void setKikanMove(bool value);

    // Colour values ($00BBGGRR) of the selected cells.
    std::int32_t BackColor() const { return m_backColor; }
    void setBackColor(std::int32_t value);
    std::int32_t FontColor() const { return m_fontColor; }
    void setFontColor(std::int32_t value);

    // The selection was changed with the arrow keys and has not been reported yet.
    bool KBDMOUSE() const { return m_kbdMouse; }
    void setKBDMOUSE(bool value) { m_kbdMouse = value; }

    // closingDay 1-28, or 99 for the month's last day; the dates are the fiscal year's first and
    // last day and the first day the user may pick.
    virtual void SetKikan(int closingDay, Date fiscalStart, Date fiscalEnd, Date startDate) = 0;
    // Paints every cell after Stno ... Edno and the panel's state.
    virtual void Redraw();

    int CellCount() const { return static_cast<int>(m_cells.size()); }
    KikanCell* Cell(int index) const;

    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;

    // The colours of a disabled panel and of a focused panel's frame.
    static constexpr std::int32_t DisabledRangeColor = 0xC0C0C0;
    static constexpr std::int32_t DisabledFontColor = 0x808080;
    static constexpr std::int32_t FocusFrameColor = 0x808080;

protected:
    // hasKakutei: the panel marks finalised months (its owner publishes the Kakutei properties).
    KikanPanelBase(int cellCount, bool hasKakutei, QWidget* parent);

    virtual void SlotDblClick(KikanCell* cell, QMouseEvent* event);
    virtual void SlotMouseDown(KikanCell* cell, QMouseEvent* event);
    virtual void SlotMouseMove(KikanCell* cell, QMouseEvent* event);
    virtual void SlotMouseUp(KikanCell* cell, QMouseEvent* event);

    // Finalised months: cells 0 ... KakuteiMNo - 1.
    bool KakuteiMode() const { return m_kakuteiMode; }
    void setKakuteiMode(bool value);
    int KakuteiMNo() const { return m_kakuteiMNo; }
    void setKakuteiMNo(int value);
    std::int32_t KakuteiBackColor() const { return m_kakuteiBackColor; }
    void setKakuteiBackColor(std::int32_t value);
    std::int32_t KakuteiFontColor() const { return m_kakuteiFontColor; }
    void setKakuteiFontColor(std::int32_t value);

    // How many cells the strip shows side by side.
    virtual int columnCount() const { return CellCount(); }
    // Places the cells after the panel's size, then Redraw.
    void layoutCells();
    // The colours of cell i outside the selection (finalised or plain).
    void paintUnselected(int index);
    // The selection in progress: anchor ... moving cell selected, the others unselected.
    void repaintSelection();
    void setCellOff(int index, bool keepCaption);

    // The i-th fiscal month's closing date. For a closing day outside 1-28 and 99 the months are
    // counted from the date as given.
    static Date closingDateOfMonth(int months, int closingDay, Date date);
    static bool isClosingDay(int closingDay);
    // Months from the first fiscal month to the month of date.
    static int monthDistance(int closingDay, Date fiscalStart, Date date);

    int scaled(int value) const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // Runs the owner's handler or our own step; a failure is reported and the panel goes on.
    template <class F>
    void guarded(const char* method, F&& fn) noexcept;
    void reportFailure(const char* method, const char* what) noexcept;
    void raiseMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                      QPoint pos);
    void raiseMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                        QPoint pos);
    // Enter and leaving after arrow keys report the selection as a left-button release at (0, 0).
    void reportKeyboardSelection();

    std::vector<KikanCell*> m_cells;
    std::vector<QRect> m_hitRects;
    int m_stno = 0;
    int m_edno = 0;
    int m_anchor = 0;
    int m_moving = 0;
    int m_first = 0;  // first selectable cell
    int m_last = 0;   // last selectable cell
    bool m_dragging = false;
    bool m_kbdMouse = false;
    bool m_kikanMove = true;
    std::int32_t m_backColor = 0x800000;
    std::int32_t m_fontColor = 0xFFFFFF;
    bool m_hasKakutei;
    bool m_kakuteiMode = false;
    int m_kakuteiMNo = 0;
    std::int32_t m_kakuteiBackColor = 0x4080FF;
    std::int32_t m_kakuteiFontColor = 0xFFFFFF;
    std::int32_t m_panelColor;
    // The family's small differences.
    bool m_enterClearsKbdMouse = true;
    bool m_rightWrapsAround = false;
    // The values of the last SetKikan.
    int m_closingDay = 99;
    Date m_fiscalStart, m_fiscalEnd, m_startDate;
    int m_cellWidth = 0;
    int m_cellHeight = 0;

private:
    void onCellMouse(KikanCell* cell, KikanCell::MouseKind kind, QMouseEvent* event);
    void moveAnchor(int step);
    void moveEnd(int step);
    bool m_snapping = false;
    bool m_entered = false;
};

template <class F>
void KikanPanelBase::guarded(const char* method, F&& fn) noexcept {
    try {
        fn();
    } catch (const std::exception& e) {
        reportFailure(method, e.what());
    } catch (...) {
        reportFailure(method, nullptr);
    }
}

}  // namespace controls
