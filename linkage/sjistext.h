#pragma once
// Group codes and keys compare in CP932 byte order, as the company database sorts them.
#include <string_view>

namespace linkage {

// -1, 0 or 1; ASCII texts (every group code) compare directly.
int compareSjis(std::string_view a, std::string_view b);
inline bool sjisLess(std::string_view a, std::string_view b) { return compareSjis(a, b) < 0; }

}  // namespace linkage
