/*
 * Runs a strip of cells on which a range is picked by mouse or keyboard. The selection is held
 * twice: m_anchor and m_moving are the working ends, m_stno and m_edno the stored range. A mouse
 * drag stores its range on release, the arrow keys at once, and releasing Shift puts the stored
 * ends in order. Redraw() colours the cells from the stored range, repaintSelection() from the
 * working ends. layoutCells() sets the cell places and the hit rectangles that dragging searches.
 */
#include "controls/kikanpanelbase.h"

#include "controls/colorvalue.h"
#include "core/calendar.h"
#include "core/messages.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cstdio>
#include <string>

namespace controls {

KikanPanelBase::KikanPanelBase(int cellCount, bool hasKakutei, QWidget* parent)
    : QWidget(parent), m_hasKakutei(hasKakutei), m_panelColor(syscolor::BtnFace) {
    // Tab stop; a click on a cell takes the focus itself, a click on the frame does not.
    setFocusPolicy(Qt::TabFocus);
    // Qt does not erase the background for this widget, so paintEvent() has to fill the full
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_cells.reserve(cellCount);
    // Sized up front because layoutCells() and SlotMouseMove() index it by cell number.
    m_hitRects.resize(cellCount);
    for (int i = 0; i < cellCount; ++i) {
        // The panel is the cell's parent and deletes it, so the mouse handler can hold a plain
        // pointer to the panel.
        auto* cell = new KikanCell(i, this);
        cell->setObjectName(QStringLiteral("No%1").arg(i + 1));
        // Starting places, replaced by layoutCells(); at 96 dpi the cell with i = 2 begins at 2 *
        // 18 + 4 = 40.
        cell->setGeometry(scaled(i * 18 + 4), scaled(4), scaled(18), scaled(18));
        cell->setMouseHandler([this](KikanCell* c, KikanCell::MouseKind kind, QMouseEvent* e) { onCellMouse(c, kind, e); });
        m_cells.push_back(cell);
    }
}

KikanPanelBase::~KikanPanelBase() = default;

KikanCell* KikanPanelBase::Cell(int index) const {
    // paintUnselected() and setCellOff() rely on the null to ignore an index outside the strip.
    return index >= 0 && index < CellCount() ? m_cells[index] : nullptr;
}

int KikanPanelBase::scaled(int value) const {
    const int dpi = logicalDpiX();
    if (dpi <= 0 || dpi == 96) return value;
    // The product is taken in 64 bits and the quotient truncated: 18 at 144 dpi gives 27.
    return static_cast<int>(static_cast<long long>(value) * dpi / 96);
}

// ---- properties

void KikanPanelBase::setStno(int value) {
    if (value == m_stno) return;
    m_stno = value;
    Redraw();
}

void KikanPanelBase::setEdno(int value) {
    if (value == m_edno) return;
    m_edno = value;
    Redraw();
}

void KikanPanelBase::setKikanMove(bool value) {
    if (value == m_kikanMove) return;
    m_kikanMove = value;
    // Without a movable end the range is one cell: 3 to 7 becomes 3 to 3.
    if (!value) m_edno = m_stno;
    Redraw();
}

void KikanPanelBase::setBackColor(std::int32_t value) {
    if (value == m_backColor) return;
    m_backColor = value;
    Redraw();
}

void KikanPanelBase::setFontColor(std::int32_t value) {
    if (value == m_fontColor) return;
    m_fontColor = value;
    Redraw();
}

void KikanPanelBase::setKakuteiMode(bool value) {
    if (value == m_kakuteiMode) return;
    m_kakuteiMode = value;
    Redraw();
}

void KikanPanelBase::setKakuteiMNo(int value) {
    if (value == m_kakuteiMNo) return;
    m_kakuteiMNo = value;
    Redraw();
}

void KikanPanelBase::setKakuteiBackColor(std::int32_t value) {
    if (value == m_kakuteiBackColor) return;
    m_kakuteiBackColor = value;
    Redraw();
}

void KikanPanelBase::setKakuteiFontColor(std::int32_t value) {
    if (value == m_kakuteiFontColor) return;
    m_kakuteiFontColor = value;
    Redraw();
}

// ---- painting

void KikanPanelBase::paintUnselected(int index) {
    KikanCell* cell = Cell(index);
    if (!cell) return;
    // m_kakuteiMNo counts from 1, the index from 0: a value of 3 colours cells 0 to 2, and 0
    // colours none.
    if (m_hasKakutei && m_kakuteiMode && index <= m_kakuteiMNo - 1)
        cell->setColors(m_kakuteiBackColor, m_kakuteiFontColor);
    else
        cell->setColors(syscolor::BtnFace, syscolor::WindowText);
}

void KikanPanelBase::Redraw() {
    const bool enabled = isEnabled();
    // Setting unchanged colours costs no repaint, as KikanCell::setColors() returns early. Both
    // ends belong to the range; with m_edno below m_stno no cell is in it, which is why the
    // keyboard steps paint through repaintSelection(). On a disabled panel the grey colours also
    // replace the kakutei ones.
    for (int i = 0; i < CellCount(); ++i) {
        const bool inRange = i >= m_stno && i <= m_edno;
        if (!enabled)
            m_cells[i]->setColors(inRange ? DisabledRangeColor : syscolor::BtnFace, DisabledFontColor);
        else if (inRange)
            m_cells[i]->setColors(m_backColor, m_fontColor);
        else
            paintUnselected(i);
    }
    update();
}

// Accepts the working ends in either order and leaves the stored range alone: anchor 5 and moving
// end 2 light cells 2 to 5.
void KikanPanelBase::repaintSelection() {
    const int lo = std::min(m_anchor, m_moving);
    const int hi = std::max(m_anchor, m_moving);
    for (int i = 0; i < CellCount(); ++i) {
        if (i >= lo && i <= hi)
            m_cells[i]->setColors(m_backColor, m_fontColor);
        else
            paintUnselected(i);
    }
}

void KikanPanelBase::setCellOff(int index, bool keepCaption) {
    KikanCell* cell = Cell(index);
    if (!cell) return;
    // The cell's own flag is what SlotMouseMove() tests, so a drag does not end on this cell. The
    // colours set below hold until the next Redraw(), which treats the cell like its neighbours.
    cell->setEnabled(false);
    if (!keepCaption) cell->setCaption(QString());
    cell->setColors(syscolor::BtnFace, syscolor::WindowText);
}

void KikanPanelBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), qColorFromColorValue(m_panelColor, pal));
    // Both bevels lowered: shadow above and left, highlight below and right, twice.
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor light = pal.color(QPalette::Light);
    QRect r = rect();
    // The second ring lies one pixel further in and is skipped when too little room is left. The
    // light lines are drawn last and so take the corners they share with the shadow.
    for (int ring = 0; ring < 2 && r.width() > 1 && r.height() > 1; ++ring) {
        p.setPen(shadow);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(light);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}

