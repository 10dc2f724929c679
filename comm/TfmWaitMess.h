#pragma once
// TfmWaitMess: the step box that stays on screen while a relay send runs: five check boxes the
// flow ticks and colours as its steps end, and an animation refreshed every 100 ms while the flow
// pumps window messages. The flow puts its window into OwnerWindow, creates the box into
// fmWaitMess, shows it modelessly and frees it on every path.
#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QTimer;

namespace controls { class ProgressSpinner; }

class TfmWaitMess : public QDialog {
    Q_OBJECT

public:
    explicit TfmWaitMess(QWidget* parent = nullptr);

    // The owner of the next box: the screen that opens it, forgotten once that screen is gone.
    static QPointer<QWidget> OwnerWindow;

    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    QTimer* Timer1;
    controls::ProgressSpinner* Animate;
    QString ClipFile;  // program folder + "/progress.avi"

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

extern TfmWaitMess* fmWaitMess;
