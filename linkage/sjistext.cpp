#include "linkage/sjistext.h"

#include "platform/text.h"

namespace linkage {

namespace {
constexpr std::string_view FullWidthSpace = "\u3000";
}

std::string trimZenSpace(std::string_view utf8) {
    std::string s = text::trim(utf8);
    for (;;) {
        if (s.starts_with(FullWidthSpace)) {
            s = text::trim(std::string_view(s).substr(FullWidthSpace.size()));
        } else if (s.ends_with(FullWidthSpace)) {
            s = text::trim(std::string_view(s).substr(0, s.size() - FullWidthSpace.size()));
        } else {
            return s;
        }
    }
}

std::string fixLeftStr(std::string_view utf8, std::size_t n) {
    std::string cut = text::cutToBytes(utf8, n);
    std::size_t len = text::byteLength(cut);
    if (len < n) cut.append(n - len, ' ');
    return cut;
}

}  // namespace linkage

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
