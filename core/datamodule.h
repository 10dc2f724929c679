#pragma once
// TDM: the data module. It owns the connections to the system database (IBDatabaseDEF), the
// company database (IBDatabaseDAT) and the file-manager database (IBFileMan) with their
// transactions and shared statements, and offers the shared database operations: connecting and
// releasing, the test whether a file is attached on the server, dropping a company database,
// backup, restore and validation, the server-side file operations and the SYSREG settings.
//
// One instance exists, the global DM, owned by the start-up from initialisation to the end of the
// program (DM = the start-up's object; nullptr before and after). Everything runs on the
// user-interface thread.
//
// Database names: when ConnectMode is not 0 and the host is not "127.0.0.1" the name is
// "host:folder/file" (through the server); otherwise "folder/file", a local file opened by the
// embedded engine. Every connection uses SystemDef.DbUser / DbPassword, lc_ctype SJIS_0208 and
// dialect 3.
//
// Transaction rule: an operation starts its transaction only when it is inactive and then ends it
// itself; one that finds it active joins it and leaves commit or rollback to whoever started it
// (db::TransactionGuard).
#include "core/regvalue.h"
#include "core/validation.h"
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <string_view>

struct TSystemIniRec;        // core/systemini.h
class IDataListAccess;       // core/datalistaccess.h

// What the data module writes back about a company data set when it connects or releases it with
// its write-information option. The data-set information service implements it and installs it
// with TDM::setDataSetWriteBack; without one nothing is written back. Exceptions (db::Error or
// others) reach the data module, which reports them.
class IDataSetWriteBack {
public:
    virtual ~IDataSetWriteBack() = default;
    // fnAccDatConnected(..., writeInfo = true) has just connected DM->IBDatabaseDAT to the company
    // database in folder: build the data set's information from it, mark it in use (status 2) by
    // SystemDef.OpKey / OpName and, when writeSettingsFile is set (stand-alone mode), write both
    // sections of the data folder's settings file.
    virtual void dataSetConnected(const std::string& folder, bool writeSettingsFile) = 0;
    // fnAccDatDisconnected is about to release the company database of folder, which is still
    // connected (unless a connection was never made): build the information from it with status
    // 1 (free); when writeSettingsFile is set (writeInfo in stand-alone mode) write both sections
    // of the settings file; when updateDataList is set rewrite the folder's row of the data list
    // (data place SystemDef.ServerDataPlace) from it. Called only when one of the two is set.
    virtual void dataSetReleasing(const std::string& folder, bool writeSettingsFile, bool updateDataList) = 0;
    // An opening of folder that dataSetConnected marked has failed (fnAccDatConnectFailed): the
    // data set's status goes back to what the first mark of this opening found (stand-alone mode:
    // the settings file's status section, when writeSettingsFile is set).
    virtual void dataSetConnectFailed(const std::string& folder, bool writeSettingsFile) {
        (void)folder, (void)writeSettingsFile;
    }
};

// The data-check hook that the start-up installs (arguments: host, data folder, silent): it
// validates the company database of the folder and marks a damaged data set; 1 when the database
// is sound. Empty when not installed. resetProcessState() clears it.
using TDataKensyouProc = std::function<int(const std::string& host, const std::string& folder, bool silent)>;
extern TDataKensyouProc DataKensyouProc;

// Protocol of a service call: TCP for a database server, Local for the own computer (the embedded
// engine's service manager, no server name).
enum class TProtocol { TCP, Local };

// The temporary backup of a save (not direct) of the database in databaseFolder.
std::string BackupTempFile(const std::string& databaseFolder);
// Removes a temporary backup that a failed or killed save left in databaseFolder (a local
// folder), unless a save that is running holds it. True when one was removed.
bool RemoveLeftBackupTemp(const std::string& databaseFolder);

// What a validation of a database file found (TDM::ValidateFDBEx).
struct TValidateResult {
    validation::Verdict Verdict = validation::Verdict::Sound;
    validation::Cause Cause = validation::Cause::None;  // why it could not run (NotChecked)
    std::string Text;  // the report of the damage or of a sound file's warnings, or the engine's
                       // answer when it could not run
};

