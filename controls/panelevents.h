#pragma once
// Event types of the panel-like controls, after the class library's events. An owner assigns a
// handler; none assigned means nothing happens. Handlers may throw: the control catches at its
// Qt event handler and reports.
#include <QPoint>
#include <Qt>
#include "controls/events.h"

#include <functional>

class QObject;

namespace controls {


// button: the button that changed; buttons: the buttons held (the class library's ssLeft, ...);
// modifiers: Shift, Ctrl, Alt; pos: in the sender's coordinates.
using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button, Qt::MouseButtons buttons,
                                       Qt::KeyboardModifiers modifiers, QPoint pos)>;

// Setting key to 0 consumes the key.
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers modifiers)>;

}  // namespace controls
