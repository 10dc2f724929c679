#pragma once
// The FTP host of the transfer tests: Debian's pyftpdlib on 127.0.0.1, one user whose home is a
// temporary folder. With lyingSize the server answers SIZE of a "*.wen" file (and of an upload on
// its way to that name) with one byte more than the file holds, as a server that lost part of an
// upload would. A file with a sibling
// "<name>.refuse" is listed and sized but not handed out (RETR answers 451); with a sibling
// "<name>.stall" RETR answers 150 and then sends nothing; with a sibling "<name>.hold" RETR and
// STOR wait (at most 10 s) until that file is gone before they answer. A folder with a sibling
// "<name>.silent" is never answered when a client changes into it. With a PEM file (key and
// certificate) it asks for explicit FTPS on the control and the data connection (pyftpdlib's
// TLS handler, from python3-openssl). With shortSizeAnswers the first that many SIZE answers
// after a file was stored give half its size (-1: every one), as a server does that confirms a
// store before the file shows its whole size (or that kept only part of it). With bytesPerSecond
// every data connection (not with TLS) moves at most about that many bytes a second.
#include "tests/support/tempdir.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace commtest {

class FtpStandIn {
public:
    static bool available();
    static bool tlsAvailable();
    FtpStandIn(const std::string& user, const std::string& password, bool lyingSize = false,
               const std::filesystem::path& tlsPem = {}, int shortSizeAnswers = 0, long long bytesPerSecond = 0);
    ~FtpStandIn();
    FtpStandIn(const FtpStandIn&) = delete;
    FtpStandIn& operator=(const FtpStandIn&) = delete;
    int port() const { return m_port; }
    const std::filesystem::path& root() const { return m_root; }
    // The server's log of commands (the login lines are not written).
    std::string commands() const;
    // Commands, replies and stored sizes in order (the login lines without their argument): the
    // account of a transfer that went wrong.
    std::string transcript() const;

private:
    static bool pythonImports(const char* statement);
    testsupport::TempDir m_dir{"rendo-comm-ftp"};
    std::filesystem::path m_root;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace commtest
