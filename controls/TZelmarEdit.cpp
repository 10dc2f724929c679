/*
 * Runs a key press through two steps before the line edit may act on it: keyDownStep handles
 * navigation and zeroes a key it consumes, then keyPressStep filters, replaces or counts the
 * character and clears it once dealt with. keyPressEvent passes on what is left. Text changes come
 * back through textChanged to changeStep, which regroups the number while m_typing marks the
 * change as typed. m_result gathers the automatic moves until focus changes, and m_limit is the
 * text limit that formatText widens for separators and applyLimit hands to the line edit.
 */
#include "controls/TZelmarEdit.h"

#include "controls/numberformat.h"
#include "controls/silentabort.h"
#include "platform/currency.h"
#include "platform/text.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>

namespace controls {
namespace {

// Stands in when no maximum length is set, and lifts the limit while code replaces the text.
constexpr int kNoLimit = 32767;

QChar zeroKeyChar(TZeroKey key) {
    switch (key) {
    case zkDot: return u'.';
    case zkPlus: return u'+';
    case zkMinus: return u'-';
    case zkAsterisk: return u'*';
    case zkSlash: return u'/';
    default: return {};
    }
}

bool isFloatStyle(TEditStyle s) { return s == esFloat || s == esFloatMinus; }
bool isMinusStyle(TEditStyle s) { return s == esNumericMinus || s == esFloatMinus; }

// A character whose Shift_JIS form begins with the byte 0x82 (hiragana, full-width digits and
// letters): it arrived through the input method.
bool beginsWith82(QChar ch) {
    // A character with no Shift_JIS form makes the conversion throw; it then counts as not coming
    // from the input method.
    try {
        const std::string bytes = text::toCp932(QString(ch).toStdString());
        return !bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0x82;
    } catch (const text::ConversionError&) {
        return false;
    }
}

// The keypad flag is masked out, so it does not spoil the match; a held mouse button does.
bool onlyShift(Qt::KeyboardModifiers mods) {
    return (mods & ~Qt::KeypadModifier) == Qt::ShiftModifier && QGuiApplication::mouseButtons() == Qt::NoButton;
}

}  // namespace

TZelmarEdit::TZelmarEdit(QWidget* parent) : QLineEdit(parent) {
    // textChanged also fires for text set by code, so OnChange runs for that too. Only m_typing
    // tells typed changes apart.
    connect(this, &QLineEdit::textChanged, this, [this](const QString&) {
        runHandler("TZelmarEdit.Change", [this] { changeStep(); });
    });
    applyBrush();
}

void TZelmarEdit::setAlignment(TAlignment alignment) {
    m_alignment = alignment;
    QLineEdit::setAlignment(qtAlignment(alignment));
}

void TZelmarEdit::setBrush(const QBrush& brush) {
    m_brush = brush;
    applyBrush();
}

// Only the brush's style changes, so its colour survives a transparent spell. Switching off gives
// a solid brush, whatever pattern was there before.
void TZelmarEdit::setTransparent(bool on) {
    m_transparent = on;
    m_brush.setStyle(on ? Qt::NoBrush : Qt::SolidPattern);
    applyBrush();
}

void TZelmarEdit::applyBrush() {
    // The background is the brush's: with a clear brush the parent shows through.
    QPalette pal = palette();
    pal.setBrush(QPalette::Base, m_brush.style() == Qt::NoBrush ? QBrush(Qt::transparent) : m_brush);
    setPalette(pal);
    update();
}

void TZelmarEdit::setComma(bool on) {
    m_comma = on;
    // Without live grouping the separators get no extra room. The text itself is not reformatted
    // here, in either direction.
    if (!on) {
        m_limit = m_maxLength;
        applyLimit();
    }
}

// Drops any widening for separators until formatText next runs.
void TZelmarEdit::setMaxLength(int length) {
    m_maxLength = length;
    m_limit = length;
    applyLimit();
}

// The mode is also kept because pasteBlocked needs it: KillPaste refuses pasting only together
// with imDisable.
void TZelmarEdit::setImeMode(TImeMode mode) {
    m_imeMode = mode;
    applyImeMode(this, mode);
}

void TZelmarEdit::applyLimit() {
    // A limit below the text's length would cut the text here; the limit only stops typing.
    const int limit = m_limit > 0 ? m_limit : kNoLimit;
    QLineEdit::setMaxLength(std::max<int>(limit, static_cast<int>(text().size())));
}

// setText cuts at the current limit, so the limit is lifted first and put back afterwards. Text
// set by code is therefore never shortened, even when formatting makes it longer than MaxLength.
void TZelmarEdit::setTextKeepingLimit(const QString& t) {
    QLineEdit::setMaxLength(kNoLimit);
    setText(t);
    applyLimit();
}

// With Comma on, "1,234" counts as 4 towards MaxLength. With Comma off the separators are counted,
// but a formatted number has already lost them on entry.
int TZelmarEdit::lengthForLimit() const {
    return m_comma ? static_cast<int>(text().size()) - countCommas(text().toStdString()) : static_cast<int>(text().size());
}

void TZelmarEdit::formatText(const QString& s) {
    if (m_editStyle == esNone || m_outputFormat.isEmpty() || (m_allowBlank && s.isEmpty())) return;
    // Text that does not parse is formatted as the default value, not left as typed. Only
    // AllowBlank keeps an empty text empty.
    const DecimalText value = parseDecimal(removeCommas(s.toStdString())).value_or(DecimalText{});
    const QString formatted = QString::fromStdString(formatDecimal(m_outputFormat.toStdString(), value));
    setTextKeepingLimit(formatted);
    if (m_maxLength > 0) {
        // The separators come on top of MaxLength: with 6 and "123,456" the limit becomes 7, so
        // six digits still fit.
        m_limit = m_maxLength + countCommas(formatted.toStdString());
        applyLimit();
    }
}

void TZelmarEdit::changeStep() {
    if (m_comma && m_typing) {
        // Must be cleared before formatting: formatText sets the text, which emits textChanged and
        // enters this method again. With the flag still set, that nested call would format once
        // more.
        m_typing = false;
        const int pos = cursorPosition();
        const bool wasEmpty = text().isEmpty();
        const int commas = countCommas(text().toStdString());
        formatText(text());
        const int now = countCommas(text().toStdString());
        // Setting the text moves the caret, so it is put back, shifted by one when a separator
        // came or went. Typing 4 after "123" gives "1234" with the caret at 4; "1,234" has one
        // comma more, so the caret goes to 5. An emptied text may be formatted as a zero, and the
        // caret goes behind it.
        int caret = pos;
        if (wasEmpty || now > commas) ++caret;
        else if (now < commas) --caret;
        setCursorPosition(std::clamp<int>(caret, 0, static_cast<int>(text().size())));
    }
    if (OnChange) OnChange(this);
}

void TZelmarEdit::insertAtCaret(QString s) {
    QString t = text();
    int p = cursorPosition();
    const int commas = countCommas(t.toStdString());
    // The selection is taken out of the copy, not the widget, so removal and insertion reach the
    // handlers as one change and the freed room counts below.
    if (hasSelectedText()) {
        p = selectionStart();
        t.remove(p, selectedText().size());
    }
    if (m_maxLength > 0) {
        const int total = static_cast<int>(removeCommas((t + s).toStdString()).size());
        // Only what fits is inserted: with MaxLength 5, "1234" plus "00" would make 6 digits, so
        // one zero is cut. The minimum covers a text already over the length, where nothing is
        // left to insert.
        if (total > m_maxLength) s.chop(std::min<int>(static_cast<int>(s.size()), total - m_maxLength));
    }
    setTextKeepingLimit(t.left(p) + s + t.mid(p));
    if (m_maxLength > 0 && lengthForLimit() >= m_maxLength) {
        m_result.include(acMaxLength);
        if (m_autoNext.contains(acSendEnter)) m_result.include(acSendEnter);
    }
    changeStep();
    // Separators gained by regrouping move the caret along. With Comma on, "000" at the end of
    // "1,234" gives "1,234,000": 5 + 3 + 1 puts the caret at 9, the end.
    const int gained = countCommas(text().toStdString()) - commas;
    setCursorPosition(std::clamp<int>(p + static_cast<int>(s.size()) + gained, 0, static_cast<int>(text().size())));
}

// Zeroing the key tells keyPressEvent that it is used up. An edit that is itself a window has
// nowhere to move to, so the key stays as it was.
bool TZelmarEdit::moveFocus(int& key, bool next) {
    if (isWindow()) return false;
    key = 0;
    focusNextPrevChild(next);
    return true;
}

void TZelmarEdit::keyDownStep(int& key, Qt::KeyboardModifiers mods) {
    if (key == 0) return;
    // Assumed typed until a navigation case below says otherwise; changeStep then regroups the
    // next text change.
    m_typing = true;
    const bool empty = shiftStateEmpty(mods);
    switch (key) {
    case Qt::Key_Tab: case Qt::Key_Backtab: {
        m_typing = false;
        // Shift+Tab arrives as its own key here.
        const bool shifted = key == Qt::Key_Backtab;
        const bool none = empty && !shifted;
        // With acTabKey set the focus stays here: keyPressStep reports the Tab in m_result and the
        // move is left to the reader of that result.
        if (none && m_autoNext.contains(acTabKey)) break;
        if (none) moveFocus(key, true);
        else if (onlyShift(mods)) moveFocus(key, false);
        break;
    }
    case Qt::Key_Return: case Qt::Key_Enter:
        m_typing = false;
        if (m_keyStyles.contains(ksEnter)) moveFocus(key, true);
        break;
    case Qt::Key_Up:
        m_typing = false;
        if (m_keyStyles.contains(ksUp)) moveFocus(key, false);
        break;
    case Qt::Key_Down:
        m_typing = false;
        // The Down key is reported instead of moving the focus, and this takes precedence over
        // ksDown.
        if (empty && m_autoNext.contains(acDownKey)) {
            key = 0;
            m_result.include(acDownKey);
            m_result.include(acSendEnter);
        } else if (m_keyStyles.contains(ksDown)) {
            moveFocus(key, true);
        }
        break;
    case Qt::Key_Left:
        m_typing = false;
        // Focus leaves only when the caret can go no further and nothing is selected; otherwise
        // the key still moves the caret.
        if (m_keyStyles.contains(ksLeft) && !hasSelectedText() && cursorPosition() == 0) moveFocus(key, false);
        break;
    case Qt::Key_Right:
        m_typing = false;
        if (m_keyStyles.contains(ksRight) && !hasSelectedText() && cursorPosition() == text().size()) moveFocus(key, true);
        break;
    default:
        break;
    }
    // Called after the built-in handling, so a consumed key arrives as 0.
    if (OnKeyDown) OnKeyDown(this, key, mods);
}

// A character the style itself needs cannot serve as a zero key: the point in float styles, the
// minus in minus styles. Under esNone the zero keys are off.
bool TZelmarEdit::zeroKeyActive(TZeroKey key) const {
    if (key == zkNone || m_editStyle == esNone) return false;
    if (key == zkDot && isFloatStyle(m_editStyle)) return false;
    if (key == zkMinus && isMinusStyle(m_editStyle)) return false;
    return true;
}

void TZelmarEdit::keyPressStep(QChar& ch, Qt::KeyboardModifiers mods) {
    if (ch.isNull()) return;
    update();
    const ushort arrived = ch.unicode();
    bool inserted = false;
    if (arrived == 13) {
        // Enter passes the filters.
    } else if (arrived == 9 && m_autoNext.contains(acTabKey)) {
        if (mods.testFlag(Qt::ShiftModifier)) ch = QChar();
    } else {
        // If both zero keys use the same character, this one wins: ch is null by the time the
        // second test runs.
        if (zeroKeyActive(m_zero2Key) && ch == zeroKeyChar(m_zero2Key)) {
            ch = QChar();
            insertAtCaret(QStringLiteral("00"));
            inserted = true;
        }
        if (zeroKeyActive(m_zero3Key) && ch == zeroKeyChar(m_zero3Key)) {
            ch = QChar();
            insertAtCaret(QStringLiteral("000"));
            inserted = true;
        }
        if (m_editStyle != esNone && !ch.isNull()) {
            const ushort c = ch.unicode();
            // Backspace (8), Tab (9) and Esc (27) pass with the ASCII digits. Full-width digits
            // have other codes and are dropped.
            bool keep = c == 8 || c == 9 || c == 27 || (c >= '0' && c <= '9');
            if (isFloatStyle(m_editStyle) && c == '.') keep = true;
            if (isMinusStyle(m_editStyle) && c == '-') keep = true;
            if (!keep) ch = QChar();
        }
        // Minus flips a nonzero value wherever the caret is: "1,500" becomes -1500, regrouped if
        // Comma is on. With a zero, blank or unparsable value it goes on as a typed character.
        if (isMinusStyle(m_editStyle) && ch == u'-') {
            const Currency value = Currency::parse(removeCommas(text().toStdString())).value_or(Currency{});
            if (!value.isZero()) {
                setTextKeepingLimit(QString::fromStdString((-value).toPlainString()));
                setCursorPosition(text().size());
                ch = QChar();
            }
        }
        if (isFloatStyle(m_editStyle) && ch == u'.' && (text().isEmpty() || text().contains(u'.'))) ch = QChar();
    }

    // A zero key has cleared ch but did add text, so inserted lets it through to the length check.
    if (!ch.isNull() || inserted) {
        const ushort c = ch.unicode();
        if (c == 8 || c == 27 || (!ch.isNull() && beginsWith82(ch))) {
            m_result = {};
            if (c == 27) ch = QChar();
        } else if (c == 9) {
            if (m_autoNext.contains(acTabKey)) {
                m_result.include(acTabKey);
                m_result.include(acSendEnter);
            }
        } else {
            // Changes only what OnKeyPress receives; keyPressEvent swallows Enter either way.
            if (m_enterKeyNoBeep && c == 13) ch = QChar();
            m_result.exclude(acMaxLength);
            m_result.exclude(acSendEnter);
            // Enter and the Ctrl characters (copy, paste) are no typed characters: they never
            // count towards the full length, nor are they put into the text.
            const int typedNow = ch.isNull() ? 0 : 1;
            // The character is not in the text yet, so it is added, and the selection it will
            // replace is taken off. With MaxLength 4 and "123", typing 4 gives 3 + 1 - 0, which is
            // full. Zeros from a zero key are already in the text and add nothing.
            if (arrived >= 32 && m_autoNext.contains(acMaxLength) && m_maxLength > 0 &&
                lengthForLimit() + typedNow - static_cast<int>(selectedText().size()) >= m_maxLength) {
                m_result.include(acMaxLength);
                if (m_autoNext.contains(acSendEnter)) {
                    m_result.include(acSendEnter);
                } else {
                    // Put in by hand because the focus leaves before the line edit would insert
                    // it; ch is then cleared so it is not entered twice.
                    if (!ch.isNull()) insertAtCaret(QString(ch));
                    ch = QChar();
                    int key = Qt::Key_Tab;
                    moveFocus(key, true);
                }
            }
        }
    }
    if (OnKeyPress) OnKeyPress(this, ch);
}

bool TZelmarEdit::event(QEvent* e) {
    if (pasteBlocked() && isPasteRoute(e)) {
        // Ignoring a drag or drop tells its source that it was refused; other paste routes are
        // accepted so that they go no further.
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop) e->ignore();
        else e->accept();
        return true;
    }
    // The edit wants every key, Tab included.
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // The base class would use Tab to change focus before keyPressEvent could see it,
        // bypassing AutoNextCtls.
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            keyPressEvent(ke);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TZelmarEdit::keyPressEvent(QKeyEvent* e) {
    const QChar arrived = keyCharOf(e);
    // Directly typed characters only; composed text reaches the reading through inputMethodEvent.
    if (m_kanaMode != kmNone && !m_imeOn && !arrived.isNull() && arrived.unicode() >= 32) appendKana(QString(arrived));

    int key = e->key();
    QChar ch = arrived;
    const bool ok = runHandler("TZelmarEdit.KeyDown", [&] {
        keyDownStep(key, e->modifiers());
        keyPressStep(ch, e->modifiers());
    });
    // When the handlers did not complete, the key is dropped and leaves the text alone.
    if (!ok) {
        e->accept();
        return;
    }
    if (arrived.unicode() == 27) {
        // Esc never reaches the text; the form may close on it.
        e->ignore();
        return;
    }
    if (arrived.isNull()) {
        if (key == 0) e->accept();
        else QLineEdit::keyPressEvent(e);
        return;
    }
    // Enter and Tab never reach the form's buttons nor the text.
    if (arrived.unicode() == 13 || arrived.unicode() == 9 || ch.isNull()) {
        e->accept();
        return;
    }
    // keyPressStep only ever clears ch, so a different character comes from OnKeyPress. The event
    // still carries the old one, so the new one is inserted by hand.
    if (ch == arrived) {
        QLineEdit::keyPressEvent(e);
    } else {
        if (ch.unicode() >= 32) insert(QString(ch));
        else if (ch.unicode() == 8) backspace();
        e->accept();
    }
}

void TZelmarEdit::appendKana(const QString& piece) {
    m_kana += piece;
    // The whole reading is converted again, not just the new piece, so the conversion also sees
    // characters that join across the boundary.
    std::string k = toKatakana(m_kana.toStdString());
    if (m_kanaMode == kmHankaku) k = toHalfWidth(k);
    m_kana = QString::fromStdString(k);
}

void TZelmarEdit::inputMethodEvent(QInputMethodEvent* e) {
    const bool composing = !e->preeditString().isEmpty();
    runHandler("TZelmarEdit.Ime", [&] {
        // The flag changes before the notice, so a handler reading ImeOnFlg sees the new state.
        // Further updates within one composition give no notice.
        if (composing && !m_imeOn) {
            m_imeOn = true;
            if (OnImeStatusChange) OnImeStatusChange(this);
        }
        const bool ended = m_imeOn && !composing;
        if (ended) {
            m_imeOn = false;
            if (OnImeStatusChange) OnImeStatusChange(this);
        }
        if (!e->commitString().isEmpty()) {
            const std::string piece = m_reading.commit(e->commitString().toStdString(), e->preeditString().toStdString());
            if (m_kanaMode != kmNone) appendKana(QString::fromStdString(piece));
        } else {
            m_reading.preedit(e->preeditString().toStdString());
        }
    });
    // Characters committed by the input method pass the numeric style's filter like typed ones.
    if (m_editStyle != esNone && !e->commitString().isEmpty()) {
        QString kept;
        for (QChar c : e->commitString()) {
            const ushort u = c.unicode();
            if ((u >= '0' && u <= '9') || (u == '.' && isFloatStyle(m_editStyle)) || (u == '-' && isMinusStyle(m_editStyle)))
                kept += c;
        }
        // The event is rebuilt with the same composition and replacement range: committing "12円"
        // under esNumeric enters "12". It is passed on even when nothing is kept, so the line edit
        // still learns that the composition changed.
        if (kept != e->commitString()) {
            QInputMethodEvent filtered(e->preeditString(), e->attributes());
            filtered.setCommitString(kept, e->replacementStart(), e->replacementLength());
            QLineEdit::inputMethodEvent(&filtered);
            return;
        }
    }
    QLineEdit::inputMethodEvent(e);
}

void TZelmarEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // A window-related focus change is no entry: the reports, the formatting and OnEnter are left
    // alone.
    if (isWindowFocusReason(e->reason())) return;
    if (m_autoSelect && e->reason() != Qt::MouseFocusReason) selectAll();
    runHandler("TZelmarEdit.Enter", [this] {
        if (OnEnter) OnEnter(this);
    });
    m_result = {};
    if (m_editStyle != esNone && !m_outputFormat.isEmpty() && !m_comma) {
        // The bare number is edited; its length alone counts against MaxLength again.
        m_limit = m_maxLength;
        setTextKeepingLimit(QString::fromStdString(removeCommas(text().toStdString())));
        // Replacing the text dropped the selection, so it is made again, here regardless of
        // AutoSelect.
        selectAll();
    }
}

void TZelmarEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (isWindowFocusReason(e->reason())) return;
    runHandler("TZelmarEdit.Exit", [this] {
        // Runs before formatting, so the handler sees the text as typed and its changes are
        // formatted too; if it throws, the text stays unformatted. m_result is cleared only
        // afterwards, so the handler can still read which automatic move led out.
        if (OnExit) OnExit(this);
        formatText(text());
    });
    m_result = {};
}

void TZelmarEdit::enterEvent(QEnterEvent* e) {
    QLineEdit::enterEvent(e);
    const QPoint p = e->position().toPoint();
    runHandler("TZelmarEdit.MouseEnter", [&] {
        if (OnMouseEnter) OnMouseEnter(this, QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons(), p.x(), p.y());
    });
}

void TZelmarEdit::leaveEvent(QEvent* e) {
    QLineEdit::leaveEvent(e);
    // A leave event carries no position, so the cursor is asked; the point may lie outside the
    // edit, even at negative coordinates.
    const QPoint p = mapFromGlobal(QCursor::pos());
    runHandler("TZelmarEdit.MouseLeave", [&] {
        if (OnMouseLeave) OnMouseLeave(this, QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons(), p.x(), p.y());
    });
}

}  // namespace controls
