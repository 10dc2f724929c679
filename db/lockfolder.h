#pragma once
// The embedded engine keeps its lock files, and the shared memory mapped from them, in one folder:
// Firebird's /tmp/firebird unless FIREBIRD_LOCK names another. A process killed while its engine
// holds a mutex in one of those files leaves it held for good, and every later engine of that
// folder waits forever; a folder another process holds (its fb_init locked) stops every engine
// that starts there. So each process runs its engine in a lock folder of its own: made 0700 by
// and for this user before the engine starts (below $XDG_RUNTIME_DIR when that is the user's
// own folder, else in the user's private temporary folder), held by this process (a lock on the
// folder) and removed at its end; one that no live process holds any more is removed by the next
// start. A FIREBIRD_LOCK the user set is kept.
//
// Two engines with different lock folders never hold one database at once because the engine,
// in its Super server mode (Firebird's and Debian's default), opens a database file exclusively:
// the second is refused with "Database already opened with engine instance, incompatible with
// current", the server's engine as well. In the other modes (ServerMode SuperClassic or Classic
// in firebird.conf) engines share a database through the lock folder, and the folder is the
// shared one as before: the shared folder when this user may use it, else a folder of the
// user's own ($XDG_RUNTIME_DIR/firebird, or firebird in the user's private temporary folder).
//
// The choice is put into this process's FIREBIRD_LOCK, where the engine reads it. A helper this
// process starts (isql, gbak, the check program) gets a folder of its own through
// HelperLockFolder; a program of ours that finds this process's own folder in its environment
// takes one of its own instead (kOwnLockFolderVariable tells the two apart).
#include <optional>
#include <spawn.h>
#include <string>
#include <vector>

namespace db {

class Error;

// Firebird's own variable for the lock folder.
inline constexpr const char* kLockFolderVariable = "FIREBIRD_LOCK";
// The folder every user's engine and the server share (Firebird's built-in default); the variable
// names another for tests.
inline constexpr const char* kSharedLockFolder = "/tmp/firebird";
inline constexpr const char* kSharedLockFolderVariable = "RENDO_FIREBIRD_SHARED_LOCK";
// Set beside FIREBIRD_LOCK, to the same folder, when that folder is this process's own: a
// program started with this environment does not take it for one the user set.
inline constexpr const char* kOwnLockFolderVariable = "RENDO_FIREBIRD_OWN_LOCK";
// The name of a lock folder of one process (mkdtemp completes it).
inline constexpr const char* kOwnLockFolderPrefix = "rendo-firebird-";
// The descriptor by which a helper holds its lock folder while it runs.
inline constexpr int kHelperLockDescriptor = 3;

// Chooses the engine's lock folder and sets FIREBIRD_LOCK, once per process (later calls return
// the first choice). Called at the start of each program, before threads, and by the database
// layer before its first call into Firebird. A folder of the user's own that cannot be made
// leaves FIREBIRD_LOCK as it was; the engine's start then fails with its reason.
std::string prepareEngineLockFolder();

// True when this process's engine runs in a lock folder of its own (prepared here).
bool ownsEngineLockFolder();

// Removes this process's own lock folder, after stopping the engine when it runs (unless
// stopEngineFirst is false: for an end that cannot wait for an engine that may be stuck). It
// happens at the process's normal end by itself; a program that ends otherwise (std::_Exit, the
// forced end of a run that is stuck) calls it first. Later calls do nothing.
void releaseEngineLockFolder(bool stopEngineFirst = true);

// True when the engine is configured for its Super server mode, in which it opens each database
// file exclusively. Asked of Firebird's configuration in a short-lived child process: reading it
// here would fix the engine's lock folder before it is chosen.
bool engineOpensDatabasesExclusively();

// The lock folder of a helper program this process starts: while this process's engine runs in
// a folder of its own, the helper gets one of its own beside it, made before the start and removed
// when the object goes (after the helper's end). Otherwise (the user's FIREBIRD_LOCK, an engine
// that shares its folder) the helper takes this process's folder, as it always did.
class HelperLockFolder {
public:
    HelperLockFolder();
    ~HelperLockFolder();
    HelperLockFolder(const HelperLockFolder&) = delete;
    HelperLockFolder& operator=(const HelperLockFolder&) = delete;

    // The helper's folder, empty when it takes this process's.
    const std::string& path() const { return m_path; }
    // Puts the helper's folder into its environment ("NAME=value" lines).
    void applyTo(std::vector<std::string>& environment) const;
    // Passes the descriptor that holds the folder to the helper as kHelperLockDescriptor, so that
    // the folder counts as held while the helper runs, also after this process's end. Answers the
    // lowest descriptor the start may close from.
    int passTo(posix_spawn_file_actions_t& actions) const;

private:
    std::string m_path;
    int m_fd = -1;
};

// A failed start of the embedded engine: the folder or file the system refused and its reason.
struct EngineStartFailure {
    std::string path;
    std::string reason;
};
// What made the engine fail to start ("operating system directive ... failed" with the system's
// error and the path), or nothing when e is another failure.
std::optional<EngineStartFailure> engineStartFailure(const Error& e);

}  // namespace db
