#pragma once
// A small FTP client over libcurl for the uploads of data communication: log in, change to a
// folder, store a file under a new name, quit. Passive mode and binary transfers; with tls set,
// explicit FTPS (AUTH TLS required for the control and the data connection), the peer's
// certificate checked against the system's trust store (or caFile) and the host name.
// Nothing of the exchange is logged: the login carries the account's password.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace comm {

struct FtpSettings {
    int port = 21;
    bool tls = false;
    std::filesystem::path caFile;     // empty: the system's trust store
    int connectTimeoutMs = 15000;
    int transferTimeoutMs = 600000;   // one command or one file transfer
};

class FtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // Relative to the login folder ("./07"); each later step works in it. Throws FtpError.
    void changeDir(const std::string& folder);
    // Stores the local file under remoteName in the current folder, replacing no data by
    // appending. Throws FtpError.
    void put(const std::filesystem::path& localFile, const std::string& remoteName);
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
