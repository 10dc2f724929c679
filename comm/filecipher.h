#pragma once
// The file cipher of the transfers, in place of the closed cipher library: AES-256-GCM with a
// key derived by scrypt from the password and a random salt. The file is a fixed header (magic,
// scrypt parameters, salt, nonce, plain length, a key check and a digest of the header), the
// cipher text and the authentication tag; the header is authenticated with the text. Both
// directions stream the file and write their target to a temporary name that is renamed only
// when the whole file was written (deciphering: and authenticated).
#include <filesystem>
#include <stdexcept>
#include <string>

namespace comm {

enum class CipherFailure { None, WrongPassword, Damaged, Truncated, NotCipherFile, Io };

class CipherError : public std::runtime_error {
public:
    CipherError(CipherFailure failure, const std::string& what) : std::runtime_error(what), m_failure(failure) {}
    CipherFailure failure() const { return m_failure; }

private:
    CipherFailure m_failure;
};

// The cipher password of a transfer: the fixed lead (a setting) and the communication password.
std::string cipherPassword(const std::string& prefix, const std::string& communicationPassword);

// EncryptFile: enciphers source into target. Throws CipherError (Io).
void EncryptFile(const std::filesystem::path& source, const std::filesystem::path& target, const std::string& password);

// DecryptFile: deciphers source into target; target is left untouched unless the whole file
// was authenticated. Throws CipherError with the reason.
void DecryptFile(const std::filesystem::path& source, const std::filesystem::path& target, const std::string& password);

// The check: reads the whole file and answers what DecryptFile would fail with (None when it
// would succeed), writing nothing.
CipherFailure CheckCipherFile(const std::filesystem::path& source, const std::string& password);

// The reason of a deciphering failure in the user's words.
std::string cipherFailureText(CipherFailure failure);

}  // namespace comm
