#pragma once
// The drive letters of shared servers. Windows reaches a file server's share as a network drive
// "Z:"; here a letter stands for a folder (a mounted share) through the drive map, an ini file in
// CP932 beside the registry file (override RENDO_DRIVE_MAP_FILE):
//
//   [DRIVES]
//   Z=/mnt/fileserver
//
// Every mapped letter counts as a network drive. Paths stay native: a folder below a mapped
// folder belongs to that drive, and its letter is what the shared-data list is keyed by.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MappedDrive {
    char letter = 0;                 // upper case
    std::filesystem::path folder;    // the drive's root
};

std::filesystem::path driveMapFilePath();

// The mapped drives in letter order; letters that are not A to Z and empty folders are skipped.
std::vector<MappedDrive> mappedDrives();
// The root folder of a letter (any case), when it is mapped.
std::optional<std::filesystem::path> driveRoot(char letter);
// The letter of the drive whose root holds the path (the longest root wins); 0 when none does.
char driveLetterOfPath(std::string_view path);
// Writes (or, with an empty folder, removes) one letter of the map.
void mapDrive(char letter, const std::filesystem::path& folder);

}  // namespace platform
