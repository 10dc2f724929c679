/*
 * Catches EAbort inside the function given to guardHandler, so an abort only sets a flag and never
 * reaches the reporting.
 */
#include "controls/silentabort.h"

#include "controls/eventguard.h"

namespace controls {

bool runHandler(const char* source, const std::function<void()>& fn) noexcept {
    bool aborted = false;
    const bool ok = guardHandler(source, [&] {
        try {
            fn();
        } catch (const EAbort&) {
            aborted = true;
        }
    });
    // After an EAbort the guard has seen a normal return, hence the second test.
    return ok && !aborted;
}

}  // namespace controls
