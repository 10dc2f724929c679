/*
 * Keeps one handler for the whole program and calls it with the point's name, if one is set.
 */
#include "dataselect/cutpoint.h"

#include <utility>

namespace dataselect {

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

}  // namespace dataselect
