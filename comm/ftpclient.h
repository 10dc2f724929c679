#pragma once
// A small FTP client over libcurl for the transfers of data communication: log in, change to a
// folder, list its names, store, fetch, size, date, rename and delete a file there, quit. Passive mode and binary transfers; with tls set,
// explicit FTPS (AUTH TLS required for the control and the data connection), the peer's
// certificate checked against the system's trust store (or caFile) and the host name.
// Nothing of the exchange is logged: the login carries the account's password. Each exchange waits
// off the user-interface thread (core/longstep.h) and breaks off, failing with FtpError, once the
// program is asked to end (not inside a longstep::Finishing scope).
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace comm {

struct FtpSettings {
    int port = 21;
    bool tls = false;
    std::filesystem::path caFile;     // empty: the system's trust store
    int connectTimeoutMs = 15000;
    int transferTimeoutMs = 600000;   // one command or one file transfer, at most
    // The longest wait for a reply of the server, and for a transfer that moves fewer than
    // lowSpeedBytes bytes a second.
    int replyTimeoutMs = 30000;
    int lowSpeedBytes = 1;
};

class FtpError : public std::runtime_error {
public:
    // connectionLost: the server stopped answering or the connection broke, so the command
    // says nothing about the file or folder it named.
    explicit FtpError(const std::string& what, bool connectionLost = false)
        : std::runtime_error(what), connectionLost(connectionLost) {}
    bool connectionLost;
};

class FtpClient {
public:
    explicit FtpClient(FtpSettings settings = {});
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Connects and logs in. host is a DNS name or an address (IPv6 without brackets); anything
    // else is refused before a connection is tried. Throws FtpError.
    void connect(const std::string& host, const std::string& user, const std::string& password);
    // Relative to the login folder ("./07") or from the server's root ("/07"); each later step
    // works in it. Throws FtpError.
    void changeDir(const std::string& folder);
    // Stores the local file under remoteName in the current folder, replacing no data by
    // appending. Throws FtpError.
    void put(const std::filesystem::path& localFile, const std::string& remoteName);
    // Fetches name of the current folder into localFile (created or truncated). Throws FtpError;
    // the local file may then hold part of the data.
    void get(const std::string& name, const std::filesystem::path& localFile);
    // The size the server reports for name (SIZE); -1 when it has no such file. Throws FtpError
    // for any other failure.
    long long size(const std::string& name);
    // The names in the current folder (NLST), at most maxNames of them; names that could not be
    // a file of the folder (a folder part, a line break) are left out. Throws FtpError.
    std::vector<std::string> names(std::size_t maxNames = 1000);
    // When the server last changed name (MDTM), in seconds since the epoch of the server's own
    // clock; nullopt when it does not say. Throws FtpError for a failure of the connection.
    std::optional<long long> modified(const std::string& name);
    // RNFR/RNTO and DELE in the current folder. Throw FtpError.
    void rename(const std::string& from, const std::string& to);
    void remove(const std::string& name);
    // Ends the session (QUIT) and closes the connection.
    void quit();
    void disconnect();
    bool connected() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// A DNS name, IPv4 or IPv6 address: letters, digits, '.', '-', ':' only.
bool plausibleHost(const std::string& host);

}  // namespace comm