// ---- layout

void KikanPanelBase::layoutCells() {
    // At least 1, because it divides the width below.
    const int cols = std::max(1, columnCount());
    const int mx = scaled(4);
    const int my = scaled(3);
    const int w = std::max(0, (width() - 2 * mx) / cols);
    const int h = std::max(0, height() - 2 * my);
    // Pixels left over by the division go one each to the first cells. Width 100, margins of 4 and
    // 12 columns: w = 92 / 12 = 7, extra = 100 - 92 = 8, so cells 0 to 7 are 8 wide.
    const int extra = std::max(0, width() - (cols * w + 2 * mx));
    m_cellWidth = w;
    m_cellHeight = h;
    int given = 0;
    for (int i = 0; i < CellCount(); ++i) {
        if (i >= cols) {
            // A null rectangle contains no point, so a drag cannot reach a cell beyond the
            // columns.
            m_hitRects[i] = QRect();
            continue;
        }
        const int plus = i < extra ? 1 : 0;
        // given carries the extra pixels handed out so far; without it a widened cell would
        // overlap the next one.
        m_cells[i]->setGeometry(mx + i * w + given, my, w + plus, h);
        m_hitRects[i] = m_cells[i]->geometry();
        given += plus;
    }
    Redraw();
}

void KikanPanelBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    guarded("Resize", [&] {
        // The strip keeps whole cells: the width snaps to the cells and their margins.
        const int cols = std::max(1, columnCount());
        const int mx = scaled(4);
        // Rounds down to whole cells: width 100 with 12 columns and margins of 4 gives 7 * 12 + 8
        // = 92.
        const int snapped = std::max(0, (width() - 2 * mx) / cols) * cols + 2 * mx;
        // resize() can call this handler again; the flag keeps that inner call from snapping once
        // more, while it still lays out the cells.
        if (!m_snapping && snapped != width()) {
            m_snapping = true;
            resize(snapped, height());
            m_snapping = false;
        }
        // The cells follow the width the strip keeps. A strip not yet shown hears of its snapped
        // width only through this call: Qt drops the resize it would have sent.
        layoutCells();
    });
}

// ---- dates

bool KikanPanelBase::isClosingDay(int closingDay) { return (closingDay >= 1 && closingDay <= 28) || closingDay == 99; }

Date KikanPanelBase::closingDateOfMonth(int months, int closingDay, Date date) {
    // A closing day other than 1 to 28 or 99, such as 30, never reaches SimeDate().
    if (!isClosingDay(closingDay)) return IncMonthClip(months, date);
    return SimeDate(months, closingDay, date);
}

