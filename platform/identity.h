#pragma once
// Who and where we run: the computer name and the signed-on user's name.
#include <string>

namespace platform {

// The host name; empty when the system cannot give it.
std::string computerName();
// The login name of the effective user (the password database, else $USER or $LOGNAME); empty
// when none can be found.
std::string userName();

}  // namespace platform
