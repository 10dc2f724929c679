#pragma once
// The data-set information service of the core (core/datainfomation.h) under the names the
// data-selection screens use.
#include "core/datainfomation.h"

namespace dataselect {
using TDataInfomationRec = ::TDataInfomationRec;
using TDataInfomation = ::TDataInfomation;
}  // namespace dataselect
