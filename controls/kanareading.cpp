#include "controls/kanareading.h"

#include "core/lcmaptext.h"

#include <cstdint>

namespace controls {
namespace {

// Decodes one code point at s[i] and advances i; an invalid byte stands for itself (U+FFFD is
// not needed: the texts come from the widget library and are valid UTF-8).
char32_t next(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

// LCMapText keeps its callers' 255-byte limit; a reading may be longer, so it is mapped in
// pieces of whole characters (both mappings work character by character).
std::string mapInPieces(std::uint32_t flags, std::string_view s) {
    constexpr int kPieceChars = 60;  // at most 240 UTF-8 bytes, 120 Shift_JIS bytes
    std::string out;
    std::size_t from = 0, i = 0;
    int chars = 0;
    while (i < s.size()) {
        next(s, i);
        if (++chars == kPieceChars || i >= s.size()) {
            out += LCMapText(flags, s.substr(from, i - from));
            from = i;
            chars = 0;
        }
    }
    return out;
}

bool isIdeograph(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x2FDF) || cp == 0x3005 || cp == 0x3006 || cp == 0x3007 ||
           (cp >= 0x3021 && cp <= 0x3029) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

}  // namespace

std::string toKatakana(std::string_view s) { return mapInPieces(LCMAP_KATAKANA, s); }

std::string toHalfWidth(std::string_view s) { return mapInPieces(LCMAP_HALFWIDTH, s); }

bool isReadingText(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (isIdeograph(next(s, i))) return false;
    return true;
}

void ReadingCapture::clear() {
    m_text.clear();
    m_lastReading.clear();
}

void ReadingCapture::typed(std::string_view ch) { m_text += ch; }

void ReadingCapture::preedit(std::string_view text) {
    if (text.empty()) {
        m_lastReading.clear();
    } else if (isReadingText(text)) {
        m_lastReading = text;
    }
}

std::string ReadingCapture::commit(std::string_view committed, std::string_view preeditAfter) {
    std::string piece;
    if (committed.empty()) {
        piece.clear();
    } else if (isReadingText(committed) || m_lastReading.empty()) {
        piece = committed;
    } else {
        piece = m_lastReading;
        // Converting a sentence part by part: the part still in the pre-edit belongs to a later
        // commit, so it leaves the reading of this one.
        if (!preeditAfter.empty() && piece.size() > preeditAfter.size() &&
            piece.compare(piece.size() - preeditAfter.size(), preeditAfter.size(), preeditAfter) == 0)
            piece.resize(piece.size() - preeditAfter.size());
    }
    m_text += piece;
    m_lastReading.clear();
    preedit(preeditAfter);
    return piece;
}

}  // namespace controls
