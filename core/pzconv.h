#pragma once
// TxPzConv: Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks) of byte strings.
// The data-communication requests encode the CP932 bytes of their texts with it.
#include <string>
#include <string_view>

class TxPzConv {
public:
    // The Base64 form of the bytes; empty for empty input.
    static std::string EncodeBase64(std::string_view bytes);
    // The bytes that a Base64 text stands for, zero bytes included; empty for empty input.
    // Characters are taken in groups of four; a group ending in "=" or "==" gives two or one
    // byte; a final group of fewer than four characters is ignored. A character outside the
    // alphabet counts as zero bits (the system only decodes its own encoder's output).
    static std::string DecodeBase64(std::string_view text);
};
