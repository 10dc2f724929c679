/*
 * Mounts a tmpfs of a given size at a folder and can fill it to the last byte. The first object on
 * a thread moves that thread into its own mount namespace, and later ones reuse it. Mount and
 * unmount must see the same namespace, so an object should be destroyed on the thread that made
 * it.
 */
#include "tests/support/smalldisk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The namespace is this thread's once: later mounts and unmounts stay inside it.
bool privateNamespace(std::string* error) {
    // Per thread, because unshare moves only the caller; it is set after success alone, so a
    // failed attempt is repeated next time.
    thread_local bool done = false;
    if (done) return true;
    // Without the recursive MS_PRIVATE, mounts made here could propagate back to the host.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        if (error) *error = std::string("no private mount namespace: ") + std::strerror(errno);
        return false;
    }
    done = true;
    return true;
}

}  // namespace

bool SmallDisk::available() { return ::geteuid() == 0; }

SmallDisk::SmallDisk(const fs::path& folder, std::size_t bytes) : m_folder(folder) {
    std::string error;
    if (!privateNamespace(&error)) throw std::runtime_error(error);
    fs::create_directories(m_folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        throw std::runtime_error("cannot mount a small disk at " + m_folder.string() + ": " + std::strerror(errno));
}

// MNT_DETACH lets the unmount succeed while files on the disk are still open.
SmallDisk::~SmallDisk() { ::umount2(m_folder.c_str(), MNT_DETACH); }

void SmallDisk::fill() const {
    const fs::path file = m_folder / "filler";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string block(65536, 'x');
    std::size_t chunk = block.size();
    while (chunk > 0) {
        if (::write(fd, block.data(), chunk) < 0) {
            if (errno != ENOSPC) break;
            // A block that no longer fits is halved, from 65536 down to 1 and then 0, which ends
            // the loop.
            chunk /= 2;
        }
    }
    ::close(fd);
}

}  // namespace testsupport
