#pragma once
// The silent abort: a control that has already told the operator what is wrong (the era date
// edit's input check) ends the operation that asked it, such as a button's click handler, by
// throwing EAbort. Every handler catches it and simply stops; it is never reported.
#include <exception>
#include <functional>

namespace controls {

class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// [[noreturn]] throw of EAbort.
[[noreturn]] void Abort();

// Runs a handler: EAbort ends it silently, any other exception is reported through guardHandler.
// Returns false when the handler did not run to its end.
bool runHandler(const char* source, const std::function<void()>& fn) noexcept;

}  // namespace controls
