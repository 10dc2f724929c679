/*
 * Orders two texts by their CP932 bytes; pure ASCII skips the library call, because its bytes are
 * the same in that encoding.
 */
#include "linkage/sjistext.h"

#include "platform/text.h"

namespace linkage {

namespace {
bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
}  // namespace

int compareSjis(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    auto o = text::compareCp932(a, b);
    return o < 0 ? -1 : o > 0 ? 1 : 0;
}

}  // namespace linkage
