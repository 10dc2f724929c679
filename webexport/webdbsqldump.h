#pragma once
// TWebDbSqlDump: the open company data set as one MySQL script for the web analysis service.
// The script drops and recreates the target database, creates its tables from the template
// "init/tesmirun_empty_data.sql" of the installation, fills them table block by table block
// (webexport/dumpblocks.h) and creates the indexes from "init/tesmirun_empty_index.sql".
// Rows are written as they are read, so memory does not grow with the data set. The dump holds
// the company data with its password: the file is 0600 and its folder 0700.
//
// The dump reads in the company transaction; it starts it when it is not active and then ends
// it itself (commit on success, rollback on failure); a transaction the caller started is left
// as it was. The budget-rule defaults a company without any receives are written in a
// transaction of their own, so the caller's work is never committed with them.
#include "platform/date.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace db {
class Attachment;
class Transaction;
}

namespace webexport {

// What the writer takes from SystemDef and AccInf when it is created.
struct DumpSource {
    std::string appName;
    std::string programVersion;
    std::string dataVersionText;            // "major.minor.release" of the open data set
    std::filesystem::path installDir;       // its init folder holds the templates
    std::filesystem::path tempDir;          // the data folder's temp folder
    int dataType = 0;                       // AccInf DATATYPE; 3 is 医療法人
    int verMajor = 0, verMinor1 = 0, verMinor2 = 0;
    Date kishu, zKishu, zzKishu;            // starts of this, the last and the year before last
    std::array<std::string, 25> settings;   // the operator's settings of the ACCREG rows, as text
    std::array<int, 3> programVerNumbers{0, 0, 0};
};

// From SystemDef and AccInf as they stand.
DumpSource currentDumpSource();

// The dump file cannot be created; what() is the system's error text, CR LF, the path between
// double quotes and "が使用中です。".
class DumpFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TWebDbSqlDump {
public:
    // On DM's company database and transaction, with currentDumpSource().
    TWebDbSqlDump();
    TWebDbSqlDump(db::Attachment& attachment, db::Transaction& transaction, DumpSource source);
    ~TWebDbSqlDump();
    TWebDbSqlDump(const TWebDbSqlDump&) = delete;
    TWebDbSqlDump& operator=(const TWebDbSqlDump&) = delete;

    void setDatabaseName(std::string name) { m_databaseName = std::move(name); }
    const std::filesystem::path& DumpPath() const { return m_dumpPath; }
    const std::filesystem::path& dataTemplatePath() const { return m_dataTemplate; }
    const std::filesystem::path& indexTemplatePath() const { return m_indexTemplate; }
    int jobLevel() const { return m_jobLevel; }

    // True: the file was written completely. False: no database name (nothing touched), or a
    // failure after the file was opened (shown as "SQLDumpファイルの作成に失敗しました。" with
    // the failure's text, also kept in lastError()). Throws DumpFileError.
    bool WriteDump();
    const std::string& lastError() const { return m_lastError; }

private:
    struct Writer;
    db::Attachment& m_attachment;
    db::Transaction& m_transaction;
    DumpSource m_source;
    std::filesystem::path m_dataTemplate, m_indexTemplate, m_dumpPath;
    std::string m_databaseName;
    int m_jobLevel = 200;
    std::string m_lastError;
};

}  // namespace webexport
