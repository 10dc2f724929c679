/*
 * Decides whether a key press moves the focus, goes to the owner's handlers or is left to the
 * control's base class. runKeyNavigation() calls OnKeyDown first, then treats arrows, Enter and
 * other keys in separate branches, inside guardHandler().
 */
#include "controls/keynavigation.h"

#include "controls/eventguard.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace controls {

std::optional<TKeyStyle> keyStyleOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Return: case Qt::Key_Enter: return ksEnter;
    case Qt::Key_Left: return ksLeft;
    case Qt::Key_Up: return ksUp;
    case Qt::Key_Right: return ksRight;
    case Qt::Key_Down: return ksDown;
    default: return std::nullopt;
    }
}

bool shiftStateEmpty(Qt::KeyboardModifiers modifiers) {
    // The keypad flag only tells where the key sits on the keyboard.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    return held == Qt::NoModifier && QGuiApplication::mouseButtons() == Qt::NoButton;
}

bool runKeyNavigation(QWidget* control, QKeyEvent* event, const KeyNavigationHooks& hooks) noexcept {
    bool consumed = false;
    const bool ok = guardHandler("KeyNavigation.KeyDown", [&] {
        // Noted before OnKeyDown runs, so a handler that changes or clears the key does not stop a
        // plain navigation key from moving the focus.
        const int noted = event->key();
        const std::optional<TKeyStyle> style = keyStyleOf(noted);
        const bool navigates = style && hooks.styles.contains(*style);
        // A control without a parent form swallows the key and moves nothing.
        const bool hasForm = control && !control->isWindow();

        int key = noted;
        if (hooks.onKeyDown && *hooks.onKeyDown) (*hooks.onKeyDown)(control, key, event->modifiers());

        if (navigates && *style != ksEnter) {
            // With a modifier or mouse button held the arrow moves nothing. It is consumed if the
            // control claims such keys or OnKeyDown cleared it.
            if (!shiftStateEmpty(event->modifiers())) {
                consumed = hooks.claimsKeysWithShift || key == 0;
                return;
            }
            if (hasForm && hooks.moveFocus) hooks.moveFocus(*style == ksRight || *style == ksDown);
            consumed = true;
            return;
        }
        if (navigates) {  // Enter: the key-press step, whatever the shift state
            // The character is not looked at after the handler: Enter moves on even when it was
            // cleared.
            QChar ch(u'\r');
            if (hooks.onKeyPress && *hooks.onKeyPress) (*hooks.onKeyPress)(control, ch);
            if (hasForm && hooks.moveFocus) hooks.moveFocus(true);
            consumed = true;
            return;
        }
        if (key == 0) {  // OnKeyDown took the key
            consumed = true;
            return;
        }
        if (hooks.onKeyPress && *hooks.onKeyPress && !event->text().isEmpty()) {
            QChar ch = event->text().at(0);
            (*hooks.onKeyPress)(control, ch);
            consumed = ch.isNull();
        }
    });
    // A handler that threw may have left this false; the base class must not act on the key as
    // well.
    if (!ok) consumed = true;
    if (consumed) event->accept();
    return consumed;
}

}  // namespace controls
