#include "controls/windowutils.h"

#include "controls/dpiscale.h"
#include "platform/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

bool isInputEvent(QEvent::Type t) {
    switch (t) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            return false;
    }
}

// Drops the input of the window. A modal window is being shown before Qt blocks the windows
// behind it, and the keys still queued would reach the window that had the focus (and, say, open
// the same screen once more); the windows behind a modal one take no input, so theirs goes too.
class InputSwallower : public QObject {
public:
    explicit InputSwallower(QWidget* window) : m_window(window), m_modal(window->isModal()) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isInputEvent(event->type())) return false;
        QWidget* w = qobject_cast<QWidget*>(watched);
        return w && (m_modal || w == m_window || m_window->isAncestorOf(w));
    }

private:
    QWidget* m_window;
    bool m_modal;
};

}  // namespace

void ForceForegroundWindow(QWidget* window) {
    if (!window) return;
    QWidget* top = window->window();
    if (top->isMinimized()) top->showNormal();
    top->raise();
    top->activateWindow();
}

void DiscardInputMessages(QWidget* window) {
    if (!window || !QCoreApplication::instance()) return;
    InputSwallower swallower(window);
    QCoreApplication::instance()->installEventFilter(&swallower);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&swallower);
}

QWidget* FindTargetWindow(const std::string& className, const std::string& title) {
    if (text::equalsNoCase(className, "desktop")) return nullptr;
    if (className.empty() && title.empty()) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!className.empty() && className != w->metaObject()->className()) continue;
        if (!title.empty() && QString::fromStdString(title) != w->windowTitle()) continue;
        return w;
    }
    return nullptr;
}

int TitleBarWidth(const QWidget* window, const QString& caption) {
    QFont font = QApplication::font();
    font.setBold(true);
    // The icon at the left, minimise, maximise and close at the right, and the frame's edges.
    return QFontMetrics(font).horizontalAdvance(caption) + controls::scaleFrom96(140, window);
}

bool ClickMnemonicButton(const QKeyEvent* event, const std::vector<QAbstractButton*>& buttons) {
    if (event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return false;
    const int key = event->key();
    if (key < Qt::Key_A || key > Qt::Key_Z) return false;
    for (QAbstractButton* b : buttons) {
        if (!b || !b->isVisible() || !b->isEnabled()) continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(b->text());
        if (!mnemonic.isEmpty() && mnemonic[0].key() == key) {
            b->click();
            return true;
        }
    }
    return false;
}
