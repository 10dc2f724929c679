/*
 * Adds a lookup by code to QComboBox. A choice from the list and typed text both end in
 * changeStep(), which has lookup() search for the code and then calls OnChange. lookup() only
 * notes the item it finds in m_remembered; hidePopup() and focusOutEvent() later write that item's
 * whole text back. They set m_inStep meanwhile, so that changeStep() returns at once if it is
 * reached from there. Lookup and write-back need a KeyLen above 0.
 */
#include "controls/TxComboBox.h"

#include "controls/silentabort.h"
#include "platform/text.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

namespace controls {
namespace {

// The class library's trim: blanks and control characters at both ends (a full-width space stays).
QString trimBlanks(const QString& s) {
    int b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32) ++b;
    while (e > b && s.at(e - 1).unicode() <= 32) --e;
    return s.mid(b, e - b);
}

// True when the text begins with a double-byte character of Shift_JIS (a character that Shift_JIS
// lacks counts as one too: it is no code either).
bool beginsDoubleByte(const QString& s) {
    if (s.isEmpty()) return false;
    // A surrogate pair is converted whole, since half of one is no character. "東" gives 0x93 0x8C
    // and counts as double-byte; "1" gives 0x31 and does not.
    const int len = s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1;
    try {
        const std::string bytes = text::toCp932(s.left(len).toStdString());
        return !bytes.empty() && text::isLeadByte(static_cast<unsigned char>(bytes[0]));
    } catch (const text::ConversionError&) {
        return true;
    }
}

}  // namespace

TxComboBox::TxComboBox(QWidget* parent) : QComboBox(parent) {
    // Keeps a typed code from becoming a new item when Enter is pressed.
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this](int) { changeStep(); });
    view()->installEventFilter(this);
}

void TxComboBox::setKeyStyles(TKeyStyles styles) {
    if (styles == m_keyStyles) return;
    m_keyStyles = styles;
}

void TxComboBox::setItemIndex(int index) {
    setCurrentIndex(index);
    // Reads the index back because QComboBox turns one past the last item into -1. A negative
    // index keeps the item remembered so far.
    if (index >= 0) m_remembered = currentIndex();
}

void TxComboBox::setEditable(bool editable) {
    QComboBox::setEditable(editable);
    connectEditor();
    applyImeMode(lineEdit(), m_imeMode);
}

void TxComboBox::setImeMode(TImeMode mode) {
    m_imeMode = mode;
    applyImeMode(this, mode);
    applyImeMode(lineEdit(), mode);
}

void TxComboBox::connectEditor() {
    QLineEdit* editor = lineEdit();
    // Connecting an editor twice would run the change step twice per keystroke. The QPointer turns
    // null when the editor is destroyed, so its successor is always connected.
    if (!editor || editor == m_watchedEditor) return;
    m_watchedEditor = editor;
    // Our lookup replaces the library's completion, which would fill in the rest of an item.
    editor->setCompleter(nullptr);
    connect(editor, &QLineEdit::textEdited, this, [this](const QString&) { changeStep(); });
}

bool TxComboBox::droppedDown() const { return view() && view()->isVisible(); }

void TxComboBox::setTextOf(int index) {
    if (index < 0 || index >= count()) return;
    if (isEditable()) setEditText(itemText(index));
    else setCurrentIndex(index);
}

int TxComboBox::findPrefix(const QString& key) const {
    const int n = count();
    // Starts at the current item and wraps round, so among items with the same code the chosen one
    // wins. With 5 items and item 3 current the order is 3, 4, 0, 1, 2.
    const int start = currentIndex() < 0 ? 0 : currentIndex();
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (itemText(i).startsWith(key, Qt::CaseInsensitive)) return i;
    }
    return -1;
}

void TxComboBox::lookup() {
    const QString t = currentText();
    int keyLength = m_keyLen;
    // An empty terminator would be found at 0 and leave no key, so it is not searched for. With
    // KeyLen 4, "1:東京本社" has its terminator at 1 and the key is "1".
    const int term = m_keyTerm.isEmpty() ? -1 : t.indexOf(m_keyTerm);
    if (term >= 0 && term < m_keyLen) keyLength = term;
    const QString key = trimBlanks(t.left(keyLength));
    if (key.isEmpty()) return;
    if (beginsDoubleByte(t)) {
        m_remembered = currentIndex();
        return;
    }
    const int found = findPrefix(key);
    if (found >= 0) {
        m_remembered = found;
        return;
    }
    // Deselecting empties the editor, so the key is put back with the caret behind it.
    // m_remembered stays, and leaving the control returns to the item found before.
    setCurrentIndex(-1);
    if (isEditable()) {
        setEditText(key);
        lineEdit()->setCursorPosition(key.size());
    }
}

