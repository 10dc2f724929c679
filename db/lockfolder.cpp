#include "db/lockfolder.h"

#include "db/error.h"
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace db {
namespace {

// "operating system directive %s failed": the engine could not make or open its lock files.
constexpr std::int64_t kSysRequest = 335544373;

const char* setVariable(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool mayUse(const fs::path& p, int mode) { return ::faccessat(AT_FDCWD, p.c_str(), mode, AT_EACCESS) == 0; }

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
std::optional<fs::path> ownFolder(const fs::path& parent) {
    const fs::path folder = parent / "firebird";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
    return folder;
}

std::string choose() {
    if (const char* set = setVariable(kLockFolderVariable)) return set;
    // Set but empty would put the lock files into the working folder.
    ::unsetenv(kLockFolderVariable);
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
            chosen = ownFolder(runtime);
    if (!chosen) {
        try {
            chosen = ownFolder(platform::tempDir());
        } catch (const std::exception&) {
        }
    }
    if (!chosen) return shared.string();
    ::setenv(kLockFolderVariable, chosen->c_str(), 1);
    return chosen->string();
}

}  // namespace

std::string prepareEngineLockFolder() {
    static std::once_flag once;
    static std::string folder;
    std::call_once(once, [] { folder = choose(); });
    return folder;
}

std::optional<EngineStartFailure> engineStartFailure(const Error& e) {
    if (e.gdsCode() != kSysRequest) return std::nullopt;
    const auto& lines = e.statusLines();
    // The directive, the system's error, the path it concerned.
    if (lines.size() < 3) return std::nullopt;
    return EngineStartFailure{lines[2], lines[1]};
}

}  // namespace db
