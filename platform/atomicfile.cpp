#include "platform/atomicfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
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
void removeLeftTemporaries(int folder, const std::string& prefix) {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* d = ::fdopendir(listed);
    if (!d) {
        ::close(listed);
        return;
    }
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
bool sharedByEveryone(const struct stat& folder) { return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH); }

bool mayFollowLink(const struct stat& link, const struct stat& folder) {
    if (link.st_uid == ::geteuid()) return true;
    if (!sharedByEveryone(folder)) return true;
    return folder.st_uid == link.st_uid;
}

// The kernel's protected-regular rule, for every file: in such a folder, a file that belongs
// neither to this user nor to the folder's owner may have been put there for this user to read
// or write (a planted settings or log file).
bool strangerInSharedFolder(const struct stat& file, const struct stat& folder) {
    return sharedByEveryone(folder) && file.st_uid != ::geteuid() && file.st_uid != folder.st_uid;
}

// A descriptor that is closed with its holder.
class HeldFd {
public:
    HeldFd() = default;
    explicit HeldFd(int fd) : m_fd(fd) {}
    ~HeldFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    HeldFd(HeldFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    HeldFd& operator=(HeldFd&& other) noexcept {
        if (this != &other) {
            if (m_fd >= 0) ::close(m_fd);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Where a walk of a path ends: the folder that holds the last name, as the walk reached it, and
// that name. The folder is missing when the walk stopped before it (a folder on the way is not
// there, or is no folder): error says why, and path holds the rest as it stands.
struct WalkEnd {
    HeldFd folder;
    std::string name;
    std::filesystem::path path;
    int error = 0;
};

// Resolved one name at a time, as the kernel walks a path, so that each link met (in the folders
// and at the end) is judged in the folder that holds it; and each folder is opened from the one
// before without following a link, so that the folder judged is the folder used.
WalkEnd walkPath(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::vector<fs::path> rest;
    for (const fs::path& part : path.relative_path())
        if (!part.empty() && part != ".") rest.push_back(part);
    std::reverse(rest.begin(), rest.end());
    auto openRoot = [&](const char* at) {
        HeldFd fd(::open(at, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid()) fail(errno, "cannot open the folder " + std::string(at));
        return fd;
    };
    HeldFd dir = openRoot(path.has_root_directory() ? "/" : ".");
    fs::path done = path.root_path();
    int links = 0;
    WalkEnd end;
    auto stop = [&](const fs::path& part, int error) {
        end.path = done / part;
        while (!rest.empty()) {
            end.path /= rest.back();
            rest.pop_back();
        }
        end.error = error;
    };
    while (!rest.empty()) {
        const fs::path part = rest.back();
        rest.pop_back();
        if (part == "..") {
            HeldFd up(::openat(dir.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!up.valid()) {
                stop(part, errno);
                return end;
            }
            dir = std::move(up);
            if (done.has_relative_path() && done.filename() != "..") done = done.parent_path();
            else if (!done.has_root_directory()) done /= part;
            continue;
        }
        HeldFd at(::openat(dir.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!at.valid()) {
            // Not there (or not to be looked at): the rest is taken as it stands, and the write
            // reports what is missing. A missing last name is a new file.
            const int error = errno;
            const bool last = rest.empty();
            stop(part, error);
            if (last) {
                end.folder = std::move(dir);
                end.name = part.string();
                end.error = 0;
            }
            return end;
        }
        struct stat st {};
        if (::fstat(at.get(), &st) != 0) fail(errno, "cannot read " + (done / part).string());
        if (S_ISLNK(st.st_mode)) {
            // As many links as the kernel follows (its limit is 40).
            if (++links > 40) fail(ELOOP, "too many links: " + path.string());
            struct stat folder {};
            const fs::path linkPath = done / part;
            if (::fstat(dir.get(), &folder) != 0) fail(errno, "cannot read the folder of " + linkPath.string());
            // Refused as the kernel refuses it, before anything is written.
            if (!mayFollowLink(st, folder))
                fail(EACCES, "the link " + linkPath.string() + " belongs to another user of a shared folder");
            std::string text(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(at.get(), "", text.data(), text.size());
            if (n < 0) fail(errno, "cannot read the link " + linkPath.string());
            if (static_cast<std::size_t>(n) >= text.size()) fail(ENAMETOOLONG, "the link " + linkPath.string() + " is too long");
            text.resize(static_cast<std::size_t>(n));
            const fs::path link = text;
            if (link.is_absolute()) {
                dir = openRoot("/");
                done = link.root_path();
            }
            std::vector<fs::path> parts;
            for (const fs::path& p : link.relative_path())
                if (!p.empty() && p != ".") parts.push_back(p);
            rest.insert(rest.end(), parts.rbegin(), parts.rend());
            continue;
        }
        if (rest.empty()) {
            end.folder = std::move(dir);
            end.name = part.string();
            end.path = done / part;
            return end;
        }
        if (!S_ISDIR(st.st_mode)) {
            stop(part, ENOTDIR);
            return end;
        }
        dir = std::move(at);
        done /= part;
    }
    // The path names a folder itself (it ends in ".." or is the root).
    end.path = done;
    end.error = EISDIR;
    return end;
}

// Six characters of the kind mkstemp uses.
std::string randomPart() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kRandomLength] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet (early at boot): a name that differs by time, process and call will do,
        // since the file is made exclusively and another name is taken when it exists.
        static std::atomic<std::uint64_t> calls{0};
        std::uint64_t v = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (static_cast<std::uint64_t>(::getpid()) << 32) ^ (calls++ * 0x9E3779B97F4A7C15ull);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = (v >> 8) | (v << 56);
            v *= 0x100000001B3ull;
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
    return s;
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
    // The same walk as a write, so that no folder swapped for a link takes the removal elsewhere.
    try {
        const WalkEnd end = walkPath(target);
        if (end.folder.valid()) removeLeftTemporaries(end.folder.get(), tempNamePrefix(end.name));
    } catch (const std::system_error&) {
        // A folder that cannot be reached holds nothing to remove; the write itself says why.
    }
}

void ignoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

std::filesystem::path writeTarget(const std::filesystem::path& path) { return walkPath(path).path; }

int openChecked(const std::filesystem::path& path, int flags, mode_t createMode) {
    const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR | O_APPEND);
    const bool create = (flags & O_CREAT) != 0;
    // A name turned into a link (or removed) between the walk and the open is walked again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        WalkEnd end = walkPath(path);
        if (!end.folder.valid()) fail(end.error, "cannot open " + end.path.string());
        const int dir = end.folder.get();
        bool made = false;
        HeldFd fd;
        if (create) {
            fd = HeldFd(::openat(dir, end.name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode));
            if (fd.valid()) made = true;
            else if (errno != EEXIST) fail(errno, "cannot create " + end.path.string());
        }
        if (!made) {
            fd = HeldFd(::openat(dir, end.name.c_str(), access | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.valid()) {
                if (errno == ELOOP || (create && errno == ENOENT)) continue;
                fail(errno, "cannot open " + end.path.string());
            }
        }
        struct stat file {}, folder {};
        if (::fstat(fd.get(), &file) != 0 || ::fstat(dir, &folder) != 0) fail(errno, "cannot read " + end.path.string());
        if (!made && strangerInSharedFolder(file, folder))
            fail(EACCES, "the file " + end.path.string() + " belongs to another user of a shared folder");
        if (made && ::fchmod(fd.get(), createMode) != 0) {
            const int err = errno;
            ::unlinkat(dir, end.name.c_str(), 0);
            fail(err, "cannot set the mode of " + end.path.string());
        }
        return fd.release();
    }
    fail(ELOOP, "the path keeps changing: " + path.string());
}

AtomicFile::AtomicFile(std::filesystem::path target, mode_t createMode, ExistingMode existing) {
    WalkEnd end = walkPath(target);
    m_target = end.path;
    std::filesystem::path dir = m_target.parent_path();
    if (dir.empty()) dir = ".";
    if (!end.folder.valid()) fail(end.error, "cannot create a temporary file in " + dir.string());
    m_name = end.name;
    ignoreFileSizeSignal();
    struct stat st {}, folder {};
    if (::fstat(end.folder.get(), &folder) != 0) fail(errno, "cannot read the folder " + dir.string());
    const bool exists = ::fstatat(end.folder.get(), m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A link put there since the walk: its mode and owner are no file's to keep.
    if (exists && S_ISLNK(st.st_mode)) fail(EAGAIN, "the file changed while it was opened: " + m_target.string());
    if (exists && strangerInSharedFolder(st, folder))
        fail(EACCES, "the file " + m_target.string() + " belongs to another user of a shared folder");
    // The rename would replace a file the user may not write; an in-place save could not.
    if (exists && ::faccessat(end.folder.get(), m_name.c_str(), W_OK, AT_EACCESS) != 0)
        fail(errno == EROFS ? EROFS : EACCES, "the file is write-protected: " + m_target.string());
    m_mode = exists && existing == ExistingMode::Keep ? (st.st_mode & 07777) : createMode;
    if (exists) {
        m_owner = st.st_uid;
        m_group = st.st_gid;
    }
    const std::string prefix = tempNamePrefix(m_name);
    removeLeftTemporaries(end.folder.get(), prefix);
    // The file is locked before it counts as being written; one that a cleaner took in between
    // (it is gone, or its lock is held) is given up for a new name. A file system without locks
    // writes unlocked (and its cleaners remove nothing, since they cannot lock either).
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomPart();
        const int fd = ::openat(end.folder.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fail(errno, "cannot create a temporary file in " + dir.string());
        }
        const bool mine = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        struct stat held {}, now {};
        if (mine && ::fstat(fd, &held) == 0 && ::fstatat(end.folder.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(held, now)) {
            m_fd = fd;
            m_dir = end.folder.release();
            m_tempName = name;
            m_temp = dir / name;
            return;
        }
        ::close(fd);
    }
    fail(EAGAIN, "cannot create a temporary file in " + dir.string());
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() noexcept {
    if (!m_committed && !m_tempName.empty()) ::unlinkat(m_dir, m_tempName.c_str(), 0);
    if (m_fd >= 0) ::close(m_fd);
    if (m_dir >= 0) ::close(m_dir);
    m_fd = m_dir = -1;
    m_temp.clear();
    m_tempName.clear();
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
    // The file replaced keeps its owner, as in an in-place save (before the mode: a change of
    // owner clears the set-id bits). Only the superuser may give a file away; another writer
    // keeps the group where it is one of its own, and else the file becomes the writer's.
    if (m_owner != static_cast<uid_t>(-1)) {
        struct stat now {};
        if (::fstat(m_fd, &now) != 0) fail(errno, "cannot read " + m_temp.string());
        if (::geteuid() == 0 && (now.st_uid != m_owner || now.st_gid != m_group)) {
            if (::fchown(m_fd, m_owner, m_group) != 0) fail(errno, "cannot give " + m_temp.string() + " its owner");
        } else if (now.st_gid != m_group) {
            (void)!::fchown(m_fd, static_cast<uid_t>(-1), m_group);
        }
    }
    if (::fchmod(m_fd, m_mode) != 0) fail(errno, "cannot set the mode of " + m_temp.string());
    // Renamed while still locked, so that no cleaner takes it for left over; in the folder the
    // walk reached, whatever its name leads to now.
    if (::renameat(m_dir, m_tempName.c_str(), m_dir, m_name.c_str()) != 0) fail(errno, "cannot replace " + m_target.string());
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
