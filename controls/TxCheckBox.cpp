/*
 * A check box that passes each key press through runKeyNavigation first, with its own key styles,
 * handlers and focus mover, and leaves the key to QCheckBox when that call returns false.
 */
#include "controls/TxCheckBox.h"

#include <QKeyEvent>

namespace controls {

TxCheckBox::TxCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TxCheckBox::setKeyStyles(TKeyStyles styles) {
    if (styles == m_keyStyles) return;
    m_keyStyles = styles;
}

void TxCheckBox::keyPressEvent(QKeyEvent* event) {
    KeyNavigationHooks hooks;
    hooks.styles = m_keyStyles;
    hooks.claimsKeysWithShift = true;
    hooks.onKeyDown = &OnKeyDown;
    hooks.onKeyPress = &OnKeyPress;
    hooks.moveFocus = [this](bool next) { focusNextPrevChild(next); };
    if (!runKeyNavigation(this, event, hooks)) QCheckBox::keyPressEvent(event);
}

}  // namespace controls
