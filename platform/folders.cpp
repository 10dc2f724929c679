#include "platform/folders.h"

#include "platform/heldfolder.h"

#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

const char* envOrNull(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Lexically normal, without a trailing separator (the root stays "/").
fs::path tidy(fs::path p) {
    p = p.lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

bool isDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// True when p is a real folder (not a link) of this user that nobody else may enter; a folder
// of ours with a wider mode is narrowed to 0700.
bool usablePrivateFolder(const fs::path& p) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(p.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

fs::path executablePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path programDir() {
    if (const char* v = envOrNull("RENDO_PROGRAM_DIR")) return tidy(fs::absolute(v));
    return tidy(executablePath().parent_path());
}

fs::path installDir() {
    fs::path p = programDir();
    return p.has_relative_path() ? tidy(p.parent_path()) : p;
}

fs::path commonAppDataDir() {
    if (const char* v = envOrNull("RENDO_COMMON_DATA_DIR")) return tidy(fs::absolute(v));
    return "/var/lib";
}

fs::path documentsDir() {
    if (const char* v = envOrNull("RENDO_DOCUMENTS_DIR")) return tidy(fs::absolute(v));
    // Qt reads the XDG user-dirs file and falls back to ~/Documents.
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) return programDir();
    return tidy(fs::path(docs.toStdString()));
}

fs::path tempRootDir() {
    if (const char* v = envOrNull("TMPDIR"); v && isDirectory(v)) return tidy(fs::absolute(v));
    return "/tmp";
}

fs::path usualTempDir() { return tempRootDir() / ("rendo-" + std::to_string(::geteuid())); }

namespace {

// The fallback folders of this process, one per root, held while the process runs.
struct Fallbacks {
    std::mutex mutex;
    std::map<fs::path, HeldFolder> folders;
    std::set<fs::path> cleared;
    pid_t owner = 0;
};
Fallbacks& fallbacks() {
    static Fallbacks* f = new Fallbacks;  // never destroyed: the end of the process still uses it
    return *f;
}

void removeFallbacksAtExit() { removeOwnTempDirs(); }

}  // namespace

fs::path tempDir() {
    const fs::path root = tempRootDir();
    const fs::path wanted = usualTempDir();
    if (::mkdir(wanted.c_str(), 0700) == 0 || errno == EEXIST) {
        if (usablePrivateFolder(wanted)) return wanted;
    }
    // The usual name is taken by someone else: one fresh folder per root for this process, held
    // while it runs and removed at its end; the ones killed processes left are removed here.
    Fallbacks& f = fallbacks();
    std::lock_guard lock(f.mutex);
    if (f.owner != ::getpid()) {
        // A child made by fork without exec: the parent's folders are not its own.
        f.folders.clear();
        f.cleared.clear();
        f.owner = ::getpid();
        static std::once_flag registered;
        std::call_once(registered, [] { std::atexit(removeFallbacksAtExit); });
    }
    auto it = f.folders.find(root);
    if (it != f.folders.end()) {
        if (usablePrivateFolder(it->second.path)) return it->second.path;
        removeHeldFolder(it->second);
    }
    const std::string prefix = "rendo-" + std::to_string(::geteuid()) + "-";
    if (f.cleared.insert(root).second) removeUnheldFolders(root, prefix);
    std::optional<HeldFolder> made = makeHeldFolder(root, prefix);
    if (!made)
        throw std::system_error(errno, std::generic_category(), "cannot create a private temporary folder in " + root.string());
    f.folders[root] = *made;
    return made->path;
}

void removeOwnTempDirs() {
    Fallbacks& f = fallbacks();
    std::lock_guard lock(f.mutex);
    if (f.owner != ::getpid()) return;
    for (auto& [root, folder] : f.folders) removeHeldFolder(folder);
    f.folders.clear();
}

fs::path registryFilePath() {
    if (const char* v = envOrNull("RENDO_REGISTRY_FILE")) return tidy(fs::absolute(v));
    return commonAppDataDir() / "rendo" / "registry.ini";
}

}  // namespace platform
