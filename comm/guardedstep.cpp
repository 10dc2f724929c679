/*
 * Keeps a window disabled while a long step runs and restores its state even when the step throws.
 */
#include "comm/guardedstep.h"

#include "core/longstep.h"

#include <QPointer>
#include <QWidget>

namespace comm {

void runGuardedStep(QWidget* window, const std::function<void()>& step) {
    // Turns null if the window is destroyed during the step, so the restore then touches nothing.
    QPointer<QWidget> guarded(window);
    // A window that was already disabled stays disabled afterwards.
    const bool wasEnabled = window && window->isEnabled();
    if (window) window->setEnabled(false);
    struct Restore {
        QPointer<QWidget>& window;
        bool enable;
        ~Restore() {
            if (window && enable) window->setEnabled(true);
        }
    } restore{guarded, wasEnabled};
    longstep::run(step);
}

}  // namespace comm
