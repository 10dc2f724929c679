#include "webexport/owneronly.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace webexport {

bool makeOwnerOnlyFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        errno = ec.value();
        return false;
    }
    // chmod, not the creation mode: the umask only narrows, and a folder found may be wider.
    return ::chmod(folder.c_str(), 0700) == 0;
}

std::FILE* createOwnerOnlyFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    // A file that was there keeps its mode through open: narrow it before anything is written.
    if (::fchmod(fd, 0600) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return f;
}

bool restrictToOwner(const std::filesystem::path& file) { return ::chmod(file.c_str(), 0600) == 0; }

}  // namespace webexport
