#pragma once
// The family's edit for amounts, codes and names: typed characters filtered by a numeric style,
// the value shown in a number pattern ("#,##0") on leaving or live while typing, "00"/"000" from
// one key, the minus key negating the value, reports of the automatic moves that happened (full
// length, Tab, Down), the reading (kana) of what was typed, notice of input-method compositions,
// refusal of pasting and a transparent look.
//
// Use the MaxLength of this class, not the line edit's: the line edit's limit is the text limit,
// which the formatting widens by the separators it shows.
#include "controls/editsupport.h"
#include "controls/events.h"
#include "controls/kanareading.h"
#include "controls/keynavigation.h"

#include <QBrush>
#include <QLineEdit>

namespace controls {

enum TEditStyle : uint8_t { esNone, esNumeric, esFloat, esNumericMinus, esFloatMinus };
enum TKanaMode : uint8_t { kmNone, kmZenkaku, kmHankaku };
enum TZeroKey : uint8_t { zkNone, zkDot, zkPlus, zkMinus, zkAsterisk, zkSlash };

// Mouse enter and leave: the shift state and buttons held, and the cursor in client coordinates.
using TMouseMoveEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers modifiers,
                                           Qt::MouseButtons buttons, int x, int y)>;

class TZelmarEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TZelmarEdit(QWidget* parent = nullptr);

    using QLineEdit::setAlignment;
    TAlignment Alignment() const { return m_alignment; }
    void setAlignment(TAlignment alignment);
    TAutoNextCtls AutoNextCtls() const { return m_autoNext; }
    void setAutoNextCtls(TAutoNextCtls set) { m_autoNext = TAutoNextCtls::fromByte(set.toByte()); }
    // The automatic moves that happened since the edit was entered.
    TAutoNextCtls AutoNextCtls_Result() const { return m_result; }
    const QBrush& Brush() const { return m_brush; }
    void setBrush(const QBrush& brush);
    TEditStyle EditStyle() const { return m_editStyle; }
    void setEditStyle(TEditStyle style) { m_editStyle = style; }
    QString Kana() const { return m_kana; }
    void setKana(const QString& kana) { m_kana = kana; }
    TKanaMode KanaMode() const { return m_kanaMode; }
    void setKanaMode(TKanaMode mode) { m_kanaMode = mode; }
    bool KillPaste() const { return m_killPaste; }
    void setKillPaste(bool on) { m_killPaste = on; }
    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles) { m_keyStyles = TKeyStyles::fromByte(styles.toByte()); }
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool on);
    QString OutputFormat() const { return m_outputFormat; }
    void setOutputFormat(const QString& format) { m_outputFormat = format; }
    bool Comma() const { return m_comma; }
    void setComma(bool on);
    TZeroKey Zero2Key() const { return m_zero2Key; }
    void setZero2Key(TZeroKey key) { m_zero2Key = key; }
    TZeroKey Zero3Key() const { return m_zero3Key; }
    void setZero3Key(TZeroKey key) { m_zero3Key = key; }
    // True while an input-method composition runs.
    bool ImeOnFlg() const { return m_imeOn; }
    bool AllowBlank() const { return m_allowBlank; }
    void setAllowBlank(bool on) { m_allowBlank = on; }
    bool EnterKeyNoBeep() const { return m_enterKeyNoBeep; }
    void setEnterKeyNoBeep(bool on) { m_enterKeyNoBeep = on; }
    // The standard edit's maximum length (0: none) and selection on entry.
    int MaxLength() const { return m_maxLength; }
    void setMaxLength(int length);
    bool AutoSelect() const { return m_autoSelect; }
    void setAutoSelect(bool on) { m_autoSelect = on; }
    TImeMode ImeMode() const { return m_imeMode; }
    void setImeMode(TImeMode mode);

    TMouseMoveEvent OnMouseEnter;
    TMouseMoveEvent OnMouseLeave;
    TNotifyEvent OnImeStatusChange;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void keyDownStep(int& key, Qt::KeyboardModifiers modifiers);
    void keyPressStep(QChar& ch, Qt::KeyboardModifiers modifiers);
    void changeStep();
    void formatText(const QString& text);
    void insertAtCaret(QString s);
    void setTextKeepingLimit(const QString& text);
    void applyLimit();
    void appendKana(const QString& piece);
    bool moveFocus(int& key, bool next);
    bool zeroKeyActive(TZeroKey key) const;
    void applyBrush();
    int lengthForLimit() const;
    bool pasteBlocked() const { return m_killPaste && m_imeMode == imDisable; }

    TAlignment m_alignment = TAlignment::taLeftJustify;
    TAutoNextCtls m_autoNext;
    TAutoNextCtls m_result;
    QBrush m_brush{Qt::white, Qt::SolidPattern};
    TEditStyle m_editStyle = esNone;
    QString m_kana;
    TKanaMode m_kanaMode = kmNone;
    bool m_killPaste = false;
    TKeyStyles m_keyStyles{ksEnter};
    bool m_transparent = false;
    QString m_outputFormat;
    bool m_comma = false;
    TZeroKey m_zero2Key = zkNone;
    TZeroKey m_zero3Key = zkNone;
    bool m_imeOn = false;
    bool m_allowBlank = false;
    bool m_enterKeyNoBeep = false;
    int m_maxLength = 0;
    int m_limit = 0;  // the text limit: MaxLength, widened by shown separators
    bool m_autoSelect = true;
    TImeMode m_imeMode = imDontCare;
    bool m_typing = false;
    ReadingCapture m_reading;  // follows the compositions; Kana holds the reading itself
};

}  // namespace controls
