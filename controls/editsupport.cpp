/*
 * Stateless helpers for edit controls: they turn alignment, input-method mode and key presses into
 * Qt or character terms, and sort events and focus reasons into yes or no.
 */
#include "controls/editsupport.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWidget>

namespace controls {

Qt::Alignment qtAlignment(TAlignment alignment) {
    switch (alignment) {
    case TAlignment::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case TAlignment::taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

void applyImeMode(QWidget* widget, TImeMode mode) {
    // Modes other than imDisable set the attribute, so changing away from imDisable turns the
    // input method on again.
    if (widget) widget->setAttribute(Qt::WA_InputMethodEnabled, mode != imDisable);
}

QChar keyCharOf(const QKeyEvent* event) {
    // Settled by key code before modifiers and text are looked at, so Ctrl+Enter still gives 13.
    switch (event->key()) {
    case Qt::Key_Backspace: return QChar(8);
    case Qt::Key_Tab: case Qt::Key_Backtab: return QChar(9);
    case Qt::Key_Return: case Qt::Key_Enter: return QChar(13);
    case Qt::Key_Escape: return QChar(27);
    default: break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl with Alt is left out because AltGr can arrive as both and then types an ordinary
    // character. Ctrl+C gives 'C' - 'A' + 1 = 3.
    if (mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier) && event->key() >= Qt::Key_A &&
        event->key() <= Qt::Key_Z)
        return QChar(event->key() - Qt::Key_A + 1);
    const QString text = event->text();
    if (text.isEmpty()) return {};
    const QChar ch = text.at(0);
    // Control codes other than the four above come only with Ctrl, handled there.
    if (ch.unicode() < 32 || ch.unicode() == 127) return {};
    return ch;
}

bool isPasteRoute(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        return static_cast<const QKeyEvent*>(event)->matches(QKeySequence::Paste);
    // Press, release and double click all match, so a caller that blocks these events blocks the
    // complete click.
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick: {
        const auto button = static_cast<const QMouseEvent*>(event)->button();
        return button == Qt::RightButton || button == Qt::MiddleButton;
    }
    case QEvent::ContextMenu: case QEvent::DragEnter: case QEvent::DragMove: case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool isWindowFocusReason(int reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace controls
