/*
 * Builds the edit from child widgets (two drop-downs, six number fields and their captions) and
 * keeps the last value read or assigned in m_value. Setters change an option, then go through
 * layoutParts, rebuildEraList or applyColors, and where needed showValue writes m_value back into
 * the parts. Typed text reaches m_value only through readParts, which checks it, clamps it and
 * shows it again. Key, mouse and focus events of the parts pass through eventFilter to the virtual
 * Part methods, while entering and leaving the control as a whole is decided in onFocusChanged.
 * Mistakes end in report, which does not return.
 */
#include "controls/TZelmarExDateEdit.h"

#include "controls/editsupport.h"
#include "controls/silentabort.h"
#include "controls/tcolor.h"
#include "core/messages.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <qdrawutil.h>
#include <algorithm>
#include <cstdio>

namespace controls {
namespace {

const Date kFloorDate = *Date::fromYmd(1873, 1, 1);
const Date kEmptyDate = kFloorDate.addDays(-1);  // 1872-12-31: no value, no bound
// Serves as the end of the newest era while restrictEraTable places MinDate; a MaxDate on or after
// it cuts no era.
const Date kTableEnd = *Date::fromYmd(2101, 1, 1);

// Takes "year/month/day". Text that does not parse leaves zeros, and parts that form no valid date
// give the default Date instead of an error.
Date dateOfText(const char* ymd) {
    int y = 0, m = 0, d = 0;
    std::sscanf(ymd, "%d/%d/%d", &y, &m, &d);
    return Date::fromYmd(y, m, d).value_or(Date{});
}

// The period of a drop-down item as the owner wants it painted.
class PartItemDelegate : public QStyledItemDelegate {
public:
    PartItemDelegate(const TZelmarExDateEdit* owner, QObject* parent) : QStyledItemDelegate(parent), m_owner(owner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // AutoSelect starts on and FocusedColor starts white, so the standard painting applies
        // until the owner has turned AutoSelect off and also chosen another colour.
        if (m_owner->AutoSelect() || m_owner->FocusedColor() == QColor(Qt::white)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->fillRect(option.rect, selected ? m_owner->FocusedColor() : m_owner->Color());
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data().toString());
    }

private:
    // Not owned. The delegate is a child of its drop-down, which is itself a child of this edit.
    const TZelmarExDateEdit* m_owner;
};

}  // namespace

// ---- label ----

TZelmarExDateEditLabel::TZelmarExDateEditLabel(TZelmarExDateEdit* owner, const QString& caption)
    : QWidget(owner), m_owner(owner), m_caption(caption), m_color(colorFromTColor(15000804)) {
    setFocusPolicy(Qt::NoFocus);
}

void TZelmarExDateEditLabel::setCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void TZelmarExDateEditLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

// The background goes first because the frame and the text are drawn over it. Bold and italic are
// dropped from a copy of the font, so a bold control still has plain captions.
void TZelmarExDateEditLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_color);
    if (m_owner) qDrawShadePanel(&p, rect(), palette(), false, 1);
    QFont f = font();
    f.setBold(false);
    f.setItalic(false);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}

// ---- date edit ----

TZelmarExDateEdit::TZelmarExDateEdit(QWidget* parent) : QWidget(parent) {
    // The control is no tab stop itself; the focus it receives goes on to its first part.
    setFocusPolicy(Qt::NoFocus);
    // All three start at the "nothing set" marker and not at the default Date, because clamp,
    // showValue and the era restriction compare against kEmptyDate.
    m_value = m_minDate = m_maxDate = kEmptyDate;
    m_color = Qt::white;
    m_labelColor = colorFromTColor(15000804);
    m_disableColor = colorFromTColor(clGrayText, palette());
    m_disableFontColor = Qt::white;
    m_focusedColor = Qt::white;
    m_dialogCaption = QStringLiteral("日付時刻入力");
    // The order matters: rebuildEraList and layoutParts both work on the widgets made here, and
    // the focus signal is connected last, when the parts its handler reaches exist.
    createParts();
    rebuildEraList();
    layoutParts(true);
    m_appSignals.connect(&QApplication::focusChanged, [this](QWidget* old, QWidget* now) { onFocusChanged(old, now); });
}

