/*
 * Turns texts into coded form and back in two unrelated ways: a keyword-driven shift over 62
 * symbols, and AES-256-GCM with Base64 around it. For the second, EncipherText and DecipherText
 * first look for a key installed in the process and otherwise use the key file in the configured
 * folder. Both settings are shared by the whole process and guarded by one mutex, so they should
 * be set before texts are handled. Enciphering creates a missing key file; deciphering never does.
 * Inner failures are thrown as TextCipherError, which those two functions log and turn into an
 * empty result.
 */
#include "core/textcipher.h"

#include "platform/text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The 62 symbols of the scrambler, in the one order this system reads and writes. Texts stored
// by an installation that used another order cannot be read back with it.
constexpr std::string_view EasyAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";

// A result of -1 makes both scrambler loops stop at that character.
int symbolIndex(char c) {
    std::size_t p = EasyAlphabet.find(c);
    return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

// --- Base64 (standard alphabet, padded) ---------------------------------------------------------

constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each three bytes become four symbols, and a short last group is filled with '='. The single byte
// 0x4D gives the indexes 19 and 16, hence "TQ==".
std::string base64Encode(const unsigned char* p, std::size_t n) {
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    for (std::size_t i = 0; i < n; i += 3) {
        unsigned v = p[i] << 16;
        if (i + 1 < n) v |= p[i + 1] << 8;
        if (i + 2 < n) v |= p[i + 2];
        out += B64[(v >> 18) & 63];
        out += B64[(v >> 12) & 63];
        out += i + 1 < n ? B64[(v >> 6) & 63] : '=';
        out += i + 2 < n ? B64[v & 63] : '=';
    }
    return out;
}

// Strict: only the alphabet, a length that is a multiple of four, padding only at the end.
bool base64Decode(std::string_view s, std::string& out) {
    out.clear();
    if (s.size() % 4 != 0) return false;
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); i += 4) {
        const bool last = i + 4 == s.size();
        int a = val(s[i]), b = val(s[i + 1]);
        // -2 marks padding and -1 a bad symbol. '=' counts as padding only in the last group;
        // elsewhere val() refuses it. A third '=' followed by a real symbol, as in "AB=C", is
        // refused below.
        int c = s[i + 2] == '=' && last ? -2 : val(s[i + 2]);
        int d = s[i + 3] == '=' && last ? -2 : val(s[i + 3]);
        if (a < 0 || b < 0 || c == -1 || d == -1 || (c == -2 && d != -2)) return false;
        unsigned v = (a << 18) | (b << 12) | ((c < 0 ? 0 : c) << 6) | (d < 0 ? 0 : d);
        out += static_cast<char>((v >> 16) & 0xFF);
        if (c >= 0) out += static_cast<char>((v >> 8) & 0xFF);
        if (d >= 0) out += static_cast<char>(v & 0xFF);
    }
    return true;
}

// These sizes fix the stored layout of nonce, ciphertext and tag; changing one makes existing
// texts or key files unreadable.
constexpr std::size_t KeyBytes = 32;
constexpr std::size_t NonceBytes = 12;
constexpr std::size_t TagBytes = 16;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Wipes the key when it goes out of scope.
struct KeyGuard {
    // A reference, not a copy: the guard must be declared after the string it wipes, so that it is
    // destroyed first.
    std::string& key;
    ~KeyGuard() { OPENSSL_cleanse(key.data(), key.size()); }
};

// Returns the 32 raw key bytes. Only a file that does not exist sets missing; every other trouble
// throws, so that loadKey never takes an unreadable key for an absent one and makes a new one.
std::string readKeyFile(const fs::path& file, bool& missing) {
    missing = false;
    // O_NOFOLLOW makes a symbolic link in place of the key file an error, and O_CLOEXEC keeps the
    // descriptor out of programs started from this process.
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            missing = true;
            return {};
        }
        throw TextCipherError("cannot open the key file " + file.string() + ": " + std::strerror(errno));
    }
    struct stat st{};
    std::string key(KeyBytes, '\0');
    // The checks use the open descriptor, so they apply to the very file that is read below. Only
    // a regular file of exactly 32 bytes passes.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(KeyBytes);
    std::size_t got = 0;
    // read() may deliver fewer bytes than asked or be interrupted by a signal, so it is repeated
    // until the key is full. A return of 0 means the file ended early and counts as damage.
    while (ok && got < KeyBytes) {
        ssize_t n = ::read(fd, key.data() + got, KeyBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok) {
        OPENSSL_cleanse(key.data(), key.size());
        throw TextCipherError("the key file " + file.string() + " is damaged");
    }
    return key;
}

