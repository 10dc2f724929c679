#include "controls/kanareading.h"

#include <iterator>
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

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Half-width forms of U+30A1 (ァ) to U+30FC (ー); empty where there is none.
constexpr const char* kHalfKatakana[] = {
    "ｧ", "ｱ", "ｨ", "ｲ", "ｩ", "ｳ", "ｪ", "ｴ", "ｫ", "ｵ",                                  // ァ-オ
    "ｶ", "ｶﾞ", "ｷ", "ｷﾞ", "ｸ", "ｸﾞ", "ｹ", "ｹﾞ", "ｺ", "ｺﾞ",                            // カ-ゴ
    "ｻ", "ｻﾞ", "ｼ", "ｼﾞ", "ｽ", "ｽﾞ", "ｾ", "ｾﾞ", "ｿ", "ｿﾞ",                            // サ-ゾ
    "ﾀ", "ﾀﾞ", "ﾁ", "ﾁﾞ", "ｯ", "ﾂ", "ﾂﾞ", "ﾃ", "ﾃﾞ", "ﾄ", "ﾄﾞ",                       // タ-ド
    "ﾅ", "ﾆ", "ﾇ", "ﾈ", "ﾉ",                                                          // ナ-ノ
    "ﾊ", "ﾊﾞ", "ﾊﾟ", "ﾋ", "ﾋﾞ", "ﾋﾟ", "ﾌ", "ﾌﾞ", "ﾌﾟ", "ﾍ", "ﾍﾞ", "ﾍﾟ", "ﾎ", "ﾎﾞ", "ﾎﾟ",  // ハ-ポ
    "ﾏ", "ﾐ", "ﾑ", "ﾒ", "ﾓ",                                                          // マ-モ
    "ｬ", "ﾔ", "ｭ", "ﾕ", "ｮ", "ﾖ",                                                     // ャ-ヨ
    "ﾗ", "ﾘ", "ﾙ", "ﾚ", "ﾛ",                                                          // ラ-ロ
    "", "ﾜ", "", "", "ｦ", "ﾝ", "ｳﾞ", "", "", "ﾜﾞ", "", "", "ｦﾞ", "･", "ｰ",            // ヮ-ー
};
static_assert(std::size(kHalfKatakana) == 0x30FC - 0x30A1 + 1);

const char* halfPunctuation(char32_t cp) {
    switch (cp) {
    case 0x3002: return "｡";
    case 0x300C: return "｢";
    case 0x300D: return "｣";
    case 0x3001: return "､";
    case 0x309B: return "ﾞ";
    case 0x309C: return "ﾟ";
    default: return nullptr;
    }
}

bool isIdeograph(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x2FDF) || cp == 0x3005 || cp == 0x3006 || cp == 0x3007 ||
           (cp >= 0x3021 && cp <= 0x3029) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

}  // namespace

std::string toKatakana(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = next(s, i);
        if ((cp >= 0x3041 && cp <= 0x3096) || cp == 0x309D || cp == 0x309E) cp += 0x60;
        append(out, cp);
    }
    return out;
}

std::string toHalfWidth(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = next(s, i);
        if (cp >= 0xFF01 && cp <= 0xFF5E) {
            append(out, cp - 0xFF01 + 0x21);
        } else if (cp == 0x3000) {
            out += ' ';
        } else if (cp >= 0x30A1 && cp <= 0x30FC && *kHalfKatakana[cp - 0x30A1]) {
            out += kHalfKatakana[cp - 0x30A1];
        } else if (const char* p = halfPunctuation(cp)) {
            out += p;
        } else {
            append(out, cp);
        }
    }
    return out;
}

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
