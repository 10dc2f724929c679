#include "db/lockfolder.h"

#include "db/error.h"
#include "db/fbapi.h"
#include "platform/folders.h"
#include "platform/heldfolder.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace db {
namespace {

// "operating system directive %s failed": the engine could not make or open its lock files.
constexpr std::int64_t kSysRequest = 335544373;
// The trace configuration file the engine keeps in its lock folder ("fb_trace_" and six
// characters); the folder's fb12_trace names the one in use.
constexpr std::string_view kTraceFilePrefix = "fb_trace_";
constexpr std::size_t kTraceFileNameLength = kTraceFilePrefix.size() + 6;
// An engine names the trace file it has just made a moment later: younger ones stay.
constexpr std::time_t kTraceFileMinAge = 60;

const char* setVariable(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool mayUse(const fs::path& p, int mode) { return ::faccessat(AT_FDCWD, p.c_str(), mode, AT_EACCESS) == 0; }

// ---- The shared folder, where engines share databases through it ----

// The engine creates its files in the folder and opens the ones there for reading and writing;
// fb_init, made by the first engine, is opened by every one. A folder not there yet is made by
// the engine in its parent.
bool usableSharedFolder(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return errno == ENOENT && mayUse(folder.parent_path(), W_OK | X_OK);
    if (!S_ISDIR(st.st_mode) || !mayUse(folder, W_OK | X_OK)) return false;
    const fs::path init = folder / "fb_init";
    return ::access(init.c_str(), F_OK) != 0 || mayUse(init, R_OK | W_OK);
}

// A folder of this user alone below parent: made 0700 when missing; one that is a link, another
// user's, or open to others is not used as found.
std::optional<fs::path> userFolder(const fs::path& parent) {
    const fs::path folder = parent / "firebird";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
    return folder;
}

// The choice for an engine that shares its databases through the lock folder.
std::string sharedChoice() {
    const char* named = setVariable(kSharedLockFolderVariable);
    const fs::path shared = named ? fs::path(named) : fs::path(kSharedLockFolder);
    std::optional<fs::path> chosen;
    if (usableSharedFolder(shared)) {
        // The built-in default needs no variable; one named for tests does.
        if (!named) return shared.string();
        chosen = shared;
    }
    if (!chosen)
        if (const char* runtime = setVariable("XDG_RUNTIME_DIR"); runtime && fs::path(runtime).is_absolute())
            chosen = userFolder(runtime);
    if (!chosen) {
        try {
            chosen = userFolder(platform::tempDir());
        } catch (const std::exception&) {
        }
    }
    if (!chosen) return shared.string();
    ::setenv(kLockFolderVariable, chosen->c_str(), 1);
    return chosen->string();
}

// True when a process holds a lock on the file: an engine keeps a shared one on each file of the
// folder it maps. Not known counts as held.
bool lockedByAProcess(const struct stat& st) {
    std::ifstream locks("/proc/locks");
    if (!locks) return true;
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::string line;
    while (std::getline(locks, line))
        if (line.find(id) != std::string::npos) return true;
    return false;
}

// An empty trace file that no engine of a kept or shared folder holds is what an engine killed
// there left behind (the last engine to leave removes it otherwise): held means named in the
// folder's fb12_trace while an engine maps that file. Only this user's, and only one old enough
// that the engine which made it has named it.
void removeLeftTraceFiles(const fs::path& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    std::string named;
    bool storageInUse = false;
    if (const int trace = ::openat(dir, "fb12_trace", O_RDONLY | O_NOFOLLOW | O_CLOEXEC); trace >= 0) {
        struct stat st {};
        storageInUse = ::fstat(trace, &st) != 0 || lockedByAProcess(st);
        char buf[65536];
        ssize_t n;
        while (named.size() < (1u << 20) && (n = ::read(trace, buf, sizeof buf)) > 0) named.append(buf, static_cast<std::size_t>(n));
        ::close(trace);
    }
    const int listing = ::dup(dir);
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0) ::close(listing);
        ::close(dir);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (!name.starts_with(kTraceFilePrefix) || name.size() != kTraceFileNameLength) continue;
        struct stat st {};
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            st.st_size != 0 || now - st.st_mtime < kTraceFileMinAge)
            continue;
        if (storageInUse && named.find(name) != std::string::npos) continue;
        ::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(d);
    ::close(dir);
}

// ---- Folders of one process each ----

