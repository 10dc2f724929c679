#pragma once
// How the web analysis upload reaches the service: its HTTPS host and port with the trust
// anchor, the FTP port and whether FTP runs over TLS, and the zip password the service expects.
// Read from section "WebTesmirun" of the application information file; the host defaults to
// the key WebTesmirunServer of section Application.
#include <filesystem>
#include <string>
#include <vector>

namespace platform { class IniFile; }

namespace webexport {

struct WebUploadSettings {
    std::string host;                 // analysis service host
    int httpsPort = 443;
    std::filesystem::path caFile;     // empty: the system's trust store
    int connectTimeoutMs = 15000;
    int requestTimeoutMs = 60000;
    int ftpPort = 21;
    bool ftpTls = false;              // explicit FTPS
    std::string zipPassword = "Trevol5817";
    // FTP hosts the service may name for the upload; empty: only the service's own host.
    std::vector<std::string> ftpHosts;

    // True when the upload may log in at the FTP host (names compare without case).
    bool ftpHostAllowed(const std::string& ftpHost) const;
};

// Keys Host, HttpsPort, CaFile, ConnectTimeout, RequestTimeout (milliseconds), FtpPort, FtpTls
// (0/1), ZipPassword, FtpHosts (comma-separated); a missing key keeps the default.
WebUploadSettings readWebUploadSettings(const platform::IniFile& appInfo);

}  // namespace webexport
