#pragma once
// Screen side of the Esc guard: an archive or cipher step runs on a worker thread while the
// window is disabled, so that no key (Esc above all) reaches the window during the step while
// the window still paints. Logic stays free of widgets; this file is the screens' part.
#include <functional>

class QWidget;

namespace comm {

// Disables window (when given), shows the busy cursor, runs step on a worker thread and keeps
// the event loop turning until it ends; then restores both and rethrows what the step threw.
void runGuardedStep(QWidget* window, const std::function<void()>& step);

}  // namespace comm
