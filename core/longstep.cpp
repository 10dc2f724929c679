#include "core/longstep.h"

#include "platform/termination.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace longstep {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_finishing{0};
// Steps under way from the user-interface thread: one inside another runs directly.
int g_depth = 0;

bool onUserInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Keeps every input event from every window while installed; a window's close asked by the
// window system is refused (the close of the step's own code still goes through).
class InputGuard : public QObject {
public:
    InputGuard() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputGuard() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            if (!e->spontaneous()) return false;
            e->ignore();
            return true;
        default:
            return false;
        }
    }
};

class BusyCursor {
public:
    BusyCursor() : m_on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_on) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~BusyCursor() {
        if (m_on) QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_on;
};

struct Depth {
    Depth() { ++g_depth; }
    ~Depth() { --g_depth; }
};

}  // namespace

void run(const std::function<void()>& work) {
    if (!onUserInterfaceThread() || g_depth > 0) {
        work();
        return;
    }
    Depth depth;
    InputGuard guard;
    BusyCursor cursor;

    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr error;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
        // Queued: the loop may not have started yet; the call waits for it.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // A handler of the events handled meanwhile may fail: the work still holds this frame's
    // objects, so it is waited for before that failure goes on to the caller.
    std::exception_ptr handlerError;
    try {
        loop.exec();
    } catch (...) {
        handlerError = std::current_exception();
    }
    // The loop also ends when the application is told to end (a termination request ends every
    // event loop, and one started afterwards at once): the work has not, so it is waited for
    // here, still answering, until it stops at its next safe point or ends.
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (ended.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; })) break;
        }
        try {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } catch (...) {
            if (!handlerError) handlerError = std::current_exception();
        }
    }
    worker.join();
    if (handlerError) std::rethrow_exception(handlerError);
    if (error) std::rethrow_exception(error);
}

void keepAnswering() {
    if (!onUserInterfaceThread()) return;
    static Clock::time_point last{};
    const auto now = Clock::now();
    if (now - last < std::chrono::milliseconds(40)) return;
    {
        InputGuard guard;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    last = Clock::now();
}

bool stopRequested() { return platform::terminationRequested() && g_finishing.load() == 0; }

Finishing::Finishing() { ++g_finishing; }

Finishing::~Finishing() { --g_finishing; }

}  // namespace longstep