class TDM {
public:
    TDM();
    // Disconnects everything (active transactions are rolled back); clears DM when it is this.
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // ---- Components ----
    db::Attachment IBDatabaseDEF;          // system database
    db::Transaction IBTransactionDEF;      // read_committed, rec_version, nowait
    db::Attachment IBDatabaseDAT;          // company database
    db::Transaction IBTransactionDAT;      // read_committed, rec_version, nowait
    db::Transaction IBTransactionDATSS;    // concurrency, nowait: snapshot reads
    db::Attachment IBFileMan;              // file-manager database
    db::Transaction IBTransFileMan;        // read_committed, rec_version, nowait
    // Shared statements; each user sets its SQL text.
    db::Statement IBQSysDefGet;            // system database: SYSDEF and SYSTEMINI reads
    db::Statement IBQSysDefPut;            // system database: SYSDEF and SYSTEMINI writes
    db::Statement QueryDef;                // system database: SYSREG and LOGONUSERLIST
    db::Statement IBSQLDEF;                // system database
    db::Statement IBQACC1;                 // company database: company reads
    db::Statement IBQACC2;                 // company database: schema update steps
    db::Statement IBQueryFileMan;          // file-manager database
    db::Statement IBSQLFileMan;            // file-manager database

    // ---- Connections ----

    // Connects IBDatabaseDEF (empty host: SystemDef.HostName); true when connected, also when it
    // already was. A failure is reported when showErrors is set (result false), else thrown.
    bool fnAccDefConnected(const std::string& host, bool showErrors);
    // Connects IBFileMan when SysDir holds "vqfileman.fdb" (FExist in the current ConnectMode);
    // false otherwise or on any error, without a message.
    bool fnFileManConnected(const std::string& host);
    // Connects IBDatabaseDAT to the company database in folder (empty: SystemDef.DataDir),
    // disconnecting it first; with writeInfo the data set is marked in use through the write-back.
    // Returns whether the company database is connected afterwards; a failure is reported and,
    // unless it was an I/O error, followed by the data check (DataKensyou, silent).
    bool fnAccDatConnected(const std::string& host, const std::string& folder, bool writeInfo);
    // What held the database when the last fnAccDatConnected was refused (validation::causeOf:
    // another program, a check, a shutdown; Missing, Owner, Other or None for the rest, None
    // after a connect that succeeded).
    validation::Cause DatConnectRefusal() const { return m_datRefusal; }
    // Releases the company database: the write-back first (writeInfo; updateList counts only
    // when AppType is not 1), then the disconnect. Always true.
    bool fnAccDatDisconnected(const std::string& folder, bool writeInfo, bool updateList);
    // Gives up an opening of folder that connected with writeInfo and then failed (the company
    // settings could not be read): disconnects, and the data set's status is as the opening found
    // it, not in use by nobody.
    void fnAccDatConnectFailed(const std::string& folder);
    // True when the database file of kind (0 system DataDefFile, 1 company DataFile) in folder is
    // attached on the server (on this process's embedded engine in the local case) by anyone. Our
    // own connection of that kind is not counted unless keepConnected is set: it is closed for the
    // question and opened again afterwards, also after a failure.
    bool AccDatInConnection(int kind, const std::string& host, bool keepConnected, const std::string& folder);
    // Drops the company database in folder through a connection of its own; true when dropped.
    // In ConnectMode 1 and 2 the name is always "host:folder/DataFile" (no "127.0.0.1" exception).
    bool AccDatDropDatabase(const std::string& host, const std::string& folder);
    // The short form of a path: mode 0 the local normalised path (the path itself when that
    // fails), modes 1 and 2 ServerLongToShortFileName, any other mode empty.
    std::string GetShortFileName(const std::string& path, int mode);
    // The data check: 1 at once unless force is set or SystemDef.DataCheckMode is 1; else the
    // result of DataKensyouProc, or 1 when it is not installed.
    int DataKensyou(const std::string& host, const std::string& folder, bool force, bool silent);
    // Whether the cloud-share line may be used (by OemType, AppType and ConnectMode).
    bool IsCloudShareUse(bool ownAppOnly) const;

