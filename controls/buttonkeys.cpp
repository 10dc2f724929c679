#include "controls/buttonkeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace controls {

namespace {

class EnterPressesFocusedButton : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The keypad flag only tells where the key sits; a shift state keeps the key's own meaning.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        // Only the focused control of its window (a key that its child passed up is not for it);
        // a button with a menu opens it with Space and the arrow keys, as before.
        if (!button || button->window()->focusWidget() != button || button->menu() || !button->isEnabled()) return false;
        key->accept();
        // A held key presses once, as Space does.
        if (!key->isAutoRepeat()) button->click();
        return true;
    }
};

QPointer<EnterPressesFocusedButton> g_filter;

}  // namespace

void installButtonKeys() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_filter) return;
    g_filter = new EnterPressesFocusedButton(app);
    app->installEventFilter(g_filter);
}

namespace {
// Every application object of a program that links the controls, from its start.
void installAtStart() { installButtonKeys(); }
Q_COREAPP_STARTUP_FUNCTION(installAtStart)
}  // namespace

}  // namespace controls