// This and the two slots below are function-local statics, built on first use, so they also work
// when called during another file's static initialization. The one mutex covers both slots.
std::mutex& folderMutex() {
    static std::mutex m;
    return m;
}
fs::path& folderSlot() {
    static fs::path p;
    return p;
}
// Holds the installed key as Base64 text, not as raw bytes; empty means that no key is installed.
std::string& keySlot() {
    static std::string k;
    return k;
}

}  // namespace

// --- scrambler ------------------------------------------------------------------------------

void EasyEncodeInit(TEasyEncodeInfo& info) {
    info.TargetLength = 0;
    info.Count = 0;
    info.PlainText.clear();
    info.CodedText.clear();
}

// Each symbol is moved forward by the running sum of the keyword bytes used so far, modulo 62.
// KeyWord "AB" turns "AAA" into "DHK": the sums 65, 131 and 196 leave 3, 7 and 10. An empty
// keyword gives false. A character outside the alphabet ends the coding there, yet the result is
// still true.
bool EasyEncode(TEasyEncodeInfo& info) {
    info.CodedText.clear();
    if (info.KeyWord.empty()) return false;
    // Pads the text with A, B, C and so on: Count 3 and TargetLength 8 append "ABCDE". Count must
    // be the length of the real text, because EasyDecode uses it to leave the padding off.
    for (int i = 0; i < info.TargetLength - info.Count; ++i) info.PlainText += static_cast<char>('A' + i % 26);
    long long s = 0;
    std::size_t j = 0;
    for (char c : info.PlainText) {
        if (j >= info.KeyWord.size()) j = 0;
        s += static_cast<unsigned char>(info.KeyWord[j]);
        int k = symbolIndex(c);
        if (k < 0) break;
        info.CodedText += EasyAlphabet[static_cast<std::size_t>((k + s) % 62)];
        ++j;
    }
    return true;
}

bool EasyDecode(TEasyEncodeInfo& info) {
    info.PlainText.clear();
    if (info.KeyWord.empty()) return false;
    long long s = 0;
    std::size_t j = 0;
    for (std::size_t i = 0; i < info.CodedText.size() && static_cast<long long>(i) < info.Count; ++i) {
        if (j >= info.KeyWord.size()) j = 0;
        // The sum must grow exactly as in EasyEncode, including the keyword's wrap-around, or
        // every later symbol comes out wrong.
        s += static_cast<unsigned char>(info.KeyWord[j]);
        int k = symbolIndex(info.CodedText[i]);
        if (k < 0) break;
        // The % operator keeps the sign of a negative difference, so 62 is added and the remainder
        // taken again: k 0 with s 65 gives -3, then 59.
        long long pos = ((k - s) % 62 + 62) % 62;
        info.PlainText += EasyAlphabet[static_cast<std::size_t>(pos)];
        ++j;
    }
    return true;
}

// --- protected-text cipher ----------------------------------------------------------------------

TextCipher::TextCipher(fs::path keyFolder) : m_folder(std::move(keyFolder)) {}

TextCipher::~TextCipher() { OPENSSL_cleanse(m_key.data(), m_key.size()); }

// Makes a cipher that carries its key in memory and has no folder, so loadKey never touches the
// disk for it. The text must decode to exactly 32 bytes.
TextCipher TextCipher::withKeyText(std::string_view keyText) {
    TextCipher c{fs::path()};
    if (!base64Decode(keyText, c.m_key) || c.m_key.size() != KeyBytes) {
        OPENSSL_cleanse(c.m_key.data(), c.m_key.size());
        throw TextCipherError("not a key of the protected-text cipher");
    }
    return c;
}

std::string TextCipher::keyText() const {
    // A cipher made by withKeyText has no folder and yields an empty text here, as does a folder
    // without a key file; asking never creates one. A damaged file throws.
    if (m_folder.empty()) return {};
    bool missing = false;
    std::string key = readKeyFile(keyFile(), missing);
    KeyGuard guard{key};
    return missing ? std::string() : base64Encode(reinterpret_cast<const unsigned char*>(key.data()), key.size());
}

