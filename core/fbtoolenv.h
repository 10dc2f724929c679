#pragma once

#include <string>
#include <vector>

// The environment for a Firebird tool (isql, gbak) started by this process: this process's
// environment with the database user and password of the settings as ISC_USER and ISC_PASSWORD,
// so that they never stand on the tool's command line or in its script.
std::vector<std::string> fbToolEnvironment();
