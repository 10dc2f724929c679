/*
 * Runs comm::runGuardedStep on real dialogs to pin down its contract: the step works on another
 * thread while the event loop keeps turning, the window is disabled meanwhile, and its former
 * enabled state comes back afterwards, even when the step throws.
 */
#include "comm/guardedstep.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

TEST(GuardedStepTest, TheWindowIsDisabledAndEscIsLostWhileTheStepRunsOffTheUiThread) {
    QDialog dialog;
    dialog.show();
    int rejected = 0;
    QObject::connect(&dialog, &QDialog::rejected, [&] { ++rejected; });

    std::atomic<bool> release{false};
    bool enabledDuring = true;
    bool ranOffUiThread = false;
    const auto uiThread = std::this_thread::get_id();
    // The user interface keeps running during the step: this timer fires, looks and presses Esc.
    QTimer::singleShot(50, [&] {
        enabledDuring = dialog.isEnabled();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // The step loops until this is set, so it cannot end before the timer has looked; if
        // runGuardedStep blocked the event loop, the test would hang here.
        release = true;
    });
    comm::runGuardedStep(&dialog, [&] {
        ranOffUiThread = std::this_thread::get_id() != uiThread;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Delivers events still queued after the step, so an Esc that was merely postponed would be
    // counted below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ranOffUiThread);
    EXPECT_FALSE(enabledDuring);
    EXPECT_EQ(rejected, 0);
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_TRUE(dialog.isVisible());
}

TEST(GuardedStepTest, AFailingStepReEnablesTheWindowAndPassesItsErrorOn) {
    QDialog dialog;
    EXPECT_THROW(comm::runGuardedStep(&dialog, [] { throw std::runtime_error("archive failed"); }), std::runtime_error);
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A window that was disabled before stays so.
    dialog.setEnabled(false);
    comm::runGuardedStep(&dialog, [] {});
    EXPECT_FALSE(dialog.isEnabled());
    comm::runGuardedStep(nullptr, [] {});
}
