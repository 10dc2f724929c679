#pragma once
// TFtpWebDbSqlDump: sends the open company data set to the web analysis service. Writes the SQL
// dump, packs it into a password zip, asks the service over HTTPS for an FTP account, stores the
// zip on the service's FTP server, reports the upload over HTTPS and answers a three-digit status
// ("000" success, 8xx on this side, the service's own codes otherwise). Shows no message itself
// (the dump writer shows its own failure). The dump and the zip are removed on every path.
#include "webexport/uploadsettings.h"

#include <memory>
#include <string>

namespace comm { class FtpClient; }

namespace webexport {

class TWebDbSqlDump;

class TFtpWebDbSqlDump {
public:
    // The dump writer on DM's company data set; the settings from the application information
    // file beside the program.
    TFtpWebDbSqlDump();
    TFtpWebDbSqlDump(std::unique_ptr<TWebDbSqlDump> writer, WebUploadSettings settings);
    ~TFtpWebDbSqlDump();
    TFtpWebDbSqlDump(const TFtpWebDbSqlDump&) = delete;
    TFtpWebDbSqlDump& operator=(const TFtpWebDbSqlDump&) = delete;

    // communicationId: hyphens are removed, the rest must be letters and digits (else "801");
    // dataNumber: 1 to 10 (else "802").
    std::string UploadData(const std::string& communicationId, int dataNumber);
    static std::string GetStatusMessage(const std::string& code);

    // After UploadData: the values it used.
    const std::string& communicationId() const { return m_communicationId; }
    const std::string& databaseName() const { return m_databaseName; }
    const std::string& requestDataVersion() const { return m_requestDataVersion; }

    // The company data version the completion report names (AccInf's, by default).
    void setDataVersion(int major, int minor1, int minor2);

private:
    std::string run(int dataNumber);

    std::unique_ptr<TWebDbSqlDump> m_writer;
    WebUploadSettings m_settings;
    std::unique_ptr<comm::FtpClient> m_ftp;
    std::string m_ftpHost, m_ftpPassword, m_status, m_communicationId, m_databaseName, m_requestDataVersion;
    int m_dataNumber = 0;
    int m_verMajor = 0, m_verMinor1 = 0, m_verMinor2 = 0;
};

}  // namespace webexport
