#pragma once
// TfmWaitMess2: the step box of the cloud-share receive while the server information is asked
// for: one check box and the animation. Used like TfmWaitMess, with its own OwnerWindow.
#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QTimer;

namespace controls { class ProgressSpinner; }

class TfmWaitMess2 : public QDialog {
    Q_OBJECT

public:
    explicit TfmWaitMess2(QWidget* parent = nullptr);

    // The owner of the next box: the screen that opens it, forgotten once that screen is gone.
    static QPointer<QWidget> OwnerWindow;

    QCheckBox* CheckBox1;
    QTimer* Timer1;
    controls::ProgressSpinner* Animate;
    QString ClipFile;

    void Timer1Timer();

    // The box takes no input: Esc and the window system's close leave it open (the flow frees it).
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    // Disabled with its owner while the flow holds the screen's input, the box would show its
    // steps greyed and its animation still, which looks like a hang: it stays enabled, and holds
    // input itself (its check boxes take no clicks, it does not close).
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

extern TfmWaitMess2* fmWaitMess2;
