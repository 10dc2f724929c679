#pragma once
// No exception may cross a Qt event handler: the handlers of this library run the owner's code
// through guardHandler, which reports a failure as an error message and lets the program go on.
#include <functional>

namespace controls {

// Runs fn; EAbort ends it silently, any other exception is shown through ui::showError with the source (class name, full stop,
// method name) as details. Returns false when fn failed.
bool guardHandler(const char* source, const std::function<void()>& fn) noexcept;

}  // namespace controls