    // The database name rule (see above) for a file in folder.
    static std::string DatabaseName(const std::string& host, const std::string& folder, const std::string& fileName);

    // The write-back of the data-set information (not owned; nullptr: nothing is written).
    void setDataSetWriteBack(IDataSetWriteBack* writeBack) { m_writeBack = writeBack; }
    IDataSetWriteBack* dataSetWriteBack() const { return m_writeBack; }

    // ---- Backup, restore and validation of a company database ----

    // Where a direct backup is written: beside its file, which the whole new backup then replaces
    // in one step (the file holds the old backup or the new one, never a part), or straight into
    // a file made for it (a transfer's work file on the server, whose mode the backup keeps).
    enum class DirectBackup { Replace, InPlace };
    // Backs up databaseFile with the backup service. Unless direct, the backup goes to
    // "vqacc.fb_" in the database's folder first and is then moved over backupFile in one rename
    // (FMove in the current ConnectMode: onto another file system it is copied beside the target
    // first). A direct backup is written as written says; one that the server writes over TCP/IP
    // takes its name by a rename on this computer where this computer sees the folder, else by
    // the server's FCOPY and FDEL (server modes). trailer (UTF-8, written in CP932) is appended to
    // the new backup before it takes its name. Failures are reported; false.
    bool BackupFDB(TProtocol protocol, const std::string& host, bool direct, const std::string& backupFile,
                   const std::string& databaseFile, const std::string& trailer = std::string(),
                   DirectBackup written = DirectBackup::Replace);
    // Restores backupFile over databaseFile (replace and create; page size 16384, 4096 buffers;
    // indexes deactivated unless plain). A restored company database (its path contains DataFile)
    // is opened once to clear its operation history and released again: on a connection of the
    // restore's own, off the user-interface thread, or where that one cannot be had with
    // ClearRestoredOpInf. Failures are reported; false.
    bool RestoreFDB(TProtocol protocol, const std::string& host, bool plain, const std::string& backupFile,
                    const std::string& databaseFile);
    // Host "127.0.0.1": BackupFDB(Local, ...). Otherwise runs gbak (database "host:file", the plain
    // file for an empty host) into a temporary file beside backupFile, which the whole backup
    // (trailer appended) then replaces in one step; its log is scanned for "ERROR". Failures are
    // thrown (std::runtime_error with the message for the user, std::system_error when the file
    // cannot be written), not reported.
    bool BackupFDBTool(const std::string& host, bool direct, const std::string& backupFile,
                       const std::string& databaseFile, const std::string& trailer = std::string());
    // Host "127.0.0.1": RestoreFDB(Local, ...). Otherwise gbak -r, which refuses an existing
    // database, or with replace gbak -rep, which puts the backup back over it; false at once when
    // backupFile does not exist here. Failures are reported; false.
    bool RestoreFDBTool(const std::string& host, bool plain, const std::string& backupFile,
                        const std::string& databaseFile, bool replace = false);
    // The cause (the server's or the tool's text) of the last failure of BackupFDB, RestoreFDB or
    // RestoreFDBTool, for a caller whose own box should say it; cleared as each starts.
    std::string LastServiceFailure;
    // Validates databaseFile in the check program (a process of its own, so that an engine that
    // crashes on a damaged file does not end this one; a crash counts as damage). A check that
    // cannot run (the file belongs to another database user, a check or another program holds
    // it, it cannot be opened) is NotChecked with its cause, not damage. The company connection
    // is closed for the validation and opened again after one that ran. Shows nothing.
    TValidateResult ValidateFDBEx(TProtocol protocol, const std::string& host, const std::string& databaseFile);
    // False only when ValidateFDBEx finds damage.
    bool ValidateFDB(TProtocol protocol, const std::string& host, const std::string& databaseFile);

    // Deletes the operation history (OPINF) of the company database, in IBTransactionDAT.
    // Errors pass on.
    void ClearOpInf();
    // The name fnAccDatConnected(host, the folder of databaseFile) opens.
    static std::string RestoredCompanyName(const std::string& host, const std::string& databaseFile);
    // A restored company database that did not open on the restore's own connection: connected
    // with fnAccDatConnected (which reports why it does not open) and cleared with ClearOpInf.
    bool ClearRestoredOpInf(const std::string& host, const std::string& databaseFile);

