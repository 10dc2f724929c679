/*
 * A combo box whose drop-down is a check list and whose panel shows the checked items as text or
 * as a count. m_checkOrder, the item indexes in the order they were ticked, is what the display is
 * built from; the list's check marks are kept in step with it, and m_updatingChecks mutes
 * itemChanged while code sets marks in bulk. Changes end in showDisplayText, which rebuilds the
 * text the panel paints. DropDown sizes and opens the popup, and hiding the popup leads to
 * closedUp through its hideEvent. User handlers are called through raise.
 */
#include "controls/TxCheckedComboBox.h"

#include "controls/colorvalue.h"
#include "core/messages.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

namespace controls {

namespace {

// Scales a 96 dpi length and drops the fraction: 25 at 120 dpi gives 31. The product is formed in
// long long so it cannot overflow int, and a dpi of zero or less leaves the value as it is.
int scaledFor(const QWidget* w, int value) {
    const int dpi = w->logicalDpiX();
    if (dpi <= 0 || dpi == 96) return value;
    return static_cast<int>(static_cast<long long>(value) * dpi / 96);
}

// "%d" becomes the count and "%%" a per cent sign; any other text stays as written, so that a
// format from the resources can never read what is not there.
QString formatCount(const QString& format, int count) {
    QString out;
    for (int i = 0; i < format.size(); ++i) {
        // A pair is used up whole, so "%%d" gives "%d" and not a number. A per cent sign at the
        // very end has no partner and is copied.
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'd') {
                out += QString::number(count);
                ++i;
                continue;
            }
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

}  // namespace

// ---- the parts

// The display panel: a sunken single border, the display text left-aligned.
class TxCheckedComboBox::Display : public QWidget {
public:
    explicit Display(TxCheckedComboBox* owner) : QWidget(owner), m_owner(owner) {
        setFocusPolicy(Qt::NoFocus);
        // Qt no longer erases the background, so paintEvent has to cover the whole rectangle
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = palette();
        QColor back = Qt::white;
        QColor text = pal.color(QPalette::WindowText);
        if (!m_owner->isEnabled()) {
            // Disabled wins over entered, so a disabled control is never drawn highlighted.
            text = qColorFromColorValue(syscolor::GrayText, pal);
        } else if (m_owner->m_entered) {
            // Uses m_entered and not hasFocus(), so the highlight stays while the open list holds
            // the keyboard.
            back = qColorFromColorValue(syscolor::Highlight, pal);
            text = Qt::white;
        }
        p.fillRect(rect(), Qt::white);
        const QRect r = rect();
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(pal.color(QPalette::Shadow));
        p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
        p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
        // The button is a child lying on this panel, so its width is kept free of text. A panel
        // 120 wide with a button of 16 leaves a highlight area of 120 - 4 - 16 = 100.
        const QWidget* button = m_owner->DropDownButton();
        const int buttonWidth = button ? button->width() : 0;
        QRect textRect = r.adjusted(2, 2, -2 - buttonWidth, -2);
        p.fillRect(textRect, back);
        p.setPen(text);
        p.setFont(m_owner->font());
        p.drawText(textRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   m_owner->m_displayText);
    }
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            if (!m_owner->hasFocus()) m_owner->setFocus(Qt::MouseFocusReason);
            m_owner->update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        // Qt sends the release to the widget that got the press, even when the mouse has left it,
        // so the position is checked as well.
        const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        m_pressed = false;
        if (click) m_owner->panelClicked();
    }

private:
    TxCheckedComboBox* m_owner;
    bool m_pressed = false;
};

// The drop-down button, painted after its current picture.
class TxCheckedComboBox::Button : public QWidget {
public:
    explicit Button(TxCheckedComboBox* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = palette();
        const QString& picture = m_owner->m_picture;
        const bool gray = picture == QLatin1String("DROPDOWN_GRAY");
        const bool hot = picture == QLatin1String("DROPDOWN_HOT");
        const bool pressed = picture == QLatin1String("DROPDOWN_PRESS");
        QColor face = pal.color(QPalette::Button);
        if (hot) face = face.lighter(112);
        if (pressed) face = face.darker(110);
        const QRect r = rect();
        p.fillRect(r, face);
        p.setPen(pressed ? pal.color(QPalette::Dark) : pal.color(QPalette::Light));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(pressed ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        if (hot) {
            p.setPen(pal.color(QPalette::Highlight));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        // The arrow: a small triangle pointing down.
        const int a = std::max(2, r.width() / 4);
        const QPointF c = QRectF(r).center() + (pressed ? QPointF(1, 1) : QPointF(0, 0));
        const QPointF tri[3] = {QPointF(c.x() - a, c.y() - a / 2.0), QPointF(c.x() + a, c.y() - a / 2.0),
                                QPointF(c.x(), c.y() + a / 2.0)};
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(gray ? pal.color(QPalette::Disabled, QPalette::Text) : pal.color(QPalette::ButtonText));
        p.drawPolygon(tri, 3);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Accepting keeps the press from passing up to the panel, where it would count as a panel
        // click too.
        e->accept();
        if (e->button() == Qt::LeftButton) m_pressed = true;
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton) return;
        const bool click = m_pressed && rect().contains(e->position().toPoint());
        m_pressed = false;
        m_owner->buttonReleased(click);
    }
    void enterEvent(QEnterEvent*) override {
        // Hover pictures apply while the list is closed; an open list keeps the pressed picture
        // until closedUp resets it.
        if (!m_owner->DroppedDown() && m_owner->isEnabled()) m_owner->setPicture("DROPDOWN_HOT");
    }
    void leaveEvent(QEvent*) override {
        if (!m_owner->DroppedDown() && m_owner->isEnabled()) m_owner->setPicture("DROPDOWN_NORMAL");
    }

private:
    TxCheckedComboBox* m_owner;
    bool m_pressed = false;
};

// The drop-down window: a borderless popup holding the check list. A press outside closes it and
// goes no further, so the click on the drop-down button that closes the list never reopens it.
class TxCheckedComboBox::Popup : public QFrame {
public:
    explicit Popup(TxCheckedComboBox* owner) : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint), m_owner(owner) {
        setAttribute(Qt::WA_NoMouseReplay);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        setAutoFillBackground(true);
        QPalette pal = palette();
        // The automatic fill uses the Window role, so giving it the Base colour makes the margin
        // round the list match the list.
        pal.setColor(QPalette::Window, pal.color(QPalette::Base));
        setPalette(pal);
    }
    void open(const QRect& geometry) {
        setGeometry(geometry);
        show();
    }

protected:
    void hideEvent(QHideEvent* e) override {
        QFrame::hideEvent(e);
        // Escape, a press outside and CloseUp all pass here, so the work after closing sits in one
        // place.
        m_owner->closedUp();
    }

private:
    TxCheckedComboBox* m_owner;
};

// ---- construction

TxCheckedComboBox::TxCheckedComboBox(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    resize(scaledFor(this, 120), scaledFor(this, 20));
    m_dropDownWidth = width();
    m_display = new Display(this);
    m_button = new Button(this, m_display);

    m_popup = new Popup(this);
    m_list = new QListWidget(m_popup);
    m_list->setFrameShape(QFrame::NoFrame);
    // The window's height follows the lines, not the list's own least size.
    m_list->setMinimumSize(1, 1);
    m_list->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list has the keyboard while open, so Tab, Enter and Escape arrive there and not in this
    // control's keyPressEvent.
    m_list->installEventFilter(this);
    m_popup->layout()->addWidget(m_list);
    m_selectAllAction = new QAction(m_capSelectAll, m_list);
    m_deSelectAllAction = new QAction(m_capDeSelectAll, m_list);
    m_list->addAction(m_selectAllAction);
    m_list->addAction(m_deSelectAllAction);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_selectAllAction, &QAction::triggered, this, [this] { SelectAll(); });
    connect(m_deSelectAllAction, &QAction::triggered, this, [this] { DeSelectAll(); });
    // This signal also fires when code sets a check mark, which is why bulk changes raise
    // m_updatingChecks first.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { itemChanged(item); });

