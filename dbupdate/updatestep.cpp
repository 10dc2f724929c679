/*
 * Converts step versions to text and folder names and back, and pins the database folders for the
 * length of a run. A StepFolders object fills one process-wide record; while it is set, StepSysDir
 * and StepDataDir return its strings, otherwise those SystemDef holds at that moment.
 */
#include "dbupdate/updatestep.h"

#include "core/accrecord.h"

#include <charconv>
#include <cstdio>

std::string VersionText(const TDbVersion& v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", v.Major, v.Minor, v.Release);
    return buf;
}

TDbVersion VersionFromText(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        parts.emplace_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 3) return {};
    auto num = [](const std::string& s) {
        std::int32_t v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // The number must fill the whole part, so an empty, overflowing or mixed part counts as 0:
        // "10.4a.1" gives 10.0.1.
        return (ec == std::errc() && p == s.data() + s.size()) ? v : 0;
    };
    return {num(parts[0]), num(parts[1]), num(parts[2])};
}

std::string VersionFolder(const TDbVersion& v) {
    return std::to_string(v.Major) + std::to_string(v.Minor) + std::to_string(v.Release);
}

namespace dbupdate {

namespace {
struct RunFolders {
    bool set = false;
    std::string sysDir, dataDir;
};
RunFolders& runFolders() {
    static RunFolders folders;
    return folders;
}
}  // namespace

const std::string& StepSysDir() { return runFolders().set ? runFolders().sysDir : SystemDef.SysDir; }
const std::string& StepDataDir() { return runFolders().set ? runFolders().dataDir : SystemDef.DataDir; }

// m_outer is settled before the record is set, so a nested object leaves both the folders and
// their clearing to the outer one.
StepFolders::StepFolders(std::string sysDir, std::string dataDir) : m_outer(!runFolders().set) {
    // A run inside a run (none is made) keeps the outer run's folders.
    if (!m_outer) return;
    runFolders() = {true, std::move(sysDir), std::move(dataDir)};
}

StepFolders::~StepFolders() {
    if (m_outer) runFolders() = {};
}

}  // namespace dbupdate
