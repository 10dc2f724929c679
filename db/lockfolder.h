#pragma once
// The embedded engine keeps its lock files in one folder, Firebird's /tmp/firebird unless
// FIREBIRD_LOCK names another. Where the database server runs as its own user that folder is the
// server's (0770 firebird:firebird), and an ordinary user's engine cannot start there. Before the
// engine first starts, each program gives it a folder this user may write: FIREBIRD_LOCK as the
// user set it; else the shared folder when this user may use it; else a folder of the user's own
// ($XDG_RUNTIME_DIR/firebird, or firebird in the user's private temporary folder). The choice is
// put into this process's FIREBIRD_LOCK, so the tools it starts (isql, gbak, the check program)
// take the same folder.
//
// Two engines with different lock folders still never hold one database at once: the engine
// (ServerMode Super, Firebird's and Debian's default) locks the database file itself, and the
// second is refused with "Database already opened with engine instance, incompatible with
// current".
#include <optional>
#include <string>

namespace db {

class Error;

// Firebird's own variable for the lock folder.
inline constexpr const char* kLockFolderVariable = "FIREBIRD_LOCK";
// The folder every user's engine and the server share (Firebird's built-in default); the variable
// names another for tests.
inline constexpr const char* kSharedLockFolder = "/tmp/firebird";
inline constexpr const char* kSharedLockFolderVariable = "RENDO_FIREBIRD_SHARED_LOCK";

// Chooses the engine's lock folder and sets FIREBIRD_LOCK, once per process (later calls return
// the first choice). Called at the start of each program, before threads, and by the database
// layer before its first call into Firebird. A folder of the user's own that cannot be made
// leaves FIREBIRD_LOCK as it was; the engine's start then fails with its reason.
std::string prepareEngineLockFolder();

// A failed start of the embedded engine: the folder or file the system refused and its reason.
struct EngineStartFailure {
    std::string path;
    std::string reason;
};
// What made the engine fail to start ("operating system directive ... failed" with the system's
// error and the path), or nothing when e is another failure.
std::optional<EngineStartFailure> engineStartFailure(const Error& e);

}  // namespace db
