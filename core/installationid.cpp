#include "core/installationid.h"

#include "core/accrecord.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace installation {

namespace {

constexpr std::size_t kIdentityLength = 32;  // 128 random bits in hexadecimal

bool isIdentity(const std::string& s) {
    if (s.size() != kIdentityLength) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The identity in the file; nothing when there is no file or it holds none.
std::optional<std::string> readIdentity(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[kIdentityLength + 8];
    ssize_t n = -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    std::string text(buf, static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!isIdentity(text)) return std::nullopt;
    return text;
}

std::optional<std::string> newIdentity() {
    unsigned char bytes[kIdentityLength / 2];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
    std::string id;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        id += hex;
    }
    return id;
}

// Writes the identity whole under a temporary name and gives it the file's name only when that
// name is still free: of two processes making it at once, the second reads the first's.
bool publish(const fs::path& file, const std::string& id) {
    std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const std::string line = id + "\n";
    // Every user of the installation reads it; it is no secret.
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                         ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    bool placed = false;
    if (written) {
        placed = ::link(temp.c_str(), file.c_str()) == 0;
        // A file system without hard links: a rename that never replaces.
        if (!placed && errno != EEXIST) placed = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0;
    }
    ::unlink(temp.c_str());
    return placed;
}

}  // namespace

std::string IdentityIn(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return {};
    const fs::path file = fs::path(folder) / IdentityFile;
    if (const auto id = readIdentity(file)) return *id;
    // A file there now: another process has just placed it whole, or it holds no identity.
    if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) return readIdentity(file).value_or(std::string());
    const auto fresh = newIdentity();
    if (!fresh) return {};
    publish(file, *fresh);
    return readIdentity(file).value_or(std::string());
}

std::string Identity() {
    if (SystemDef.SettingsFile.empty()) return {};
    return IdentityIn(fs::path(SystemDef.SettingsFile).parent_path().string());
}

}  // namespace installation