int KikanPanelBase::monthDistance(int closingDay, Date fiscalStart, Date date) {
    return SimeMonthDiff(closingDay, fiscalStart, date);
}

// ---- events to the owner

void KikanPanelBase::reportFailure(const char* method, const char* what) noexcept {
    // The source reads as class, full stop, method, with the namespace cut off: "a::B" and
    // "Resize" give "B.Resize".
    std::string source = metaObject()->className();
    if (auto pos = source.rfind("::"); pos != std::string::npos) source.erase(0, pos + 2);
    source += '.';
    source += method;
    const std::string text = what && *what ? what : "予期しないエラーが発生しました。";
    // The function is noexcept, so an exception escaping from showError() would end the program.
    try {
        ui::showError(text, source);
    } catch (...) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), text.c_str());
    }
}

void KikanPanelBase::raiseMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                  QPoint pos) {
    if (OnMouseUp) guarded("MouseUp", [&] { OnMouseUp(this, button, buttons, modifiers, pos); });
}

void KikanPanelBase::raiseMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons,
                                    Qt::KeyboardModifiers modifiers, QPoint pos) {
    if (OnMouseDown) guarded("MouseDown", [&] { OnMouseDown(this, button, buttons, modifiers, pos); });
}

void KikanPanelBase::reportKeyboardSelection() {
    // Keyboard choices are reported as a left-button release at (0, 0), so one OnMouseUp handler
    // hears of both kinds of selection.
    raiseMouseUp(Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
}

// ---- mouse

void KikanPanelBase::onCellMouse(KikanCell* cell, KikanCell::MouseKind kind, QMouseEvent* event) {
    guarded("SlotMouse", [&] {
        switch (kind) {
        case KikanCell::MouseKind::Down: SlotMouseDown(cell, event); break;
        case KikanCell::MouseKind::Move: SlotMouseMove(cell, event); break;
        case KikanCell::MouseKind::Up: SlotMouseUp(cell, event); break;
        case KikanCell::MouseKind::DblClick: SlotDblClick(cell, event); break;
        }
    });
}

// The cell forwards a Down straight after this, so the new selection and OnMouseDown follow
// OnDblClick.
void KikanPanelBase::SlotDblClick(KikanCell*, QMouseEvent*) {
    if (OnDblClick) guarded("DblClick", [&] { OnDblClick(this); });
}

void KikanPanelBase::SlotMouseDown(KikanCell* cell, QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // The focus policy is Tab only, so a click has to ask for the focus; SlotMouseMove()
        // ignores moves without it.
        setFocus(Qt::MouseFocusReason);
        const int tag = cell->Tag();
        // A cell past m_last cannot be chosen. The working ends are reloaded from the stored
        // range, so the release stores that range again and the selection stays.
        if (tag > m_last) {
            m_anchor = m_stno;
            m_moving = m_edno;
        } else {
            m_anchor = m_moving = tag;
            m_dragging = true;
            // The old range disappears from the screen only; m_stno and m_edno keep it until the
            // button is released.
            for (int i = 0; i < CellCount(); ++i) paintUnselected(i);
            cell->setColors(m_backColor, m_fontColor);
        }
    }
    raiseMouseDown(event->button(), event->buttons(), event->modifiers(), pos);
}

void KikanPanelBase::SlotMouseMove(KikanCell* cell, QMouseEvent* event) {
    // Without m_kikanMove the moving end stays on the pressed cell, which makes the selection a
    // single cell.
    if (!hasFocus() || !m_kikanMove || !m_dragging) return;
    // The cell that was pressed holds the mouse; find the cell under the point on the panel.
    const QPoint p = cell->mapTo(this, event->position().toPoint());
    for (int i = 0; i < CellCount(); ++i) {
        if (!m_hitRects[i].contains(p)) continue;
        // Over a cell that is switched off or past m_last, the moving end stays at the last cell
        // it could take.
        if (m_cells[i]->isEnabledTo(this) && i <= m_last) m_moving = i;
        break;
    }
    repaintSelection();
}

void KikanPanelBase::SlotMouseUp(KikanCell*, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = false;
    // The ends are sorted, so a drag from 6 back to 2 stores 2 to 6. This comes before
    // raiseMouseUp(), so the owner's handler reads the new range.
    m_stno = std::min(m_anchor, m_moving);
    m_edno = std::max(m_anchor, m_moving);
    Redraw();
    raiseMouseUp(event->button(), event->buttons(), event->modifiers(), event->position().toPoint());
}

// Clicks on the frame, or on a cell that is switched off, reach the panel itself.
void KikanPanelBase::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps the click from going on to the parent widget. The selection does not change
    // here.
    event->accept();
    raiseMouseDown(event->button(), event->buttons(), event->modifiers(), event->position().toPoint());
}

