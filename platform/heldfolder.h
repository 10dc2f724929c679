#pragma once
// Folders of one process each that a later run must be able to tell apart: one whose process
// still runs, from one that a killed process left behind. The process holds its folder (a lock
// on the folder itself) for as long as the folder is in use; the kernel drops the lock however
// the process ends, so a folder nobody holds is a leftover and may go.
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

struct HeldFolder {
    std::filesystem::path path;
    int fd = -1;  // the open folder that holds the lock (close-on-exec, never below 10)
};

// A new folder (0700) below base, named prefix and six characters, held by this process; nothing
// when none can be made.
std::optional<HeldFolder> makeHeldFolder(const std::filesystem::path& base, std::string_view prefix);

// Removes, with everything in them, the folders below base named prefix and six characters that
// belong to this user and that no process holds.
void removeUnheldFolders(const std::filesystem::path& base, std::string_view prefix);

// Removes a held folder with everything in it and lets go of it.
void removeHeldFolder(HeldFolder& folder);

}  // namespace platform
