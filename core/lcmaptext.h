#pragma once
// The locale mapping of texts (width, kana, letter case) with our own tables, as the Japanese
// locale of the original system maps them. Texts are UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

// The mapping flags, with the values the system stores and passes.
inline constexpr std::uint32_t LCMAP_LOWERCASE = 0x00000100;
inline constexpr std::uint32_t LCMAP_UPPERCASE = 0x00000200;
inline constexpr std::uint32_t LCMAP_HIRAGANA = 0x00100000;
inline constexpr std::uint32_t LCMAP_KATAKANA = 0x00200000;
inline constexpr std::uint32_t LCMAP_HALFWIDTH = 0x00400000;
inline constexpr std::uint32_t LCMAP_FULLWIDTH = 0x00800000;

// The text mapped by the flags:
// - LCMAP_FULLWIDTH: ASCII blank and printable characters to their full-width forms ("A" "Ａ",
//   " " "　", "\" "＼"), half-width katakana and signs to full-width ones, a half-width voiced or
//   semi-voiced mark joined with the kana before it where such a letter exists ("ｶﾞ" "ガ",
//   "ﾊﾟ" "パ", "ｳﾞ" "ヴ"), else on its own ("゛", "゜").
// - LCMAP_HALFWIDTH: the reverse; voiced letters split into kana and mark ("ガ" "ｶﾞ"); "￥"
//   becomes "\" (one byte in Shift_JIS); hiragana and kanji stay.
// - LCMAP_KATAKANA / LCMAP_HIRAGANA: hiragana to katakana and back (applied before a half-width
//   and after a full-width mapping, so that the pairs combine).
// - LCMAP_UPPERCASE / LCMAP_LOWERCASE: ASCII and full-width Latin letters.
// Other flag bits are ignored. Contradicting flags (half and full width, hiragana and katakana,
// upper and lower case) give an empty text, as the system call fails then. The result is cut to
// at most 255 bytes of its Shift_JIS form at a character boundary (255 UTF-8 bytes for a text
// that Shift_JIS cannot hold).
std::string LCMapText(std::uint32_t flags, std::string_view text);
