#include "comm/TfmWaitMess2.h"

#include "controls/ProgressSpinner.h"
#include "controls/dpiscale.h"
#include "core/accrecord.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QScreen>
#include <QTimer>

QPointer<QWidget> TfmWaitMess2::OwnerWindow;
TfmWaitMess2* fmWaitMess2 = nullptr;

TfmWaitMess2::TfmWaitMess2(QWidget* parent)
    : QDialog(parent ? parent : OwnerWindow.data(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("fmWaitMess2"));
    auto s = [this](int v) { return controls::scaleFrom96(v, this); };
    setFixedSize(s(435), s(214));
    CheckBox1 = new QCheckBox(QStringLiteral("クラウドシェア認証チェック"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(s(100), s(96), s(320), s(22));
    CheckBox1->setFocusPolicy(Qt::NoFocus);
    CheckBox1->setAttribute(Qt::WA_TransparentForMouseEvents);
    CheckBox1->setChecked(true);
    ClipFile = QString::fromStdString(SystemDef.ProgramDir + "/progress.avi");
    Animate = new controls::ProgressSpinner(this);
    Animate->setGeometry(s(40), height() / 2 - 20, s(32), s(32));
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TfmWaitMess2::Timer1Timer);
    Timer1->start();
}

void TfmWaitMess2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, whatever window owns it (the owner may be hidden, or the window
    // system would put an owned box at its corner).
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Animate->setActive(true);
}

void TfmWaitMess2::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // A window may be enabled while its owner is not; one that was disabled itself stays so.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && !testAttribute(Qt::WA_ForceDisabled)) setEnabled(true);
}

void TfmWaitMess2::closeEvent(QCloseEvent* event) { event->ignore(); }

void TfmWaitMess2::Timer1Timer() {
    if (!Animate->isActive()) Animate->setActive(true);
    Animate->update();
}
