#pragma once
// The hook to a hosting menu program. The base dialog form tells the menu when a screen is shown
// (codes 10: "are other processes open?", 11 with "MorvaneMenu": the menu's answer, 4: the screen
// is up) and the process screens ask it (10) before they run. The start-up installs it; this tool
// runs without a hosting menu and installs AnswerNoMenu, which answers 0 to everything.
#include <functional>

// text is nullptr where the call passes none.
using TMenuCallProc = std::function<int(int code, const char* text)>;

// Empty until the start-up installs it; resetProcessState() empties it again.
extern TMenuCallProc MenuCallProc;

// The answer of a tool without a hosting menu.
int AnswerNoMenu(int code, const char* text);