std::string NewProtectedTextKeyText() {
    unsigned char fresh[KeyBytes];
    if (RAND_bytes(fresh, sizeof fresh) != 1) throw TextCipherError("no random bytes for a new key");
    std::string text = base64Encode(fresh, sizeof fresh);
    OPENSSL_cleanse(fresh, sizeof fresh);
    return text;
}

// The text is tested before the slot is touched, so a refused key returns false and leaves the
// previous one in force. An empty text is accepted and removes the installed key.
bool SetProtectedTextKey(std::string_view keyText) {
    if (!keyText.empty()) {
        try {
            (void)TextCipher::withKeyText(keyText);
        } catch (const TextCipherError&) {
            return false;
        }
    }
    std::lock_guard lock(folderMutex());
    std::string& slot = keySlot();
    // Wiped before the assignment, which could otherwise free the old buffer or leave its tail
    // with key characters still in it.
    OPENSSL_cleanse(slot.data(), slot.size());
    slot.assign(keyText);
    return true;
}

// Looks for the key in memory, then in the file, and creates the file only when create is set.
// Only encipher sets it: a fresh key could not open any text that already exists.
std::string TextCipher::loadKey(bool create) const {
    if (!m_key.empty()) return m_key;
    if (m_folder.empty()) throw TextCipherError("no key folder for the protected-text cipher");
    const fs::path file = keyFile();
    bool missing = false;
    std::string key = readKeyFile(file, missing);
    if (!missing) return key;
    if (!create) throw TextCipherError("there is no key file " + file.string());

    std::error_code ec;
    fs::create_directories(m_folder, ec);
    if (ec) throw TextCipherError("cannot create the key folder " + m_folder.string() + ": " + ec.message());
    unsigned char fresh[KeyBytes];
    if (RAND_bytes(fresh, sizeof fresh) != 1) throw TextCipherError("no random bytes for a new key");
    // Written to a private temporary file and linked to its name: link() refuses an existing
    // name, so two processes creating the key at once end up with the same one.
    std::string tmpl = (m_folder / ".protected-text.key.XXXXXX").string();
    // mkstemp replaces the X's in tmpl with the name it chose, which the later link and unlink
    // calls need. The file lies in the key folder itself because a hard link cannot cross file
    // systems.
    int fd = ::mkstemp(tmpl.data());  // mode 0600
    if (fd < 0) {
        OPENSSL_cleanse(fresh, sizeof fresh);
        throw TextCipherError("cannot create the key file in " + m_folder.string() + ": " + std::strerror(errno));
    }
    ::fchmod(fd, 0600);
    // The bytes are complete and synced before the file gets its final name, so a reader finds
    // either no key file or a whole one.
    bool ok = ::write(fd, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) && ::fsync(fd) == 0;
    OPENSSL_cleanse(fresh, sizeof fresh);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(tmpl.c_str());
        throw TextCipherError("cannot write the key file in " + m_folder.string());
    }
    int linked = ::link(tmpl.c_str(), file.c_str());
    // Saved at once, because the unlink that follows may overwrite errno.
    int linkErr = errno;
    ::unlink(tmpl.c_str());
    if (linked != 0 && linkErr != EEXIST)
        throw TextCipherError("cannot create the key file " + file.string() + ": " + std::strerror(linkErr));
    // The key is read back instead of returning the fresh bytes: after EEXIST the file holds the
    // other process's key, and texts enciphered with ours could never be opened again.
    key = readKeyFile(file, missing);
    if (missing) throw TextCipherError("the key file " + file.string() + " vanished");
    return key;
}

