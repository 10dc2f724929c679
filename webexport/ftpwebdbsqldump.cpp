#include "webexport/ftpwebdbsqldump.h"

#include "comm/ftpclient.h"
#include "comm/slotupload.h"
#include "comm/tusinbackup.h"
#include "core/accrecord.h"
#include "core/cutpoint.h"
#include "core/fileutil.h"
#include "core/longstep.h"
#include "platform/inifile.h"
#include "webexport/acczip.h"
#include "webexport/owneronly.h"
#include "webexport/servicerequest.h"
#include "webexport/sqlvalue.h"
#include "webexport/webdbsqldump.h"

#include <cstdio>
#include <map>

namespace fs = std::filesystem;

namespace webexport {

namespace {

// Removes a file when it goes out of scope, whichever way the upload ends.
struct RemoveOnExit {
    fs::path path;
    ~RemoveOnExit() {
        std::error_code ec;
        if (!path.empty()) fs::remove(path, ec);
    }
};

bool alnumOnly(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

}  // namespace

TFtpWebDbSqlDump::TFtpWebDbSqlDump()
    : TFtpWebDbSqlDump(std::make_unique<TWebDbSqlDump>(),
                       readWebUploadSettings(platform::IniFile(fs::path(SystemDef.ProgramDir) / "AppInfo.ini"))) {}

TFtpWebDbSqlDump::TFtpWebDbSqlDump(std::unique_ptr<TWebDbSqlDump> writer, WebUploadSettings settings)
    : m_writer(std::move(writer)), m_settings(std::move(settings)) {
    comm::FtpSettings f;
    f.port = m_settings.ftpPort;
    f.tls = m_settings.ftpTls;
    f.caFile = m_settings.caFile;
    f.connectTimeoutMs = m_settings.connectTimeoutMs;
    f.replyTimeoutMs = m_settings.requestTimeoutMs;
    m_ftp = std::make_unique<comm::FtpClient>(f);
    setDataVersion(AccInf.DataVerMajor, AccInf.DataVerMinor1, AccInf.DataVerMinor2);
}

TFtpWebDbSqlDump::~TFtpWebDbSqlDump() = default;

void TFtpWebDbSqlDump::setDataVersion(int major, int minor1, int minor2) {
    m_verMajor = major;
    m_verMinor1 = minor1;
    m_verMinor2 = minor2;
}

std::string TFtpWebDbSqlDump::UploadData(const std::string& communicationId, int dataNumber) {
    m_communicationId.clear();
    for (char c : communicationId)
        if (c != '-') m_communicationId.push_back(c);
    m_dataNumber = dataNumber;
    m_databaseName = "tesmir_d_" + m_communicationId + "_" + std::to_string(dataNumber);
    m_status = "000";
    m_ftpHost.clear();
    m_ftpPassword.clear();
    m_requestDataVersion.clear();

    // The ID names a database and goes into requests: letters and digits only.
    if (m_communicationId.empty() || !alnumOnly(m_communicationId)) return m_status = "801";
    if (dataNumber < 1 || dataNumber > 10) return m_status = "802";

    try {
        m_status = run(dataNumber);
    } catch (const std::exception&) {
        m_status = "811";  // the dump file could not be created
    }
    if (m_ftp->connected()) m_ftp->disconnect();
    return m_status;
}

std::string TFtpWebDbSqlDump::run(int dataNumber) {
    const fs::path dump = m_writer->DumpPath();
    const fs::path folder = dump.parent_path();
    const fs::path zip = folder / (dump.stem().string() + ".zip");
    // What killed sends, receives and exports left goes; the export's folder is this export's
    // while it runs.
    RemoveLeftTransferWork();
    makeOwnerOnlyFolder(folder);
    HeldWorkFolder hold(folder.string());
    RemoveOnExit dumpGone{dump}, zipGone{zip};

    m_writer->setDatabaseName(m_databaseName);
    if (!m_writer->WriteDump()) return "811";
    if (FileSizeByName(dump) <= 0) return "812";

    std::error_code ec;
    fs::remove(zip, ec);
    std::string status = "000";
    cut::Point("export.dumped");
    try {
        int zipped = ZipOk;
        // File work: the window answers meanwhile (the dump before it reads the company's
        // connection and stays on its thread).
        longstep::run([&] { zipped = ZipFiles(zip, {dump}, m_settings.zipPassword); });
        if (zipped != ZipOk) return "813";
    } catch (const std::exception&) {
        status = "813";
    }
    if (FileSizeByName(zip) <= 22) return "814";
    if (status != "000") return status;
    cut::Point("export.zipped");

    std::vector<std::string> headers;
    try {
        headers = serviceGet(m_settings, {{"pmd", "1000"}, {"fnm", m_communicationId}});
    } catch (const std::exception&) {
        return "831";
    }
    m_ftpHost = headerValue(headers, "X-Add");
    m_ftpPassword = headerValue(headers, "X-Pas");
    status = headerValue(headers, "X-Status");
    if (status != "000") return status;
    // The login carries the communication ID and the FTP password: only to a host the settings
    // allow, whatever the reply names.
    if (!m_settings.ftpHostAllowed(m_ftpHost)) return "826";

    try {
        m_ftp->connect(m_ftpHost, m_communicationId, m_ftpPassword);
    } catch (const std::exception&) {
        return "821";
    }
    char dir[8];
    std::snprintf(dir, sizeof dir, "./%.2d", dataNumber);
    try {
        m_ftp->changeDir(dir);
    } catch (const std::exception&) {
        return "823";
    }
    // A server may confirm the store (226) and keep nothing or only part of it: the upload
    // stands once the server shows the zip's whole size. It goes under a name of its own and
    // takes the zip's name only then, so that the import never finds a part of it; a failed one
    // takes away what it stored and leaves the older zip.
    const std::string remote = zip.filename().string();
    bool stored = false;
    try {
        stored = comm::StoreWhole(*m_ftp, zip, remote, FileSizeByName(zip), std::string()) == comm::StoreResult::Stored;
    } catch (const std::exception&) {
    }
    if (!stored) return "824";
    try {
        m_ftp->quit();
    } catch (const std::exception&) {
        return "822";
    }

    m_requestDataVersion = versionGate(m_verMajor, m_verMinor1, m_verMinor2)
                               ? std::to_string(m_verMajor) + "." + std::to_string(m_verMinor1) + ".0"
                               : "8.0.0";
    try {
        headers = serviceGet(m_settings, {{"pmd", "1100"},
                                          {"fnm", m_communicationId},
                                          {"dno", std::to_string(dataNumber)},
                                          {"dvr", m_requestDataVersion},
                                          {"fpa", m_settings.zipPassword}});
    } catch (const std::exception&) {
        return "831";
    }
    return headerValue(headers, "X-Status");
}

std::string TFtpWebDbSqlDump::GetStatusMessage(const std::string& code) {
    static const std::map<std::string, std::string> messages{
        {"000", "正常終了"},
        {"001", "「dorvex」データ無し"},
        {"003", "「FtpUsers」データ無し"},
        {"801", "通信IDなし"},
        {"802", "データリスト番号不正"},
        {"811", "SQLDumpファイル作成失敗"},
        {"812", "SQLDumpファイル作成失敗(結果0バイト)"},
        {"813", "SQLDumpファイルZip圧縮失敗"},
        {"814", "SQLDumpファイルZip圧縮失敗(結果0バイト)"},
        {"821", "FTP コネクト失敗"},
        {"822", "FTP ログアウト失敗"},
        {"823", "FTP ディレクトリ移動失敗"},
        {"824", "FTP アップロード失敗"},
        {"825", "FTP ダウンロード失敗"},
        {"826", "FTP 接続先不許可"},
        {"831", "HTTP GET失敗"},
        {"900", "ユーザーエージェント不正"},
        {"901", "制御モード不明"},
        {"902", "通信ID不明"},
        {"903", "該当制御コード無し"},
        {"911", "データ管理番号不正"},
        {"912", "データバージョン不正"},
        {"913", "データバージョン内容不正"},
        {"921", "Zipオープン失敗"},
        {"922", "Zip解凍パスワード失敗"},
        {"923", "Zip展開失敗"},
        {"924", "SQLDumpファイル不明"},
        {"999", "サーバープログラム例外エラー"},
    };
    auto it = messages.find(code);
    return it == messages.end() ? "原因不明のエラー発生" : it->second;
}

}  // namespace webexport
