#pragma once
// The small waiting window of TxAnimeProgressDialog, built at run time: the animation, the message
// line and the optional Cancel button. Its one message of its own asks it, once it is on screen,
// to run the work of a modal progress and then close itself with OK.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace controls {

class ProgressSpinner;

class TxProgressForm : public QDialog {
    Q_OBJECT

public:
    explicit TxProgressForm(QWidget* parent = nullptr);

    ProgressSpinner* Animate() const { return m_animate; }
    QLabel* Label() const { return m_label; }
    QPushButton* CancelButton() const { return m_cancel; }
    void setCancelButton(QPushButton* button) { m_cancel = button; }

    // Work to run once the window is shown (the modal use); it never throws out of here.
    std::function<void()> RunOnShow;

    // Closing by the window system or Esc is refused: the owner closes the window.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ProgressSpinner* m_animate;
    QLabel* m_label;
    QPushButton* m_cancel = nullptr;
    bool m_runPosted = false;
};

}  // namespace controls
