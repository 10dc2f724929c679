#include "platform/namedlock.h"

#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

void checkName(std::string_view name) {
    bool ok = !name.empty() && name.size() <= 200 && name != "." && name != "..";
    for (char c : name)
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.');
    if (!ok) throw std::invalid_argument("invalid lock name \"" + std::string(name) + "\"");
}

fs::path lockFile(std::string_view name) {
    checkName(name);
    return lockDir() / (std::string(name) + ".lock");
}

struct flock wholeFile(short type) {
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return fl;
}

std::mutex processLocksMutex;
std::vector<std::unique_ptr<NamedLock>>& processLocks() {
    static std::vector<std::unique_ptr<NamedLock>> locks;
    return locks;
}

}  // namespace

fs::path lockDirParent() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && fs::is_directory(runtime, ec)) return runtime;
    return tempRootDir();
}

fs::path lockDir() {
    fs::path dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && fs::is_directory(runtime, ec)) {
        dir = fs::path(runtime) / "rendo-locks";
    } else {
        // Only the user's own folder of the usual name, which every process of the user finds: a
        // fallback folder of this process alone would let a second copy take the same name.
        const fs::path shared = usualTempDir();
        if (tempDir() != shared)
            throw std::system_error(std::make_error_code(std::errc::permission_denied),
                                    "the lock folder's place " + shared.string() + " is not this user's own");
        dir = shared / "locks";
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot create the lock folder " + dir.string());
    return dir;
}

std::unique_ptr<NamedLock> NamedLock::tryAcquire(std::string_view name) {
    fs::path file = lockFile(name);
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open the lock file " + file.string());
    struct flock fl = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EAGAIN || err == EACCES) return nullptr;
        throw std::system_error(err, std::generic_category(), "cannot lock " + file.string());
    }
    return std::unique_ptr<NamedLock>(new NamedLock(std::string(name), fd));
}

NamedLock::~NamedLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing the last descriptor of the description drops the lock
}

bool isNamedLockHeld(std::string_view name) {
    fs::path file = lockFile(name);
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throw std::system_error(errno, std::generic_category(), "cannot open the lock file " + file.string());
    }
    struct flock fl = wholeFile(F_WRLCK);
    int rc = ::fcntl(fd, F_OFD_GETLK, &fl);
    int err = errno;
    ::close(fd);
    if (rc != 0) throw std::system_error(err, std::generic_category(), "cannot test the lock " + file.string());
    return fl.l_type != F_UNLCK;
}

bool acquireNamedLockForProcess(std::string_view name) {
    std::lock_guard lock(processLocksMutex);
    for (const auto& held : processLocks())
        if (held->name() == name) return true;
    auto l = NamedLock::tryAcquire(name);
    if (!l) return false;
    processLocks().push_back(std::move(l));
    return true;
}

void releaseProcessNamedLocks() {
    std::lock_guard lock(processLocksMutex);
    processLocks().clear();
}

}  // namespace platform