// Qt's default Tab order is the order of creation, so the parts are made in the order in which the
// user walks through them: era, year, month, day, AM/PM, hour, minute, second.
void TZelmarExDateEdit::createParts() {
    auto makeCombo = [this]() {
        auto* c = new QComboBox(this);
        c->setEditable(false);
        c->setItemDelegate(new PartItemDelegate(this, c));
        applyImeMode(c, imDisable);
        c->installEventFilter(this);
        // QComboBox emits activated only for a choice made by the user. setCurrentIndex calls in
        // showValue, clearParts or rebuildEraList therefore raise no OnChange, and PartKeyDown has
        // to call PartChange itself after Delete.
        connect(c, &QComboBox::activated, this, [this, c](int) {
            runHandler("TZelmarExDateEdit.PartChange", [&] {
                PartChange(c);
                PartClick(c);
            });
        });
        return c;
    };
    auto makeNumber = [this](Part which) {
        auto* e = new QLineEdit(this);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setMaxLength(2);
        applyImeMode(e, imDisable);
        e->installEventFilter(this);
        // Unlike activated, textChanged also fires when code changes the text, so OnChange runs as
        // well while showValue or clearParts rewrites a number.
        connect(e, &QLineEdit::textChanged, this, [this, e](const QString&) {
            runHandler("TZelmarExDateEdit.PartChange", [&] { PartChange(e); });
        });
        m_numbers[which] = e;
        return e;
    };
    static const char* const captions[6] = {"年", "月", "日", "時", "分", "秒"};
    m_era = makeCombo();
    makeNumber(ptYear);
    m_labels[0] = new TZelmarExDateEditLabel(this, QString::fromUtf8(captions[0]));
    makeNumber(ptMonth);
    m_labels[1] = new TZelmarExDateEditLabel(this, QString::fromUtf8(captions[1]));
    makeNumber(ptDay);
    m_labels[2] = new TZelmarExDateEditLabel(this, QString::fromUtf8(captions[2]));
    m_ampm = makeCombo();
    m_ampm->addItems({QStringLiteral("午前"), QStringLiteral("午後")});
    m_ampm->setCurrentIndex(-1);
    makeNumber(ptHour);
    m_labels[3] = new TZelmarExDateEditLabel(this, QString::fromUtf8(captions[3]));
    makeNumber(ptMinute);
    m_labels[4] = new TZelmarExDateEditLabel(this, QString::fromUtf8(captions[4]));
    makeNumber(ptSecond);
    m_labels[5] = new TZelmarExDateEditLabel(this, QString::fromUtf8(captions[5]));
}

QWidget* TZelmarExDateEdit::part(Part which) const {
    if (which == ptEra) return m_era;
    if (which == ptAmpm) return m_ampm;
    return m_numbers[which];
}

// Null for ptEra and ptAmpm, whose slots in m_numbers are never filled.
QLineEdit* TZelmarExDateEdit::numberPart(Part which) const { return m_numbers[which]; }

TZelmarExDateEditLabel* TZelmarExDateEdit::label(int index) const {
    return index >= 1 && index <= 6 ? m_labels[index - 1] : nullptr;
}

// These tests compare enum positions: the styles with a date come first, up to desYear, and the
// time-only styles come last, from desHourMinuteSecond on. A new style has to be placed so that
// these ranges, and those in isPartShown, still hold.
bool TZelmarExDateEdit::hasDateParts() const { return m_editStyle <= desYear; }
bool TZelmarExDateEdit::hasTimeParts() const { return m_editStyle <= desYearMonthDayH || m_editStyle >= desHourMinuteSecond; }

bool TZelmarExDateEdit::isPartShown(Part which) const {
    switch (which) {
    case ptEra: return m_editGengo && hasDateParts();
    case ptYear: return hasDateParts();
    case ptMonth: return m_editStyle <= desYearMonth;
    case ptDay: return m_editStyle <= desYearMonthDay;
    case ptAmpm: return m_editAmpm && hasTimeParts();
    case ptHour: return hasTimeParts();
    case ptMinute:
        return m_editStyle == desYearMonthDayHMS || m_editStyle == desYearMonthDayHM || m_editStyle == desHourMinuteSecond ||
               m_editStyle == desHourMinute;
    case ptSecond: return m_editStyle == desYearMonthDayHMS || m_editStyle == desHourMinuteSecond;
    }
    return false;
}

QStringList TZelmarExDateEdit::eraItems() const {
    QStringList items;
    for (int i = 0; i < m_era->count(); ++i) items << m_era->itemText(i);
    return items;
}

// Whichever list is returned runs from newest to oldest, which showValue relies on when it takes
// the first era that has begun. The built-in list is made once and shared by all instances.
const std::vector<TZelmarExDateEdit::Era>& TZelmarExDateEdit::eras() const {
    if (usesTable()) return m_restricted;
    // The system's Japanese calendar: the built-in eras, newest first.
    static const std::vector<Era> system = [] {
        std::vector<Era> v;
        for (const TGengo2Rec& g : BuiltInGengoTable()) {
            Era e;
            e.name = QString::fromUtf8(g.Name);
            e.start = dateOfText(g.StartDate);
            e.offset = g.StartYear;
            v.push_back(e);
        }
        return v;
    }();
    return system;
}

// ---- properties ----

Date TZelmarExDateEdit::MinDate() const { return m_minDate == kEmptyDate ? Date{} : m_minDate; }
// The marker for "no bound" stays internal; callers get the default Date, the same value that
// unsets the bound when assigned.
Date TZelmarExDateEdit::MaxDate() const { return m_maxDate == kEmptyDate ? Date{} : m_maxDate; }

// A null date becomes the marker before the comparison, so unsetting an unset bound does nothing.
// The eras are narrowed first, then m_value is assigned again to be clamped and shown with the new
// list. Text typed since the last read is not part of m_value and gets replaced.
void TZelmarExDateEdit::setMinDate(Date date) {
    if (date.isNull()) date = kEmptyDate;
    if (date == m_minDate) return;
    m_minDate = date;
    restrictEraTable();
    setDateTime(m_value);
}

