/*
 * Answers which mapped drive a path lies on by reading the drive map afresh from its ini file at
 * each query, so a change to the file counts from the next call and no state is kept here.
 * mappedDrives turns the section into a clean, sorted list, and driveRoot and driveLetterOfPath
 * both search that list. mapDrive writes to the same file.
 */
#include "platform/drivemap.h"

#include "platform/folders.h"
#include "platform/inifile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr const char* kSection = "DRIVES";

fs::path tidy(const fs::path& p) {
    // Normalizing keeps a trailing slash, which would break the comparison of whole folder names
    // in driveLetterOfPath; the root "/" keeps its own.
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

}  // namespace

fs::path driveMapFilePath() {
    const char* v = std::getenv("RENDO_DRIVE_MAP_FILE");
    if (v && *v) return fs::path(v);
    return registryFilePath().parent_path() / "drivemap.ini";
}

std::vector<MappedDrive> mappedDrives() {
    std::vector<MappedDrive> out;
    IniFile ini(driveMapFilePath());
    if (!ini.exists()) return out;
    for (const auto& [key, value] : ini.readSectionValues(kSection)) {
        if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0])) || value.empty()) continue;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        // Keys "z" and "Z" are the same drive here; the first one in the file wins.
        if (std::any_of(out.begin(), out.end(), [&](const MappedDrive& d) { return d.letter == letter; })) continue;
        out.push_back({letter, tidy(fs::absolute(value))});
    }
    std::sort(out.begin(), out.end(), [](const MappedDrive& a, const MappedDrive& b) { return a.letter < b.letter; });
    return out;
}

std::optional<fs::path> driveRoot(char letter) {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const MappedDrive& d : mappedDrives())
        if (d.letter == up) return d.folder;
    return std::nullopt;
}

char driveLetterOfPath(std::string_view path) {
    if (path.empty()) return 0;
    const std::string p = tidy(fs::path(std::string(path))).string();
    char best = 0;
    std::size_t bestLen = 0;
    for (const MappedDrive& d : mappedDrives()) {
        const std::string root = d.folder.string();
        // The character after the root must be a separator: with root /mnt/a, the path /mnt/a/x is
        // inside but /mnt/ab is not. The root "/" already ends in one.
        const bool inside = p == root || (p.size() > root.size() && p.compare(0, root.size(), root) == 0 &&
                                          (p[root.size()] == '/' || root == "/"));
        // When two letters share a folder, >= lets the later letter win.
        if (inside && root.size() >= bestLen) {
            best = d.letter;
            bestLen = root.size();
        }
    }
    return best;
}

void mapDrive(char letter, const fs::path& folder) {
    IniFile ini(driveMapFilePath());
    const std::string key(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    if (folder.empty())
        ini.deleteKey(kSection, key);
    else
        ini.writeString(kSection, key, folder.string());
}

}  // namespace platform
