#pragma once
// The family's code combo box. Its items begin with a code, a terminator and a name ("1:東京本社");
// typing a code finds the item that begins with it, and leaving the control (or closing the
// list) brings back the whole text of the item found last. Delete returns to the first item; the
// focus keys of KeyStyles work while the list is closed; the dropped-down list can be wider than
// the control.
#include "controls/editsupport.h"
#include "controls/events.h"
#include "controls/keynavigation.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

namespace controls {

class TxComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TxComboBox(QWidget* parent = nullptr);

    int DropDownWidth() const { return m_dropDownWidth; }
    void setDropDownWidth(int width) { m_dropDownWidth = width; }
    TKeyStyles KeyStyles() const { return m_keyStyles; }
    void setKeyStyles(TKeyStyles styles);
    // Longest code prefix of the lookup; 0 or less switches the lookup off.
    int KeyLen() const { return m_keyLen; }
    void setKeyLen(int length) { m_keyLen = length; }
    // The text that ends the code.
    QString KeyTerm() const { return m_keyTerm; }
    void setKeyTerm(const QString& term) { m_keyTerm = term; }

    // The item index as the family's combo box keeps it: an index of 0 or more is also the item
    // the control falls back to on leaving and closing the list.
    int ItemIndex() const { return currentIndex(); }
    void setItemIndex(int index);
    int rememberedIndex() const { return m_remembered; }

    // The standard step, and the lookup then watches the typed text.
    void setEditable(bool editable);

    TImeMode ImeMode() const { return m_imeMode; }
    void setImeMode(TImeMode mode);

    void showPopup() override;
    void hidePopup() override;

    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changeStep();
    void lookup();
    void deleteRule();
    void setTextOf(int index);
    bool droppedDown() const;
    int findPrefix(const QString& key) const;
    void connectEditor();

    TKeyStyles m_keyStyles = defaultKeyStyles;
    int m_dropDownWidth = 0;
    int m_keyLen = 0;
    QString m_keyTerm = QStringLiteral(":");
    int m_remembered = -1;
    bool m_inStep = false;
    TImeMode m_imeMode = imDontCare;
    QPointer<QLineEdit> m_watchedEditor;
};

}  // namespace controls