void TZelmarExDateEdit::setMaxDate(Date date) {
    if (date.isNull()) date = kEmptyDate;
    if (date == m_maxDate) return;
    m_maxDate = date;
    restrictEraTable();
    setDateTime(m_value);
}

// Passing true empties the parts and m_value, so a change of style drops the current value; an
// owner that wants to keep it must assign it again afterwards.
void TZelmarExDateEdit::setEditStyle(TZelmarExDateEditStyle style) {
    m_editStyle = style;
    layoutParts(true);
}

void TZelmarExDateEdit::setEditGengo(bool on) {
    m_editGengo = on;
    if (!on) setGengo(rsSeireki);
    layoutParts(false);
    showValue();
}

void TZelmarExDateEdit::setEditAmpm(bool on) {
    m_editAmpm = on;
    layoutParts(false);
    showValue();
}

void TZelmarExDateEdit::setGengo(TZelmarExRekiSet gengo) {
    if (gengo == m_gengo) return;
    // The parts are read in the calendar they were typed in.
    readParts();
    // Reached only if readParts did not abort, so a mistake in the input leaves the old calendar
    // in place. The list is rebuilt before showValue because the position of an era in it depends
    // on m_gengo. Without EditGengo the calendar is always rsSeireki.
    m_gengo = m_editGengo ? gengo : rsSeireki;
    rebuildEraList();
    layoutParts(false);
    showValue();
}

void TZelmarExDateEdit::setLabelColor(const QColor& color) {
    m_labelColor = color;
    for (auto* l : m_labels) l->setColor(color);
}

QString TZelmarExDateEdit::Label(int index) const {
    const TZelmarExDateEditLabel* l = label(index);
    return l ? l->caption() : QString();
}

void TZelmarExDateEdit::setLabel(int index, const QString& caption) {
    if (TZelmarExDateEditLabel* l = label(index)) {
        l->setCaption(caption);
        layoutParts(false);
    }
}

void TZelmarExDateEdit::setSpaceWidth(int pixels) {
    m_spaceWidth = pixels;
    layoutParts(false);
}

// layoutParts changes the maximum length of the year field, and QLineEdit cuts longer text: going
// to two digits turns "2024" into "20". showValue then writes the year from m_value again, "24"
// under rsSeireki.
void TZelmarExDateEdit::setYeardigit(TZelmarExYeardigitSet digits) {
    m_yeardigit = digits;
    layoutParts(false);
    showValue();
}

void TZelmarExDateEdit::setUseWarekiTable(bool on) {
    m_useWarekiTable = on;
    rebuildEraList();
}

void TZelmarExDateEdit::setDisableColor(const QColor& color) {
    m_disableColor = color;
    applyColors();
}

void TZelmarExDateEdit::setDisableFontColor(const QColor& color) {
    m_disableFontColor = color;
    applyColors();
}

void TZelmarExDateEdit::setColor(const QColor& color) {
    m_color = color;
    applyColors();
}

void TZelmarExDateEdit::setTabStop(bool on) {
    m_tabStop = on;
    setPartsFocusable(on);
}

