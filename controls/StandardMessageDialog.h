#pragma once
// The standard message dialog for a common request: the icon of its kind, the text, a details
// part ("[詳細情報]" and a scrolling read-only text) when the request has details, and the
// buttons of its button set in the system's captions.
#include "core/messages.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace controls {

class StandardMessageDialog : public QDialog {
    Q_OBJECT

public:
    explicit StandardMessageDialog(const ui::MessageRequest& request, QWidget* parent = nullptr);

    // The buttons in their order, with the result each returns.
    const std::vector<QPushButton*>& buttons() const { return m_buttons; }
    QPushButton* buttonFor(int result) const;
    QLabel* textLabel() const { return m_text; }
    QPlainTextEdit* detailsArea() const { return m_details; }

    // Esc and the close box: Cancel where there is one, the only button of a one-button box;
    // otherwise the box stays until a button is pressed.
    void reject() override;

protected:
    // The letter of a button's mnemonic presses it, with or without Alt.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<QPushButton*> m_buttons;
    std::vector<int> m_results;
    QLabel* m_text;
    QPlainTextEdit* m_details = nullptr;
    int m_escapeResult = ui::mrNone;
    bool m_hasEscape = false;
};

}  // namespace controls
