#pragma once
// The moments at which an operation on data sets, a save, a restore or a transfer may be cut
// short by a kill or a power loss. The product passes them by; tests install a handler that
// stops the operation there (or kills the process there), to show that what the next run finds
// is recovered, removed or named.
#include <functional>

namespace cutpoints {

using CutHandler = std::function<void(const char* point)>;

// Installs handler (an empty one removes it); the handler may throw to stop the operation.
void SetCutHandler(CutHandler handler);
void CutPoint(const char* point);

}  // namespace cutpoints
