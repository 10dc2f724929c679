/*
 * Reads the relay connection's settings from an INI file and decides which FTP hosts a reply may
 * name. LoadRelaySettings finds the file and hands it to readRelaySettings, which starts from the
 * struct's defaults and overrides them key by key. The host and list read there are what
 * ftpHostAllowed later compares with.
 */
#include "comm/relaysettings.h"

#include "core/accrecord.h"
#include "platform/inifile.h"
#include "platform/text.h"

namespace comm {

namespace {

constexpr const char* kSection = "Relay";

// Splits at commas, trims each item and drops empty ones: "a, ,b" gives "a" and "b".
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = text::trim(std::string_view(list).substr(start, comma - start));
        if (!item.empty()) out.push_back(item);
        // After the last item comma equals the size, so start passes it and the loop ends.
        start = comma + 1;
    }
    return out;
}

}  // namespace

bool RelaySettings::ftpHostAllowed(const std::string& ftpHost) const {
    std::string name = text::trim(ftpHost);
    // Refused first, so that an empty name cannot match a host that was never configured.
    if (name.empty()) return false;
    // The web host counts only while the list is empty; once FtpHosts has entries, it must be
    // listed too.
    if (ftpHosts.empty()) return text::equalsNoCase(name, host);
    for (const std::string& allowed : ftpHosts)
        if (text::equalsNoCase(name, allowed)) return true;
    return false;
}

RelaySettings readRelaySettings(const platform::IniFile& ini) {
    RelaySettings s;
    s.host = text::trim(ini.readString(kSection, "Host", s.host));
    s.port = static_cast<int>(ini.readInteger(kSection, "Port", s.port));
    s.installationId = ini.readString(kSection, "InstallationId", s.installationId);
    s.connectTimeoutMs = static_cast<int>(ini.readInteger(kSection, "ConnectTimeout", s.connectTimeoutMs));
    s.replyTimeoutMs = static_cast<int>(ini.readInteger(kSection, "ReplyTimeout", s.replyTimeoutMs));
    std::string ca = text::trim(ini.readString(kSection, "CaFile"));
    if (!ca.empty()) s.caFile = ca;
    s.ftpHosts = splitList(ini.readString(kSection, "FtpHosts"));
    s.cipherPrefix = ini.readString(kSection, "CipherPrefix", s.cipherPrefix);
    s.ftp.port = static_cast<int>(ini.readInteger(kSection, "FtpPort", s.ftp.port));
    s.ftp.tls = ini.readBool(kSection, "FtpTls", s.ftp.tls);
    std::string ftpCa = text::trim(ini.readString(kSection, "FtpCaFile"));
    // Falls back to the web connection's CaFile, which therefore has to be read earlier.
    s.ftp.caFile = ftpCa.empty() ? s.caFile : std::filesystem::path(ftpCa);
    s.ftp.connectTimeoutMs = s.connectTimeoutMs;
    s.ftp.replyTimeoutMs = s.replyTimeoutMs;
    s.stepPauseMs = static_cast<int>(ini.readInteger(kSection, "StepPause", s.stepPauseMs));
    // A negative pause becomes 0, meaning no pause.
    if (s.stepPauseMs < 0) s.stepPauseMs = 0;
    return s;
}

RelaySettings LoadRelaySettings() {
    if (SystemDef.SettingsFile.empty()) return {};
    platform::IniFile ini(SystemDef.SettingsFile);
    if (!ini.exists()) return {};
    return readRelaySettings(ini);
}

}  // namespace comm