// With ClickFocus the parts can still be entered with the mouse but are skipped by Tab.
void TZelmarExDateEdit::setPartsFocusable(bool on) {
    for (int p = ptEra; p <= ptSecond; ++p)
        part(static_cast<Part>(p))->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

// Replaces an earlier table completely and switches UseWarekiTable on. The full table stays in
// m_loaded, so a later change of MinDate or MaxDate can bring back eras that are cut now.
void TZelmarExDateEdit::SetWarekiTable(const TGengoArray& table) {
    m_useWarekiTable = true;
    m_loaded.clear();
    for (const TGengoRec& g : table) {
        Era e;
        e.name = QString::fromStdString(g.Name);
        e.start = g.StartDate;
        e.offset = g.YearOffset;
        m_loaded.push_back(e);
    }
    restrictEraTable();
}

// ---- era list ----

void TZelmarExDateEdit::restrictEraTable() {
    // With m_restricted empty, usesTable is false and eras falls back to the built-in list.
    if (m_loaded.empty()) {
        m_restricted.clear();
        rebuildEraList();
        return;
    }
    int first = 0, last = static_cast<int>(m_loaded.size()) - 1;
    // Bounds up to 1873-01-02 narrow nothing, which covers the unset marker too.
    const Date setFrom = kFloorDate.addDays(1);
    // The table is newest first, so MinDate fixes the last index to keep and MaxDate the first.
    // With eras starting 2019-05-01, 1989-01-08 and 1926-12-25, a MinDate of 1990-01-01 lies
    // between the first two starts and gives last = 1; a MaxDate of 2000-01-01 gives first = 1,
    // leaving only the second era.
    if (m_minDate > setFrom) {
        Date previous = kTableEnd;
        for (int i = 0; i < static_cast<int>(m_loaded.size()); ++i) {
            if (m_loaded[i].start <= m_minDate && m_minDate < previous) last = i;
            previous = m_loaded[i].start;
        }
    }
    if (m_maxDate > setFrom && m_maxDate < kTableEnd) {
        for (int i = 0; i < static_cast<int>(m_loaded.size()); ++i) {
            if (m_loaded[i].start <= m_maxDate) {
                first = i;
                break;
            }
        }
    }
    // Bounds that contradict each other, such as a MinDate in a later era than MaxDate, would give
    // an empty range; the whole table is kept then.
    if (first > last) first = 0, last = static_cast<int>(m_loaded.size()) - 1;
    m_restricted.assign(m_loaded.begin() + first, m_loaded.begin() + last + 1);
    rebuildEraList();
}

void TZelmarExDateEdit::rebuildEraList() {
    // An era still in the list stays chosen, so that a rebuilt list never changes the date the
    // parts show.
    const QString chosen = m_era->currentIndex() >= 0 ? m_era->currentText() : QString();
    m_era->clear();
    // The western calendar takes index 0 except under rsWareki. showValue and readParts both allow
    // for this shift of one between list items and eras().
    if (m_gengo != rsWareki) m_era->addItem(QStringLiteral("西暦"));
    int added = 0;
    for (const Era& e : eras()) {
        // Stops at the first era without a name instead of skipping it, so that list items and
        // eras() keep the same order without gaps. Of the built-in eras at most seven are listed.
        if (e.name.isEmpty() || (!usesTable() && added >= 7)) break;
        m_era->addItem(e.name);
        ++added;
    }
    // findText gives -1 for an era that is no longer listed, which leaves the drop-down without a
    // choice.
    m_era->setCurrentIndex(chosen.isEmpty() ? -1 : m_era->findText(chosen));
}

// ---- layout and colours ----

void TZelmarExDateEdit::layoutParts(bool clear) {
    m_inLayout = true;
    const QFontMetrics fm(font());
    const int R = 8 + fm.height();
    m_rowHeight = R;
    if (clear) clearParts();

    const int comboWidth = fm.horizontalAdvance(QStringLiteral("0000")) + 26;
    // Era years need two digits at most here, so rsWareki keeps the narrow field even with
    // yddigit4; rsBoth can hold a western year and gets the wide one.
    const bool year4 = m_yeardigit == yddigit4 && m_gengo != rsWareki;
    const int yearWidth = year4 ? fm.horizontalAdvance(QStringLiteral("0000")) + 20 : fm.horizontalAdvance(QStringLiteral("00")) + 16;
    const int numberWidth = fm.horizontalAdvance(QStringLiteral("00")) + 16;
    m_numbers[ptYear]->setMaxLength(year4 ? 4 : 2);

    auto hide = [](QWidget* w) {
        w->resize(0, w->height());
        w->setVisible(false);
    };
    auto labelOf = [this](Part p) -> TZelmarExDateEditLabel* {
        switch (p) {
        case ptYear: return m_labels[0];
        case ptMonth: return m_labels[1];
        case ptDay: return m_labels[2];
        case ptHour: return m_labels[3];
        case ptMinute: return m_labels[4];
        case ptSecond: return m_labels[5];
        default: return nullptr;
        }
    };
    for (int p = ptEra; p <= ptSecond; ++p) {
        const Part which = static_cast<Part>(p);
        if (!isPartShown(which)) {
            hide(part(which));
            if (auto* l = labelOf(which)) hide(l);
        }
    }
    const bool tightLabels = m_editStyle == desYearMonth || m_editStyle == desYear;
    int rowRight[2] = {0, 0};
    // Places the number parts of one row from x; returns the right edge of the last label.
    auto placeNumbers = [&](std::initializer_list<Part> parts, int x, int top) {
        int right = x;
        for (Part p : parts) {
            if (!isPartShown(p)) continue;
            QWidget* w = part(p);
            const int width = p == ptYear ? yearWidth : numberWidth;
            w->setGeometry(x, top, width, R);
            w->setVisible(true);
            TZelmarExDateEditLabel* l = labelOf(p);
            const int labelWidth = fm.horizontalAdvance(l->caption()) + 14;
            // In the two short styles the caption starts 2 pixels inside its field; in the others
            // it starts right at the field's edge.
            const int labelLeft = x + width - (tightLabels ? 2 : 0);
            l->setGeometry(labelLeft, top, labelWidth, R);
            l->setVisible(true);
            right = labelLeft + labelWidth;
            // The next field overlaps the caption by 3 pixels. With a field 30 wide and a caption
            // 28 wide, the caption ends at 58 and the next field starts at 55.
            x = right - 3;
        }
        return right;
    };

    int dayRight = 0;
    if (hasDateParts()) {
        int x = 0;
        if (isPartShown(ptEra)) {
            m_era->setGeometry(0, 0, comboWidth, R);
            m_era->setVisible(true);
            x = comboWidth - 2;
        }
        dayRight = placeNumbers({ptYear, ptMonth, ptDay}, x, 0);
        rowRight[0] = dayRight;
    }
    int height = R;
    if (hasTimeParts()) {
        int x = 0, top = 0, row = 0;
        if (hasDateParts()) {
            // Zero or more puts the time on the date's row with that gap. A negative SpaceWidth
            // puts it on a second row, with its absolute value as the vertical gap: for R = 24 and
            // -6, top is 30 and the height 54.
            if (m_spaceWidth >= 0) {
                x = dayRight + m_spaceWidth;
            } else {
                top = R - m_spaceWidth;
                height = 2 * R - m_spaceWidth;
                row = 1;
            }
        }
        if (isPartShown(ptAmpm)) {
            m_ampm->setGeometry(x, top, comboWidth, R);
            m_ampm->setVisible(true);
            x += comboWidth - 2;
        }
        rowRight[row] = std::max(rowRight[row], placeNumbers({ptHour, ptMinute, ptSecond}, x, top));
    }
    // The parts' frames lie over the labels they touch.
    for (int p = ptEra; p <= ptSecond; ++p) part(static_cast<Part>(p))->raise();
    setFixedSize(std::max(rowRight[0], rowRight[1]), height);
    m_inLayout = false;
    applyColors();
}

// layoutParts has already fixed the size, so the current size is the only one to offer to a
// layout.
QSize TZelmarExDateEdit::sizeHint() const { return size(); }

// The colours are set for several roles because edits and drop-downs draw from different ones, and
// setColor without a group covers the disabled state too, so a disabled part shows DisableColor
// and DisableFontColor instead of the style's grey.
void TZelmarExDateEdit::paintPart(QWidget* w, const QColor& background) {
    QPalette pal = w->palette();
    const QColor text = w->isEnabled() ? palette().color(QPalette::Active, QPalette::Text) : m_disableFontColor;
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window}) pal.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) pal.setColor(role, text);
    w->setPalette(pal);
}

