#pragma once
// Named locks in place of the named mutexes by which the programs of the product family tell
// each other that they run. A name is a file in the lock folder; holding the name means holding
// an open-file-description write lock (fcntl F_OFD_SETLK) on it. The kernel drops the lock when
// the holder ends in any way, so a crashed program never leaves its name behind, and the probe
// (F_OFD_GETLK) only looks: it never takes the lock, not even for a moment, so that it cannot
// make a starting program believe that another copy runs.
//
// Lock folder: $XDG_RUNTIME_DIR/rendo-locks when XDG_RUNTIME_DIR names a folder of the user's own
// (one per login session of the user, as the mutexes were per session), else rendo-locks in the
// user's state folder ($XDG_STATE_HOME, else ~/.local/state): places nobody else can take first,
// where a folder in /tmp could be made by another user before this one. Programs of the family
// that want to see each other use this same folder and name files.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The names that the programs of the family hold.
inline constexpr std::string_view RendoLockName = "ZARUFEN_RENDO";            // this tool
inline constexpr std::string_view AccountingLockName = "MORVANE000";          // the accounting program
inline constexpr std::string_view AccountingToolsLockName = "MORVANE_TOOLS";  // its tools

// A lock folder that cannot be had, with the folder at fault: one that cannot be made, or one
// that is not this user's own folder (another user's, a link, a file, open to others' writes).
class LockFolderError : public std::system_error {
public:
    LockFolderError(std::error_code code, std::filesystem::path folder, const std::string& what)
        : std::system_error(code, what), m_folder(std::move(folder)) {}
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

// The lock folder, created (0700, with the folders above it that are missing) when missing.
// Throws LockFolderError when it cannot be had.
std::filesystem::path lockDir();

// A held name; dropping the object releases it.
class NamedLock {
public:
    // The name when nobody holds it, else null. Names are letters, digits, "_", "-" and "."
    // (std::invalid_argument otherwise); std::system_error when the lock file cannot be opened.
    static std::unique_ptr<NamedLock> tryAcquire(std::string_view name);

    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    const std::string& name() const { return m_name; }

private:
    NamedLock(std::string name, int fd) : m_name(std::move(name)), m_fd(fd) {}
    std::string m_name;
    int m_fd;
};

// True when some process holds the name; this process counts too (as an existing mutex could be
// opened by its own creator).
bool isNamedLockHeld(std::string_view name);

// Takes the name for the rest of the process's life. True when this process now holds it (also
// when it held it already); false when another holder has it.
bool acquireNamedLockForProcess(std::string_view name);
// Lets go of every name taken by acquireNamedLockForProcess (for tests that reset the process).
void releaseProcessNamedLocks();

}  // namespace platform
