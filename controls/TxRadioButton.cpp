/*
 * Offers each key press to the shared navigation first, with this button's styles and handlers;
 * QRadioButton sees only what that leaves unhandled.
 */
#include "controls/TxRadioButton.h"

#include <QKeyEvent>

namespace controls {

TxRadioButton::TxRadioButton(QWidget* parent) : QRadioButton(parent) {}

void TxRadioButton::setKeyStyles(TKeyStyles styles) {
    if (styles == m_keyStyles) return;
    m_keyStyles = styles;
}

void TxRadioButton::keyPressEvent(QKeyEvent* event) {
    KeyNavigationHooks hooks;
    hooks.styles = m_keyStyles;
    hooks.claimsKeysWithShift = true;
    hooks.onKeyDown = &OnKeyDown;
    hooks.onKeyPress = &OnKeyPress;
    // Wrapped in a lambda because focusNextPrevChild is protected in QWidget.
    hooks.moveFocus = [this](bool next) { focusNextPrevChild(next); };
    if (!runKeyNavigation(this, event, hooks)) QRadioButton::keyPressEvent(event);
}

}  // namespace controls
