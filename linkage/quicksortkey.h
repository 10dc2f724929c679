#pragma once
// The sort of the balance engines' key/line pairs. Its order decides the order of the accounts in
// the linkage file, so it is this exact quicksort (not stable): equal keys come out in the order
// this partitioning leaves them, as the receiving program has always seen them.
#include "linkage/balancetypes.h"

namespace linkage {

// Sorts items[low..high] in place by key, ascending in CP932 byte order. high is clamped to the
// last element; an empty or one-element range is left alone.
void QuickSortKey(SortKeys& items, int low, int high);

}  // namespace linkage
