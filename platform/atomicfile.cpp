#include "platform/atomicfile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

AtomicFile::AtomicFile(std::filesystem::path target, mode_t createMode) : m_target(std::move(target)) {
    std::filesystem::path dir = m_target.parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl = (dir / ("." + m_target.filename().string() + ".XXXXXX")).string();
    m_fd = mkstemp(tmpl.data());
    if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a temporary file in " + dir.string());
    m_temp = tmpl;
    struct stat st{};
    mode_t mode = ::stat(m_target.c_str(), &st) == 0 ? (st.st_mode & 07777) : createMode;
    fchmod(m_fd, mode);
}

AtomicFile::~AtomicFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_committed) ::unlink(m_temp.c_str());
}

void AtomicFile::write(std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "cannot write " + m_temp.string());
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::commit() {
    if (::fsync(m_fd) != 0) throw std::system_error(errno, std::generic_category(), "cannot flush " + m_temp.string());
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "cannot close " + m_temp.string());
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot replace " + m_target.string());
    m_committed = true;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t createMode) {
    AtomicFile f(path, createMode);
    f.write(data);
    f.commit();
}

}  // namespace platform