    showDisplayText();
    layoutParts();
}

TxCheckedComboBox::~TxCheckedComboBox() {
    // The popup reports its hiding to us: it must not outlive our members.
    m_destroying = true;
    if (m_popup) {
        // Hiding an open popup calls closedUp right away; with m_destroying set, that returns
        // before moving the focus or raising OnCloseUp.
        m_popup->hide();
        delete m_popup;
        m_popup = nullptr;
    }
}

QWidget* TxCheckedComboBox::DropDownButton() const { return m_button; }
QWidget* TxCheckedComboBox::DisplayPanel() const { return m_display; }
QWidget* TxCheckedComboBox::DropDownWindow() const { return m_popup; }
bool TxCheckedComboBox::DroppedDown() const { return m_popup && m_popup->isVisible(); }

// Calls a user handler and lets no exception out; being noexcept, it would end the program if one
// escaped. The error is shown with the event's name. An exception not derived from std::exception,
// or one with an empty what(), gets the general message. If showing the error throws as well, the
// text goes to stderr.
void TxCheckedComboBox::raise(const TNotifyEvent& handler, QObject* sender, const char* method) noexcept {
    if (!handler) return;
    std::string text;
    try {
        handler(sender);
        return;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    if (text.empty()) text = "予期しないエラーが発生しました。";
    const std::string source = std::string("TxCheckedComboBox.") + method;
    try {
        ui::showError(text, source);
    } catch (...) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), text.c_str());
    }
}

