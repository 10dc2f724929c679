#pragma once
// Small bridges to the operating system: the timed wait that keeps the user interface alive, the
// computer and user names, and the layout conversions of the dialogs.
#include <string>

// Returns after at least the given time; meanwhile lets the application process its pending
// events (timers, queued calls of worker threads, window events) with 1 ms pauses between the
// turns. A wait of 0 or less returns at once. Always true. Without an application object it only
// sleeps.
bool WaitWithMessages(int milliseconds);

// In ConnectMode 2 (terminal service) the user name kept in SystemDef.WinUserName, or "ANONYMOUS"
// when it is empty; otherwise the computer name, or "PCNAME-ERROR" when the system gives none.
std::string GetPCName();
// The signed-on user's login name; empty when it cannot be found.
std::string GetWindowsUserName();

// value × (targetPPI ÷ basePPI), the ratio computed first in double precision and the result
// rounded to the nearest integer with halves to even; value itself when both are equal. A basePPI
// of 0 is the screen's pixels per inch (the main form is always on that screen here), 96 without
// a screen.
int ScaleByPPI(int value, int targetPPI, int basePPI);

// f = 2 × the sizing-frame height (SystemDef.FrameHeight, or frameHeight). With f of 8 or less
// the size is returned; kind 0 subtracts f − 8, kind 1 subtracts 2 × (f − 8), any other kind
// returns the size.
int AdjustFrameSize(int size, int kind);
int AdjustFrameSize(int size, int kind, int frameHeight);
