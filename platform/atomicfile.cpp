#include "platform/atomicfile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

[[noreturn]] void fail(int err, const std::string& what) { throw std::system_error(err, std::generic_category(), what); }

constexpr std::string_view kMarker = ".~rnd";
constexpr std::size_t kRandomLength = 6;  // what mkstemp puts in place of "XXXXXX"

bool isRandomPart(std::string_view s) {
    if (s.size() != kRandomLength) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A temporary file of the target that no writer holds any more (its run was killed) is
// removed; one that is being written, or that this user cannot open, stays.
void removeLeftTemporaries(const std::filesystem::path& dir, const std::string& prefix) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() != prefix.size() + kRandomLength || name.substr(0, prefix.size()) != prefix ||
            !isRandomPart(name.substr(prefix.size())))
            continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, now))
            ::unlinkat(dfd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

// The kernel's protected-symlinks rule (fs.protected_symlinks): in a folder that is sticky and
// writable by every user (/tmp), a link is followed only when it is the follower's own or the
// folder owner's; anywhere else every link is followed. Applied whatever the machine's setting,
// so that another user's link in a shared folder never takes a write into this user's files.
bool mayFollowLink(const struct stat& link, const struct stat& folder) {
    if (link.st_uid == ::geteuid()) return true;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return folder.st_uid == link.st_uid;
}

}  // namespace

std::string tempNamePrefix(const std::string& targetName) {
    std::string whole = "." + targetName + std::string(kMarker);
    if (whole.size() + kRandomLength <= kMaxNameLength) return whole;
    // Too long: as much of the name as fits (whole characters), and a digest of all of it.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : targetName) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(h));
    std::size_t room = kMaxNameLength - kRandomLength - kMarker.size() - 16 - 2;
    while (room > 0 && (static_cast<unsigned char>(targetName[room]) & 0xC0) == 0x80) --room;
    return "." + targetName.substr(0, room) + "~" + digest + std::string(kMarker);
}

void removeLeftWrites(const std::filesystem::path& target) {
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    removeLeftTemporaries(dir, tempNamePrefix(target.filename().string()));
}

void ignoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

std::filesystem::path writeTarget(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    // Resolved one name at a time, as the kernel walks a path, so that each link met (in the
    // folders and at the end) is judged in the folder that holds it. A name that is not there
    // ends the walk: the rest is taken as it stands, and the write reports what is missing.
    std::vector<fs::path> rest;
    for (const fs::path& part : path.relative_path()) rest.push_back(part);
    std::reverse(rest.begin(), rest.end());
    fs::path done = path.root_path();
    int links = 0;
    while (!rest.empty()) {
        const fs::path part = rest.back();
        rest.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (done.has_relative_path() && done.filename() != "..") done = done.parent_path();
            else if (!done.has_root_directory()) done /= part;
            continue;
        }
        const fs::path next = done / part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            done = next;
            while (!rest.empty()) {
                done /= rest.back();
                rest.pop_back();
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        // As many links as the kernel follows (its limit is 40).
        if (++links > 40) fail(ELOOP, "too many links: " + path.string());
        struct stat folder {};
        const fs::path holder = done.empty() ? fs::path(".") : done;
        if (::stat(holder.c_str(), &folder) != 0) fail(errno, "cannot read the folder " + holder.string());
        // Refused as the kernel refuses it, before anything is written.
        if (!mayFollowLink(st, folder))
            fail(EACCES, "the link " + next.string() + " belongs to another user of a shared folder");
        std::error_code ec;
        const fs::path link = fs::read_symlink(next, ec);
        if (ec) fail(ec.value(), "cannot read the link " + next.string());
        if (link.is_absolute()) done = link.root_path();
        std::vector<fs::path> parts;
        for (const fs::path& p : link.relative_path()) parts.push_back(p);
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    }
    return done;
}

AtomicFile::AtomicFile(std::filesystem::path target, mode_t createMode, ExistingMode existing)
    : m_target(writeTarget(target)) {
    ignoreFileSizeSignal();
    struct stat st {};
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    // The rename would replace a file the user may not write; an in-place save could not.
    if (exists && ::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
        fail(errno == EROFS ? EROFS : EACCES, "the file is write-protected: " + m_target.string());
    m_mode = exists && existing == ExistingMode::Keep ? (st.st_mode & 07777) : createMode;
    std::filesystem::path dir = m_target.parent_path();
    if (dir.empty()) dir = ".";
    const std::string prefix = tempNamePrefix(m_target.filename().string());
    removeLeftTemporaries(dir, prefix);
    // The file is locked before it counts as being written; one that a cleaner took in between
    // (it is gone, or its lock is held) is given up for a new name. A file system without locks
    // writes unlocked (and its cleaners remove nothing, since they cannot lock either).
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmpl = (dir / (prefix + "XXXXXX")).string();
        const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0) fail(errno, "cannot create a temporary file in " + dir.string());
        const bool mine = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        struct stat held {}, now {};
        if (mine && ::fstat(fd, &held) == 0 && ::lstat(tmpl.c_str(), &now) == 0 && sameFile(held, now)) {
            m_fd = fd;
            m_temp = tmpl;
            return;
        }
        ::close(fd);
    }
    fail(EAGAIN, "cannot create a temporary file in " + dir.string());
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
    if (!m_committed && !m_temp.empty()) ::unlink(m_temp.c_str());
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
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
    if (::fchmod(m_fd, m_mode) != 0) fail(errno, "cannot set the mode of " + m_temp.string());
    // Renamed while still locked, so that no cleaner takes it for left over.
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) fail(errno, "cannot replace " + m_target.string());
    m_committed = true;
    // The data are on disk already (fsync): a failing close no longer says anything about them.
    ::close(m_fd);
    m_fd = -1;
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t createMode,
                         ExistingMode existing) {
    AtomicFile f(path, createMode, existing);
    f.write(data);
    f.commit();
}

}  // namespace platform
