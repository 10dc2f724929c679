#pragma once
// Data that the local database server must reach: the server runs as its own user ("firebird",
// as Debian's service does), so a folder it works in is shared with that user through its group,
// never with every user.
#include <filesystem>

namespace platform {

inline constexpr const char* DatabaseServerGroup = "firebird";

// Gives the folder to the server's group: setgid (what is made inside gets the group too), the
// group may read, write and enter, others lose every right; with recursive, so is everything in
// it (files: the group may read and write; links are left alone). False when there is no such
// group or a file cannot be given to it (not root and not a member of the group).
bool shareWithDatabaseServer(const std::filesystem::path& dir, bool recursive = false);

}  // namespace platform
