#pragma once
// The window that message boxes are shown over: the active modal dialog, else the active window,
// else none (the box then stands alone, centred on the screen).
class QWidget;

namespace controls {

QWidget* boxOwnerWindow();

}  // namespace controls
