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

protected:
    void showEvent(QShowEvent* event) override;
};

extern TfmWaitMess2* fmWaitMess2;
