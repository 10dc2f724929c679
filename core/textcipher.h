#pragma once
// Two ways to keep short secret texts of a company data set out of plain sight in the settings
// table ACCREG:
// - EasyEncode/EasyDecode: the framework's keyed substitution over letters and digits (the data
//   password is stored with it). It hides, it does not protect.
// - EncipherText/DecipherText: AES-256-GCM with a random nonce under the installation's key,
//   for the My Number settings. The key is kept in the installation's system database, where
//   every computer and account of the installation finds it (LoadInstallationTextKey,
//   core/mynumberio.h); a key file of one computer's key folder, readable by its owner only, is
//   the key of texts written before (and of a process without a system database).
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

struct TEasyEncodeInfo {
    int TargetLength = 0;  // the plain text is padded to this length before scrambling
    int Count = 0;         // real characters of the plain text; the decoder returns this many
    std::string KeyWord;   // lower-case Latin letters
    std::string PlainText;
    std::string CodedText;
};

// Target length and count 0, plain and coded text empty; the key word stays.
void EasyEncodeInit(TEasyEncodeInfo& info);
// Pads the plain text with the filler letters A, B, C, ... up to the target length and writes
// the coded text, which ends before the first byte that is not a letter or digit. False (and an
// empty coded text) only for an empty key word.
bool EasyEncode(TEasyEncodeInfo& info);
// Reads the coded text and writes the first Count characters of the plain text. False (and an
// empty plain text) only for an empty key word.
bool EasyDecode(TEasyEncodeInfo& info);

class TextCipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The protected-text cipher on one key folder.
class TextCipher {
public:
    explicit TextCipher(std::filesystem::path keyFolder);
    TextCipher(const TextCipher&) = default;
    TextCipher(TextCipher&&) = default;
    ~TextCipher();
    // The cipher under a key given in text form (NewProtectedTextKeyText, keyText); throws
    // TextCipherError for a text that is no key.
    static TextCipher withKeyText(std::string_view keyText);
    // The key of the key folder in text form; empty when the folder has no key file.
    std::string keyText() const;

    static constexpr const char* KeyFileName = "protected-text.key";
    std::filesystem::path keyFile() const { return m_folder / KeyFileName; }

    // Base64 of nonce | ciphertext | tag. Creates the key (and the folder) on first use.
    // Throws TextCipherError when the key cannot be read or made.
    std::string encipher(std::string_view plain) const;
    // The plain text. Throws TextCipherError for a text that is not one of ours, was altered, or
    // was enciphered under another key, and when there is no key.
    std::string decipher(std::string_view coded) const;

private:
    std::string loadKey(bool create) const;
    std::filesystem::path m_folder;
    std::string m_key;  // a given key; the folder's file otherwise
};

// A new random key in text form (44 characters of base64).
std::string NewProtectedTextKeyText();
// The installation's key for EncipherText/DecipherText (empty removes it). EncipherText uses it;
// DecipherText tries it and then the key folder's file. False for a text that is no key.
bool SetProtectedTextKey(std::string_view keyText);

// The key folder of EncipherText/DecipherText; the start-up sets it. Until then they fail.
void SetProtectedTextKeyFolder(std::filesystem::path folder);
std::filesystem::path ProtectedTextKeyFolder();

// The enciphered or deciphered form of the text; empty when the trimmed text is blank or the
// cipher fails (no key folder, no key, a wrong key, an altered text). keyName and keyLength are
// accepted from the callers and not used.
std::string EncipherText(std::string_view text, std::string_view keyName, int keyLength);
std::string DecipherText(std::string_view text, std::string_view keyName, int keyLength);
