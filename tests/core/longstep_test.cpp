// The runner of long steps: the work runs off the user-interface thread while that thread's
// event loop turns and no input reaches a window; results and errors come back to the caller.
#include "core/longstep.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// A widget that counts the keys it is given.
struct KeyCounter : QWidget {
    int keys = 0;
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

void pressKey(QWidget& w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
}

TEST(LongStepTest, TheWorkRunsOffTheUiThreadWhileItsTimersFireAndNoKeyReachesAWindow) {
    KeyCounter window;
    window.show();
    const auto uiThread = std::this_thread::get_id();
    std::atomic<bool> timerFired{false};
    bool offUiThread = false;
    bool cursorDuring = false;
    // The step waits for the user-interface thread's timer: it ends only when that thread turned.
    QTimer::singleShot(20, [&] {
        cursorDuring = QApplication::overrideCursor() != nullptr;
        pressKey(window);
        timerFired = true;
    });
    longstep::run([&] {
        offUiThread = std::this_thread::get_id() != uiThread;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!timerFired && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    EXPECT_TRUE(offUiThread);
    EXPECT_TRUE(timerFired) << "the event loop stood still during the step";
    EXPECT_TRUE(cursorDuring);
    EXPECT_EQ(window.keys, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Afterwards keys arrive again.
    pressKey(window);
    EXPECT_EQ(window.keys, 1);
}

TEST(LongStepTest, AnErrorComesBackToTheCallerAndANestedStepRunsWhereItIsCalled) {
    EXPECT_THROW(longstep::run([] { throw std::runtime_error("the server refused"); }), std::runtime_error);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    std::thread::id outer, inner;
    longstep::run([&] {
        outer = std::this_thread::get_id();
        longstep::run([&] { inner = std::this_thread::get_id(); });
    });
    EXPECT_NE(outer, std::this_thread::get_id());
    EXPECT_EQ(inner, outer);

    // Called from another thread, the work runs on that thread.
    std::thread::id caller, ran;
    std::thread t([&] {
        caller = std::this_thread::get_id();
        longstep::run([&] { ran = std::this_thread::get_id(); });
    });
    t.join();
    EXPECT_EQ(ran, caller);
}

TEST(LongStepTest, WorkThatStaysOnTheUiThreadLetsTheEventLoopTurnWithoutInput) {
    KeyCounter window;
    window.show();
    bool fired = false;
    QTimer::singleShot(0, [&] {
        fired = true;
        pressKey(window);
    });
    // As a run of statements does between its parts, for a little while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fired && std::chrono::steady_clock::now() < until) {
        longstep::keepAnswering();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(fired);
    EXPECT_EQ(window.keys, 0);
}

}  // namespace
