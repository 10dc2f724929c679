/*
 * Turns a lock name into a file in a folder of this user's and takes, tests or drops a kernel lock
 * on that file. Taking and testing both go through lockFile, which checks the name and then lets
 * lockDir find or create the folder, so even a test can create folders and throw LockFolderError.
 * A NamedLock owns one open descriptor, and the lock lasts as long as that descriptor does. Names
 * taken for the whole process sit in one list behind a mutex. Releasing leaves the file on disk,
 * so a lock file that exists does not mean that the name is held.
 */
#include "platform/namedlock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

// The name becomes part of a path, so a slash or a space is refused along with the empty name:
// "MORVANE_TOOLS" passes, "a/b" throws.
void checkName(std::string_view name) {
    bool ok = !name.empty() && name.size() <= 200 && name != "." && name != "..";
    for (char c : name)
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.');
    if (!ok) throw std::invalid_argument("invalid lock name \"" + std::string(name) + "\"");
}

fs::path lockFile(std::string_view name) {
    // Checked before lockDir runs, so that a bad name throws without creating a folder.
    checkName(name);
    return lockDir() / (std::string(name) + ".lock");
}

struct flock wholeFile(short type) {
    // Zeroing the whole struct also sets l_pid to 0, which the open-file-description lock commands
    // demand.
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    // Length 0 means up to the end of the file however long it grows, so the empty lock file can
    // be locked as well.
    fl.l_len = 0;
    return fl;
}

// Held over both the search of the list and the taking of a name, so that two threads asking for
// one name cannot work against each other.
std::mutex processLocksMutex;
std::vector<std::unique_ptr<NamedLock>>& processLocks() {
    static std::vector<std::unique_ptr<NamedLock>> locks;
    return locks;
}

}  // namespace

namespace {

[[noreturn]] void lockFolderFailure(int err, const fs::path& folder, const std::string& what) {
    throw LockFolderError(std::error_code(err, std::generic_category()), folder, what + " " + folder.string());
}

// A folder this user may keep the locks in: a real folder of this user's that nobody else may
// write into. mode is narrowed to 0700 where it is wider and the folder is ours.
void checkOwnFolder(const fs::path& folder) {
    struct stat st {};
    // lstat does not follow a link, so a link at this place fails the next test as "no folder"
    // instead of leading elsewhere.
    if (::lstat(folder.c_str(), &st) != 0) lockFolderFailure(errno, folder, "cannot use the lock folder");
    if (!S_ISDIR(st.st_mode)) lockFolderFailure(ENOTDIR, folder, "the lock folder's place is no folder:");
    if (st.st_uid != ::geteuid()) lockFolderFailure(EPERM, folder, "the lock folder's place is another user's:");
    // Write permission for the group or for others is refused: 0755 passes, 0775 and 0757 do not.
    if ((st.st_mode & 022) != 0) lockFolderFailure(EPERM, folder, "others may write into the lock folder's place");
}

// folder below base, made 0700 with what is missing on the way; each step that exists already is
// a folder of this user's own.
void makeOwnFolder(const fs::path& base, const fs::path& below) {
    // With base "/home/u" and below ".local/state/rendo-locks" this makes or checks three folders
    // in turn, from ".local" down. base itself is not checked here; the caller has done that.
    fs::path folder = base;
    for (const fs::path& part : below) {
        folder /= part;
        // An existing entry is no failure, as another program may have made it a moment ago;
        // checkOwnFolder then decides whether it will do.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) lockFolderFailure(errno, folder, "cannot create the lock folder");
        checkOwnFolder(folder);
    }
}

// A runtime folder that fails any of these tests is not an error: lockDir then goes on to the
// state folder.
bool ownRuntimeFolder(const char* runtime) {
    if (!runtime || !*runtime || !fs::path(runtime).is_absolute()) return false;
    struct stat st {};
    return ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

fs::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home && fs::path(home).is_absolute()) return home;
    std::vector<char> buf(16384);
    passwd pw {}, *found = nullptr;
    // pw_dir points into buf; the returned path copies the text before buf is gone.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    lockFolderFailure(ENOENT, "~", "no home folder for the lock folder:");
}

}  // namespace

fs::path lockDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (ownRuntimeFolder(runtime)) {
        makeOwnFolder(runtime, "rendo-locks");
        return fs::path(runtime) / "rendo-locks";
    }
    fs::path base;
    fs::path below = ".local/state/rendo-locks";
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state && fs::path(state).is_absolute()) {
        base = state;
        below = "rendo-locks";
    } else {
        base = homeFolder();
    }
    // The home (or the state folder named) is the user's: another user cannot make a folder there.
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0) lockFolderFailure(errno, base, "cannot use the lock folder's place");
    // Looser than checkOwnFolder: the base may belong to root and its group may write into it, but
    // others may not. The folders made below it must still pass the strict test.
    if (!S_ISDIR(st.st_mode) || (st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & 002) != 0)
        lockFolderFailure(EPERM, base, "the lock folder's place is not this user's own:");
    makeOwnFolder(base, below);
    return base / below;
}

std::unique_ptr<NamedLock> NamedLock::tryAcquire(std::string_view name) {
    fs::path file = lockFile(name);
    // A write lock needs a descriptor open for writing. O_CLOEXEC keeps the descriptor out of
    // programs started by exec, which would otherwise hold the lock on after this object is gone.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) lockFolderFailure(errno, file.parent_path(), "cannot open the lock file in");
    struct flock fl = wholeFile(F_WRLCK);
    // Does not wait. The lock belongs to this one open, so a second tryAcquire for the same name
    // within this process gets null too.
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        // close may change errno, so it is kept first.
        int err = errno;
        ::close(fd);
        if (err == EAGAIN || err == EACCES) return nullptr;
        lockFolderFailure(err, file.parent_path(), "cannot lock " + file.filename().string() + " in");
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
        // No file means that nobody has taken the name yet; the probe does not create the file.
        if (errno == ENOENT) return false;
        lockFolderFailure(errno, file.parent_path(), "cannot open the lock file in");
    }
    // Asks about a write lock because that conflicts with a lock of either kind. The kernel sets
    // l_type to F_UNLCK when nothing stands in the way, else describes the lock it found.
    struct flock fl = wholeFile(F_WRLCK);
    int rc = ::fcntl(fd, F_OFD_GETLK, &fl);
    int err = errno;
    ::close(fd);
    if (rc != 0) lockFolderFailure(err, file.parent_path(), "cannot test the lock " + file.filename().string() + " in");
    return fl.l_type != F_UNLCK;
}

bool acquireNamedLockForProcess(std::string_view name) {
    std::lock_guard lock(processLocksMutex);
    // Needed before tryAcquire: the lock this process already holds would make a second attempt
    // fail and look like another holder.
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
