/*
 * Extends a line edit so that Enter and the arrow keys can leave the field, and so that the
 * reading typed through the input method is collected beside the text. Key presses pass event()
 * first, then keyPressEvent(), which either moves the focus and stops or feeds the reading and
 * hands the key to QLineEdit. Input method events feed the same reading. Each focus entry empties
 * it, so kana() speaks only of what was typed or set since then.
 */
#include "print/TEdit512.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <charconv>
#include <cmath>

TEdit512::TEdit512(QWidget* owner) : QLineEdit(owner) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setKeyEdit3D(bsNone3D);
}

void TEdit512::setKeyEdit3D(TKeyEdit3D v) {
    m_3d = v;
    setFrame(v == bsSingle3D);
}

// from_chars takes no plus sign and stops at the first foreign character, so "12a", "+5" and a
// number beyond 32 bits all give 0.
std::int32_t TEdit512::Long() const {
    std::string s = text().trimmed().toStdString();
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return (ec == std::errc() && p == s.data() + s.size() && !s.empty()) ? v : 0;
}

void TEdit512::setLong(std::int32_t v) {
    if (v != 0) setText(QString::number(v));
}

// Thousands commas are dropped before parsing: "1,234.5" becomes 1234.5 and then 12345000.
// Rounding, not truncation, absorbs the binary error of the product.
std::int64_t TEdit512::Curr() const {
    bool ok = false;
    double d = text().trimmed().remove(',').toDouble(&ok);
    return ok ? static_cast<std::int64_t>(std::llround(d * 10000.0)) : 0;
}

void TEdit512::setCurr(std::int64_t v) {
    if (v == 0) return;
    // The test for a point ends the loop once the point itself is cut, so 1000000 goes "100.0000"
    // to "100" and keeps its own zeros.
    QString s = QString::number(static_cast<double>(v) / 10000.0, 'f', 4);
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.'))) s.chop(1);
    setText(s);
}

std::string TEdit512::kana() {
    m_kana.setText(controls::toKatakana(m_kana.text()));
    return controls::toHalfWidth(m_kana.text());
}

void TEdit512::setKana(const std::string& v) {
    if (!v.empty()) m_kana.setText(v);
}

void TEdit512::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    m_kana.clear();
    // the base selects the text on tab focus only; the caret rule holds for every entry
    QTimer::singleShot(0, this, [this] {
        if (m_cursorPos == cpAllSel) selectAll();
        else if (m_cursorPos == cpLeft) setCursorPosition(0), deselect();
        else setCursorPosition(static_cast<int>(text().size())), deselect();
    });
}

// The focus chain is a ring, so the walk ends at the latest when it comes back to this field; the
// focus then stays here.
void TEdit512::moveFocus(bool next) {
    if (QWidget* w = next ? nextInFocusChain() : previousInFocusChain()) {
        // skip what cannot take the focus
        QWidget* start = w;
        while (w && !(w->focusPolicy() & Qt::TabFocus && w->isEnabled() && w->isVisible())) {
            w = next ? w->nextInFocusChain() : w->previousInFocusChain();
            if (w == start || w == this) break;
        }
        if (w && w != this) w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
}

void TEdit512::keyPressEvent(QKeyEvent* e) {
    const bool plain = (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    using controls::ksDown;
    using controls::ksEnter;
    using controls::ksLeft;
    using controls::ksRight;
    using controls::ksUp;
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Returning here keeps the key from QLineEdit, so returnPressed is not emitted when
            // Enter moves the focus.
            if (m_keyStyles.contains(ksEnter) && window()) {
                moveFocus(true);
                e->accept();
                return;
            }
            break;
        case Qt::Key_Left:
            if (plain && m_keyStyles.contains(ksLeft) && cursorPosition() == 0 &&
                (!hasSelectedText() || selectedText() == text())) {
                moveFocus(false);
                return;
            }
            break;
        case Qt::Key_Up:
            if (plain && m_keyStyles.contains(ksUp)) {
                moveFocus(false);
                return;
            }
            break;
        case Qt::Key_Right:
            // Equal sizes mean that everything is selected or that the field is empty (0 and 0).
            // In any other state the key moves the caret.
            if (plain && m_keyStyles.contains(ksRight) && selectedText().size() == text().size()) {
                moveFocus(true);
                return;
            }
            break;
        case Qt::Key_Down:
            if (plain && m_keyStyles.contains(ksDown)) {
                moveFocus(true);
                return;
            }
            break;
        default:
            break;
    }
    // Control characters such as Backspace (8) are below 32 and do not enter the reading.
    if (KanaSw && !e->text().isEmpty() && e->text().at(0).unicode() > 31) m_kana.typed(e->text().toStdString());
    QLineEdit::keyPressEvent(e);
}

void TEdit512::inputMethodEvent(QInputMethodEvent* e) {
    if (KanaSw) {
        if (!e->commitString().isEmpty())
            m_kana.commit(e->commitString().toStdString(), e->preeditString().toStdString());
        else
            m_kana.preedit(e->preeditString().toStdString());
    }
    QLineEdit::inputMethodEvent(e);
}

bool TEdit512::event(QEvent* e) {
    // with the input method disabled nothing can be pasted
    if (e->type() == QEvent::KeyPress && !testAttribute(Qt::WA_InputMethodEnabled)) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->matches(QKeySequence::Paste)) return true;
    }
    return QLineEdit::event(e);
}