void TZelmarExDateEdit::applyColors() {
    const bool enabled = isEnabled();
    m_era->setEnabled(enabled);
    m_ampm->setEnabled(enabled);
    const QColor background = enabled ? m_color : m_disableColor;
    paintPart(m_era, background);
    for (QLineEdit* e : m_numbers)
        if (e) paintPart(e, background);
    for (auto* l : m_labels) l->setColor(m_labelColor);
}

// ---- value ----

Date TZelmarExDateEdit::clamp(Date v) const {
    // "No value" must pass unchanged; it lies before any usable MinDate and would otherwise be
    // raised to it, turning an empty control into a filled one.
    if (v == kEmptyDate) return v;
    if (m_minDate != kEmptyDate && v < m_minDate) v = m_minDate;
    if (m_maxDate != kEmptyDate && v > m_maxDate) v = m_maxDate;
    return v;
}

// Forgets the value along with the texts. m_value must go too, or the next showValue would bring
// the old date back.
void TZelmarExDateEdit::clearParts() {
    m_era->setCurrentIndex(-1);
    m_ampm->setCurrentIndex(-1);
    for (QLineEdit* e : m_numbers)
        if (e) e->clear();
    m_value = kEmptyDate;
}

// Writes m_value into the parts and never reads them. An empty m_value writes no date, so callers
// that want blank fields use clearParts.
void TZelmarExDateEdit::showValue() {
    if (isPartShown(ptYear) && m_value >= kFloorDate) {
        const int y = m_value.year();
        if (m_gengo == rsWareki || m_gengo == rsBoth) {
            const std::vector<Era>& list = eras();
            // Starts at the oldest era, which is the fallback for a date before every start; the
            // loop then takes the newest era already begun.
            int index = static_cast<int>(list.size()) - 1;
            for (int i = 0; i < static_cast<int>(list.size()); ++i) {
                if (list[i].start <= m_value.dateOnly()) {
                    index = i;
                    break;
                }
            }
            if (index >= 0) {
                m_era->setCurrentIndex(index + (m_gengo == rsBoth ? 1 : 0));
                // The era's first year counts as 1: with an offset of 2019, 2024 is shown as 2024
                // - 2019 + 1 = 6. readParts does the reverse.
                m_numbers[ptYear]->setText(QString::number(y - list[index].offset + 1));
            }
        } else {
            m_era->setCurrentIndex(m_era->count() > 0 ? 0 : -1);
            m_numbers[ptYear]->setText(QString::number(m_yeardigit == yddigit2 ? y % 100 : y));
        }
        m_numbers[ptMonth]->setText(QString::number(m_value.month()));
        m_numbers[ptDay]->setText(QString::number(m_value.day()));
    }
    if (isPartShown(ptHour) && m_value.msecsOfDay() != 0) {
        int h = m_value.hour();
        if (m_editAmpm) {
            m_ampm->setCurrentIndex(h >= 12 ? 1 : 0);
            // The 12-hour form runs from 0 to 11, so 12:30 is shown as 午後 0:30 and 15:00 as 午後 3.
            if (h >= 12) h -= 12;
        }
        m_numbers[ptHour]->setText(QString::number(h));
        m_numbers[ptMinute]->setText(QString::number(m_value.minute()));
        m_numbers[ptSecond]->setText(QString::number(m_value.second()));
    }
}

