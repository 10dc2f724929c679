#pragma once
// Stand-ins of the web analysis tests: Debian's MariaDB, started as a private server on a socket
// in a temporary folder, to import a dump; pyftpdlib as the service's FTP server; and a command
// runner with files for standard input and output.
#include "tests/support/tempdir.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace webtest {

// Runs argv (no shell); stdin from inFile when given, stdout and stderr into outFile. Exit status,
// or -1 when it could not run.
int runCommand(const std::vector<std::string>& argv, const std::filesystem::path& inFile = {},
               const std::filesystem::path& outFile = "/dev/null");

std::string readText(const std::filesystem::path& p);

class MariaDbStandIn {
public:
    static bool available();
    MariaDbStandIn();   // throws std::runtime_error when it does not come up
    ~MariaDbStandIn();
    // Runs the script through the mysql client; false with the client's output in error.
    bool runScript(const std::filesystem::path& script, std::string* error);
    // One query's rows, tab-separated, one line each.
    std::string query(const std::string& sql);
    // The rows of a script's queries, as query gives them.
    std::string queryScript(const std::filesystem::path& script);

private:
    testsupport::TempDir m_dir{"rendo-mariadb"};
    pid_t m_pid = -1;
    std::string socket() const;
};

// A file stored beside a sibling "<name>.drop" is confirmed (226) and thrown away, beside
// "<name>.half" cut to half its size, as by servers that keep nothing or part of an upload; beside
// "<name>.late" its first two SIZE answers give half its size, as a server that confirms a store
// before the file shows whole. An upload on its way to <name> (comm/slotupload.h) counts as
// stored beside <name>'s siblings.
class FtpStandIn {
public:
    static bool available();
    // A user with the password whose home is root (created).
    FtpStandIn(const std::string& user, const std::string& password);
    ~FtpStandIn();
    int port() const { return m_port; }
    const std::filesystem::path& root() const { return m_root; }

private:
    testsupport::TempDir m_dir{"rendo-ftp"};
    std::filesystem::path m_root;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace webtest