    // The file on the database server that lists the data roots of its file procedures.
    static constexpr const char* kServerDataRootsFile = "/etc/zarufen-rendo/udr-dataroots.conf";

    // ---- File operations on the database server's computer ----
    // mode is a ConnectMode value: 0 the own file system, 1 and 2 the system database's server
    // procedures FILEOPERATION and DIRECTORYTEST (confined there to the data roots); any other
    // mode gives false.

    bool DExist(const std::string& path, int mode);
    bool MkDir(const std::string& path, int mode);
    bool RmDir(const std::string& path, int mode, bool toRecycleBin);
    bool FExist(const std::string& path, int mode);
    bool FDel(const std::string& path, int mode, bool toRecycleBin);
    // Mode 0 renames; onto another file system the file is copied beside the target and then
    // takes its place, as a move between drives does. why (when given) gets the reason of a
    // failure on the own file system.
    bool FMove(const std::string& source, const std::string& target, int mode, std::error_code* why = nullptr);
    bool FCopy(const std::string& source, const std::string& target, int mode);
    // One operation on the server: FEXIST, FCOPY, FDEL, DEXIST, MKDIR or RMDIR in any letter case.
    // Connects the system database for the call when it is closed. Failures are reported; false.
    bool ServerFileOperation(const std::string& mode, const std::string& path1, const std::string& path2);
    // The same, telling the answer from a failure: the server's answer, or nothing when the call
    // failed (reported as a server error: a path outside the server's data roots, an error on the
    // server, no connection, an unknown mode or an empty path). A caller that acts on "not there"
    // acts only on a false answer.
    std::optional<bool> ServerFileQuery(const std::string& mode, const std::string& path1, const std::string& path2);
    // The server's short form of a path (there: the resolved path); empty on failure or refusal.
    std::string ServerLongToShortFileName(const std::string& path);

    // ---- SYSREG: typed settings of the system database ----
    // Reading a missing key stores the default text under the type name and returns it. Failures
    // are reported (HandleDbError / ShowDetailMsg), never thrown; value is then left as it was.
    // True on success.
    bool funcGetSysReg(const std::string& code, const std::string& typeName, TRegValue& value, std::int32_t operatorKey,
                       const std::string& defaultText);
    bool funcGetSysReg(const std::string& code, const std::string& typeName, TRegValue& value,
                       const std::string& defaultText);  // the signed-on operator's key
    bool funcPutSysReg(const std::string& code, const std::string& typeName, std::int32_t operatorKey,
                       const TRegValue& value);
    bool funcPutSysReg(const std::string& code, const std::string& typeName, const TRegValue& value);

    // ---- Operator settings: SYSDEF, SYSREG, LOGONUSERLIST, STYLECOLOR (core/sysdef.cpp) ----

