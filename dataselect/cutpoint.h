#pragma once
// The cut points (core/cutpoint.h) under the names the data-selection operations use.
#include "core/cutpoint.h"

#include <utility>

namespace dataselect {

using CutHandler = cut::Handler;

inline void SetCutHandler(CutHandler handler) { cut::SetHandler(std::move(handler)); }
inline void CutPoint(const char* point) { cut::Point(point); }

}  // namespace dataselect