// Keeps only the half of the value that the style can show: date styles lose the time, time-only
// styles move the time onto day 0. What is left after clamping must lie after day 0, otherwise the
// parts are cleared; in a time-only style without MinDate this includes 00:00.
void TZelmarExDateEdit::setDateTime(Date value) {
    try {
        Date v = value;
        const bool dates = isPartShown(ptYear), times = isPartShown(ptHour);
        if (dates && !times) v = value.dateOnly();
        else if (!dates && times) v = Date::fromSerial(0, value.msecsOfDay());
        v = clamp(v);
        if (Date{} < v) {
            m_value = v;
            showValue();
        } else {
            clearParts();
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        report(dateedit_msg::BadValue, nullptr);
    }
}

// Reading is not passive: readParts may rewrite the parts, move the focus, show a message or leave
// through an abort.
Date TZelmarExDateEdit::DateTime() {
    readParts();
    return Date{} < m_value ? m_value : Date{};
}

// Turns the parts into m_value in steps: collect the texts, handle empty input, check the time,
// convert the date, then clamp and show the result. Each call to report throws, so every later
// step can count on the earlier checks, and m_value keeps its old value when one of them fails.
void TZelmarExDateEdit::readParts() {
    if (!m_editGengo) m_era->setCurrentIndex(-1);
    const int thisYear = Date::today().year();
    auto textOf = [&](Part p) -> QString {
        if (isPartShown(p)) {
            if (p == ptEra || p == ptAmpm) {
                const QComboBox* c = p == ptEra ? m_era : m_ampm;
                return c->currentIndex() >= 0 ? c->currentText().trimmed() : QString();
            }
            return m_numbers[p]->text().trimmed();
        }
        // Parts the style hides get a neutral text, so the conversion below needs no special
        // cases: under desYearMonth, 2024 and 3 are read as 2024-03-01.
        switch (p) {
        case ptAmpm: return QStringLiteral("AM");
        case ptYear: {
            const int y = m_maxDate != kEmptyDate ? m_maxDate.year() : thisYear;
            return QString::number(m_yeardigit == yddigit2 ? y % 100 : y);
        }
        case ptMonth: case ptDay: return QStringLiteral("1");
        case ptHour: case ptMinute: case ptSecond: return QStringLiteral("0");
        default: return m_era->currentIndex() >= 0 ? m_era->currentText().trimmed() : QString();
        }
    };
    QString t[8];
    for (int p = ptEra; p <= ptSecond; ++p) t[p] = textOf(static_cast<Part>(p));

    // Only number parts count here. A chosen era or AM/PM with no numbers beside it is still empty
    // input, and with CanEmpty that choice is cleared as well.
    bool allEmpty = true;
    for (Part p : {ptYear, ptMonth, ptDay, ptHour, ptMinute, ptSecond})
        if (isPartShown(p) && !t[p].isEmpty()) allEmpty = false;
    if (allEmpty) {
        if (m_canEmpty) {
            clearParts();
            return;
        }
        report(dateedit_msg::AllEmpty, nullptr);
    }
    for (Part p : {ptEra, ptYear, ptMonth, ptDay, ptAmpm, ptHour, ptMinute, ptSecond}) {
        // An empty era alone is no gap: it stands for the first era.
        if (p == ptEra) continue;
        if (isPartShown(p) && t[p].isEmpty()) {
            // When the era is blank too, the focus goes there, since it stands before the numbers.
            QWidget* focus = isPartShown(ptEra) && t[ptEra].isEmpty() ? m_era : part(p);
            report(dateedit_msg::SomeEmpty, focus);
        }
    }

    // From here 0 means the western calendar and n means eras()[n - 1]. Under rsWareki the list
    // has no western entry, so its index is raised by one: the second item has index 1 and becomes
    // 2. An era left blank counts as index 0, which is the newest era under rsWareki and the
    // western calendar otherwise.
    int era = 0;
    if (m_editGengo) era = std::max(0, m_era->findText(t[ptEra]));
    if (m_gengo == rsWareki) ++era;

    int msecs = 0;
    if (isPartShown(ptHour)) {
        // With AM/PM chosen the hour may be 0 to 11, and 午後 adds 12. 午後 3:05:00 becomes hour 15,
        // and ((15 * 60 + 5) * 60 + 0) * 1000 = 54300000 milliseconds.
        const bool twelve = isPartShown(ptAmpm) && m_ampm->currentIndex() >= 0;
        const char* limit = twelve ? dateedit_msg::TimeLimit11 : dateedit_msg::TimeLimit23;
        bool okH = false, okM = false, okS = false;
        int h = t[ptHour].toInt(&okH), mi = t[ptMinute].toInt(&okM), s = t[ptSecond].toInt(&okS);
        if (!okH || !okM || !okS || h < 0 || mi < 0 || s < 0)
            report(dateedit_msg::BadTime, m_editAmpm ? static_cast<QWidget*>(m_ampm) : m_numbers[ptHour]);
        if (h > (twelve ? 11 : 23)) report(limit, m_numbers[ptHour]);
        if (mi > 59 || s > 59) report(limit, m_numbers[ptMinute]);
        if (twelve && m_ampm->currentIndex() == 1) h += 12;
        msecs = ((h * 60 + mi) * 60 + s) * 1000;
    }

    Date date;
    if (isPartShown(ptYear)) {
        bool okY = false, okM = false, okD = false;
        const int yearNo = t[ptYear].toInt(&okY), month = t[ptMonth].toInt(&okM), day = t[ptDay].toInt(&okD);
        if (!okY || !okM || !okD) report(dateedit_msg::BadDate, m_numbers[ptYear]);
        int year = yearNo;
        if (era == 0) {
            // Two digits are taken in the current century: read in 2024, "31" means 2031.
            if (m_yeardigit == yddigit2) year += thisYear / 100 * 100;
        } else {
            const std::vector<Era>& list = eras();
            // Checked before list[era - 1] is used, because the drop-down and eras() are separate
            // lists.
            if (era > static_cast<int>(list.size())) report(dateedit_msg::BadDate, m_numbers[ptYear]);
            // An era year is calendar year - offset + 1.
            year = yearNo + list[era - 1].offset - 1;
        }
        if (year < 1873) report(dateedit_msg::Before1873, m_numbers[ptYear]);
        if (year >= 2999 && (m_gengo == rsWareki || m_gengo == rsBoth)) report(dateedit_msg::From2999, m_numbers[ptYear]);
        // Catches what the separate numbers cannot show, such as 30 February.
        const std::optional<Date> d = Date::fromYmd(year, month, day);
        if (!d) report(dateedit_msg::BadDate, m_numbers[ptYear]);
        date = *d;
    } else {
        // A time-only style has no date of its own, so the time is put on the day of MaxDate, or
        // on today if no maximum is set.
        date = m_maxDate != kEmptyDate ? m_maxDate.dateOnly() : Date::today();
    }

    try {
        // Showing the value again normalises the input. Year 36 of an era with offset 1989 is 36 +
        // 1989 - 1 = 2024 and, if an era with offset 2019 is listed, comes back as year 6 of that
        // one. A clamped value becomes visible the same way.
        m_value = clamp(Date::fromSerial(date.serial(), msecs));
        showValue();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        report(dateedit_msg::BadDateTime, nullptr);
    }
}

// DisplayError silences only the message; the focus still moves and the caller is still aborted.
// Without a given part, or when the mistake concerns the whole input, the first usable part gets
// the focus. A hidden or disabled control leaves the focus alone.
void TZelmarExDateEdit::report(const char* text, QWidget* focusPart) {
    if (m_displayError) {
        ui::MessageRequest r;
        r.kind = ui::MsgKind::Information;
        r.text = text;
        r.caption = m_dialogCaption.toStdString();
        r.source = "TZelmarExDateEdit";
        ui::showMessage(r);
    }
    if (isEnabled() && isVisible()) {
        QWidget* target = focusPart ? focusPart : firstPart();
        if (target && target->isVisible() && target->isEnabled()) target->setFocus(Qt::OtherFocusReason);
    }
    Abort();
}

// ---- focus and keys ----

QWidget* TZelmarExDateEdit::firstPart() const {
    for (Part p : {ptEra, ptYear, ptAmpm, ptHour}) {
        QWidget* w = part(p);
        if (isPartShown(p) && w->isEnabled()) return w;
    }
    return nullptr;
}

void TZelmarExDateEdit::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The reason is handed on, since eventFilter decides by it whether the part counts as entered.
    if (QWidget* w = firstPart()) w->setFocus(e->reason());
}

