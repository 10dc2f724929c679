/*
 * Waits while the user interface stays alive, names the computer and its user, and converts dialog
 * sizes; the functions work independently, though some read the shared ConnectMode and SystemDef.
 */
#include "core/sysutils.h"

#include "core/accrecord.h"
#include "platform/identity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <cmath>
#include <thread>

bool WaitWithMessages(int milliseconds) {
    if (milliseconds <= 0) return true;
    // A monotonic clock: a change of the wall clock must neither cut nor stretch the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        // Handlers run inside this call, so the caller's objects may change during the wait, and a
        // slow handler lengthens it.
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string GetPCName() {
    if (ConnectMode == 2) return SystemDef.WinUserName.empty() ? std::string("ANONYMOUS") : SystemDef.WinUserName;
    std::string name = platform::computerName();
    return name.empty() ? std::string("PCNAME-ERROR") : name;
}

std::string GetWindowsUserName() { return platform::userName(); }

int ScaleByPPI(int value, int targetPPI, int basePPI) {
    if (basePPI == 0) {
        basePPI = 96;
        // Screens exist only under a QGuiApplication; a plain core application keeps 96.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            if (QScreen* screen = QGuiApplication::primaryScreen())
                if (int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInch())); dpi > 0) basePPI = dpi;
    }
    if (targetPPI == basePPI) return value;
    // From 96 to 120 the ratio is 1.25: 100 becomes 125, and 10 becomes 12.5, rounded to 12.
    const double ratio = static_cast<double>(targetPPI) / static_cast<double>(basePPI);
    // nearbyint rounds halves to even in the default rounding mode.
    return static_cast<int>(std::nearbyint(value * ratio));
}

int AdjustFrameSize(int size, int kind) { return AdjustFrameSize(size, kind, SystemDef.FrameHeight); }

int AdjustFrameSize(int size, int kind, int frameHeight) {
    // With frameHeight 6, f is 12, so a size of 100 becomes 96 for kind 0 and 92 for kind 1.
    const int f = 2 * frameHeight;
    if (f <= 8) return size;
    if (kind == 0) return size - (f - 8);
    if (kind == 1) return size - 2 * (f - 8);
    return size;
}
