#pragma once
// Data that the local database server must reach: the server runs as its own user ("firebird",
// as Debian's service does), so a folder it works in is shared with that user through its group,
// never with every user.
//
// The folders and databases the system makes for data sets follow the folder they are made in:
// below a folder shared with the server's group (its group, group rights and the setgid bit, as
// client/server installations keep their data folders: 2770) they are shared too (folders 2770,
// files 0660 with the server's group); everywhere else they are their owner's alone (folders
// 0700, files 0600), whatever the umask and whatever mode the engine gave a database it made.
#include <filesystem>
#include <sys/types.h>
#include <system_error>

namespace platform {

inline constexpr const char* DatabaseServerGroup = "firebird";

// Gives the folder to the server's group: setgid (what is made inside gets the group too), the
// group may read, write and enter, others lose every right; with recursive, so is everything in
// it (files: the group may read and write; links are left alone). False when there is no such
// group or a file cannot be given to it (not root and not a member of the group).
bool shareWithDatabaseServer(const std::filesystem::path& dir, bool recursive = false);

// Whether dir (followed if a link) is shared with the server's group as above.
bool sharedWithDatabaseServer(const std::filesystem::path& dir);

// The mode of a database or data file made in folder.
mode_t dataFileMode(const std::filesystem::path& folder);

// Creates folder and every missing folder above it, each new one with the data-folder mode of the
// folder it is made in. An existing folder is left as it is. False, with ec set, on failure.
bool makeDataFolder(const std::filesystem::path& folder, std::error_code& ec);
// As above; throws std::system_error.
void makeDataFolder(const std::filesystem::path& folder);

// Gives a data file the mode of the folder it lies in (a folder too, and everything in it), as if
// the system had just made it there: the server's group and 0660 (2770) in a shared folder,
// where the group can be given, else 0600 (0700). Links are left alone. False when a mode could
// not be set.
bool settleDataModes(const std::filesystem::path& path);

}  // namespace platform
