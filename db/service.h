#pragma once
// Firebird's service manager: backup, restore, validation and the list of attached databases.
// An empty host uses the embedded engine's own service manager ("service_mgr", in this process);
// otherwise "host:service_mgr" on the server, where the file names are the server's.
// Each call attaches, runs its action to the end and detaches; a failure throws db::Error.
#include "db/error.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace db {

// One line of a service's verbose output, as it arrives.
using ServiceLineHandler = std::function<void(const std::string& line)>;

// Defaults are the system's backup: limbo transactions ignored, no garbage collection,
// non-transportable format, verbose output.
class BackupOptions {
public:
    BackupOptions& setIgnoreLimbo(bool v) { m_ignoreLimbo = v; return *this; }
    BackupOptions& setNoGarbageCollect(bool v) { m_noGarbageCollect = v; return *this; }
    BackupOptions& setNonTransportable(bool v) { m_nonTransportable = v; return *this; }
    BackupOptions& setVerbose(bool v) { m_verbose = v; return *this; }
    bool ignoreLimbo() const { return m_ignoreLimbo; }
    bool noGarbageCollect() const { return m_noGarbageCollect; }
    bool nonTransportable() const { return m_nonTransportable; }
    bool verbose() const { return m_verbose; }

private:
    bool m_ignoreLimbo = true;
    bool m_noGarbageCollect = true;
    bool m_nonTransportable = true;
    bool m_verbose = true;
};

// Defaults are the system's restore: replace an existing file and create it, page size 16384,
// 4096 page buffers, verbose; indexes stay active unless deactivated.
class RestoreOptions {
public:
    RestoreOptions& setReplace(bool v) { m_replace = v; return *this; }
    RestoreOptions& setCreate(bool v) { m_create = v; return *this; }
    RestoreOptions& setDeactivateIndexes(bool v) { m_deactivateIndexes = v; return *this; }
    RestoreOptions& setPageSize(int v) { m_pageSize = v; return *this; }      // 0: as in the backup
    RestoreOptions& setPageBuffers(int v) { m_pageBuffers = v; return *this; }  // 0: as in the backup
    RestoreOptions& setVerbose(bool v) { m_verbose = v; return *this; }
    bool replace() const { return m_replace; }
    bool create() const { return m_create; }
    bool deactivateIndexes() const { return m_deactivateIndexes; }
    int pageSize() const { return m_pageSize; }
    int pageBuffers() const { return m_pageBuffers; }
    bool verbose() const { return m_verbose; }

private:
    bool m_replace = true;
    bool m_create = true;
    bool m_deactivateIndexes = false;
    int m_pageSize = 16384;
    int m_pageBuffers = 4096;
    bool m_verbose = true;
};

struct ValidationResult {
    // The service reported an error: the file is damaged. Warnings alone (an orphan page, which
    // the full validation frees itself) are no damage.
    bool errorsFound = false;
    bool warningsFound = false;
    std::string text;  // its report, lines joined with "\r"
};

class Service {
public:
    Service(std::string host, std::string user, std::string password);

    const std::string& host() const { return m_host; }
    bool isRemote() const { return !m_host.empty(); }

    // A local backup file is its owner's alone (0600), whatever the umask.
    void backup(const std::string& database, const std::string& backupFile,
                const BackupOptions& options = {}, const ServiceLineHandler& onLine = {});
    // Returns once the service has ended and the restored database is online; a restore that
    // leaves it shut down (the backup ended early) throws, and a file it created is removed.
    void restore(const std::string& backupFile, const std::string& database,
                 const RestoreOptions& options = {}, const ServiceLineHandler& onLine = {});
    // Full validation with checksums ignored. The file must not be attached elsewhere. Only
    // errors count as damage: the summary's warning counts ("Number of database page warnings :
    // 1") are reported but leave errorsFound false.
    ValidationResult validate(const std::string& database, const ServiceLineHandler& onLine = {});
    // The file names of the databases the engine has attached (isc_info_svc_svr_db_info): the
    // server's, or for an empty host those of this process's embedded engine.
    std::vector<std::string> attachedDatabases();

private:
    void waitUntilOnline(const std::string& database, bool createdHere);

    std::string m_host;
    std::string m_user;
    std::string m_password;
};

namespace detail {
// How long a server's action may run on after its last line of output before it counts as
// failed (10 s); an embedded action is always waited for to its end. For tests.
void setServerServiceEndWait(std::chrono::milliseconds wait);
}  // namespace detail

}  // namespace db
