#pragma once
// The moments at which an operation on data sets may be cut short by a kill or a power loss.
// The product passes them by; tests install a handler that stops the operation there, to show
// that what the next run finds is recovered or named.
#include <functional>

namespace cut {

using Handler = std::function<void(const char* point)>;

// Installs handler (an empty one removes it); the handler may throw to stop the operation.
void SetHandler(Handler handler);
void Point(const char* point);

}  // namespace cut
