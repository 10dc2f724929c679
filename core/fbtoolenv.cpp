/*
 * Copies the process environment and appends the login from SystemDef.
 */
#include "core/fbtoolenv.h"

#include "core/accrecord.h"

#include <string_view>

extern char** environ;

std::vector<std::string> fbToolEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view v(*e);
        // Inherited logins are dropped even when the matching setting is empty, so neither name
        // can appear twice.
        if (v.starts_with("ISC_USER=") || v.starts_with("ISC_PASSWORD=")) continue;
        env.emplace_back(v);
    }
    if (!SystemDef.DbUser.empty()) env.push_back("ISC_USER=" + SystemDef.DbUser);
    if (!SystemDef.DbPassword.empty()) env.push_back("ISC_PASSWORD=" + SystemDef.DbPassword);
    return env;
}
