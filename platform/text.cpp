#include "platform/text.h"

#include <algorithm>
#include <cerrno>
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
    return fromSjis().run(cp932, false, "bytes are not Shift_JIS (CP932)");
}

std::string fromCp932Lossy(std::string_view cp932) {
    if (isAscii(cp932)) return std::string(cp932);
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

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace text
