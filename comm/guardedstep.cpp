#include "comm/guardedstep.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <thread>

namespace comm {

void runGuardedStep(QWidget* window, const std::function<void()>& step) {
    QPointer<QWidget> guarded(window);
    const bool wasEnabled = window && window->isEnabled();
    if (window) window->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    std::exception_ptr error;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            step();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued: the loop may not have started yet; the call waits for it.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    QApplication::restoreOverrideCursor();
    if (guarded && wasEnabled) guarded->setEnabled(true);
    if (error) std::rethrow_exception(error);
}

}  // namespace comm
