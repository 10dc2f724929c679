#pragma once
// Screen side of the Esc guard: an archive or cipher step runs through the one runner of long
// steps (core/longstep.h) with the window disabled as well, so that no key (Esc above all)
// reaches the window during the step while the window still paints. Logic stays free of widgets;
// this file is the screens' part.
#include <functional>

class QWidget;

namespace comm {

// Disables window (when given), runs step off the user-interface thread as longstep::run does
// (busy cursor, input kept from every window, the event loop turning) until it ends; then
// enables the window again and rethrows what the step threw.
void runGuardedStep(QWidget* window, const std::function<void()>& step);

}  // namespace comm
