#pragma once
// The silent abort: a control that has already told the operator what is wrong (the era date
// edit's input check) ends the operation that asked it, such as a button's click handler, by
// throwing EAbort. Every handler catches it and simply stops; it is never reported.
#include "core/eabort.h"

#include <functional>

namespace controls {

using ::Abort;
using ::EAbort;

// Runs a handler: EAbort ends it silently, any other exception is reported through guardHandler.
// Returns false when the handler did not run to its end.
bool runHandler(const char* source, const std::function<void()>& fn) noexcept;

}  // namespace controls
