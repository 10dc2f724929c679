#include "webexport/uploadsettings.h"

#include "platform/inifile.h"

namespace webexport {

WebUploadSettings readWebUploadSettings(const platform::IniFile& ini) {
    WebUploadSettings s;
    const char* sec = "WebTesmirun";
    s.host = ini.readString(sec, "Host", ini.readString("Application", "WebTesmirunServer"));
    s.httpsPort = static_cast<int>(ini.readInteger(sec, "HttpsPort", s.httpsPort));
    s.caFile = ini.readString(sec, "CaFile");
    s.connectTimeoutMs = static_cast<int>(ini.readInteger(sec, "ConnectTimeout", s.connectTimeoutMs));
    s.requestTimeoutMs = static_cast<int>(ini.readInteger(sec, "RequestTimeout", s.requestTimeoutMs));
    s.ftpPort = static_cast<int>(ini.readInteger(sec, "FtpPort", s.ftpPort));
    s.ftpTls = ini.readInteger(sec, "FtpTls", 0) != 0;
    s.zipPassword = ini.readString(sec, "ZipPassword", s.zipPassword);
    return s;
}

}  // namespace webexport
