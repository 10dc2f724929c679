/*
 * Turns a file into a password-enciphered one and back with OpenSSL, block by block, so that the
 * file's size does not drive memory use. Writing fills the header in a set order, derives the keys
 * with its salt, then puts out header, cipher text and tag. Reading goes the same way: readHeader
 * settles format, length and password before decipherBody touches the text, and only the tag at
 * the end vouches for the content. DecryptFile and CheckCipherFile share that route and differ in
 * where the plain blocks go. Helpers report trouble by throwing CipherError with a CipherFailure
 * reason.
 */
#include "comm/filecipher.h"
#include "comm/filedescriptor.h"

#include "platform/atomicfile.h"
#include "platform/text.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace comm {

namespace {

constexpr std::size_t kBlock = 256 * 1024;
constexpr char kMagic[8] = {'Z', 'R', 'W', 'E', 'N', '1', '\r', '\n'};
constexpr std::uint8_t kKdfScrypt = 1;
constexpr std::uint8_t kLogN = 15, kR = 8, kP = 1;
constexpr std::size_t kHeaderSize = 88, kTagSize = 16;

// Header layout: 0 magic(8) | 8 kdf, log2 N, r, p | 12 zero(4) | 16 salt(16) | 32 nonce(12) |
// 44 zero(4) | 48 plain length LE(8) | 56 key check(16) | 72 SHA-256 of bytes 0-71, first 16.
struct Header {
    std::array<unsigned char, kHeaderSize> bytes{};
    unsigned char* salt() { return bytes.data() + 16; }
    unsigned char* nonce() { return bytes.data() + 32; }
    unsigned char* keyCheck() { return bytes.data() + 56; }
    // Put together byte by byte, so the format does not depend on the machine's byte order: a
    // length of 300 is 0x2C at byte 48 and 0x01 at byte 49.
    std::uint64_t plainLength() const {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | bytes[48 + i];
        return v;
    }
    void setPlainLength(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes[48 + i] = static_cast<unsigned char>(v >> (8 * i));
    }
};

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

[[noreturn]] void fail(CipherFailure f, const std::string& what) { throw CipherError(f, what); }

// Loops because read may deliver less than was asked for. A result below n therefore means the end
// of the file, which the callers use to spot a file that is too short.
std::size_t readSome(int fd, unsigned char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) fail(CipherFailure::Io, "cannot read the file");
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

// Covers bytes 0 to 71 only, so the result can be stored at byte 72 of the same header. Everything
// before that, the key check included, must be set before the call.
void headerDigest(const Header& h, unsigned char out[16]) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(h.bytes.data(), 72, md, &len, EVP_sha256(), nullptr) != 1) fail(CipherFailure::Io, "digest failed");
    std::memcpy(out, md, 16);
}

// 32 bytes of key and 16 of key check from the password.
struct Keys {
    std::array<unsigned char, 48> bytes{};
    // Wipes the keys on every way out, exceptions included. A plain memset could be optimised away
    // just before the object ends.
    ~Keys() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    const unsigned char* key() const { return bytes.data(); }
    const unsigned char* check() const { return bytes.data() + 32; }
};

// Takes salt and scrypt parameters from the header, so bytes 9 to 11 and the salt must be in place
// before the call.
void deriveKeys(const std::string& password, Header& h, Keys& k) {
    std::string pw;
    try {
        pw = text::toCp932(password);
    } catch (const text::ConversionError&) {
        // A password without a CP932 form is used with its bytes as given. Both directions come
        // through here, so the same password leads to the same key.
        pw = password;
    }
    const std::uint64_t n = std::uint64_t{1} << h.bytes[9];
    const std::uint64_t r = h.bytes[10], p = h.bytes[11];
    // With log2 N = 15, r = 8 and p = 1 the product is 1024 * 32771 = 33,557,504 bytes, and 1 MiB
    // is added as slack. OpenSSL's default limit of 32 MiB would refuse these parameters.
    const std::uint64_t maxmem = 128 * r * (n + p + 2) + (1u << 20);
    int ok = EVP_PBE_scrypt(pw.data(), pw.size(), h.salt(), 16, n, r, p, maxmem, k.bytes.data(), k.bytes.size());
    OPENSSL_cleanse(pw.data(), pw.size());
    if (ok != 1) fail(CipherFailure::Damaged, "the key cannot be derived with the file's parameters");
}

