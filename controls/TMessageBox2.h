#pragma once
// The lined message box: a system icon, up to ten separately coloured lines (a line may carry a
// link that opens in the web browser), one to three buttons from the standard dialog buttons, and
// an optional agreement check box that can gate the first button. Ctrl+C copies the message.
// Callers use ShowMessageBox2 (TMessage2InfoRec.h); the installed presenter builds this box.
// A plain dialog rather than the base dialog form: a message can come before any screen is up,
// and the box keeps no saved size or history. It is sized to its lines and centred on the screen.
#include "core/TMessage2InfoRec.h"

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;

namespace controls {

class TxCheckBox;

class TMessageBox2 : public QDialog {
    Q_OBJECT

public:
    explicit TMessageBox2(QWidget* parent = nullptr);

    // Loads the record (a known message number replaces its content first) and lays the box out.
    void Prepare(const TMessage2InfoRec& rec);
    // The record as shown, the agreement tick included.
    TMessage2InfoRec shownRecord() const;
    // Ctrl+C: the message on the clipboard.
    void copyToClipboard() const;

    QLabel* Image1;
    std::array<QLabel*, kMessage2LineCount> Labels{};  // Label1 … Label10
    QWidget* pnlAgree;
    TxCheckBox* btnAgree;
    QWidget* pnlBottom;
    std::array<QPushButton*, 3> Buttons{};  // btnButton1 … btnButton3

    void reject() override;  // Esc and the close box: result 2

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int s(int value) const;
    void resetLabel(QLabel* label);
    void updateGate();

    TMessage2InfoRec m_rec;
    std::array<QString, kMessage2LineCount> m_links;
    std::array<int, 3> m_results{};
    bool m_gated = false;
};

}  // namespace controls
