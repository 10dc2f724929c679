#pragma once
// Firebird databases for tests: each test creates its own in a temporary folder (embedded engine,
// or through the server on localhost for client/server tests) and it is dropped afterwards, so no
// test depends on a database another test left behind.
#include "db/attachment.h"
#include "tests/support/tempdir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The repository's folders (RENDO_SOURCE_DIR in the environment wins over the compiled-in one).
std::filesystem::path sourceDir();
std::filesystem::path schemaDir();
// A script of schema/ by its file name; throws when it does not exist.
std::filesystem::path schemaScript(const std::string& fileName);

// The name of the server-side plugin this checkout builds and installs.
inline constexpr const char* udrModuleName = RENDO_UDR_MODULE_NAME;
// A script's text as this checkout runs it: the declarations of the server-side procedures name
// this checkout's plugin in place of 'rendo_udr!'.
std::string scriptText(const std::filesystem::path& script);

// The database user the system uses by default, from scripts/fbserver-users.conf (first entry),
// with this machine's password (db::localServerPassword; empty where none was made).
struct DbUser {
    std::string user;
    std::string password;
};
const DbUser& defaultDbUser();

// The server on localhost that scripts/fbserver starts.
inline constexpr const char* serverHost = "localhost";
bool serverReachable();
// "localhost:" + path, the name of a file on this computer as the server opens it.
std::string serverName(const std::filesystem::path& file);

class TestDatabaseOptions {
public:
    // Through the server instead of the embedded engine (the file is still in a temporary folder).
    TestDatabaseOptions& setViaServer(bool v) { m_viaServer = v; return *this; }
    TestDatabaseOptions& setFileName(std::string v) { m_fileName = std::move(v); return *this; }
    TestDatabaseOptions& setPageSize(int v) { m_pageSize = v; return *this; }
    TestDatabaseOptions& setDefaultCharset(std::string v) { m_defaultCharset = std::move(v); return *this; }
    bool viaServer() const { return m_viaServer; }
    const std::string& fileName() const { return m_fileName; }
    int pageSize() const { return m_pageSize; }
    const std::string& defaultCharset() const { return m_defaultCharset; }

private:
    bool m_viaServer = false;
    std::string m_fileName = "test.fdb";
    int m_pageSize = 16384;
    std::string m_defaultCharset = "SJIS_0208";
};

class TestDatabase {
public:
    // Creates the database (owner: the default user) and runs sql on it through isql, so that
    // scripts with SET TERM and procedure bodies work as they do for the installation.
    explicit TestDatabase(std::string_view sql = {}, TestDatabaseOptions options = {});
    // Creates it and runs the given script files in order (UTF-8 files, sent to isql as CP932).
    static TestDatabase fromScripts(const std::vector<std::filesystem::path>& scripts,
                                    TestDatabaseOptions options = {});
    // A copy of a database file that no attachment holds (a cached one), as a database of its own.
    static TestDatabase copyOf(const std::filesystem::path& file, TestDatabaseOptions options = {});
    ~TestDatabase();
    TestDatabase(TestDatabase&&) noexcept;
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    TestDatabase& operator=(TestDatabase&&) = delete;

    const std::filesystem::path& folder() const;
    const std::filesystem::path& file() const;
    // The name to attach: the file's path, or "localhost:" + path through the server.
    std::string name() const;
    // The default user with lc_ctype SJIS_0208 and dialect 3.
    db::AttachmentOptions options() const;
    db::Attachment attach() const;

    // isql runs in its own process: every attachment of this process to the file must be closed
    // first (the embedded engine holds the file exclusively). Throws std::runtime_error with
    // isql's output when a statement fails.
    void runScript(std::string_view sql) const;
    void runScriptFile(const std::filesystem::path& script) const;

private:
    TestDatabase(TestDatabaseOptions options, bool);
    TestDatabase(TestDatabaseOptions options, const std::filesystem::path& copyOf);
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Runs isql-fb with an argument vector (no shell), credentials in the environment; returns its
// output as UTF-8. Throws std::runtime_error when it fails.
std::string runIsql(const std::string& database, const std::string& utf8Script, const DbUser& user);

}  // namespace testsupport
