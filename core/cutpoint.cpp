/*
 * Holds one process-wide handler in a function-local static and calls it with the point's name
 * when set.
 */
#include "core/cutpoint.h"

#include <utility>

namespace cutpoints {

namespace {
CutHandler& installedCutHandler() {
    static CutHandler h;
    return h;
}
}  // namespace

void SetCutHandler(CutHandler h) { installedCutHandler() = std::move(h); }

void CutPoint(const char* point) {
    if (installedCutHandler()) installedCutHandler()(point);
}

}  // namespace cutpoints
