#pragma once
// Files and folders that hold a copy of company data (the dump holds the data password in the
// clear): their owner's alone, files 0600 and folders 0700, whatever the process's umask. Used
// by the web analysis export for its dump, its zip and their folder.
#include <cstdio>
#include <filesystem>

namespace webexport {

// Creates the folder with its missing parents and sets the folder itself, new or found, to 0700.
// False with errno set when it cannot be created or narrowed.
bool makeOwnerOnlyFolder(const std::filesystem::path& folder);

// Creates the file (truncating one that exists, never through a symbolic link) for writing in
// binary, mode 0600. nullptr with errno set when it cannot be created.
std::FILE* createOwnerOnlyFile(const std::filesystem::path& file);

// Sets an existing file to 0600. False with errno set when it cannot be.
bool restrictToOwner(const std::filesystem::path& file);

}  // namespace webexport
