#pragma once
// The silent abort: code that has already told the operator what is wrong ends the operation
// that asked it by throwing EAbort. Every handler catches it and simply stops; it is never reported.
#include <exception>

class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort() { throw EAbort(); }
