/*
 * Converts between byte strings and Base64 by packing three bytes into the low 24 bits of an
 * integer and cutting that into four 6-bit indexes, or the reverse. Both directions share the
 * alphabet order, so valueOf must stay the exact inverse of Alphabet.
 */
#include "core/pzconv.h"

#include <cstdint>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::uint32_t valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

}  // namespace

std::string TxPzConv::EncodeBase64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to an unsigned byte keep a char above 0x7F from being sign-extended over the
        // neighbouring bits.
        std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 | static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                          static_cast<std::uint8_t>(bytes[i + 2]);
        out += Alphabet[v >> 18 & 63];
        out += Alphabet[v >> 12 & 63];
        out += Alphabet[v >> 6 & 63];
        out += Alphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing low bytes stay zero. The single byte "A" (0x41) gives v = 0x410000, indexes
        // 16 and 16, and so "QQ==".
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
        if (rest == 2) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        out += Alphabet[v >> 18 & 63];
        out += Alphabet[v >> 12 & 63];
        out += rest == 2 ? Alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string TxPzConv::DecodeBase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i + 4 <= text.size(); i += 4) {
        std::string_view g = text.substr(i, 4);
        int pad = 0;
        while (pad < 3 && g[3 - pad] == '=') ++pad;
        // "=" counts as 0 in valueOf, so padding adds no bits; pad alone decides how many bytes
        // come out.
        std::uint32_t v = valueOf(g[0]) << 18 | valueOf(g[1]) << 12 | valueOf(g[2]) << 6 | valueOf(g[3]);
        out += static_cast<char>(v >> 16 & 0xFF);
        if (pad < 2) out += static_cast<char>(v >> 8 & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
        if (pad == 3) out.pop_back();  // "x===" stands for no byte at all
    }
    return out;
}
