/*
 * Answers where the system, documents, application-data, desktop and temporary folders are, and
 * converts or creates paths given as text. The lookups ask the platform layer or Qt and trim what
 * comes back, so callers can append "/" plus a name. Nothing is cached, so each call asks again.
 */
#include "core/sysfolders.h"

#include "platform/folders.h"
#include "platform/servershare.h"
#include "platform/text.h"

#include <QStandardPaths>
#include <QString>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Drops every trailing slash but stops at one character: "/home/a//" becomes "/home/a", while "/"
// stays.
std::string withoutTrailing(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string standardLocation(QStandardPaths::StandardLocation location) {
    QString p = QStandardPaths::writableLocation(location);
    return p.isEmpty() ? platform::programDir().string() : withoutTrailing(p.toStdString());
}

}  // namespace

std::string GetSystemFolder() { return "/usr"; }
std::string GetSystemDirectoryText() { return GetSystemFolder(); }

std::string GetDocumentsFolder() { return withoutTrailing(platform::documentsDir().string()); }

std::string GetAppDataFolder(bool common) {
    if (common) return withoutTrailing(platform::commonAppDataDir().string());
    return standardLocation(QStandardPaths::GenericDataLocation);
}

std::string GetSpecialFolderByName(std::string_view name) {
    if (text::equalsNoCase(name, "desktop")) return standardLocation(QStandardPaths::DesktopLocation);
    if (text::equalsNoCase(name, "mydocument")) return GetDocumentsFolder();
    return {};
}

// The fallback is returned as the caller wrote it, trailing slash included.
std::string GetTempFolder(std::string_view defaultFolder) {
    try {
        return withoutTrailing(platform::tempDir().string());
    } catch (const std::exception&) {
        return std::string(defaultFolder);
    }
}

bool ForceFolder(std::string_view path) {
    if (path.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(fs::path(path), ec)) return true;
    // Stripping turns "/" into empty text, which is how the root is recognised here.
    if (StripTrailingDelimiter(path).empty()) return false;  // the root: never created
    // The folders the system makes hold company data (data sets, logs, work copies): their
    // owner's alone, or shared with the database server's group below a folder that is.
    platform::makeDataFolder(fs::path(path), ec);
    // The folder itself decides the answer, not ec, so one that another process made meanwhile
    // still counts as success.
    return fs::is_directory(fs::path(path), ec);
}

std::string StripTrailingDelimiter(std::string_view path) {
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

// Empty text becomes "/", so an unset folder would turn into the root.
std::string AddTrailingDelimiter(std::string_view path) {
    std::string s(path);
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string GetUncPath(std::string_view path) { return std::string(path); }

// The error_code overload makes a failed lookup, whatever its cause, end in the same
// EConvertError; an empty path skips the lookup and throws too.
std::string GetShortPathText(std::string_view path) {
    std::error_code ec;
    fs::path p = path.empty() ? fs::path() : fs::canonical(fs::path(path), ec);
    if (path.empty() || ec) throw EConvertError("ファイルが見つかりません。");
    return p.string();
}