void KikanPanelBase::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    raiseMouseUp(event->button(), event->buttons(), event->modifiers(), event->position().toPoint());
}

void KikanPanelBase::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (OnDblClick) guarded("DblClick", [&] { OnDblClick(this); });
    raiseMouseDown(event->button(), event->buttons(), event->modifiers(), event->position().toPoint());
}

// ---- keyboard

void KikanPanelBase::moveAnchor(int step) {
    // Both ends move to one cell, so a range collapses: anchor 2 with moving end 5 and a step of 1
    // gives 3 to 3. Past the last cell a right step returns to m_first if m_rightWrapsAround is
    // set; other steps outside m_first to m_last do nothing.
    const int next = m_anchor + step;
    if (next >= m_first && next <= m_last) {
        m_anchor = next;
    } else if (step > 0 && m_rightWrapsAround && m_anchor >= m_last) {
        m_anchor = m_first;
    } else {
        return;
    }
    m_moving = m_anchor;
    repaintSelection();
    m_stno = m_anchor;
    m_edno = m_moving;
}

void KikanPanelBase::moveEnd(int step) {
    // The anchor stays and there is no wrap. From anchor 4, two steps left store 4 and 2, painted
    // as cells 2 to 4.
    const int next = m_moving + step;
    if (next < m_first || next > m_last) return;
    m_moving = next;
    // While Shift is held Edno may lie below Stno; releasing Shift puts them in order.
    m_stno = m_anchor;
    m_edno = m_moving;
    repaintSelection();
}

void KikanPanelBase::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    guarded("KeyDown", [&] {
        int key = event->key();
        // Arrows on the keypad carry this flag, which would spoil the exact comparison with Shift
        // below.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (OnKeyDown) {
            OnKeyDown(this, key, mods);
            if (key == 0) {
                handled = true;
                return;
            }
        }
        switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // Marks a keyboard selection still to be reported; focusOutEvent() reports it when the
            // panel is left.
            m_kbdMouse = true;
            const int step = key == Qt::Key_Left ? -1 : 1;
            // Shift alone extends the range. Shift with a further modifier moves nothing but still
            // uses up the key. Without m_kikanMove, Shift makes no difference.
            if (m_kikanMove && mods == Qt::ShiftModifier)
                moveEnd(step);
            else if (!m_kikanMove || !(mods & Qt::ShiftModifier))
                moveAnchor(step);
            handled = true;
            break;
        }
        case Qt::Key_Up:
            handled = true;
            focusNextPrevChild(false);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            handled = true;
            // Cleared before the focus moves on, so that focusOutEvent() does not report the
            // selection again; if the switch is off, the flag stays set and leaving reports it
            // once more.
            if (m_enterClearsKbdMouse) m_kbdMouse = false;
            reportKeyboardSelection();
            focusNextPrevChild(true);
            break;
        default:
            break;
        }
    });
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void KikanPanelBase::keyReleaseEvent(QKeyEvent* event) {
    // Ends the extension: stored ends 4 and 2 become 2 and 4. Auto-repeat releases are skipped
    // because the key is still down.
    if (event->key() == Qt::Key_Shift && !event->isAutoRepeat()) {
        guarded("KeyUp", [&] {
            m_stno = std::min(m_anchor, m_moving);
            m_edno = std::max(m_anchor, m_moving);
            Redraw();
        });
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// ---- focus and state

namespace {
// Another window or a popup taking the keyboard does not leave the panel, and coming back does
// not enter it again.
bool isWindowSwitch(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}
}  // namespace

void KikanPanelBase::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // After a window switch m_entered is still set, since focusOutEvent() leaves it so; OnEnter
    // then does not run twice for one stay.
    if (m_entered) return;
    m_entered = true;
    guarded("Enter", [&] {
        m_kbdMouse = false;
        m_panelColor = FocusFrameColor;
        update();
        if (OnEnter) OnEnter(this);
    });
}

void KikanPanelBase::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Tested before m_entered is cleared, so a window switch changes neither the frame colour nor
    // a pending keyboard report.
    if (isWindowSwitch(event->reason()) || !m_entered) return;
    m_entered = false;
    guarded("Exit", [&] {
        m_panelColor = syscolor::BtnFace;
        m_dragging = false;
        update();
        // A pending arrow-key selection is reported before OnExit, so the owner has heard of it
        // when it handles the exit.
        if (m_kbdMouse) {
            reportKeyboardSelection();
            m_kbdMouse = false;
        }
        if (OnExit) OnExit(this);
    });
}

void KikanPanelBase::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Redraw() chooses between normal and disabled colours by isEnabled(), so a change of that
    // state has to run it.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        guarded("Changed", [&] { Redraw(); });
}

}  // namespace controls