std::uintmax_t fileSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(CipherFailure::Io, "cannot read the file");
    return static_cast<std::uintmax_t>(st.st_size);
}

// Opens and checks everything but the tag; the file position is at the cipher text.
Header readHeader(int fd, const std::string& password, Keys& keys) {
    Header h;
    const std::uintmax_t size = fileSize(fd);
    std::size_t got = readSome(fd, h.bytes.data(), kHeaderSize);
    // An empty file or one with another start is no cipher file; one that holds, say, just the
    // first 5 bytes of the magic counts as truncated.
    if (got < sizeof kMagic || std::memcmp(h.bytes.data(), kMagic, sizeof kMagic) != 0)
        fail(got < sizeof kMagic && got > 0 && std::memcmp(h.bytes.data(), kMagic, got) == 0 ? CipherFailure::Truncated
                                                                                              : CipherFailure::NotCipherFile,
             "not an enciphered file");
    if (got < kHeaderSize) fail(CipherFailure::Truncated, "the file ends inside its header");
    // The digest is compared before the password is tried, so a damaged salt or key check is
    // reported as damage and not as a wrong password.
    unsigned char digest[16];
    headerDigest(h, digest);
    // The header is not keyed: anyone can write parameters that cost minutes and gigabytes to
    // derive. Only those the writer uses are accepted, before any key is derived.
    if (CRYPTO_memcmp(digest, h.bytes.data() + 72, 16) != 0 || h.bytes[8] != kKdfScrypt || h.bytes[9] != kLogN ||
        h.bytes[10] != kR || h.bytes[11] != kP)
        fail(CipherFailure::Damaged, "the file's header is damaged");
    // A plain length of 1000 needs 88 + 1000 + 16 = 1104 bytes. The sum could wrap for a huge
    // length, which is why the next line also bounds the length itself.
    const std::uint64_t need = kHeaderSize + h.plainLength() + kTagSize;
    if (h.plainLength() > (std::uint64_t{1} << 60) || size > need) fail(CipherFailure::Damaged, "the file is longer than its header says");
    if (size < need) fail(CipherFailure::Truncated, "the file is shorter than its header says");
    deriveKeys(password, h, keys);
    if (CRYPTO_memcmp(keys.check(), h.keyCheck(), 16) != 0) fail(CipherFailure::WrongPassword, "wrong password");
    return h;
}

// Deciphers the text after the header; sink gets the plain blocks. Fails unless the tag holds.
template <class Sink>
void decipherBody(int fd, Header& h, const Keys& keys, Sink&& sink) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The update with a null output feeds the header in as additional authenticated data. It must
    // come before the text and cover the same 88 bytes as in EncryptFile, or the tag will not
    // match.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, keys.key(), h.nonce()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, h.bytes.data(), kHeaderSize) != 1)
        fail(CipherFailure::Io, "cipher start failed");
    std::vector<unsigned char> in(kBlock), out(kBlock + 32);
    std::uint64_t left = h.plainLength();
    while (left > 0) {
        std::size_t want = left < kBlock ? static_cast<std::size_t>(left) : kBlock;
        if (readSome(fd, in.data(), want) != want) fail(CipherFailure::Truncated, "the file ended early");
        if (EVP_DecryptUpdate(ctx.get(), out.data(), &len, in.data(), static_cast<int>(want)) != 1)
            fail(CipherFailure::Damaged, "deciphering failed");
        // The block is handed on before the tag is checked, so a sink must treat it as provisional
        // until this function returns.
        sink(out.data(), static_cast<std::size_t>(len));
        left -= want;
    }
    unsigned char tag[kTagSize];
    if (readSome(fd, tag, kTagSize) != kTagSize) fail(CipherFailure::Truncated, "the file ended early");
    // The expected tag has to be set before the final call, which does the comparison.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out.data(), &len) != 1)
        fail(CipherFailure::Damaged, "the file's content is damaged");
}

}  // namespace

std::string cipherPassword(const std::string& prefix, const std::string& communicationPassword) {
    return prefix + communicationPassword;
}