// A folder for folders of one process each: a real folder of this user that no other user
// may write.
bool privateBase(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// Where this process's folder goes: the session's runtime folder, else the private temporary
// folder.
std::optional<fs::path> ownBase() {
    if (const char* runtime = setVariable("XDG_RUNTIME_DIR"); runtime && fs::path(runtime).is_absolute() && privateBase(runtime))
        return fs::path(runtime);
    try {
        return platform::tempDir();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct OwnFolder {
    std::mutex mutex;
    platform::HeldFolder folder;
    pid_t owner = 0;
};
OwnFolder& own() {
    static OwnFolder* o = new OwnFolder;  // never destroyed: the end of the process still uses it
    return *o;
}

void releaseAtExit() { releaseEngineLockFolder(); }

std::optional<std::string> makeOwnFolder() {
    const std::optional<fs::path> base = ownBase();
    if (!base) return std::nullopt;
    platform::removeUnheldFolders(*base, kOwnLockFolderPrefix);
    // Also what was left where this user's other runs put theirs.
    const fs::path usualTemp = platform::usualTempDir();
    if (usualTemp != *base && privateBase(usualTemp)) platform::removeUnheldFolders(usualTemp, kOwnLockFolderPrefix);
    std::optional<platform::HeldFolder> made = platform::makeHeldFolder(*base, kOwnLockFolderPrefix);
    if (!made) return std::nullopt;
    OwnFolder& o = own();
    {
        std::lock_guard lock(o.mutex);
        o.folder = *made;
        o.owner = ::getpid();
    }
    std::atexit(releaseAtExit);
    return made->path.string();
}

bool g_owns = false;

std::string choose() {
    const char* set = setVariable(kLockFolderVariable);
    const char* ownMark = setVariable(kOwnLockFolderVariable);
    // The folder of the process that started this one is not a folder the user set.
    const bool inherited = set && ownMark && std::strcmp(set, ownMark) == 0;
    ::unsetenv(kOwnLockFolderVariable);
    if (set && !inherited) {
        const std::string kept = set;
        removeLeftTraceFiles(kept);
        return kept;
    }
    // Set but empty would put the lock files into the working folder.
    ::unsetenv(kLockFolderVariable);
    if (engineOpensDatabasesExclusively()) {
        if (const std::optional<std::string> folder = makeOwnFolder()) {
            ::setenv(kLockFolderVariable, folder->c_str(), 1);
            ::setenv(kOwnLockFolderVariable, folder->c_str(), 1);
            g_owns = true;
            return *folder;
        }
    }
    const std::string shared = sharedChoice();
    removeLeftTraceFiles(shared);
    return shared;
}

std::once_flag g_chosen;
std::string g_folder;

}  // namespace

std::string prepareEngineLockFolder() {
    std::call_once(g_chosen, [] { g_folder = choose(); });
    return g_folder;
}

bool ownsEngineLockFolder() {
    prepareEngineLockFolder();
    return g_owns;
}

void releaseEngineLockFolder(bool stopEngineFirst) {
    OwnFolder& o = own();
    std::lock_guard lock(o.mutex);
    // A child made by fork without exec has the parent's folder, not its own.
    if (o.folder.fd < 0 || o.owner != ::getpid()) return;
    if (stopEngineFirst && detail::masterTaken()) fb_shutdown(10000, fb_shutrsn_app_stopped);
    platform::removeHeldFolder(o.folder);
}

bool engineOpensDatabasesExclusively() {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    if (pid == 0) {
        // Only the configuration is read here: no engine starts, no lock file is made.
        Firebird::IFirebirdConf* conf = Firebird::fb_get_master_interface()->getConfigManager()->getFirebirdConf();
        const char* mode = conf ? conf->asString(conf->getKey("ServerMode")) : nullptr;
        const std::string answer = std::string("mode:") + (mode ? mode : "");
        (void)!::write(out[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[256];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // A child that does not answer in time is stopped: it holds nothing but the configuration.
    if (::waitpid(pid, nullptr, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // Not known: the engine is taken to share its databases, and the folder is the shared one.
    if (!answer.starts_with("mode:")) return false;
    const std::string mode = answer.substr(5);
    // Firebird's own reading: the names of the two other modes (either spelling, any case);
    // anything else, an empty value too, is its default, Super.
    for (const char* other : {"SuperClassic", "ThreadedShared", "Classic", "MultiProcess"})
        if (::strcasecmp(mode.c_str(), other) == 0) return false;
    return true;
}

HelperLockFolder::HelperLockFolder() {
    if (!ownsEngineLockFolder()) return;
    const fs::path base = fs::path(prepareEngineLockFolder()).parent_path();
    if (std::optional<platform::HeldFolder> made = platform::makeHeldFolder(base, kOwnLockFolderPrefix)) {
        m_path = made->path.string();
        m_fd = made->fd;
    }
}

HelperLockFolder::~HelperLockFolder() {
    platform::HeldFolder folder{m_path, m_fd};
    platform::removeHeldFolder(folder);
}

void HelperLockFolder::applyTo(std::vector<std::string>& environment) const {
    if (m_path.empty()) return;
    const std::string lock = std::string(kLockFolderVariable) + "=", mark = std::string(kOwnLockFolderVariable) + "=";
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(lock) || e.starts_with(mark); });
    environment.push_back(lock + m_path);
}

int HelperLockFolder::passTo(posix_spawn_file_actions_t& actions) const {
    if (m_fd < 0) return kHelperLockDescriptor;
    posix_spawn_file_actions_adddup2(&actions, m_fd, kHelperLockDescriptor);
    return kHelperLockDescriptor + 1;
}

std::optional<EngineStartFailure> engineStartFailure(const Error& e) {
    if (e.gdsCode() != kSysRequest) return std::nullopt;
    const auto& lines = e.statusLines();
    // The directive, the system's error, the path it concerned.
    if (lines.size() < 3) return std::nullopt;
    return EngineStartFailure{lines[2], lines[1]};
}

}  // namespace db
