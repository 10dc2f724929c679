#include "comm/TfmWaitMess.h"

#include "controls/ProgressSpinner.h"
#include "controls/dpiscale.h"
#include "core/accrecord.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QScreen>
#include <QTimer>

QPointer<QWidget> TfmWaitMess::OwnerWindow;
TfmWaitMess* fmWaitMess = nullptr;

TfmWaitMess::TfmWaitMess(QWidget* parent)
    : QDialog(parent ? parent : OwnerWindow.data(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("fmWaitMess"));
    auto s = [this](int v) { return controls::scaleFrom96(v, this); };
    setFixedSize(s(435), s(214));
    auto box = [&](const char* name, const QString& text, int top) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(QString::fromLatin1(name));
        c->setGeometry(s(100), s(top), s(320), s(22));
        c->setFocusPolicy(Qt::NoFocus);
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        return c;
    };
    CheckBox1 = box("CheckBox1", QStringLiteral("送信用データ保存"), 24);
    CheckBox1->setChecked(true);
    CheckBox2 = box("CheckBox2", QStringLiteral("送信用データ圧縮"), 58);
    CheckBox3 = box("CheckBox3", QStringLiteral("送信用データ暗号化"), 92);
    CheckBox4 = box("CheckBox4", QStringLiteral("中継サーバーへデータ送信"), 126);
    CheckBox5 = box("CheckBox5", QStringLiteral("経営テスミル（クラウド）へデータ送信"), 160);
    // The clip of the original is replaced by our own spinner; a missing clip shows nothing.
    ClipFile = QString::fromStdString(SystemDef.ProgramDir + "/progress.avi");
    Animate = new controls::ProgressSpinner(this);
    Animate->setGeometry(s(40), height() / 2 - 20, s(32), s(32));
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TfmWaitMess::Timer1Timer);
    Timer1->start();
}

void TfmWaitMess::showEvent(QShowEvent* event) {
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

void TfmWaitMess::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // A window may be enabled while its owner is not; one that was disabled itself stays so.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && !testAttribute(Qt::WA_ForceDisabled)) setEnabled(true);
}

void TfmWaitMess::closeEvent(QCloseEvent* event) { event->ignore(); }

void TfmWaitMess::Timer1Timer() {
    if (!Animate->isActive()) Animate->setActive(true);
    Animate->update();
}
