#pragma once
// Shift_JIS field rules the balance engines and the export apply to UTF-8 texts: widths and cuts
// count CP932 bytes, and the full-width space counts as a blank when trimming.
#include <string>
#include <string_view>

namespace linkage {

// Trims half-width blanks and control characters from both ends, then full-width spaces
// (U+3000) at either end, trimming half-width blanks again after each removal.
std::string trimZenSpace(std::string_view utf8);

// The first n CP932 bytes of the text, padded on the right with blanks; a double-byte character
// that the cut would halve becomes a blank.
std::string fixLeftStr(std::string_view utf8, std::size_t n);

}  // namespace linkage

namespace linkage {

// Comparison of two texts in CP932 byte order (group codes, keys); ASCII texts compare directly.
int compareSjis(std::string_view a, std::string_view b);
inline bool sjisLess(std::string_view a, std::string_view b) { return compareSjis(a, b) < 0; }

}  // namespace linkage
