/*
 * Keeps a list of recent folders in an ini section: a caller reads it, moves the chosen folder to
 * its head and writes it back.
 */
#include "dataselect/folderhistory.h"

#include "platform/inifile.h"

#include <algorithm>

namespace folderhistory {

std::vector<std::string> Read(const std::string& file, const std::string& section) {
    std::vector<std::string> out;
    try {
        platform::IniFile ini(file);
        if (!ini.exists()) return out;
        for (const auto& kv : ini.readSectionValues(section))
            if (!kv.second.empty()) out.push_back(kv.second);
    } catch (const std::exception&) {
        // A failure midway also drops the values already read.
        out.clear();
    }
    return out;
}

void MoveToHead(std::vector<std::string>& history, const std::string& folder) {
    history.erase(std::remove(history.begin(), history.end(), folder), history.end());
    history.insert(history.begin(), folder);
}

void Write(const std::string& file, const std::string& section, const std::vector<std::string>& history) {
    platform::IniFile ini(file);
    platform::IniFile::Batch batch(ini);
    // Erased first, so that a shorter list leaves no old lines: three entries written over eight
    // would otherwise keep HIST4 to HIST8.
    ini.eraseSection(section);
    for (std::size_t i = 0; i < history.size() && i < MaxEntries; ++i)
        ini.writeString(section, "HIST" + std::to_string(i + 1), history[i]);
    batch.commit();
}

}  // namespace folderhistory
