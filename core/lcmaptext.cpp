/*
 * Maps text between widths, kana and letter cases. LCMapText refuses contradicting flags, decodes
 * the UTF-8 into code points, runs the requested mappings in a fixed order, encodes the result and
 * cuts it to length. Working on code points lets each mapping be plain arithmetic or a look-up.
 * One katakana table serves both directions: indexed when widening, searched when narrowing.
 */
#include "core/lcmaptext.h"

#include "platform/text.h"

#include <array>
#include <vector>

namespace {

// Full-width forms of the half-width katakana block U+FF61..U+FF9F, in order.
constexpr std::array<char32_t, 63> kHalfKanaToFull{
    U'。', U'「', U'」', U'、', U'・', U'ヲ', U'ァ', U'ィ', U'ゥ', U'ェ', U'ォ', U'ャ', U'ュ', U'ョ', U'ッ',
    U'ー', U'ア', U'イ', U'ウ', U'エ', U'オ', U'カ', U'キ', U'ク', U'ケ', U'コ', U'サ', U'シ', U'ス', U'セ',
    U'ソ', U'タ', U'チ', U'ツ', U'テ', U'ト', U'ナ', U'ニ', U'ヌ', U'ネ', U'ノ', U'ハ', U'ヒ', U'フ', U'ヘ',
    U'ホ', U'マ', U'ミ', U'ム', U'メ', U'モ', U'ヤ', U'ユ', U'ヨ', U'ラ', U'リ', U'ル', U'レ', U'ロ', U'ワ',
    U'ン', U'゛', U'゜'};

constexpr char32_t kHalfVoiced = 0xFF9E;      // ﾞ
constexpr char32_t kHalfSemiVoiced = 0xFF9F;  // ﾟ

// Voiced letters of the katakana block are the plain letter + 1 (カ ガ ... ト ド, ハ バ ...) and
// the semi-voiced ones + 2 (ハ パ ...); ウ ヴ stands apart. The small ッ breaks the pairs of the
// ta row, so ツ テ ト are named.
bool takesVoicedMark(char32_t c) {
    // From カ to チ plain and voiced letters alternate, so an even distance from カ means plain: キ is
    // 2 away, ギ 3. From ハ to ホ they come in threes (ハ バ パ), so the distance must divide by 3.
    return (c >= U'カ' && c <= U'チ' && (c - U'カ') % 2 == 0) || c == U'ツ' || c == U'テ' || c == U'ト' ||
           (c >= U'ハ' && c <= U'ホ' && (c - U'ハ') % 3 == 0) || c == U'ウ';
}
bool takesSemiVoicedMark(char32_t c) { return c >= U'ハ' && c <= U'ホ' && (c - U'ハ') % 3 == 0; }
char32_t withVoicedMark(char32_t c) { return c == U'ウ' ? U'ヴ' : c + 1; }

// Expects well-formed UTF-8: the lead byte alone decides the length, and continuation bytes are
// not checked. "ガ" (E3 82 AC) gives 3, 2 and 2C in hexadecimal, joined in six-bit steps to U+30AC.
std::u32string decode(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        // The size test keeps a sequence broken off at the end from being read past the text.
        for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

std::string encode(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u32string toFullWidth(std::u32string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c == U' ') {
            out += U'　';
        } else if (c >= 0x21 && c <= 0x7E) {
            // Both ranges run in the same order, so one offset serves: "A" 0x41 becomes 0xFF21.
            out += static_cast<char32_t>(c - 0x21 + 0xFF01);
        } else if (c >= 0xFF61 && c <= 0xFF9F) {
            // ｶ (U+FF76) is entry 21, カ; a following ﾞ makes it ガ.
            char32_t full = kHalfKanaToFull[c - 0xFF61];
            char32_t next = i + 1 < s.size() ? s[i + 1] : 0;
            if (next == kHalfVoiced && takesVoicedMark(full)) {
                full = withVoicedMark(full);
                // The mark is now part of the letter and must be skipped, or it would come out a
                // second time. A mark that does not combine is left for the next round: "ｱﾞ" gives
                // "ア゛".
                ++i;
            } else if (next == kHalfSemiVoiced && takesSemiVoicedMark(full)) {
                full += 2;
                ++i;
            }
            out += full;
        } else {
            out += c;
        }
    }
    return out;
}

std::u32string toHalfWidth(std::u32string_view s) {
    std::u32string out;
    auto halfKana = [](char32_t full) -> char32_t {
        for (std::size_t k = 0; k < kHalfKanaToFull.size(); ++k)
            if (kHalfKanaToFull[k] == full) return static_cast<char32_t>(0xFF61 + k);
        // 0 means not in the table, which the caller's test relies on; a real result starts at
        // 0xFF61.
        return 0;
    };
    for (char32_t c : s) {
        if (c == U'　') {
            out += U' ';
        } else if (c >= 0xFF01 && c <= 0xFF5E) {
            out += static_cast<char32_t>(c - 0xFF01 + 0x21);
        } else if (c == U'￥') {
            // U+FFE5 lies outside the range above and needs its own case. Widening afterwards
            // gives "＼", not "￥".
            out += U'\\';
        } else if (c == 0x3099) {  // combining voiced mark
            out += kHalfVoiced;
        } else if (c == 0x309A) {
            // Must come before the voiced cases: plain letters and the small ッ are taken here, so
            // those cases meet only what the table lacks.
            out += kHalfSemiVoiced;
        } else if (char32_t h = halfKana(c)) {
            out += h;
        } else if (c == U'ヴ') {
            out += halfKana(U'ウ');
            out += kHalfVoiced;
        } else if (char32_t plain = c - 1; c >= U'ガ' && c <= U'ド' && takesVoicedMark(plain)) {
            out += halfKana(plain);
            out += kHalfVoiced;
        } else if (c >= U'バ' && c <= U'ポ' && takesVoicedMark(c - 1)) {
            // パ falls through to the next case: one less is バ, which takes no mark, two less is ハ.
            out += halfKana(c - 1);
            out += kHalfVoiced;
        } else if (c >= U'パ' && c <= U'ポ' && takesSemiVoicedMark(c - 2)) {
            out += halfKana(c - 2);
            out += kHalfSemiVoiced;
        } else {
            // ヰ, ヱ, ヵ and ヶ have no entry in the table and stay full-width.
            out += c;
        }
    }
    return out;
}

void mapKana(std::u32string& s, bool toKatakana) {
    for (char32_t& c : s) {
        // The two blocks lie 0x60 apart: か U+304B, カ U+30AB. The long mark ー is outside the range
        // and stays.
        if (toKatakana && c >= 0x3041 && c <= 0x3096) c += 0x60;
        else if (!toKatakana && c >= 0x30A1 && c <= 0x30F6) c -= 0x60;
    }
}

void mapCase(std::u32string& s, bool upper) {
    for (char32_t& c : s) {
        if (upper) {
            // Small and capital letters are 0x20 apart in both widths.
            if ((c >= U'a' && c <= U'z') || (c >= U'ａ' && c <= U'ｚ')) c -= 0x20;
        } else if ((c >= U'A' && c <= U'Z') || (c >= U'Ａ' && c <= U'Ｚ')) {
            c += 0x20;
        }
    }
}

}  // namespace

