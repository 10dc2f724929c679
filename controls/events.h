#pragma once
// Event types of the family's controls. An owner assigns a handler; none assigned means nothing
// happens. Handlers may throw: the control catches at its event handler and reports.
#include <functional>

class QObject;

namespace controls {

using TNotifyEvent = std::function<void(QObject* sender)>;

}  // namespace controls
