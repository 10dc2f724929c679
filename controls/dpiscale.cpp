/*
 * Finds a screen's logical pixels per inch and scales sizes designed at 96 to it.
 */
#include "controls/dpiscale.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace controls {

int screenPpi(const QWidget* widget) {
    QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen && qGuiApp) screen = QGuiApplication::primaryScreen();
    if (!screen) return 96;
    const int ppi = static_cast<int>(std::lround(screen->logicalDotsPerInch()));
    return ppi > 0 ? ppi : 96;
}

int scaleFrom96(int value, int ppi) {
    if (ppi == 96) return value;
    // The 64-bit product cannot overflow; 18 at 120 ppi is 2160 / 96 = 22.
    return static_cast<int>(static_cast<long long>(value) * ppi / 96);
}

}  // namespace controls
