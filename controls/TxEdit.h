#pragma once
// The family's single-line text edit: the focus keys of KeyStyles (Left and Right only from the
// ends of the text), a caret rule on entry, integer and currency views of the text, refusal of
// pasting into edits whose input method is off, and the reading (kana) of what was typed while
// the edit had the focus.
#include "controls/editsupport.h"
#include "controls/events.h"
#include "controls/kanareading.h"
#include "controls/keynavigation.h"
#include "platform/currency.h"

#include <QLineEdit>
#include <memory>

class QProxyStyle;

namespace controls {

enum TCursorPoss : uint8_t { cpAllSel, cpLeft, cpRight };

class TxEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TxEdit(QWidget* parent = nullptr);
    ~TxEdit() override;

    using QLineEdit::setAlignment;
    TAlignment Alignment() const { return m_alignment; }
    void setAlignment(TAlignment alignment);
    TBorderStyle KeyEdit3D() const { return m_keyEdit3D; }
    void setKeyEdit3D(TBorderStyle style);
    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles);
    TCursorPoss CursorPos() const { return m_cursorPos; }
    void setCursorPos(TCursorPoss pos) { m_cursorPos = pos; }

    // The text as an amount or an integer; text that is empty or no number reads as 0. Assigning
    // 0 leaves the text as it is.
    Currency Curr() const;
    void setCurr(Currency value);
    int Long() const;
    void setLong(int value);

    // The reading captured since the edit last received the focus, in half-width katakana. The
    // captured text itself is kept in katakana from the first read on. An empty assignment is
    // ignored.
    QString kana();
    void setKana(const QString& reading);
    bool KanaSw() const { return m_kanaSw; }
    void setKanaSw(bool on) { m_kanaSw = on; }
    bool KillPaste() const { return m_killPaste; }
    void setKillPaste(bool on) { m_killPaste = on; }
    TImeMode ImeMode() const { return m_imeMode; }
    void setImeMode(TImeMode mode);

    // The standard edit's password character: a null character shows the text.
    QChar PasswordChar() const { return m_passwordChar; }
    void setPasswordChar(QChar ch);

    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool pasteBlocked() const { return m_killPaste && m_imeMode == imDisable; }
    bool hasForm() const { return !isWindow(); }
    void moveFocus(bool next) { focusNextPrevChild(next); }

    TAlignment m_alignment = TAlignment::taLeftJustify;
    TBorderStyle m_keyEdit3D = TBorderStyle::bsNone;
    TKeyStyles m_keyStyles = defaultKeyStyles;
    TCursorPoss m_cursorPos = cpAllSel;
    bool m_kanaSw = false;
    bool m_killPaste = true;
    TImeMode m_imeMode = imDontCare;
    bool m_capturing = false;
    ReadingCapture m_reading;
    QChar m_passwordChar;
    std::unique_ptr<QProxyStyle> m_passwordStyle;
};

}  // namespace controls
