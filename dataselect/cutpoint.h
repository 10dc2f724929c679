#pragma once
// The cut points of the data-set operations (core/cutpoint.h), under the names the data-selection
// code and its tests use.
#include "core/cutpoint.h"

namespace dataselect {

using cutpoints::CutHandler;
using cutpoints::CutPoint;
using cutpoints::SetCutHandler;

}  // namespace dataselect
