#pragma once
// A connection to one Firebird database. A local path opens the file with the embedded engine
// (this process then holds it exclusively: close every attachment before isql or gbak touch the
// file); "host:path" goes through the server on host. The attachment keeps its database name and
// options after a disconnect, so that an owner can reconnect it as the system's data module does.
#include "db/error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird { class IAttachment; }

namespace db {

namespace detail { struct AttachmentState; }

// Parameters of the connection (the DPB). Defaults are the system's: lc_ctype SJIS_0208, dialect 3.
class AttachmentOptions {
public:
    AttachmentOptions& setUser(std::string v) { m_user = std::move(v); return *this; }
    AttachmentOptions& setPassword(std::string v) { m_password = std::move(v); return *this; }
    // Connection character set (lc_ctype); text crosses it as CP932 when it is SJIS_0208.
    AttachmentOptions& setCharset(std::string v) { m_charset = std::move(v); return *this; }
    AttachmentOptions& setDialect(int v) { m_dialect = v; return *this; }
    // Used by create only: page size in bytes (0: the engine's default) and the database's
    // default character set (empty: NONE).
    AttachmentOptions& setPageSize(int v) { m_pageSize = v; return *this; }
    AttachmentOptions& setDefaultCharset(std::string v) { m_defaultCharset = std::move(v); return *this; }
    // Page buffers of the embedded engine's cache of a local database, taken when this process
    // opens the database first (0: the engine's default). A server's database keeps the cache
    // its server gives it.
    AttachmentOptions& setCacheBuffers(int v) { m_cacheBuffers = v; return *this; }

    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    const std::string& charset() const { return m_charset; }
    int dialect() const { return m_dialect; }
    int pageSize() const { return m_pageSize; }
    const std::string& defaultCharset() const { return m_defaultCharset; }
    int cacheBuffers() const { return m_cacheBuffers; }

private:
    std::string m_user;
    std::string m_password;
    std::string m_charset = "SJIS_0208";
    int m_dialect = 3;
    int m_pageSize = 0;
    std::string m_defaultCharset;
    int m_cacheBuffers = 0;
};

class Attachment {
public:
    // Not connected; connect() later.
    Attachment();
    // Opens database (throws db::Error).
    Attachment(std::string database, AttachmentOptions options);
    // Creates the database file and returns the connection to it.
    static Attachment create(std::string database, AttachmentOptions options);
    // Disconnects (active transactions of this connection are rolled back).
    ~Attachment();
    Attachment(Attachment&& other) noexcept;
    Attachment& operator=(Attachment&& other) noexcept;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Records name and options and opens them; an open connection is closed first.
    void connect(std::string database, AttachmentOptions options);
    // Opens the recorded database again (nothing happens when connected).
    void connect();
    // Rolls back this connection's active transactions and detaches. Never throws: a connection
    // that the server has already lost is gone either way. Name and options stay recorded.
    void disconnect();
    // Deletes the connected database file; the connection ends with it.
    void dropDatabase();

    bool isConnected() const;
    // True for "host:path" names (through the server).
    bool isRemote() const;
    const std::string& databaseName() const;
    const AttachmentOptions& options() const;

    // Runs one statement without parameters in a transaction of its own and commits it: DDL,
    // scripts' single statements. The text is sent as it stands (no :NAME parsing).
    void executeImmediate(std::string_view sql);
    // The transactions of the database that are in limbo: prepared in a two-phase commit that
    // never learned its end. Their records cannot be read until each is committed or rolled back.
    std::vector<std::int64_t> limboTransactions();

    // Layer internals.
    Firebird::IAttachment* handle() const;
    const std::shared_ptr<detail::AttachmentState>& state() const { return m_state; }

private:
    std::shared_ptr<detail::AttachmentState> m_state;
};

// The GDS code of a failed attach that means "no such file or it is locked" (I/O error).
bool isIoError(const Error& e);

// Statement work that a termination request ends (the balances of the linkage file): while one
// is open on a thread, cancelRunningStatements() cancels the statement that thread runs, and a
// statement it starts afterwards fails at once the same way, with db::Error gds::cancelled. The
// connection stays usable: statements outside the work (the clean-up after it) run as ever.
class CancellableWork {
public:
    CancellableWork();
    ~CancellableWork();
    CancellableWork(const CancellableWork&) = delete;
    CancellableWork& operator=(const CancellableWork&) = delete;
};

// Cancels the statements of every open CancellableWork, from any thread (the watcher of the
// termination signals). Statements outside such work are left alone.
void cancelRunningStatements();

}  // namespace db