void TxComboBox::changeStep() {
    if (m_inStep) return;
    m_inStep = true;
    runHandler("TxComboBox.Change", [this] {
        if (m_keyLen > 0) lookup();
        if (OnChange) OnChange(this);
    });
    m_inStep = false;
    update();
}

// Starts no change step: these calls emit neither activated nor textEdited, so OnChange stays
// silent.
void TxComboBox::deleteRule() {
    if (count() <= 0) return;
    m_remembered = 0;
    setCurrentIndex(0);
    setTextOf(0);
}

void TxComboBox::showPopup() {
    runHandler("TxComboBox.DropDown", [this] {
        if (OnDropDown) OnDropDown(this);
    });
    QComboBox::showPopup();
    // The list is never narrower than the control.
    QWidget* popup = view()->window();
    if (popup && popup != window() && m_dropDownWidth > popup->width()) popup->resize(m_dropDownWidth, popup->height());
}

void TxComboBox::hidePopup() {
    QComboBox::hidePopup();
    m_inStep = true;
    if (m_keyLen > 0) {
        if (currentIndex() < 0 && m_remembered >= 0) setCurrentIndex(m_remembered);
        else if (m_remembered >= 0) setTextOf(m_remembered);
    }
    m_inStep = false;
    runHandler("TxComboBox.CloseUp", [this] {
        if (OnCloseUp) OnCloseUp(this);
    });
}

void TxComboBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Delete) {
        bool handled = false;
        runHandler("TxComboBox.KeyDown", [&] {
            int key = e->key();
            if (OnKeyDown) OnKeyDown(this, key, e->modifiers());
            QLineEdit* editor = lineEdit();
            const int selStart = !editor ? 0 : editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
            // Elsewhere in the text Delete is the editor's: with the caret at 2 in "1:東京本社" it
            // removes one character. Without an editor selStart is 0, so the rule applies.
            if (droppedDown() || selStart == 0 || currentText().isEmpty()) {
                deleteRule();
                handled = true;
            } else if (key == 0) {
                handled = true;
            }
        });
        if (handled) {
            e->accept();
            return;
        }
        QComboBox::keyPressEvent(e);
        return;
    }
    KeyNavigationHooks hooks;
    // While the list is dropped down the keys are the list's.
    hooks.styles = droppedDown() ? TKeyStyles{} : m_keyStyles;
    hooks.onKeyDown = &OnKeyDown;
    hooks.onKeyPress = &OnKeyPress;
    hooks.moveFocus = [this](bool next) { focusNextPrevChild(next); };
    if (!runKeyNavigation(this, e, hooks)) QComboBox::keyPressEvent(e);
}

bool TxComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Delete) {
            runHandler("TxComboBox.KeyDown", [&] {
                int key = e->key();
                if (OnKeyDown) OnKeyDown(this, key, e->modifiers());
                deleteRule();
                if (view()->model() && currentIndex() >= 0) view()->setCurrentIndex(view()->model()->index(currentIndex(), modelColumn()));
            });
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TxComboBox::focusInEvent(QFocusEvent* e) {
    QComboBox::focusInEvent(e);
    // The base setEditable() is not virtual; an editor made through a QComboBox pointer is picked
    // up here.
    connectEditor();
    if (isWindowFocusReason(e->reason())) return;
    runHandler("TxComboBox.Enter", [this] {
        if (OnEnter) OnEnter(this);
    });
    m_remembered = currentIndex();
}

void TxComboBox::focusOutEvent(QFocusEvent* e) {
    QComboBox::focusOutEvent(e);
    if (isWindowFocusReason(e->reason())) return;
    if (m_keyLen > 0) {
        m_inStep = true;
        // Done before OnExit, so the handler sees the whole item: a typed "2" that found "2:大阪支社"
        // has become that text.
        setCurrentIndex(m_remembered);
        if (m_remembered < 0 && isEditable()) setEditText(QString());
        if (m_remembered >= 0) setTextOf(m_remembered);
        m_inStep = false;
    }
    runHandler("TxComboBox.Exit", [this] {
        if (OnExit) OnExit(this);
    });
}

void TxComboBox::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange && isEditable() && lineEdit()) {
        QLineEdit* editor = lineEdit();
        const bool focused = hasFocus();
        // Caret and selection are saved across the base class's font change; without the focus the
        // caret goes to the start.
        const int start = focused ? (editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition()) : 0;
        const int length = focused ? editor->selectedText().size() : 0;
        QComboBox::changeEvent(e);
        editor->setSelection(start, length);
        update();
        return;
    }
    QComboBox::changeEvent(e);
    if (e->type() == QEvent::FontChange) update();
}

}  // namespace controls
