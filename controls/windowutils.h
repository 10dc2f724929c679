#pragma once
// Window helpers of the shared function module, on Qt.
#include <string>

#include <vector>

class QAbstractButton;
class QKeyEvent;
class QString;
class QWidget;

// The width a window needs for its title bar to show the whole caption: the caption in the bold
// face window managers draw it in, with room for the icon and the frame's buttons.
int TitleBarWidth(const QWidget* window, const QString& caption);
// Brings the window to the front and gives it the focus (as far as the window manager allows).
void ForceForegroundWindow(QWidget* window);
// Drops the mouse and key events still waiting for the window (or a widget in it): they are
// swallowed during one turn of event processing.
void DiscardInputMessages(QWidget* window);
// The top-level window of the class name (the widget's class), the title, or both (whichever are
// given); nullptr when neither is given or none matches. "desktop" (any case) named the list view
// of the desktop icons, which does not exist here: nullptr.
QWidget* FindTargetWindow(const std::string& className, const std::string& title);
// A message box answers the letter of a button's mnemonic ("はい(&Y)": Y) without Alt, as the
// family's boxes do: clicks the visible, enabled button whose letter the key is and answers true.
bool ClickMnemonicButton(const QKeyEvent* event, const std::vector<QAbstractButton*>& buttons);
