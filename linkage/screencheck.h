#pragma once
// Whether the tool can open its windows at all: Qt's X platform ends the process (SIGABRT) when
// it cannot reach its display, before the tool could tell its caller anything. The start asks
// here first, while it can still answer and end normally.
#include <string>

namespace linkage {

// The one-line reason (naming DISPLAY) why the X display that the windows would use cannot be
// had: DISPLAY unset or empty, or a display that does not take the connection. Empty when it can
// be had, and when the windows go to another platform (QT_QPA_PLATFORM names one, or a Wayland
// session), which Qt judges itself.
std::string UnreachableScreen();

}  // namespace linkage
