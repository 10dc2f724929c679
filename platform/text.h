#pragma once
// Text at the boundaries: in memory text is UTF-8; files, databases and logs speak CP932
// (the Windows form of Shift_JIS). Conversion happens here and nowhere else, and a character
// that CP932 cannot hold is an error, never a silent "?".
#include <compare>
#include <stdexcept>
#include <string>
#include <string_view>

namespace text {

class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTF-8 -> CP932 bytes. Throws ConversionError for invalid UTF-8 or a character CP932 lacks.
std::string toCp932(std::string_view utf8);
// CP932 bytes -> UTF-8. Throws ConversionError for bytes that are not CP932.
std::string fromCp932(std::string_view cp932);
// As fromCp932, but an undecodable byte becomes U+FFFD: only for texts that are shown or
// logged and never written back (a damaged log line, a foreign file name).
std::string fromCp932Lossy(std::string_view cp932);

bool canEncode(std::string_view utf8);
bool isValidUtf8(std::string_view s);

// Shift_JIS byte classes: lead 0x81-0x9F, 0xE0-0xFC; trail 0x40-0x7E, 0x80-0xFC.
constexpr bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Length of a UTF-8 text in CP932 bytes (throws like toCp932).
std::size_t byteLength(std::string_view utf8);
// The longest prefix of a UTF-8 text that fits into n CP932 bytes, cut at a character boundary.
std::string cutToBytes(std::string_view utf8, std::size_t n);
// Number of characters (code points) of a UTF-8 text.
std::size_t charLength(std::string_view utf8);
// The first n characters of a UTF-8 text.
std::string leftChars(std::string_view utf8, std::size_t n);

// Order of CP932 bytes ("byte order" of the system's sorts).
std::strong_ordering compareCp932(std::string_view a, std::string_view b);
inline std::string sortKey(std::string_view utf8) { return toCp932(utf8); }

// ASCII-only case folding, as the system compares section and key names.
std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);
// The same on CP932 bytes: the second byte of a double-byte character is compared as it is
// ("ア" 83 41 and "ヂ" 83 61 are two names).
bool equalsNoCaseCp932(std::string_view a, std::string_view b);

// Trim of ASCII blanks and control characters (Delphi Trim).
std::string trim(std::string_view s);

}  // namespace text
