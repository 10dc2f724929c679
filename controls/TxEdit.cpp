/*
 * Puts handlers, focus keys and a paste block in front of QLineEdit and records the reading of
 * what is typed. A key passes OnKeyDown, the focus keys and OnKeyPress in that order, and reaches
 * QLineEdit only if none of them took it; text committed by an input method passes OnKeyPress too.
 * Recording starts in focusInEvent() when KanaSw is on, is fed by keyPressEvent() and
 * inputMethodEvent(), and stops in focusOutEvent().
 */
#include "controls/TxEdit.h"

#include "controls/silentabort.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <limits>

namespace controls {
namespace {

// Changes only the mask character; other hints go to the base style.
class PasswordCharStyle : public QProxyStyle {
public:
    explicit PasswordCharStyle(QChar ch) : m_ch(ch) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return m_ch.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_ch;
};

// The integer conversion of the class library: blanks in front, a sign, decimal digits, within
// 32 bits; anything else fails.
bool parseInt32(const QString& text, int& out) {
    int i = 0;
    while (i < text.size() && text.at(i) == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) negative = text.at(i++) == u'-';
    if (i >= text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c.unicode() - u'0');
        // Leaving here keeps v from overflowing on a long run of digits. The limit is one above
        // the maximum so that "-2147483648" gets through; without the sign the range check below
        // rejects that value.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return false;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

TxEdit::TxEdit(QWidget* parent) : QLineEdit(parent) {}

TxEdit::~TxEdit() {
    // The widget must not outlive the style it paints with.
    if (m_passwordStyle) setStyle(nullptr);
}

void TxEdit::setAlignment(TAlignment alignment) {
    if (alignment == m_alignment) return;
    m_alignment = alignment;
    QLineEdit::setAlignment(qtAlignment(alignment));
}

void TxEdit::setKeyEdit3D(TBorderStyle style) {
    // The edit keeps its frame in both forms; only the stored switch differs on this platform.
    m_keyEdit3D = style;
}

void TxEdit::setKeyStyles(TKeyStyles styles) {
    if (styles == m_keyStyles) return;
    m_keyStyles = styles;
}

Currency TxEdit::Curr() const {
    // Blanks are cut at both ends here, while parseInt32() skips them only in front, so "12 "
    // reads as 0 in Long().
    const QString t = text().trimmed();
    // The currency conversion takes no thousands separators.
    if (t.contains(u',')) return Currency{};
    return Currency::parse(t.toStdString()).value_or(Currency{});
}

void TxEdit::setCurr(Currency value) {
    if (!value.isZero()) setText(QString::fromStdString(value.toPlainString()));
}

int TxEdit::Long() const {
    int v = 0;
    return parseInt32(text(), v) ? v : 0;
}

void TxEdit::setLong(int value) {
    if (value != 0) setText(QString::number(value));
}

QString TxEdit::kana() {
    m_reading.setText(toKatakana(m_reading.text()));
    return QString::fromStdString(toHalfWidth(m_reading.text()));
}

void TxEdit::setKana(const QString& reading) {
    if (!reading.isEmpty()) m_reading.setText(reading.toStdString());
}

void TxEdit::setImeMode(TImeMode mode) {
    m_imeMode = mode;
    if (echoMode() == QLineEdit::Normal) applyImeMode(this, mode);
}

void TxEdit::setPasswordChar(QChar ch) {
    m_passwordChar = ch;
    if (ch.isNull()) {
        setEchoMode(QLineEdit::Normal);
        applyImeMode(this, m_imeMode);
        return;
    }
    auto style = std::make_unique<PasswordCharStyle>(ch);
    // setStyle() takes no ownership, so the member keeps the object. The new style is installed
    // before the move frees the previous one.
    setStyle(style.get());
    m_passwordStyle = std::move(style);
    setEchoMode(QLineEdit::Password);
}

bool TxEdit::event(QEvent* e) {
    if (pasteBlocked() && isPasteRoute(e)) {
        // A drag is ignored so that its source sees the refusal; other events are accepted, or
        // they could go on to the parent.
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop) e->ignore();
        else e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void TxEdit::keyPressEvent(QKeyEvent* e) {
    const QChar typed = keyCharOf(e);
    // Recorded before the handlers run, so the reading holds the character as typed even when a
    // handler drops or replaces it.
    if (m_capturing && !typed.isNull() && typed.unicode() >= 32) m_reading.typed(QString(typed).toStdString());

    bool done = false;
    runHandler("TxEdit.KeyDown", [&] {
        int key = e->key();
        if (OnKeyDown) OnKeyDown(this, key, e->modifiers());
        // The key as the handler left it decides.
        if (key != 0 && shiftStateEmpty(e->modifiers())) {
            const int len = text().size();
            const int selLen = selectedText().size();
            const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
            if (key == Qt::Key_Left && m_keyStyles.contains(ksLeft)) {
                // Left leaves from the start of the text with nothing or everything selected.
                // "abc" fully selected has selStart 0 and selLen 3 and moves; with only "a"
                // selected the key stays with QLineEdit.
                if (selStart == 0 && (selLen == 0 || selLen == len)) {
                    key = 0;
                    if (hasForm()) moveFocus(false);
                }
            } else if (key == Qt::Key_Up && m_keyStyles.contains(ksUp)) {
                if (hasForm()) {
                    key = 0;
                    moveFocus(false);
                }
            } else if (key == Qt::Key_Right && m_keyStyles.contains(ksRight)) {
                if (selLen == len) {
                    key = 0;
                    if (hasForm()) moveFocus(true);
                }
            } else if (key == Qt::Key_Down && m_keyStyles.contains(ksDown)) {
                if (hasForm()) {
                    key = 0;
                    moveFocus(true);
                }
            }
        }
        if (key == 0) {
            done = true;
            return;
        }
        if (typed.isNull()) return;
        QChar ch = typed;
        if (OnKeyPress) OnKeyPress(this, ch);
        // Tested after OnKeyPress, so a handler can keep Enter from moving the focus by setting
        // the character to null.
        if (ch == QChar(13) && m_keyStyles.contains(ksEnter) && hasForm()) {
            ch = QChar();
            moveFocus(true);
        }
        if (ch.isNull()) {
            done = true;
        } else if (ch != typed) {
            // The handler typed another character instead.
            if (ch.unicode() >= 32) insert(QString(ch));
            else if (ch.unicode() == 8) backspace();
            // The event still carries the old character and must not reach QLineEdit: when a
            // handler turns "a" into "A", only the inserted "A" appears.
            done = true;
        }
    });
    if (done) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TxEdit::inputMethodEvent(QInputMethodEvent* e) {
    if (m_capturing) {
        if (!e->commitString().isEmpty()) m_reading.commit(e->commitString().toStdString(), e->preeditString().toStdString());
        else m_reading.preedit(e->preeditString().toStdString());
    }
    // Committed characters pass the key-press step one by one, as typed ones do.
    if (OnKeyPress && !e->commitString().isEmpty()) {
        QString kept;
        const QString committed = e->commitString();
        runHandler("TxEdit.KeyPress", [&] {
            for (int i = 0; i < committed.size(); ++i) {
                if (committed.at(i).isHighSurrogate() && i + 1 < committed.size()) {
                    // The halves go to the handler one after the other but stay or go together:
                    // setting either to null drops the pair, and other changes to them are not
                    // used.
                    QChar hi = committed.at(i), lo = committed.at(i + 1);
                    OnKeyPress(this, hi);
                    OnKeyPress(this, lo);
                    if (!hi.isNull() && !lo.isNull()) kept += committed.mid(i, 2);
                    ++i;
                    continue;
                }
                QChar ch = committed.at(i);
                OnKeyPress(this, ch);
                if (!ch.isNull()) kept += ch;
            }
        });
        // The replacement event keeps the composition text, attributes and replacement range, and
        // is sent even when nothing is kept, so the input method's state still reaches QLineEdit.
        if (kept != committed) {
            QInputMethodEvent filtered(e->preeditString(), e->attributes());
            filtered.setCommitString(kept, e->replacementStart(), e->replacementLength());
            QLineEdit::inputMethodEvent(&filtered);
            return;
        }
    }
    QLineEdit::inputMethodEvent(e);
}

void TxEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (isWindowFocusReason(e->reason())) return;
    runHandler("TxEdit.Enter", [this] {
        if (OnEnter) OnEnter(this);
    });
    // Follows OnEnter, so the rule covers text the handler has set and overrides a caret it
    // placed.
    switch (m_cursorPos) {
    case cpAllSel: selectAll(); break;
    case cpLeft: setCursorPosition(0); break;
    case cpRight: setCursorPosition(text().size()); break;
    }
    m_reading.clear();
    // KanaSw is read only here; switching it while the edit has the focus counts from the next
    // entry.
    m_capturing = m_kanaSw;
}

void TxEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (isWindowFocusReason(e->reason())) return;
    runHandler("TxEdit.Exit", [this] {
        if (OnExit) OnExit(this);
    });
    // Only the recording ends; the reading stays available to kana() after the edit is left.
    m_capturing = false;
}

}  // namespace controls
