#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <memory>

namespace text {
namespace {

// iconv descriptors are not thread-safe; one pair per thread is cheap and avoids reopening.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw ConversionError(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of in; on an unconvertible sequence either throws or, when lossy, appends
    // the replacement and skips one byte.
    std::string run(std::string_view in, bool lossy, const char* what) {
        std::string out;
        out.reserve(in.size() * 3 / 2 + 8);
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[4096];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG) continue;
                if (!lossy) {
                    std::size_t pos = in.size() - srcLeft;
                    throw ConversionError(std::string(what) + " at byte " + std::to_string(pos));
                }
                out += "\xEF\xBF\xBD";
                ++src;
                --srcLeft;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, dst - buf);
        return out;
    }

    // Converts the bytes of one character, in (1 or 2 bytes), whole: the UTF-8 in out and 0; or
    // EINVAL when in is the start of a longer character, or EILSEQ.
    int one(std::string_view in, std::string& out) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[16];
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
            int e = errno == EINVAL ? EINVAL : EILSEQ;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            return e;
        }
        if (srcLeft != 0) return EILSEQ;
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.assign(buf, dst - buf);
        return 0;
    }

private:
    iconv_t m_cd;
};

Converter& toSjis() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}
Converter& fromSjis() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

// CP932 -> UTF-8 a character at a time, from a table that iconv fills as each character is first
// met: iconv's cost per call outweighs the few characters of a line, and the print engine decodes
// every line of its data file. CP932 holds no state, so a text is the sum of its characters.
// A text with a sequence the table does not take whole is left to iconv, errors and all.
class Cp932Table {
public:
    explicit Cp932Table(Converter& iconv) : m_iconv(iconv) {}

    // The UTF-8 of s in out, or false when s holds a sequence that is not one known character.
    bool decode(std::string_view s, std::string& out) {
        out.clear();
        out.reserve(s.size() * 3 / 2 + 8);
        for (std::size_t i = 0; i < s.size();) {
            std::size_t ascii = i;
            while (ascii < s.size() && static_cast<unsigned char>(s[ascii]) < 0x80) ++ascii;
            out.append(s.data() + i, ascii - i);
            if (ascii == s.size()) break;
            i = ascii;
            const auto b = static_cast<unsigned char>(s[i]);
            std::uint32_t e = single(b);
            std::size_t n = 1;
            if (e == kLead) {
                if (i + 1 == s.size()) return false;
                e = pair(b, static_cast<unsigned char>(s[i + 1]));
                n = 2;
            }
            if (e == kInvalid) return false;
            const char bytes[3] = {static_cast<char>(e >> 16), static_cast<char>(e >> 8), static_cast<char>(e)};
            out.append(bytes + 3 - (e >> 24), e >> 24);
            i += n;
        }
        return true;
    }

private:
    // An entry: the UTF-8 length (1 to 3) in the top byte and the bytes below it, or one of these.
    static constexpr std::uint32_t kUnknown = 0, kInvalid = 1, kLead = 2;

    std::uint32_t entry(std::string_view in) {
        std::string u;
        int r = m_iconv.one(in, u);
        if (r == EINVAL && in.size() == 1) return kLead;
        if (r != 0 || u.empty() || u.size() > 3) return kInvalid;
        std::uint32_t e = static_cast<std::uint32_t>(u.size()) << 24;
        for (unsigned char c : u) e = (e & 0xFF000000u) | ((e << 8) & 0x00FFFFFFu) | c;
        return e;
    }
    std::uint32_t single(unsigned char b) {
        std::uint32_t& e = m_single[b];
        if (e == kUnknown) e = entry(std::string_view(reinterpret_cast<const char*>(&b), 1));
        return e;
    }
    std::uint32_t pair(unsigned char lead, unsigned char trail) {
        auto& block = m_pairs[lead];
        if (!block) block = std::make_unique<std::array<std::uint32_t, 256>>();
        std::uint32_t& e = (*block)[trail];
        if (e == kUnknown) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            e = entry(std::string_view(in, 2));
            if (e == kLead) e = kInvalid;
        }
        return e;
    }

    Converter& m_iconv;
    std::array<std::uint32_t, 256> m_single{};
    std::array<std::unique_ptr<std::array<std::uint32_t, 256>>, 256> m_pairs;
};

Cp932Table& cp932Table() {
    thread_local Cp932Table t(fromSjis());
    return t;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Length in bytes of the UTF-8 sequence that starts with b (1 for a stray byte).
std::size_t utf8SeqLen(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

std::string toCp932(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    if (!isValidUtf8(utf8)) throw ConversionError("text is not valid UTF-8");
    return toSjis().run(utf8, false, "character not representable in Shift_JIS (CP932)");
}

std::string fromCp932(std::string_view cp932) {
    if (isAscii(cp932)) return std::string(cp932);
    std::string out;
    if (cp932Table().decode(cp932, out)) return out;
    return fromSjis().run(cp932, false, "bytes are not Shift_JIS (CP932)");
}

std::string fromCp932Lossy(std::string_view cp932) {
    if (isAscii(cp932)) return std::string(cp932);
    std::string out;
    if (cp932Table().decode(cp932, out)) return out;
    return fromSjis().run(cp932, true, "");
}

bool canEncode(std::string_view utf8) {
    try {
        toCp932(utf8);
        return true;
    } catch (const ConversionError&) {
        return false;
    }
}

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = s[i];
        if (b < 0x80) { ++i; continue; }
        std::size_t n = utf8SeqLen(b);
        if (n == 1 || i + n > s.size()) return false;
        char32_t cp = b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            unsigned char c = s[i + k];
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += n;
    }
    return true;
}

std::size_t byteLength(std::string_view utf8) { return toCp932(utf8).size(); }

std::string cutToBytes(std::string_view utf8, std::size_t n) {
    std::string out;
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t len = utf8SeqLen(static_cast<unsigned char>(utf8[i]));
        std::string_view ch = utf8.substr(i, len);
        std::size_t w = len == 1 ? 1 : toCp932(ch).size();
        if (used + w > n) break;
        out.append(ch);
        used += w;
        i += len;
    }
    return out;
}

std::size_t charLength(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string leftChars(std::string_view utf8, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < utf8.size() && count < n) {
        i += utf8SeqLen(static_cast<unsigned char>(utf8[i]));
        ++count;
    }
    return std::string(utf8.substr(0, std::min(i, utf8.size())));
}

std::strong_ordering compareCp932(std::string_view a, std::string_view b) {
    std::string ka = toCp932(a), kb = toCp932(b);
    int c = ka.compare(kb);  // std::string compares as unsigned char
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::string asciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string asciiUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool equalsNoCaseCp932(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (isLeadByte(static_cast<unsigned char>(x))) {
            if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace text
