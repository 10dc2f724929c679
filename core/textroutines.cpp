/*
 * Cuts, pads, splits, compares and sorts short texts, and formats a few numbers, with no state
 * kept between calls. Routines that go character by character take their pieces from chars(),
 * which throws for invalid UTF-8; those that fill fixed-width fields add up width() per piece, so
 * the count is in CP932 bytes while the result stays UTF-8. ZeroPad ends in FixRightStr, the line
 * lookups share splitLines(), and the version comparisons end in versionKey(). The views that
 * chars() and splitLines() return point into the text passed in, which must outlive them.
 */
#include "core/textroutines.h"

#include "platform/text.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

constexpr std::string_view ZenSpace = "\xE3\x80\x80";  // U+3000 "　"

// The high bits of the first byte give the length: 0xE3 & 0xF0 is 0xE0, so 3 bytes. A byte that
// can start no sequence counts as 1, so a loop that adds the result moves on in every case.
std::size_t utf8SeqLen(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;
}

// The characters of a UTF-8 text, each as a view.
std::vector<std::string_view> chars(std::string_view s) {
    if (!text::isValidUtf8(s)) throw text::ConversionError("text is not valid UTF-8");
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = std::min(utf8SeqLen(static_cast<unsigned char>(s[i])), s.size() - i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Bytes of one character in CP932.
std::size_t width(std::string_view ch) { return ch.size() == 1 ? 1 : text::toCp932(ch).size(); }

// The parameter is unsigned because the bytes of a multi-byte character are 0x80 and above; as
// negative chars they would pass for control characters and be trimmed away.
bool isBlankOrControl(unsigned char c) { return c <= ' '; }

std::vector<std::string_view> splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    while (i < s.size()) {
        if (s[i] == '\r' || s[i] == '\n') {
            lines.push_back(s.substr(start, i - start));
            // CR LF is one break; without this step it would produce an extra empty line.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Text after the last break is a line, but a break at the end opens none: "A\r\n" gives one
    // line, "A\r\n\r\n" gives "A" and an empty one.
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

// A version part as a number: blanks before it, an optional sign and decimal digits that fit in
// 32 bits; anything else is 0.
std::int32_t versionPart(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size()) return 0;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        // One wrong character voids the whole part: "12b" and "12 " give 0, not 12.
        if (s[i] < '0' || s[i] > '9') return 0;
        v = v * 10 + (s[i] - '0');
        // The limit is one higher for a negative number, since -2147483648 fits and 2147483648
        // does not. Testing after each digit also keeps v far from the 64-bit limit, however long
        // the text is.
        if (v > std::numeric_limits<std::int32_t>::max() + std::int64_t(neg)) return 0;
    }
    return static_cast<std::int32_t>(neg ? -v : v);
}

// Tuples compare from left to right, so 1.10.0 is newer than 1.9.5: 10 against 9 decides before
// the release is looked at.
auto versionKey(const TVersionRec& v) { return std::tuple(v.Major, v.Minor, v.Release); }

}  // namespace

bool IsSjisLeadByte(std::uint8_t b) { return text::isLeadByte(b); }
bool IsSjisTrailByte(std::uint8_t b) { return text::isTrailByte(b); }

std::string FixSjisString(std::string_view cp932) {
    std::string r(cp932);
    std::size_t i = 0;
    while (i < r.size()) {
        if (!IsSjisLeadByte(static_cast<unsigned char>(r[i]))) { ++i; continue; }
        if (i + 1 == r.size()) {
            r[i] = ' ';
            ++i;
        } else {
            if (!IsSjisTrailByte(static_cast<unsigned char>(r[i + 1]))) r[i] = r[i + 1] = ' ';
            // Both bytes are passed together, so a trail byte that also lies in the lead range is
            // not taken for the start of the next character.
            i += 2;
        }
    }
    return r;
}

std::string TrimZenSpace(std::string_view s) {
    for (;;) {
        std::size_t before = s.size();
        while (!s.empty() && isBlankOrControl(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && isBlankOrControl(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        if (s.starts_with(ZenSpace)) s.remove_prefix(ZenSpace.size());
        if (s.ends_with(ZenSpace)) s.remove_suffix(ZenSpace.size());
        // Blanks and full-width spaces can alternate, and removing one kind may uncover the other,
        // so passes repeat until one leaves the length unchanged.
        if (s.size() == before) return std::string(s);
    }
}

std::string RemoveSpaces(std::string_view s) {
    std::string r;
    for (std::string_view ch : chars(s))
        if (ch != " " && ch != ZenSpace) r += ch;
    return r;
}

std::string SpaceStr(int n) { return n <= 0 || n > 510 ? std::string() : std::string(static_cast<std::size_t>(n), ' '); }

std::string FixLeftStr(std::string_view s, int n) {
    if (n <= 0) return {};
    const std::size_t limit = static_cast<std::size_t>(n);
    std::string r;
    std::size_t used = 0;
    for (std::string_view ch : chars(s)) {
        std::size_t w = width(ch);
        // Stops at the first character that does not fit instead of trying later ones.
        // FixLeftStr("aあb", 2) takes "a", finds 1 + 2 over the limit and gives "a" and one blank;
        // "b" is not pulled forward. It also keeps used at or below limit, so the subtraction
        // below cannot wrap.
        if (used + w > limit) break;
        r += ch;
        used += w;
    }
    r.append(limit - used, ' ');
    return r;
}

std::string FixRightStr(std::string_view s, int n) {
    if (n <= 0) return {};
    const std::size_t limit = static_cast<std::size_t>(n);
    std::vector<std::string_view> cs = chars(s);
    std::size_t used = 0, first = cs.size();
    // Walks back from the end, so the characters kept are the last ones. FixRightStr("あb", 2)
    // takes "b", cannot add the two bytes of "あ", and gives one blank and "b".
    while (first > 0) {
        std::size_t w = width(cs[first - 1]);
        if (used + w > limit) break;
        used += w;
        --first;
    }
    std::string r(limit - used, ' ');
    for (std::size_t i = first; i < cs.size(); ++i) r += cs[i];
    return r;
}

std::string ZeroPad(std::string_view s, int n) {
    if (n <= 0) return {};
    std::size_t len = text::byteLength(s);
    if (len >= static_cast<std::size_t>(n)) return FixRightStr(s, n);
    // Beyond 256 zeros FixRightStr fills the rest with blanks: "1" in 300 bytes becomes 43 blanks,
    // 256 zeros and "1". A sign gets no special place, so "-5" in 4 bytes is "00-5".
    std::size_t zeros = std::min<std::size_t>(static_cast<std::size_t>(n) - len, 256);
    return FixRightStr(std::string(zeros, '0') + std::string(s), n);
}

std::string UpperFullWidthLetters(std::string_view s) {
    // U+FF41..U+FF5A are EF BD 81..9A; their capitals U+FF21..U+FF3A are EF BC A1..BA.
    std::string r;
    for (std::string_view ch : chars(s)) {
        if (ch.size() == 3 && ch[0] == '\xEF' && ch[1] == '\xBD' && static_cast<unsigned char>(ch[2]) >= 0x81 &&
            static_cast<unsigned char>(ch[2]) <= 0x9A) {
            r += '\xEF';
            r += '\xBC';
            r += static_cast<char>(static_cast<unsigned char>(ch[2]) + 0x20);
        } else {
            r += ch;
        }
    }
    return r;
}

std::string RemoveTabCrLf(std::string_view s) {
    std::string r;
    // Going byte by byte cannot damage a character, because UTF-8 uses no byte below 0x80 inside a
    // multi-byte one.
    for (char c : s)
        if (c != '\t' && c != '\r' && c != '\n') r += c;
    return r;
}

int SplitByDelimiter(std::string_view text, char delimiter, std::span<std::string> items) {
    // A byte from 0x80 up can be part of a UTF-8 character, and splitting there would cut it in
    // two.
    if (static_cast<unsigned char>(delimiter) >= 0x80) throw std::invalid_argument("delimiter must be an ASCII character");
    text = text.substr(0, text.find("//"));
    if (text.empty()) return 0;
    int delimiters = 0;
    std::size_t stored = 0, start = 0;
    // Pieces are counted even when there is no room to store them. "a,b,," gives "a", "b" and two
    // empty pieces and returns 3; elements of items past the last piece keep their old content.
    auto store = [&](std::string_view piece) {
        if (stored < items.size()) items[stored] = std::string(piece);
        ++stored;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != delimiter) continue;
        store(text.substr(start, i - start));
        start = i + 1;
        ++delimiters;
    }
    store(text.substr(start));
    return delimiters;
}

std::string GetDelimitedItem(std::string_view text, std::string_view delimiter, int n) {
    std::string t;
    // An empty delimiter would match at every position without moving i, so the text is taken as
    // it is.
    if (delimiter.empty()) {
        t = text;
    } else {
        for (std::size_t i = 0; i < text.size();) {
            if (text.substr(i, delimiter.size()) == delimiter) {
                t += "\r\n";
                i += delimiter.size();
            } else {
                t += text[i++];
            }
        }
    }
    std::vector<std::string_view> lines = splitLines(t);
    // An empty item and a missing one look the same to the caller: in "A,,C" split at ",", items 2
    // and 4 both give an empty text.
    if (n < 1 || static_cast<std::size_t>(n) > lines.size()) return {};
    return std::string(lines[static_cast<std::size_t>(n) - 1]);
}

std::string GetNameValueLine(std::string_view text, std::string_view name) {
    if (text.empty() || name.empty()) return {};
    for (std::string_view line : splitLines(text)) {
        // The name ends at the first "=", so the value may hold more of them. The comparison is
        // exact: case and blanks around the name count.
        std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && line.substr(0, eq) == name) return std::string(line);
    }
    return {};
}

std::string FormatAmount(std::int64_t n) {
    // Negated as unsigned, because the smallest 64-bit value has no positive counterpart in the
    // signed type.
    std::uint64_t mag = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string digits = std::to_string(mag);
    std::string r;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the number of digits left is a multiple of 3: in 1234567 before the 2
        // (6 left) and before the 5 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0) r += ',';
        r += digits[i];
    }
    return n < 0 ? "-" + r : r;
}

void SetFlagBit(std::int32_t& flags, int n) {
    if (n >= 1 && n <= 24) flags = static_cast<std::int32_t>(static_cast<std::uint32_t>(flags) | (1u << (n - 1)));
}

int GetFlagBit(std::int32_t flags, int n) {
    // The mask keeps the shift within 0 to 31: n = 33 reads bit 0 again, and n = 0 reads bit 31,
    // the sign bit.
    unsigned shift = static_cast<unsigned>(n - 1) & 31u;
    return static_cast<int>((static_cast<std::uint32_t>(flags) >> shift) & 1u);
}

void ComposeSmallInt(std::int16_t& result, std::int16_t high, std::int16_t low, std::int16_t factor) {
    std::uint16_t v = static_cast<std::uint16_t>(static_cast<std::uint16_t>(low) +
                                                 static_cast<std::uint16_t>(static_cast<std::uint16_t>(high) * static_cast<std::uint16_t>(factor)));
    result = static_cast<std::int16_t>(v);
}

std::int32_t GrayColor(std::int32_t rgb) {
    const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    if ((r == 255 && g == 255 && b == 255) || (r == 0 && g == 0 && b == 0)) return rgb;
    // A third never ends in exactly one half, so rounding to the nearest needs no tie rule.
    const int sum = r + g + b;
    // A sum of 61 gives 20 (remainder 1), a sum of 62 gives 21 (remainder 2).
    const int grey = sum / 3 + (sum % 3 == 2 ? 1 : 0);
    return grey | grey << 8 | grey << 16;
}

void QuickSortKey(std::span<TQSORT> items, int low, int high) {
    if (low >= high) return;
    if (low < 0 || static_cast<std::size_t>(high) >= items.size()) throw std::out_of_range("QuickSortKey: range outside the items");
    // Keys in their CP932 form, compared as unsigned bytes; converted first so that a key CP932
    // cannot hold leaves the items as they were.
    std::vector<std::string> keys(items.size());
    for (int k = low; k <= high; ++k) keys[static_cast<std::size_t>(k)] = text::toCp932(items[static_cast<std::size_t>(k)].Key);
    // Items and converted keys must move together, or later comparisons would use the key of
    // another item.
    auto swapAt = [&](int a, int b) {
        std::swap(items[static_cast<std::size_t>(a)], items[static_cast<std::size_t>(b)]);
        std::swap(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
    };
    auto key = [&](int k) -> const std::string& { return keys[static_cast<std::size_t>(k)]; };

    // The two sides of a partition are disjoint, so sorting the smaller one first (bounding the
    // recursion) leaves exactly the order of the classic left-then-right recursion.
    auto sort = [&](auto& self, int l, int r) -> void {
        while (l < r) {
            int i = l, j = r;
            // A copy, because the swaps below may move the pivot's own string while it is still
            // being compared against.
            const std::string pivot = key((l + r) / 2);
            do {
                while (key(i) < pivot) ++i;
                while (key(j) > pivot) --j;
                // Equal keys stop both scans and are exchanged too, so two items with the same key
                // come out reversed. Changing a comparison here changes that order.
                if (i <= j) {
                    swapAt(i, j);
                    ++i;
                    --j;
                }
            } while (i <= j);
            // The loop goes on with the larger side, so each nested call gets at most half of the
            // range and the depth stays logarithmic even for badly split keys.
            if (j - l < r - i) {
                if (l < j) self(self, l, j);
                l = i;
            } else {
                if (i < r) self(self, i, r);
                r = j;
            }
        }
    };
    sort(sort, low, high);
}

TVersionRec ParseVersion(std::string_view text) {
    TVersionRec v;
    std::int32_t* parts[] = {&v.Major, &v.Minor, &v.Release, &v.Build};
    std::size_t start = 0;
    for (std::int32_t* part : parts) {
        if (start > text.size()) break;
        std::size_t dot = text.find('.', start);
        *part = versionPart(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        // Parts not given keep their 0, so "2.1" compares equal to "2.1.0". A fifth part is not
        // read.
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    v.Text = std::string(text);
    return v;
}

bool IsVersionRecNewer(const TVersionRec& a, const TVersionRec& b) { return versionKey(a) > versionKey(b); }
bool IsVersionRecOlder(const TVersionRec& a, const TVersionRec& b) { return versionKey(a) < versionKey(b); }
bool IsVersionNewer(std::string_view a, std::string_view b) { return IsVersionRecNewer(ParseVersion(a), ParseVersion(b)); }
bool IsVersionAtLeast(std::string_view a, std::string_view b) { return !IsVersionRecOlder(ParseVersion(a), ParseVersion(b)); }
