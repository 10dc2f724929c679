/*
 * Any kind but 0 is compared with the company step; UpdateNeeded returns the stored answer.
 */
#include "dataselect/updatecheck.h"

#include "core/textroutines.h"

void TDbUpdateCheck::PrepareUpdate(int kind, const std::string& versionText) {
    const char* latest = kind == 0 ? LatestSystemStep : LatestCompanyStep;
    m_updateNeeded = IsVersionNewer(latest, versionText);
}