void EncryptFile(const std::filesystem::path& source, const std::filesystem::path& target, const std::string& password) {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) fail(CipherFailure::Io, "cannot open " + source.string());
    const std::uint64_t length = fileSize(in.get());

    Header h;
    std::memcpy(h.bytes.data(), kMagic, sizeof kMagic);
    h.bytes[8] = kKdfScrypt;
    h.bytes[9] = kLogN;
    h.bytes[10] = kR;
    h.bytes[11] = kP;
    // A fresh salt gives each file its own key even under a repeated password; GCM must not see
    // the same nonce twice with one key.
    if (RAND_bytes(h.salt(), 16) != 1 || RAND_bytes(h.nonce(), 12) != 1) fail(CipherFailure::Io, "no random bytes");
    h.setPlainLength(length);
    Keys keys;
    deriveKeys(password, h, keys);
    // The key check needs the derived keys and the digest covers the key check, so these two steps
    // cannot change places.
    std::memcpy(h.keyCheck(), keys.check(), 16);
    headerDigest(h, h.bytes.data() + 72);

    try {
        platform::AtomicFile out(target);
        out.write(std::string_view(reinterpret_cast<const char*>(h.bytes.data()), kHeaderSize));
        CipherCtx ctx(EVP_CIPHER_CTX_new());
        int len = 0;
        if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, keys.key(), h.nonce()) != 1 ||
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, h.bytes.data(), kHeaderSize) != 1)
            fail(CipherFailure::Io, "cipher start failed");
        std::vector<unsigned char> buf(kBlock), enc(kBlock + 32);
        // The length is already fixed in the header, so exactly that many bytes must follow. An
        // empty source skips the loop and gives a file of 88 + 16 = 104 bytes.
        std::uint64_t left = length;
        while (left > 0) {
            std::size_t want = left < kBlock ? static_cast<std::size_t>(left) : kBlock;
            if (readSome(in.get(), buf.data(), want) != want) fail(CipherFailure::Io, "the file changed while it was read");
            if (EVP_EncryptUpdate(ctx.get(), enc.data(), &len, buf.data(), static_cast<int>(want)) != 1)
                fail(CipherFailure::Io, "enciphering failed");
            out.write(std::string_view(reinterpret_cast<const char*>(enc.data()), static_cast<std::size_t>(len)));
            left -= want;
        }
        unsigned char tag[kTagSize];
        // The tag can be fetched only after the final call. GCM adds no padding, so that call
        // leaves no further cipher text to write.
        if (EVP_EncryptFinal_ex(ctx.get(), enc.data(), &len) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
            fail(CipherFailure::Io, "enciphering failed");
        out.write(std::string_view(reinterpret_cast<const char*>(tag), kTagSize));
        out.commit();
    } catch (const std::system_error& e) {
        // A CipherError thrown in the block is no std::system_error and passes by with its own
        // reason.
        fail(CipherFailure::Io, e.what());
    }
}

void DecryptFile(const std::filesystem::path& source, const std::filesystem::path& target, const std::string& password) {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) fail(CipherFailure::Io, "cannot open " + source.string());
    Keys keys;
    // Runs before the target is opened, so a wrong password or a bad header ends the call without
    // any output begun.
    Header h = readHeader(in.get(), password, keys);
    try {
        platform::AtomicFile out(target);
        decipherBody(in.get(), h, keys, [&](const unsigned char* p, std::size_t n) {
            out.write(std::string_view(reinterpret_cast<const char*>(p), n));
        });
        // Reached only when decipherBody returned, that is, when the tag matched.
        out.commit();
    } catch (const std::system_error& e) {
        fail(CipherFailure::Io, e.what());
    }
}

CipherFailure CheckCipherFile(const std::filesystem::path& source, const std::string& password) {
    try {
        Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0) return CipherFailure::Io;
        Keys keys;
        Header h = readHeader(in.get(), password, keys);
        // The empty sink drops the plain text; the pass is still needed because the tag depends on
        // every block.
        decipherBody(in.get(), h, keys, [](const unsigned char*, std::size_t) {});
        return CipherFailure::None;
    } catch (const CipherError& e) {
        return e.failure();
    }
}

std::string cipherFailureText(CipherFailure failure) {
    switch (failure) {
    case CipherFailure::None: return {};
    case CipherFailure::WrongPassword: return "パスワードが一致しません。";
    case CipherFailure::Damaged: return "暗号化ファイルが壊れています。";
    case CipherFailure::Truncated: return "暗号化ファイルが途中で切れています。";
    case CipherFailure::NotCipherFile: return "暗号化ファイルではありません。";
    case CipherFailure::Io: return "ファイルの読み書きに失敗しました。";
    }
    // Reached only by a value outside the enumeration; without a default label the compiler can
    // warn when a new reason is not handled above.
    return {};
}

}  // namespace comm
