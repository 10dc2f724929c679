#pragma once
// The key steps that the input controls of the family share: Enter and the arrow keys named in
// KeyStyles move the focus to the next or previous control of the parent form, in tab order,
// instead of reaching the form (no default-button press, no sibling-button moves).
#include "controls/ZelmarEditLib.h"

#include <QChar>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;

namespace controls {

// OnKeyDown: the handler may change or clear the key; the navigation uses the key as it arrived.
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
// OnKeyPress: the handler may change or clear the character (Enter arrives as '\r').
using TKeyPressEvent = std::function<void(QObject* sender, QChar& key)>;

// ksEnter for Return and Enter, the arrows for their keys, nothing for any other key.
std::optional<TKeyStyle> keyStyleOf(int qtKey);

// The modifiers that count as a shift state: Shift, Ctrl, Alt, Meta, or a mouse button held.
bool shiftStateEmpty(Qt::KeyboardModifiers modifiers);

// How a control takes part in the shared steps.
struct KeyNavigationHooks {
    TKeyStyles styles = defaultKeyStyles;
    // Check box and radio button: the navigation keys of KeyStyles are the control's own even with
    // a shift state (then nothing happens); the edits leave such keys to their base class.
    bool claimsKeysWithShift = false;
    const TKeyEvent* onKeyDown = nullptr;
    const TKeyPressEvent* onKeyPress = nullptr;
    // Moves the focus in the parent form (true: next, false: previous).
    std::function<void(bool next)> moveFocus;
};

// Runs the key-down and key-press steps for one key press of the control. Returns true when the
// key was consumed; false: the caller runs its base class's handling. Never throws: a failing
// handler is reported and the key consumed.
bool runKeyNavigation(QWidget* control, QKeyEvent* event, const KeyNavigationHooks& hooks) noexcept;

}  // namespace controls
