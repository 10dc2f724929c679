/*
 * Asks Qt afresh on each call and keeps no pointer, so the result may be null.
 */
#include "controls/mainform.h"

#include <QApplication>
#include <QWidget>

namespace controls {

QWidget* boxOwnerWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

}  // namespace controls