// ---- items and checks

void TxCheckedComboBox::setItems(const QStringList& items) {
    m_items = items;
    if (m_sorted) m_items.sort(Qt::CaseInsensitive);
    reloadItems();
}

void TxCheckedComboBox::addItem(const QString& item) {
    if (m_sorted) {
        // The search needs a list already sorted by this same comparison. A new item goes behind
        // its equals: "b" added to "a", "B", "c" lands at index 2.
        auto at = std::upper_bound(m_items.begin(), m_items.end(), item, [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        m_items.insert(at, item);
    } else {
        m_items.append(item);
    }
    reloadItems();
}

void TxCheckedComboBox::clearItems() {
    m_items.clear();
    reloadItems();
}

void TxCheckedComboBox::setSorted(bool value) {
    m_sorted = value;
    // The sort is done in place, so turning sorting off later keeps the sorted order.
    if (value) m_items.sort(Qt::CaseInsensitive);
    reloadItems();
}

// Rebuilds the list and drops all checks, because the indexes in m_checkOrder could now mean other
// items. Adding a single item therefore clears the selection too, and OnChange is not raised for
// it.
void TxCheckedComboBox::reloadItems() {
    m_updatingChecks = true;
    m_list->clear();
    m_checkOrder.clear();
    // The check order is already empty here, so the display falls back to the empty value whatever
    // items follow.
    showDisplayText();
    for (const QString& text : m_items) {
        auto* item = new QListWidgetItem(text, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_updatingChecks = false;
}

QString TxCheckedComboBox::itemText(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : QString();
}

bool TxCheckedComboBox::Checked(int index) const {
    return std::find(m_checkOrder.begin(), m_checkOrder.end(), index) != m_checkOrder.end();
}

// Joins the names in the order they were ticked: ticking the third and then the first of a, b, c
// gives "c,a".
QString TxCheckedComboBox::CheckedText() const {
    QStringList parts;
    for (int index : m_checkOrder) parts << itemText(index);
    return parts.join(u',');
}

void TxCheckedComboBox::itemChanged(QListWidgetItem* item) {
    if (m_updatingChecks || !item) return;
    const int index = m_list->row(item);
    if (index < 0) return;
    if (item->checkState() == Qt::Checked) {
        // Single choice: the other marks are removed with itemChanged muted, since each removal
        // would otherwise come back here and raise the events again. With item 1 ticked, ticking
        // item 3 takes the order from {1} through {} to {3}.
        if (!m_multiSelect) {
            m_updatingChecks = true;
            for (int i = 0; i < m_list->count(); ++i)
                if (i != index) m_list->item(i)->setCheckState(Qt::Unchecked);
            m_updatingChecks = false;
            m_checkOrder.clear();
        }
        // The signal also reports changes other than the check mark, so an index already recorded
        // is not added twice.
        if (!Checked(index)) m_checkOrder.push_back(index);
    } else {
        m_checkOrder.erase(std::remove(m_checkOrder.begin(), m_checkOrder.end(), index), m_checkOrder.end());
    }
    showDisplayText();
    // Raised after the order and the text are up to date, so handlers read the new state.
    // OnClickCheck belongs to single ticks; the bulk methods raise OnChange alone.
    raise(OnChange, this, "Change");
    raise(OnClickCheck, this, "ClickCheck");
}

void TxCheckedComboBox::SelectAll() {
    if (!m_multiSelect) return;
    m_updatingChecks = true;
    // The earlier tick order is given up: after this the order is simply the list order.
    m_checkOrder.clear();
    for (int i = 0; i < m_list->count(); ++i) {
        m_list->item(i)->setCheckState(Qt::Checked);
        m_checkOrder.push_back(i);
    }
    m_updatingChecks = false;
    showDisplayText();
    raise(OnChange, this, "Change");
}

// Works in single choice as well, unlike SelectAll, and raises OnChange once even when nothing was
// checked.
void TxCheckedComboBox::DeSelectAll() {
    m_updatingChecks = true;
    m_checkOrder.clear();
    for (int i = 0; i < m_list->count(); ++i) m_list->item(i)->setCheckState(Qt::Unchecked);
    m_updatingChecks = false;
    showDisplayText();
    raise(OnChange, this, "Change");
}

// ---- display

void TxCheckedComboBox::showDisplayText() {
    QString text;
    if (m_dispStyle == dsItems) {
        if (m_checkOrder.empty()) {
            text = m_emptyValue;
        } else if (m_sortDisplay) {
            // Sorts a copy, so m_checkOrder keeps the tick order that CheckedText reports. Ticks
            // {2, 0} on a, b, c show "a,c" here and "c,a" without m_sortDisplay.
            std::vector<int> ordered = m_checkOrder;
            std::sort(ordered.begin(), ordered.end());
            QStringList parts;
            for (int index : ordered) parts << itemText(index);
            text = parts.join(u',');
        } else {
            text = CheckedText();
        }
    } else {
        // A single checked item is shown by name; the format serves two or more, so "%d items"
        // with three checks shows "3 items".
        const int count = CheckedCount();
        if (count == 0)
            text = m_emptyValue;
        else if (count == 1)
            text = CheckedText();
        else
            text = formatCount(m_kensuValueFormat, count);
    }
    m_displayText = text;
    if (m_display) m_display->update();
}

void TxCheckedComboBox::setEmptyValue(const QString& value) {
    m_emptyValue = value;
    showDisplayText();
}

void TxCheckedComboBox::setSortDisplay(bool value) {
    m_sortDisplay = value;
    showDisplayText();
}

void TxCheckedComboBox::setDispStyle(TCHBDispStyle value) {
    m_dispStyle = value;
    showDisplayText();
}

void TxCheckedComboBox::setKensuValueFormat(const QString& format) {
    m_kensuValueFormat = format;
    showDisplayText();
}

void TxCheckedComboBox::setColumns(int value) {
    // Read at the next DropDown; a value below 2 means one column.
    m_columns = value;
}

void TxCheckedComboBox::setDropDownLines(int value) {
    // A value outside 1 to 20 is ignored and the old one stays.
    if (value < 1 || value > 20) return;
    m_dropDownLines = value;
}

void TxCheckedComboBox::setMultiSelect(bool value) {
    // Marks already set are not touched; the next item ticked in single choice removes the others.
    m_multiSelect = value;
    m_selectAllAction->setEnabled(value);
}

void TxCheckedComboBox::setPicture(const char* name) {
    const QString picture = QString::fromLatin1(name);
    if (picture == m_picture) return;
    m_picture = picture;
    if (m_button) m_button->update();
}

void TxCheckedComboBox::layoutParts() {
    const int h = fontMetrics().height() + 8;
    // setFixedHeight can bring resizeEvent and so this method again; the test ends that loop once
    // the height fits.
    if (height() != h) setFixedHeight(h);
    m_display->setGeometry(rect());
    // A font height of 15 gives h = 23 and a button side of 19; in a control 120 wide the button
    // starts at 120 - 2 - 19 = 99.
    const int side = std::max(0, h - 4);
    m_button->setGeometry(m_display->width() - 2 - side, 2, side, side);
    m_display->update();
}

// ---- opening and closing

void TxCheckedComboBox::DropDown() {
    setPicture("DROPDOWN_PRESS");
    setFocus(Qt::OtherFocusReason);
    if (m_list->count() == 0) return;
    raise(OnClick, this, "Click");

    // Counted after OnClick, so a handler that refills the items still gets a popup of the right
    // size.
    const int count = m_list->count();
    // One column shows all items up to m_dropDownLines. Several columns ignore that limit: 10
    // items in 3 columns take 10 / 3 + 1 = 4 lines.
    int lines = m_dropDownLines;
    if (m_columns < 2)
        lines = std::min(lines, count);
    else
        lines = count / m_columns + 1;
    // The lower bound matters when the OnClick handler emptied the list, the upper one for long
    // lists in columns: 100 items in 2 columns give 51, cut to 20.
    lines = std::clamp(lines, 1, 20);
    m_lastLines = lines;

    m_selectAllAction->setText(m_capSelectAll);
    m_deSelectAllAction->setText(m_capDeSelectAll);
    m_popup->setFont(font());
    // Measured after the popup's font is set, as the row height depends on it. Without rows the
    // hint is -1, so at least 1 is used.
    const int itemHeight = std::max(1, m_list->sizeHintForRow(0));
    const int popupWidth = std::max(width(), m_dropDownWidth);
    // The 4 is the frame line and the layout margin, 1 each, at top and bottom. Five rows of 18
    // give 94.
    const int popupHeight = itemHeight * lines + 4;
    if (m_columns >= 2) {
        m_list->setFlow(QListView::TopToBottom);
        m_list->setWrapping(true);
        m_list->setGridSize(QSize((popupWidth - 4) / m_columns, itemHeight));
    } else {
        m_list->setFlow(QListView::TopToBottom);
        m_list->setWrapping(false);
        // An empty size removes the grid left by an earlier opening with columns.
        m_list->setGridSize(QSize());
    }
    const QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
    int top = bottomLeft.y();
    if (const QScreen* s = screen()) {
        const int screenBottom = s->geometry().y() + s->geometry().height();
        // Opens above the control when less than 20 pixels would remain below. With the screen
        // ending at 1080, the control's bottom at 1000 and its height 23, a popup of 94 would
        // reach 1094, so its top becomes 1000 - 94 - 23 = 883.
        if (top + popupHeight > screenBottom - 20) top = bottomLeft.y() - popupHeight - height();
    }
    m_popup->open(QRect(bottomLeft.x(), top, popupWidth, popupHeight));
    // focusOutEvent takes this reason as staying inside the control, so OnExit is not raised.
    m_list->setFocus(Qt::PopupFocusReason);
    update();
}

void TxCheckedComboBox::CloseUp() {
    if (DroppedDown()) m_popup->hide();
}

void TxCheckedComboBox::closedUp() {
    setPicture(isEnabled() ? "DROPDOWN_NORMAL" : "DROPDOWN_GRAY");
    if (m_destroying) return;
    update();
    // m_entered is still set when the list had the focus, so taking it back does not raise OnEnter
    // again.
    if (!hasFocus()) setFocus(Qt::PopupFocusReason);
    raise(OnCloseUp, m_popup, "CloseUp");
}

void TxCheckedComboBox::buttonReleased(bool click) {
    if (!click) return;
    DropDown();
    // Raised once DropDown has returned, so the handler finds the list already open if there was
    // one to show. F4 keeps the same order.
    raise(OnButtonClick, m_button, "ButtonClick");
}

void TxCheckedComboBox::panelClicked() {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    raise(OnPanelClick, this, "PanelClick");
}

// ---- keys, focus and state

bool TxCheckedComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries this modifier and would otherwise fail the test for no
        // modifiers below.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        int move = 0;  // 1 next, -1 previous control
        if (key->key() == Qt::Key_Escape) {
            CloseUp();
            return true;
        }
        // Enter leaves the control like Tab. Shift+Tab may arrive as Backtab or as Tab with Shift,
        // so both are taken.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            mods == Qt::NoModifier)
            move = 1;
        else if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && mods == Qt::ShiftModifier))
            move = -1;
        if (move != 0) {
            CloseUp();
            // The focus has to be back on this control first, because the step to the next or
            // previous one starts from the focused widget.
            setFocus(Qt::OtherFocusReason);
            focusNextPrevChild(move > 0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TxCheckedComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4) {
        event->accept();
        DropDown();
        raise(OnButtonClick, m_button, "ButtonClick");
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An accepted Enter does not travel up to a dialog, where it would press the default
        // button.
        event->accept();
        focusNextPrevChild(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {
// Another window or the control's own list taking the keyboard does not leave the control.
bool isWindowSwitch(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}
}  // namespace

void TxCheckedComboBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Coming back from another window or from the list does not enter again.
    if (m_entered) return;
    // Set before the event is raised, so a handler that moves the focus meets the new state.
    m_entered = true;
    raise(OnEnter, this, "Enter");
    // This also repaints the panel, which brings up the entered colours; focusOutEvent uses it to
    // remove them.
    layoutParts();
}

void TxCheckedComboBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (isWindowSwitch(event->reason()) || !m_entered) return;
    m_entered = false;
    raise(OnExit, this, "Exit");
    layoutParts();
}

void TxCheckedComboBox::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_button->setEnabled(isEnabled());
        m_display->setEnabled(isEnabled());
        setPicture(isEnabled() ? "DROPDOWN_NORMAL" : "DROPDOWN_GRAY");
        layoutParts();
    } else if (event->type() == QEvent::FontChange) {
        layoutParts();
    }
}

void TxCheckedComboBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Just the width is free to change; layoutParts puts the height back to what the font asks
    // for.
    layoutParts();
}

void TxCheckedComboBox::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layoutParts();
}

}  // namespace controls
