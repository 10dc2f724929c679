/*
 * Passes each key press to the shared key navigation with this edit's styles and handlers, and
 * leaves keys it does not take to QLineEdit.
 */
#include "controls/TxMaskEdit.h"

#include <QKeyEvent>

namespace controls {

TxMaskEdit::TxMaskEdit(QWidget* parent) : QLineEdit(parent) {}

void TxMaskEdit::setKeyStyles(TKeyStyles styles) {
    if (styles == m_keyStyles) return;
    m_keyStyles = styles;
}

void TxMaskEdit::keyPressEvent(QKeyEvent* event) {
    KeyNavigationHooks hooks;
    // Read anew for each key, so changed styles count from the next one.
    hooks.styles = m_keyStyles;
    hooks.claimsKeysWithShift = false;
    hooks.onKeyDown = &OnKeyDown;
    hooks.onKeyPress = &OnKeyPress;
    hooks.moveFocus = [this](bool next) { focusNextPrevChild(next); };
    if (!runKeyNavigation(this, event, hooks)) QLineEdit::keyPressEvent(event);
}

}  // namespace controls
