/*
 * Checks folder names and paths that come from user entries and lists sub-folders, keeping staging
 * folders apart from data folders by their leading full stop. Both listings share one scan and
 * differ in which side of that test they take.
 */
#include "dataselect/folderrules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool IsSafeFolderName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        // Plain ranges keep the test independent of the locale; "/", "." and the bytes of
        // non-ASCII characters fail it.
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool ResolvesBelow(const std::string& root, const std::string& path) {
    if (root.empty() || path.empty()) return false;
    std::error_code ec;
    const fs::path r = fs::weakly_canonical(fs::absolute(root, ec), ec);
    if (ec) return false;
    const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    const fs::path rel = p.lexically_relative(r);
    // With root "/srv", "/srv/DATA07" gives "DATA07" and passes, "/srv" itself gives "." and
    // "/etc" gives "../etc", which are refused.
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

bool IsStagingFolderName(std::string_view name) { return !name.empty() && name.front() == '.'; }

namespace {

std::vector<std::string> subFolders(const std::string& folder, bool staging, bool namesOnly) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, so that one unreadable entry is skipped without ending the scan.
        std::error_code dec;
        const std::string name = it->path().filename().string();
        if (it->is_directory(dec) && IsStagingFolderName(name) == staging) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (!namesOnly)
        for (std::string& n : names) n = (fs::path(folder) / n).string();
    return names;
}

}  // namespace

std::vector<std::string> GetDataSubFolders(const std::string& folder, bool namesOnly) {
    return subFolders(folder, false, namesOnly);
}

std::vector<std::string> GetStagingFolders(const std::string& folder) { return subFolders(folder, true, false); }
