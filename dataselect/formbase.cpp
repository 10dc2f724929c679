#include "dataselect/formbase.h"

#include "controls/TInputDlgBox.h"
#include "controls/TxPlButton.h"
#include "controls/dpiscale.h"
#include "core/messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>

TDataSelectFormBase::TDataSelectFormBase(QWidget* parent, bool fixedDialog)
    : QDialog(parent, fixedDialog ? Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint
                                  : Qt::Window),
      m_fixedDialog(fixedDialog) {
    AllowWithOtherProcesses = !fixedDialog;
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (HintMemo && now && isAncestorOf(now)) ShowControlHint(now, HintMemo);
    });
}

int TDataSelectFormBase::s(int value) const { return controls::scaleFrom96(value, this); }

void TDataSelectFormBase::ShowControlHint(QWidget* control, QPlainTextEdit* memo) {
    if (!control || !memo) return;
    QString hint = controls::controlHint(control);
    if (hint.isEmpty()) hint = control->toolTip();
    const int bar = hint.indexOf(u'|');
    QString shown = bar >= 0 ? hint.mid(bar + 1) : hint;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo->setPlainText(shown);
}

void TDataSelectFormBase::SetFormPosition(int, int, int, int, int) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    if (!PositionPending && x() > area.left() && x() < area.right() && y() > area.top() && y() < area.bottom()) return;
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
}

void TDataSelectFormBase::ShowInitFailure() const {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Error;
    r.text = windowTitle().toStdString() + "画面の初期化に失敗しました。\r処理を終了します。";
    r.buttons = ui::MsgButtons::Custom;
    r.customButtons = {{"はい", ui::mrYes}};
    ui::showMessage(r);
}

bool TDataSelectFormBase::pressF12Button() {
    if (!F12Button || !F12Button->isVisible() || !F12Button->isEnabled() || !F12Button->hasClickHandler()) return false;
    if (FocusF12Button) F12Button->setFocus();
    F12Button->Click();
    return true;
}

void TDataSelectFormBase::keyReleaseEvent(QKeyEvent* event) {
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        QDialog::keyReleaseEvent(event);
        return;
    }
    if (event->key() == Qt::Key_F12) {
        if (m_fixedDialog ? pressF12Button() : (close(), true)) {
            event->accept();
            return;
        }
    }
    QDialog::keyReleaseEvent(event);
}
