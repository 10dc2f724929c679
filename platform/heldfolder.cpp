#include "platform/heldfolder.h"

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::size_t kUniquePart = 6;

// The folder's descriptor, kept above the low numbers a child's start hands out.
int openHeld(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
}

}  // namespace

std::optional<HeldFolder> makeHeldFolder(const fs::path& base, std::string_view prefix) {
    // A run that clears base at this moment may take the new folder away before it is held:
    // then another one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = (base / (std::string(prefix) + std::string(kUniquePart, 'X'))).string();
        if (!::mkdtemp(name.data())) return std::nullopt;
        const int fd = openHeld(name);
        if (fd < 0) continue;
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return HeldFolder{name, fd};
        ::close(fd);
    }
    return std::nullopt;
}

void removeUnheldFolders(const fs::path& base, std::string_view prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || name.size() != prefix.size() + kUniquePart) continue;
        const int fd = openHeld(it->path());
        if (fd < 0) continue;
        struct stat st {};
        // Held while it is removed: a start that made it a moment ago sees it gone and makes another.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code removed;
            fs::remove_all(it->path(), removed);
        }
        ::close(fd);
    }
}

void removeHeldFolder(HeldFolder& folder) {
    if (folder.fd < 0) return;
    std::error_code ec;
    fs::remove_all(folder.path, ec);
    ::close(folder.fd);
    folder = {};
}

}  // namespace platform
