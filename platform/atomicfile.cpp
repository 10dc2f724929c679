#include "platform/atomicfile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void fail(int err, const std::string& what) { throw std::system_error(err, std::generic_category(), what); }

}  // namespace

void ignoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

std::filesystem::path writeTarget(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    // As many steps as the kernel follows (its limit is 40).
    for (int step = 0; step < 40; ++step) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec))) return p;
        const std::filesystem::path link = std::filesystem::read_symlink(p, ec);
        if (ec) fail(ec.value(), "cannot read the link " + p.string());
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    fail(ELOOP, "too many links: " + path.string());
}

AtomicFile::AtomicFile(std::filesystem::path target, mode_t createMode, ExistingMode existing)
    : m_target(writeTarget(target)) {
    ignoreFileSizeSignal();
    struct stat st {};
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    // The rename would replace a file the user may not write; an in-place save could not.
    if (exists && ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
        fail(errno == EROFS ? EROFS : EACCES, "the file is write-protected: " + m_target.string());
    std::filesystem::path dir = m_target.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl = (dir / ".~rndXXXXXX").string();
    m_fd = mkstemp(tmpl.data());
    if (m_fd < 0) fail(errno, "cannot create a temporary file in " + dir.string());
    m_temp = tmpl;
    const mode_t mode = exists && existing == ExistingMode::Keep ? (st.st_mode & 07777) : createMode;
    if (::fchmod(m_fd, mode) != 0) {
        const int err = errno;
        discard();
        fail(err, "cannot set the mode of " + m_temp.string());
    }
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_committed && !m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
}

void AtomicFile::write(std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "cannot write " + m_temp.string());
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::commit() {
    if (::fsync(m_fd) != 0) fail(errno, "cannot flush " + m_temp.string());
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) fail(errno, "cannot close " + m_temp.string());
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) fail(errno, "cannot replace " + m_target.string());
    m_committed = true;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t createMode,
                         ExistingMode existing) {
    AtomicFile f(path, createMode, existing);
    f.write(data);
    f.commit();
}

}  // namespace platform
