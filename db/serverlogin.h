#pragma once
// The logins of the local database server that scripts/fbserver makes: their names are in the
// repository (scripts/fbserver-users.conf), their passwords are made on each machine and kept in
// LocalServerPasswordsFile (mode 0600, lines "NAME PASSWORD").
#include <string>

namespace db {

inline constexpr const char* LocalServerPasswordsFile = "/etc/zarufen-rendo/fbserver-passwords";

// This machine's password of the user; empty when the file cannot be read or does not name the
// user (the embedded engine asks for none).
std::string localServerPassword(const std::string& user);

}  // namespace db