    // Loads the signed-on operator's settings (SystemDef.OpKey) into SystemDef; a new operator
    // gets a SYSDEF row and the SYSREG dictionary values with the edition's defaults first. Also
    // loads SYSTEMINI rows 10 and 20, the group-wide data-check mode, the system database
    // version and the operator's font. False after a reported failure (the caller ends the
    // program).
    bool fnGetSysDef();
    // Writes SystemDef back to the operator's SYSDEF row (Shouhyou is left as stored) and to
    // SYSREG. False after a reported failure.
    bool fnPutSysDef();
    // Removes the operator's LOGONUSERLIST rows, except a row that another copy still signed on
    // holds: copies of one operator on one computer (or clerks of a terminal server sharing its
    // name) share a row, and the last of them to sign off removes it. A row of another computer
    // goes only where this attachment sees every connection (SeesEveryConnectionSql); otherwise
    // only this copy's own row is removed. Failures are reported.
    void DeleteLogonInfo();
    // SQL condition: this attachment sees every attachment of its database in the monitoring
    // tables, so that a sign-on mark (MarkSignOn) it does not find there is carried by no live
    // connection. The engine shows an ordinary user only the attachments of its own user name;
    // SYSDBA, the database's owner and the role RDB$ADMIN see every one, and an embedded
    // attachment has the file for its process alone (the engine opens it exclusively), where all
    // connections are this program's. A row left by a copy that this attachment cannot see is
    // never taken for stale.
    static constexpr const char* SeesEveryConnectionSql =
        "(CURRENT_USER = 'SYSDBA' OR CURRENT_ROLE = 'RDB$ADMIN'\n"
        "OR EXISTS (SELECT 1 FROM MON$DATABASE D WHERE D.MON$OWNER = CURRENT_USER)\n"
        "OR EXISTS (SELECT 1 FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION\n"
        "AND A.MON$REMOTE_PROTOCOL IS NULL))";
    // This copy's sign-on, operator key and computer as its LOGONUSERLIST row keys them: kept on
    // the system-database attachment as the session variable LOGONUSERLIST ("key:computer"),
    // where the sign-off of another copy sees that the row is still held. Set on the connected
    // system database before the sign-on writes the row (database errors pass on), and again
    // whenever the system database is connected anew; ClearSignOnMark takes it away.
    void MarkSignOn(std::int32_t opKey, const std::string& pcName);
    void ClearSignOnMark();
    // The holder a data lock of this copy names in its data-list row (YOBI1, see
    // FreeAbandonedDataLocks in core/datalistaccess.h): "@" and the number of this copy's
    // connection to the system database, the connection that carries its sign-on mark. Empty when
    // the system database is not connected or this copy carries no sign-on mark: such a lock names
    // no holder and stays until it is taken away. Database errors pass on.
    std::string DataLockHolder();
    // STYLECOLOR.SSTR of an operator and style; empty when none or on any error (no message).
    std::string GetStyleColorStr(std::int32_t opKey, const std::string& styleName);
    // Inserts or updates the row (colours -1); errors are dropped without a message.
    void PutStyleColorStr(std::int32_t opKey, const std::string& styleName, const std::string& value);
    // The row's insert or update in tr (colours -1), for callers with their own transaction.
    static void WriteStyleColorRow(db::Transaction& tr, std::int32_t opKey, const std::string& styleName,
                                   const std::string& value);

    // ---- Company settings: AccInf (core/accinfo.cpp) ----

    // Loads AccInf from the connected company database. Commits IBTransactionDAT at its end,
    // also when the caller had started it. False after a reported failure.
    bool fnGetAccInfo();
    // The column of the last ACCTOTALNAME row of the group; empty when none or on a reported
    // failure. column must be a plain column name.
    std::string fnGetAccTotalName(const std::string& kgroup, const std::string& column);
    // Display names; an unknown data or code type throws std::runtime_error with the message.
    static std::string GetDataTypeName(int dataType);
    static std::string GetCodeTypeName(int dataType, int codeType, bool withDataType);
    bool IsIryouHoujin() const;
    static bool CheckIryouHoujin(int dataType, int codeType);
    // The account registered under the name in ACCDEF2 (empty texts when none). Errors pass on.
    void SetSystemCode(const std::string& accountName, std::string& code, std::string& userCode);
    // KAMOKUMST.USERCODE of an account code; empty for a blank code or none. Errors pass on.
    std::string GetUserCode(const std::string& code);
    // TUSIN_ID row rec into AccInf.TusinHolder[slot] and TusinPasword[slot]. Errors pass on.
    void GetTusinID(int rec, int slot);

    // ---- System settings, eras, versions, data password (core/systemini.cpp) ----

    // Row rec.REC of SYSTEMINI (zeroes and an empty SSTR when missing). Inside an active
    // transaction errors pass on; otherwise they are reported and the result is false.
    bool GetSysIni(TSystemIniRec& rec);
    bool SetSysIni(const TSystemIniRec& rec);
    // GengoTable from GENGO, newest era first; the built-in eras when GENGO is empty or cannot
    // be read.
    void LoadGengoTable();
    // SystemDef.SysDbVerMajor/Minor1/Minor2 from VERSION (0.0.0 on any error).
    void fnGetSysDataBaseVer();
    // The two path components after the first "DATA" or "CB_DATA" component ("/" and ""
    // separate components; blanks are dropped first).
    static void SplitDataPath(const std::string& path, std::string& first, std::string& second);
    // The data-list numbers of a data folder: from the path in stand-alone mode, from DATALIST
    // in the server modes (rowNo 0). 0 when unknown.
    void GetDataListRec(const std::string& path, std::int32_t& rec, std::int32_t& rowNo);
    // Asks for the open data set's password (AccInf.DataPassword) through the installed password
    // prompt (core/passwordprompt.h), three attempts; true at once without a password.
    bool CheckDataPassword();

