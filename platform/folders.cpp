#include "platform/folders.h"

#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <map>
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

fs::path tempDir() {
    const fs::path root = tempRootDir();
    const fs::path wanted = usualTempDir();
    if (::mkdir(wanted.c_str(), 0700) == 0 || errno == EEXIST) {
        if (usablePrivateFolder(wanted)) return wanted;
    }
    // The usual name is taken by someone else: one fresh folder per root for this process.
    static std::mutex m;
    static std::map<fs::path, fs::path> fallback;
    std::lock_guard lock(m);
    auto it = fallback.find(root);
    if (it != fallback.end() && usablePrivateFolder(it->second)) return it->second;
    std::string tmpl = (root / ("rendo-" + std::to_string(::geteuid()) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        throw std::system_error(errno, std::generic_category(), "cannot create a private temporary folder in " + root.string());
    fallback[root] = tmpl;
    return tmpl;
}

fs::path registryFilePath() {
    if (const char* v = envOrNull("RENDO_REGISTRY_FILE")) return tidy(fs::absolute(v));
    return commonAppDataDir() / "rendo" / "registry.ini";
}

}  // namespace platform