// The result is Base64 of nonce, ciphertext and tag. GCM adds no padding, so a text of 5 bytes
// gives 12 + 5 + 16 = 33 bytes, or 44 symbols.
std::string TextCipher::encipher(std::string_view plain) const {
    std::string key = loadKey(true);
    KeyGuard guard{key};
    unsigned char nonce[NonceBytes];
    // GCM must not use a nonce twice under one key, so each call draws a new one; equal texts
    // therefore give different results. It is stored in front because decipher needs it.
    if (RAND_bytes(nonce, sizeof nonce) != 1) throw TextCipherError("no random bytes for a nonce");
    Ctx ctx(EVP_CIPHER_CTX_new());
    std::string out(NonceBytes + plain.size() + TagBytes, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(o, nonce, NonceBytes);
    int len = 0, fin = 0;
    // The order matters: choose the cipher, set the nonce length, then give key and nonce. The tag
    // can be fetched only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o + NonceBytes, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + NonceBytes + len, &fin) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, o + NonceBytes + plain.size()) != 1)
        throw TextCipherError("the cipher failed");
    return base64Encode(o, out.size());
}

std::string TextCipher::decipher(std::string_view coded) const {
    std::string raw;
    // 28 bytes is the least possible, an empty text with just nonce and tag; anything shorter
    // would make the subtraction below wrap around.
    if (!base64Decode(coded, raw) || raw.size() < NonceBytes + TagBytes)
        throw TextCipherError("not an enciphered text");
    std::string key = loadKey(false);
    KeyGuard guard{key};
    const auto* r = reinterpret_cast<const unsigned char*>(raw.data());
    const std::size_t n = raw.size() - NonceBytes - TagBytes;
    std::string plain(n, '\0');
    unsigned char tag[TagBytes];
    std::memcpy(tag, r + NonceBytes + n, TagBytes);
    Ctx ctx(EVP_CIPHER_CTX_new());
    int len = 0, fin = 0;
    auto* p = reinterpret_cast<unsigned char*>(plain.data());
    // The final step compares the tag, so the tag must be set before it. Until that succeeds the
    // bytes in plain are unverified, which is why a failure wipes them and throws.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), r) != 1 ||
        EVP_DecryptUpdate(ctx.get(), p, &len, r + NonceBytes, static_cast<int>(n)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), p + len, &fin) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        throw TextCipherError("the text was altered or enciphered under another key");
    }
    return plain;
}

void SetProtectedTextKeyFolder(fs::path folder) {
    std::lock_guard lock(folderMutex());
    folderSlot() = std::move(folder);
}

fs::path ProtectedTextKeyFolder() {
    // Returns a copy made under the lock, so the caller can use it while another thread sets a new
    // folder.
    std::lock_guard lock(folderMutex());
    return folderSlot();
}

namespace {

std::string installedKeyText() {
    std::lock_guard lock(folderMutex());
    return keySlot();
}

}  // namespace

// Blank input gives an empty result without needing a key. Other text is enciphered untrimmed, so
// its outer spaces survive. The two unnamed parameters have no effect. An empty result for text
// that is not blank means failure.
std::string EncipherText(std::string_view textIn, std::string_view, int) {
    if (text::trim(textIn).empty()) return {};
    try {
        std::string keyText = installedKeyText();
        if (!keyText.empty()) {
            TextCipher cipher = TextCipher::withKeyText(keyText);
            OPENSSL_cleanse(keyText.data(), keyText.size());
            return cipher.encipher(textIn);
        }
        return TextCipher(ProtectedTextKeyFolder()).encipher(textIn);
    } catch (const TextCipherError& e) {
        std::cerr << "EncipherText: " << e.what() << "\n";
        return {};
    }
}

// The coded text is trimmed because one stray space or line end would break the strict Base64
// check.
std::string DecipherText(std::string_view textIn, std::string_view, int) {
    if (text::trim(textIn).empty()) return {};
    try {
        std::string keyText = installedKeyText();
        if (!keyText.empty()) {
            TextCipher cipher = TextCipher::withKeyText(keyText);
            OPENSSL_cleanse(keyText.data(), keyText.size());
            try {
                // The tag check makes a wrong key show up as an error instead of garbage, so a
                // failure here can lead on to the key file. With no folder set, this first error
                // is the one reported.
                return cipher.decipher(text::trim(textIn));
            } catch (const TextCipherError&) {
                // Written before the installation's key: under this computer's key file.
                if (ProtectedTextKeyFolder().empty()) throw;
            }
        }
        return TextCipher(ProtectedTextKeyFolder()).decipher(text::trim(textIn));
    } catch (const TextCipherError& e) {
        std::cerr << "DecipherText: " << e.what() << "\n";
        return {};
    }
}
