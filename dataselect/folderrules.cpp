#include "dataselect/folderrules.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool IsSafeFolderName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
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
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}
