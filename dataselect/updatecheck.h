#pragma once
// The question the data-selection screen puts to the update runner: would update steps have to
// run on a data set of this version? The runner of the schema-update subsystem answers it
// through PrepareUpdate and UpdateNeeded; until that runner exists this small class stands in
// for it with the same two calls, comparing the version with the newest company step.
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