std::string LCMapText(std::uint32_t flags, std::string_view text) {
    auto both = [flags](std::uint32_t a, std::uint32_t b) { return (flags & a) && (flags & b); };
    if (both(LCMAP_HALFWIDTH, LCMAP_FULLWIDTH) || both(LCMAP_HIRAGANA, LCMAP_KATAKANA) ||
        both(LCMAP_UPPERCASE, LCMAP_LOWERCASE))
        return {};
    std::u32string s = decode(text);
    // Has to precede narrowing, which knows no hiragana: "が" becomes ガ, then "ｶﾞ". The way back
    // runs after widening for the same reason: "ｶﾞ" becomes ガ, then "が".
    if (flags & LCMAP_KATAKANA) mapKana(s, true);
    if (flags & LCMAP_HALFWIDTH) s = toHalfWidth(s);
    if (flags & LCMAP_FULLWIDTH) s = toFullWidth(s);
    if (flags & LCMAP_HIRAGANA) mapKana(s, false);
    if (flags & (LCMAP_UPPERCASE | LCMAP_LOWERCASE)) mapCase(s, (flags & LCMAP_UPPERCASE) != 0);
    std::string result = encode(s);
    try {
        return text::cutToBytes(result, 255);
    } catch (const text::ConversionError&) {
        // Steps back from byte 255 to the start of a character. With one ASCII letter before
        // three-byte characters, 255 and 254 are continuation bytes, so 253 bytes are kept. A
        // shorter text skips the loop and is returned whole.
        std::size_t n = std::min<std::size_t>(result.size(), 255);
        while (n > 0 && n < result.size() && (static_cast<unsigned char>(result[n]) & 0xC0) == 0x80) --n;
        return result.substr(0, n);
    }
}
