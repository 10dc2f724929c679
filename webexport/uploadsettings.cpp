/*
 * Fills the upload settings from the information file and decides which FTP hosts an upload may
 * use. The reader trims the host list and drops its empty items, which lets ftpHostAllowed compare
 * the entries directly.
 */
#include "webexport/uploadsettings.h"

#include "platform/inifile.h"
#include "platform/text.h"

namespace webexport {

WebUploadSettings readWebUploadSettings(const platform::IniFile& ini) {
    WebUploadSettings s;
    const char* sec = "WebTesmirun";
    // The older key is read first and serves as the default of the lookup in the section.
    s.host = ini.readString(sec, "Host", ini.readString("Application", "WebTesmirunServer"));
    s.httpsPort = static_cast<int>(ini.readInteger(sec, "HttpsPort", s.httpsPort));
    s.caFile = ini.readString(sec, "CaFile");
    s.connectTimeoutMs = static_cast<int>(ini.readInteger(sec, "ConnectTimeout", s.connectTimeoutMs));
    s.requestTimeoutMs = static_cast<int>(ini.readInteger(sec, "RequestTimeout", s.requestTimeoutMs));
    s.ftpPort = static_cast<int>(ini.readInteger(sec, "FtpPort", s.ftpPort));
    s.ftpTls = ini.readInteger(sec, "FtpTls", 0) != 0;
    s.zipPassword = ini.readString(sec, "ZipPassword", s.zipPassword);
    const std::string list = ini.readString(sec, "FtpHosts");
    // The last item ends at list.size(), which sets start past the end and stops the loop. "a, ,b"
    // yields a and b.
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = text::trim(std::string_view(list).substr(start, comma - start));
        if (!item.empty()) s.ftpHosts.push_back(item);
        start = comma + 1;
    }
    return s;
}

bool WebUploadSettings::ftpHostAllowed(const std::string& ftpHost) const {
    const std::string name = text::trim(ftpHost);
    // An empty name is refused before the comparison, since it would otherwise match an empty
    // host.
    if (name.empty()) return false;
    // A non-empty list replaces this rule instead of adding to it: the service's own host must
    // then be listed too.
    if (ftpHosts.empty()) return text::equalsNoCase(name, text::trim(host));
    for (const std::string& allowed : ftpHosts)
        if (text::equalsNoCase(name, allowed)) return true;
    return false;
}

}  // namespace webexport
