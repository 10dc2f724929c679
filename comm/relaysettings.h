#pragma once
// Where and how the relay and cloud-share requests connect: the relay web host and its port,
// the installation's identifier, the time-outs, the trust anchor of the TLS connection and the
// FTP hosts a server-information reply may name. Read from section "Relay" of a settings file.
#include "comm/ftpclient.h"

#include <filesystem>
#include <string>
#include <vector>

namespace platform { class IniFile; }

namespace comm {

struct RelaySettings {
    std::string host;                   // relay web host (DNS name or address)
    int port = 443;
    std::string installationId;         // sSno of every request
    int connectTimeoutMs = 15000;       // TCP and TLS handshake
    int replyTimeoutMs = 30000;         // the whole reply, from the request's last byte on
    std::filesystem::path caFile;       // empty: the system's trust store
    std::vector<std::string> ftpHosts;  // accepted FTP hosts; empty: only the relay web host
    std::string cipherPrefix = "Rv7#kQ";  // the fixed lead of every transfer's cipher password
    FtpSettings ftp;                    // the transfers' FTP connection (explicit FTPS on request)
    int stepPauseMs = 480;              // the transfers' pause after each step of the wait box

    // True when an FTP host named by a reply may be used (names compare without case).
    bool ftpHostAllowed(const std::string& ftpHost) const;
};

// Section "Relay": Host, Port, InstallationId, ConnectTimeout and ReplyTimeout (milliseconds),
// CaFile, FtpHosts (comma-separated), CipherPrefix, FtpPort, FtpTls (1: explicit FTPS), FtpCaFile,
// StepPause (milliseconds). A missing key keeps the default above.
RelaySettings readRelaySettings(const platform::IniFile& ini);

// The installation's settings: section "Relay" of the application settings file
// (SystemDef.SettingsFile); the defaults when there is none.
RelaySettings LoadRelaySettings();

}  // namespace comm
