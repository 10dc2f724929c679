#pragma once
// The folders the system names, each with an environment override so that tests and the demo
// run in a folder of their own. Every folder comes back without a trailing separator.
//
//   program folder          the executable's folder          RENDO_PROGRAM_DIR
//   installation folder     parent of the program folder     (follows the program folder)
//   common data folder      /var/lib                         RENDO_COMMON_DATA_DIR
//   documents folder        the XDG documents folder         RENDO_DOCUMENTS_DIR
//   temporary folder        $TMPDIR or /tmp, private 0700    TMPDIR
//   registry file           <common>/rendo/registry.ini      RENDO_REGISTRY_FILE
//
// An override that is set but empty counts as not set.
#include <filesystem>

namespace platform {

// The running executable (/proc/self/exe).
std::filesystem::path executablePath();

std::filesystem::path programDir();
std::filesystem::path installDir();
std::filesystem::path commonAppDataDir();
// The user's documents folder; the program folder when the system names none.
std::filesystem::path documentsDir();

// The folder that temporary files go into: $TMPDIR when it names an existing folder, else /tmp.
std::filesystem::path tempRootDir();
// The user's folder of the usual name under tempRootDir(), "rendo-<uid>" (the name alone).
std::filesystem::path usualTempDir();
// A folder under tempRootDir() that only this user can enter (mode 0700), created when missing:
// "rendo-<uid>". When that name is taken by something this user does not own (or by a link), a
// fresh private folder "rendo-<uid>-XXXXXX" is made instead, so that another user can never plant
// files in ours: it is this process's alone, held while it runs and removed at its end, and the
// ones that ended processes left behind (killed) are removed when the next one is made. Throws
// std::system_error when no private folder can be made.
std::filesystem::path tempDir();

// Removes this process's fresh private folders (see tempDir) with everything in them. It happens
// at the process's normal end by itself; a program that ends otherwise (std::_Exit, the forced
// end of a run that is stuck) calls it first.
void removeOwnTempDirs();

// The ini file that stands in for the registry values (see platform/registry.h).
std::filesystem::path registryFilePath();

}  // namespace platform
