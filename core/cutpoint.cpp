#include "core/cutpoint.h"

#include <utility>

namespace cut {

namespace {
Handler& installedHandler() {
    static Handler h;
    return h;
}
}  // namespace

void SetHandler(Handler h) { installedHandler() = std::move(h); }

void Point(const char* point) {
    if (installedHandler()) installedHandler()(point);
}

}  // namespace cut
