#include "controls/TxProgressForm.h"

#include "controls/ProgressSpinner.h"
#include "controls/eventguard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>

namespace controls {
namespace {
const QEvent::Type kRunOnShowEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

TxProgressForm::TxProgressForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_animate(new ProgressSpinner(this)),
      m_label(new QLabel(this)) {
    m_animate->setObjectName(QStringLiteral("Animate1"));
    m_label->setObjectName(QStringLiteral("Label1"));
}

void TxProgressForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Posted, so that the work starts once the window is really up and the modal loop runs.
    if (RunOnShow && !m_runPosted) {
        m_runPosted = true;
        QCoreApplication::postEvent(this, new QEvent(kRunOnShowEvent));
    }
}

void TxProgressForm::customEvent(QEvent* event) {
    if (event->type() != kRunOnShowEvent) return QDialog::customEvent(event);
    if (RunOnShow) guardHandler("TxProgressForm.RunOnShow", RunOnShow);
    done(QDialog::Accepted);
}

void TxProgressForm::closeEvent(QCloseEvent* event) {
    // The owner ends the progress (Close, or the end of the work), never the window's close box.
    if (event->spontaneous()) event->ignore();
    else QDialog::closeEvent(event);
}

}  // namespace controls