// Receives each focus change of the application and reduces them to one OnEnter and one OnExit for
// the control. Moving between parts changes nothing, because both widgets lie inside.
void TZelmarExDateEdit::onFocusChanged(QWidget* old, QWidget* now) {
    const bool wasIn = old && isAncestorOf(old);
    const bool isIn = now && isAncestorOf(now);
    if (isIn && !m_inside) {
        m_inside = true;
        runHandler("TZelmarExDateEdit.Enter", [this] {
            if (OnEnter) OnEnter(this);
        });
        return;
    }
    // Another window taking the focus (a message box) does not leave the control.
    if (wasIn && !isIn && m_inside && now && now->window() == window()) {
        // Reset before the handler runs: if readParts aborts and report puts the focus back into a
        // part, that counts as a new entry.
        m_inside = false;
        runHandler("TZelmarExDateEdit.Exit", [this] {
            if (OnExit) OnExit(this);
            // Runs after OnExit, so the owner's handler can still change the value that is
            // checked. An abort here skips the restoring of the Tab behaviour below.
            if (m_exitCheck) readParts();
            setPartsFocusable(m_savedTabStop);
        });
    }
}

void TZelmarExDateEdit::PartEnter(QObject* sender) {
    auto* w = qobject_cast<QWidget*>(sender);
    if (!w) return;
    // Qt delivers FocusIn before it emits focusChanged, so m_inside is still false for the first
    // part entered. Parts that are no tab stops become reachable by Tab while the focus is inside;
    // onFocusChanged puts the saved state back.
    if (!m_inside) {
        m_savedTabStop = m_tabStop;
        if (!m_tabStop) setPartsFocusable(true);
    }
    w->setToolTip(toolTip());
    paintPart(w, m_focusedColor);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (m_autoSelect) e->selectAll();
        else e->setCursorPosition(0);
    }
}

