#pragma once
// One schema update step as the update runner sees it, the result codes of its script routine,
// and the version arithmetic of the step lists.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Result codes of a step's script routine.
inline constexpr int kStepOk = 1;
inline constexpr int kStepScriptFailed = 16;   // isql ran and failed
inline constexpr int kStepToolNotStarted = 17; // isql could not be started
inline constexpr int kStepFileMissing = 18;    // the script or a required external file is missing
inline constexpr int kStepPostWorkFailed = 19; // the script ran, the direct work afterwards failed

struct TDbUpdateListRec {
    std::int32_t Major = 0;
    std::int32_t Minor1 = 0;
    std::int32_t Minor2 = 0;
    std::function<int()> UpdateProc;
    std::int32_t BackupFlag = 0;
    std::string Title;
    std::string Description;  // lines separated by "\r"
};
using TArrayDbUpdateListRec = std::vector<TDbUpdateListRec>;

struct TDbVersion {
    std::int32_t Major = 0;
    std::int32_t Minor = 0;
    std::int32_t Release = 0;
    auto operator<=>(const TDbVersion&) const = default;
};

inline TDbVersion VersionOf(const TDbUpdateListRec& r) { return {r.Major, r.Minor1, r.Minor2}; }
// "%d.%d.%d"
std::string VersionText(const TDbVersion& v);
// Three parts split at "."; each part a number or 0. Anything but three parts gives 0.0.0.
TDbVersion VersionFromText(std::string_view text);
// The version folder name: the three numbers joined without separators (10.0.4 -> "1004").
std::string VersionFolder(const TDbVersion& v);

// The two step lists in version order: 18 system-database steps and 58 company-database steps.
TArrayDbUpdateListRec SystemDbUpdateSteps();
TArrayDbUpdateListRec UserDbUpdateSteps();

namespace dbupdate {

// The folders of the databases a run works on (system, company), fixed when the run begins and
// given to every step of it: the globals may move while it runs, its backup, restore and marks
// do not. Outside a run, the folders of SystemDef.
const std::string& StepSysDir();
const std::string& StepDataDir();

// Holds the folders of a run for as long as it lives.
class StepFolders {
public:
    StepFolders(std::string sysDir, std::string dataDir);
    ~StepFolders();
    StepFolders(const StepFolders&) = delete;
    StepFolders& operator=(const StepFolders&) = delete;

private:
    bool m_outer;
};

}  // namespace dbupdate