    // ---- Company data queries (core/companyqueries.cpp) ----

    bool IsAllSisetuKengen() const;
    // May the operator's job level run the process (JOBCONTROL2 of the system database)?
    bool SetJobControl(const std::string& procId, const std::string& option);
    bool fnGetExistsOpeDefSisetu();
    // Loads the operator's default facility into SystemDef (DefSisetuCode, SisetuCode,
    // SisetuJigyoKbn, SisetuColor); name receives its name.
    void GetOpeDefSisetu(std::string& name);
    // Of name=value lines: COLOR gives an integer colour ($FFAF80 when none or not above 0),
    // any other key its text.
    static void GetXStrValue(const std::string& text, const std::string& key, TRegValue& value);
    static std::string GetTextValue(const std::string& text, const std::string& key);
    // "major.minor.release" of ACCVERSION row 1, "0.0.0" when unknown. Commits IBTransactionDAT
    // before and after.
    void fnGetDataBaseVer(std::string& version);
    bool fnExistence_Table(const std::string& table);
    bool fnExistence_Field(const std::string& table, const std::string& column);
    // Journal counts of a facility (all facilities for a blank code). Errors are logged and
    // pass on.
    std::int32_t GetYukouSiwakeCount(const std::string& scode);
    std::int32_t GetUpDelSiwakeCount(const std::string& scode);
    std::int32_t GetSiwakeCount(const std::string& scode, std::int32_t& valid, std::int32_t& changed);
    std::int32_t GetSiwakeTotalCount(const std::string& scode);
    // The tax-calculation kind they are given (0 tax included, 1 tax excluded).
    int GetExportZeiKbn(int kind) const { return kind; }
    int GetDefaultZeiKbn(int kind) const { return kind; }

    // The data-list access that the data-list controller installs (not owned; nullptr: the
    // release skips the data-list update and the lock query uses the built-in statement).
    void setDataListAccess(IDataListAccess* access) { m_dataListAccess = access; }
    IDataListAccess* dataListAccess() const { return m_dataListAccess; }

    // Connects IBDatabaseDEF for the duration of one operation when it is closed
    // (fnAccDefConnected(SystemDef.HostName, true): a failure is shown) and disconnects it again
    // when the operation ends, also after an error.
    class ScopedDefConnection {
    public:
        explicit ScopedDefConnection(TDM& dm);
        ~ScopedDefConnection();
        ScopedDefConnection(const ScopedDefConnection&) = delete;
        ScopedDefConnection& operator=(const ScopedDefConnection&) = delete;
        // True when the system database is connected.
        bool connected() const { return m_connected; }

    private:
        TDM& m_dm;
        bool m_opened = false;
        bool m_connected = false;
    };

    // The connection parameters of all three databases: SystemDef.DbUser, DbPassword,
    // lc_ctype SJIS_0208, dialect 3.
    static db::AttachmentOptions connectionOptions();
    // The company database's page cache: from kCompanyCacheLeast to kCompanyCacheMost pages, after
    // the size of its chart (an open attachment to it reads the counts).
    static constexpr int kCompanyCacheLeast = 1536, kCompanyCacheMost = 3072;
    static int companyCachePages(db::Attachment& company);

private:
    // Puts m_signOnMark (empty: none) on the connected system database. Errors pass on.
    void applySignOnMark();

    std::string m_signOnMark;
    validation::Cause m_datRefusal = validation::Cause::None;
    IDataSetWriteBack* m_writeBack = nullptr;
    IDataListAccess* m_dataListAccess = nullptr;
};

extern TDM* DM;