// The owner's handler sees the key first and may replace or clear it. Backspace (8) and Escape
// (27) pass, digits pass in number fields only, and anything else is cleared, which makes
// eventFilter swallow it. Enter (13) is cleared as well, its work being done in PartKeyDown.
void TZelmarExDateEdit::PartKeyPress(QObject* sender, QChar& key) {
    if (OnKeyPress) OnKeyPress(sender, key);
    if (key.isNull()) return;
    const ushort c = key.unicode();
    const bool number = qobject_cast<QLineEdit*>(sender) != nullptr;
    if (c == 13) key = QChar();
    else if (c == 8 || c == 27) return;
    else if (!(number && c >= '0' && c <= '9')) key = QChar();
}

// The owner's handler runs first and may change key; the switch acts on the changed value. Setting
// key to 0 marks a key without a character as used up.
void TZelmarExDateEdit::PartKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
    if (OnKeyDown) OnKeyDown(sender, key, shift);
    auto* combo = qobject_cast<QComboBox*>(sender);
    auto* w = qobject_cast<QWidget*>(sender);
    switch (key) {
    case Qt::Key_Return: case Qt::Key_Enter:
        if (combo) combo->hidePopup();
        // Like a Tab keystroke: the form moves on, past the last part to the next control.
        if (m_enterNext) focusNextPrevChild(!shift.testFlag(Qt::ShiftModifier));
        break;
    case Qt::Key_Down:
        // While the list is open, Down is left to it for moving the selection. In a number field
        // the key is swallowed without further effect.
        if (m_dropDownKey && w && w->isVisible() && !(combo && combo->view()->isVisible())) {
            key = 0;
            if (combo) combo->showPopup();
        }
        break;
    case Qt::Key_Delete:
        if (combo) {
            const bool hadText = combo->currentIndex() >= 0 && !combo->currentText().isEmpty();
            combo->setCurrentIndex(-1);
            // setCurrentIndex does not emit activated, so the change is announced by hand, and
            // only if something was really removed.
            if (hadText) PartChange(combo);
        }
        break;
    default:
        break;
    }
}

void TZelmarExDateEdit::PartChange(QObject* sender) {
    if (OnChange) OnChange(sender);
}

void TZelmarExDateEdit::PartClick(QObject* sender) {
    if (OnClick) OnClick(sender);
}

bool TZelmarExDateEdit::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Only direct children are handled; other widgets get the default treatment.
    if (!w || w->parentWidget() != this) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Focus changes that isWindowFocusReason recognises are ignored on both the way in and the
        // way out, so they neither select the text again nor change the part's colour.
        if (!isWindowFocusReason(static_cast<QFocusEvent*>(event)->reason()))
            runHandler("TZelmarExDateEdit.PartEnter", [&] { PartEnter(w); });
        break;
    case QEvent::FocusOut:
        if (!isWindowFocusReason(static_cast<QFocusEvent*>(event)->reason())) paintPart(w, m_color);
        break;
    case QEvent::MouseButtonRelease:
        // Drop-downs are left out here because they call PartClick when an item is chosen.
        if (qobject_cast<QLineEdit*>(w)) runHandler("TZelmarExDateEdit.PartClick", [&] { PartClick(w); });
        break;
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Tab is the form's: it moves through the parts and on past the last one.
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) break;
        const QChar arrived = keyCharOf(ke);
        int key = ke->key();
        QChar ch = arrived;
        const bool ok = runHandler("TZelmarExDateEdit.PartKey", [&] {
            PartKeyDown(w, key, ke->modifiers());
            if (!ch.isNull()) PartKeyPress(w, ch);
        });
        // A handler that failed or aborted uses up the key, so the part does not act on it as
        // well.
        if (!ok) return true;
        if (arrived.isNull()) return key == 0;
        if (ch.isNull()) return true;
        // The original event still carries the old character, so a replacement is inserted by hand
        // and the event is stopped. If OnKeyPress turns "." into "5", the field receives "5".
        if (ch != arrived) {
            if (auto* e = qobject_cast<QLineEdit*>(w); e && ch.unicode() >= 32) e->insert(QString(ch));
            return true;
        }
        return false;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TZelmarExDateEdit::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Sizes derive from the font, so a new one needs a fresh layout. m_inLayout keeps a font
    // change that arrives during layoutParts from starting it again.
    if (e->type() == QEvent::FontChange && !m_inLayout) layoutParts(false);
    if (e->type() == QEvent::EnabledChange) applyColors();
}

}  // namespace controls
