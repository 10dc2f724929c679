#pragma once
// The question the data-selection screen asks before a data set is chosen: would update steps
// have to run on a data set of this version? This tool carries no schema-update runner, so the
// answer compares the version with the newest company step, through the runner's two calls
// PrepareUpdate and UpdateNeeded.
#include <string>

class TDbUpdateCheck {
public:
    // The newest company-database step.
    static constexpr const char* LatestCompanyStep = "12.0.0";
    static constexpr const char* LatestSystemStep = "12.0.0";

    // kind 0 system database, 1 company database; versionText "major.minor.release". An empty
    // or unreadable version counts as too old.
    void PrepareUpdate(int kind, const std::string& versionText);
    bool UpdateNeeded() const { return m_updateNeeded; }

private:
    bool m_updateNeeded = false;
};
