/*
 * Runs one backup, restore or copy job as a fixed order of steps. The worker thread in Execute
 * chooses the steps by Operation and passes each through Synchronize, which blocks until the step
 * has ended, so worker and step never use the fields at the same time. Steps report through
 * Succeeded and ErrInfo, and an exception from a step becomes an error in Execute. Data goes
 * straight through the data module or, for TransferKind 1 with the file manager connected, travels
 * as a blob in a FILETRANS row and a work file on the server. Small guard objects undo side
 * effects when a step leaves early.
 */
#include "core/backuprestorethread.h"

#include "core/TMessage2InfoRec.h"
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/cutpoint.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/fileutil.h"
#include "core/mynumberio.h"
#include "core/sysutils.h"
#include "core/transferclaim.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/atomicfile.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/random.h>

namespace fs = std::filesystem;

namespace {

const char* const kBackup = "BackupDatabase";
const char* const kRestore = "RestoreDatabase";
const char* const kNotOurs = "指定されたファイルはゼルマー財務用のデータではありません。";
const char* const kBackupStopped = "データベースの保存処理を中止しました。";
const char* const kRestoreStopped = "データベースの復元処理を中止しました。";
const char* const kBackupFailed = "データベースの保存に失敗しました。";
const char* const kRestoreFailed = "データベースの復元に失敗しました。";
const char* const kTransferFailed = "バックアップファイルの転送処理（vqfileman.fdb）に失敗しました。";

enum class DbKind { System, Company, Unknown };

// Searches the whole path, folders included. DataDefFile is tested first, so a path that contains
// both names counts as System. Unknown makes BackupDatabase and RestoreDatabase refuse the job.
DbKind kindOf(const std::string& file) {
    if (file.find(DataDefFile) != std::string::npos) return DbKind::System;
    if (file.find(DataFile) != std::string::npos) return DbKind::Company;
    return DbKind::Unknown;
}

// Compares text only: "localhost" counts as remote and is reached over TCP.
bool isRemote(const std::string& host) { return !host.empty() && host != "127.0.0.1"; }

// The services reach the database server over TCP/IP; this computer's files are served by the
// embedded engine, as the data module names them.
TProtocol protocolFor(const std::string& host) { return isRemote(host) ? TProtocol::TCP : TProtocol::Local; }

std::string applicationTitle() { return SystemDef.AppTitle.empty() ? AppInfo.Zaimu.AppTitle : SystemDef.AppTitle; }

// The whole string must be one number in the range of int: "12" gives 12, while "12a", " 12" and
// an empty string give 0.
int toIntOr0(const std::string& s) {
    int v = 0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    return ec == std::errc() && p == end ? v : 0;
}

// Loads the whole file into memory unchanged. An empty file sets the fail state of ss only, so it
// returns an empty string and does not throw.
std::string readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("バックアップファイルが読めません: " + file);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw std::runtime_error("バックアップファイルが読めません: " + file);
    return ss.str();
}

// Disconnects the file-manager database when the transfer step ends, whatever happened.
struct FileManRelease {
    ~FileManRelease() { DM->IBFileMan.disconnect(); }
};

// The server's work file of one transfer goes when the transfer ends, whichever way: it holds a
// whole backup of the company. Armed once the file may stand.
class ServerWorkFile {
public:
    explicit ServerWorkFile(std::string path) : m_path(std::move(path)) {}
    ~ServerWorkFile() {
        if (!m_armed) return;
        // An exception that left a destructor would end the program, so a failed delete is
        // dropped.
        try {
            DM->FDel(m_path, ConnectMode, false);
        } catch (...) {
        }
    }
    ServerWorkFile(const ServerWorkFile&) = delete;
    ServerWorkFile& operator=(const ServerWorkFile&) = delete;
    void arm() { m_armed = true; }
    void disarm() { m_armed = false; }

private:
    std::string m_path;
    bool m_armed = false;
};

// Makes the server's work file empty and the owner's alone (0600), through the server's own file
// procedure, before the server's backup writes into it: the backup keeps the mode of a file that
// is there, and one it made itself would be readable by every user of the server's computer.
bool makeServerWorkFile(const std::string& serverFile) {
    try {
        db::TransactionGuard guard(DM->IBTransFileMan);
        db::Statement& sql = DM->IBSQLFileMan;
        // RDB$DATABASE holds exactly one row, so the select calls the server's function once.
        sql.setSql("SELECT SP_BLOBTOFILE(:FILEPATH, CAST('' AS BLOB SUB_TYPE 0)) AS WRITTEN FROM RDB$DATABASE");
        sql.setString("FILEPATH", serverFile);
        sql.execute();
        const bool made = sql.fetch();
        sql.close();
        // A transaction begun by this guard is ended here. One that was already open is committed
        // but stays usable for whoever opened it.
        if (guard.started()) guard.commit();
        else DM->IBTransFileMan.commitRetaining();
        return made;
    } catch (const std::exception&) {
        // The statement is shared with the other transfer steps, so it must not stay open after a
        // failure.
        DM->IBSQLFileMan.close();
        return false;
    }
}

// Puts back the My Number settings that a backup took out of its source, also when the step
// ends by an exception.
class MyNumberRestore {
public:
    // Keeps only a reference to io, which must outlive this object: BackupDatabase declares io
    // first for that reason.
    MyNumberRestore(TMyNumberIO& io, std::string host, std::string dbFile)
        : m_io(io), m_host(std::move(host)), m_dbFile(std::move(dbFile)) {}
    ~MyNumberRestore() {
        if (!m_armed) return;
        // The destructor may run while another exception is under way, so a failure is shown as a
        // message here and not thrown.
        try {
            m_io.SaveSettings(m_host, m_dbFile);
        } catch (const std::exception& e) {
            ShowDetailMsg("マイナンバー情報の書き戻しに失敗しました。", e.what(), ui::MsgKind::Error);
        }
    }
    MyNumberRestore(const MyNumberRestore&) = delete;
    MyNumberRestore& operator=(const MyNumberRestore&) = delete;
    void arm() { m_armed = true; }
    bool armed() const { return m_armed; }
    // The normal road: a failure throws, so that the job reports it.
    void restoreNow() {
        // Disarmed before the save: if the save throws, the destructor does not try it a second
        // time.
        m_armed = false;
        m_io.SaveSettings(m_host, m_dbFile);
    }

private:
    TMyNumberIO& m_io;
    std::string m_host;
    std::string m_dbFile;
    bool m_armed = false;
};

}  // namespace

// Draws 8 random bytes and writes each as two digits, high half first: the byte 0xA7 becomes "a7".
std::string NewTransferTag() {
    unsigned char bytes[8];
    // A failed or short read fills all eight bytes again from random_device, so no unset byte gets
    // into the tag.
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device random;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    }
    static const char hex[] = "0123456789abcdef";
    std::string tag;
    for (unsigned char b : bytes) {
        tag += hex[b >> 4];
        tag += hex[b & 15];
    }
    return tag;
}

// Replaces the extension of AccBackupFile with the key, then adds the tag as plain text. A second
// replace_extension for the tag would take the key away again.
std::string TransferServerFile(const std::string& serverDir, std::int32_t opKey, const std::string& tag) {
    return serverDir + "/" +
           fs::path(std::string(AccBackupFile)).replace_extension("." + std::to_string(opKey)).string() + "." + tag;
}

std::string TransferContentId(std::int32_t opKey, const std::string& tag) {
    return "VQZ_" + std::to_string(opKey) + "_" + tag;
}

TBackupRestoreThread::TBackupRestoreThread(bool) : ProcessName(applicationTitle()) { ClearDataInfo(); }

TBackupRestoreThread::~TBackupRestoreThread() {
    // Not joinable means that Resume was never called or RunAndWait has already joined. A worker
    // that is still joinable must be joined here, as destroying its std::thread would end the
    // program.
    if (!m_worker.joinable()) return;
    // The worker may be waiting for a step that only this thread's event processing runs.
    while (!IsTerminated()) WaitWithMessages(1);
    m_worker.join();
}

void TBackupRestoreThread::Resume() {
    // A second start would assign over a std::thread that may still be joinable, which ends the
    // program. The flag is never reset, so an object cannot be used for a second job.
    if (m_started) return;
    m_started = true;
    m_worker = std::thread([this] { Execute(); });
}

// A second call runs nothing: the end flag is still set, so it returns the earlier result at once.
bool TBackupRestoreThread::RunAndWait(int pollMs) {
    Resume();
    while (!IsTerminated()) WaitWithMessages(pollMs);
    if (m_worker.joinable()) m_worker.join();
    return Succeeded;
}

// Also clears UseMyNumber, which steers Execute and AskMyNumber. A caller that sets it by hand
// must do so after this call or after ReadDataInfo.
void TBackupRestoreThread::ClearDataInfo() {
    Shougou.clear();
    Kishu.clear();
    Kimatu.clear();
    DataVersion.clear();
    Siwake = TotalSiwake = Gassan = UseMyNumber = 0;
}

// ReadDataInfo looks the lines up by key, so their order is free but the keys must match on both
// sides. A value must not contain CR or LF, since reading stops there.
std::string TBackupRestoreThread::DataInfoText() const {
    std::string t;
    auto line = [&](const std::string& s) { t += s + "\r\n"; };
    line(DataInfoMarker);
    line("SHOUGOU=" + Shougou);
    line("KISHU=" + Kishu);
    line("KIMATU=" + Kimatu);
    line("SIWAKE=" + std::to_string(Siwake));
    line("TOTALSIWAKE=" + std::to_string(TotalSiwake));
    // This spelling is the stored key: ReadDataInfo asks for the same letters, and a change on one
    // side would lose the version.
    line("DATAVARSION=" + DataVersion);
    line("GASSAN=" + std::to_string(Gassan));
    line("USEMYNUMBER=" + std::to_string(UseMyNumber));
    return t;
}

std::string TBackupRestoreThread::DataInfoBlock() const {
    // Shougou decides whether there is a block at all. ReadDataInfo applies the same test, so a
    // block without it would read back as none.
    if (Shougou.empty()) return {};
    std::string block = DataInfoText();
    // Only the last 512 bytes are searched for the block: a longer one could never be read back.
    if (text::byteLength(block) > 512) throw std::runtime_error("データ情報が長すぎるため保存データに付加できません。");
    return block;
}

void TBackupRestoreThread::WriteDataInfo(const std::string& fileName) const {
    // Built before the file is touched: a block that is too long throws and leaves the file as it
    // was.
    const std::string block = DataInfoBlock();
    if (!block.empty()) AppendTextToFile(fileName, block);
}

bool TBackupRestoreThread::ReadDataInfo(const std::string& fileName, bool cut) {
    ClearDataInfo();
    std::string block;
    // A std::system_error counts as a file without a block. The fields are already cleared, so no
    // values of an earlier file remain.
    try {
        if (ReadFileTrailer(fileName, DataInfoMarker, block, cut) <= 0) return false;
    } catch (const std::system_error&) {
        return false;
    }
    // Takes the first line that starts with the key and "=". Matching from the start of the line
    // keeps "SIWAKE=" from hitting "TOTALSIWAKE=". A missing key leaves out unchanged, which means
    // empty or 0 here.
    auto value = [&](const std::string& key, std::string& out) {
        const std::string prefix = key + "=";
        std::size_t start = 0;
        // CR and LF each end a line, so "KISHU=5\r\n" gives "KISHU=5" and then an empty line that
        // matches nothing. If the last line has no line end, end becomes block.size() and start
        // goes one past it, which ends the loop.
        while (start <= block.size()) {
            std::size_t end = block.find_first_of("\r\n", start);
            if (end == std::string::npos) end = block.size();
            std::string_view line(block.data() + start, end - start);
            if (line.starts_with(prefix)) {
                out = std::string(line.substr(prefix.size()));
                return;
            }
            start = end + 1;
        }
    };
    auto number = [&](const std::string& key, std::int32_t& out) {
        std::string s;
        value(key, s);
        out = toIntOr0(s);
    };
    value("SHOUGOU", Shougou);
    value("KISHU", Kishu);
    value("KIMATU", Kimatu);
    number("SIWAKE", Siwake);
    number("TOTALSIWAKE", TotalSiwake);
    value("DATAVARSION", DataVersion);
    number("GASSAN", Gassan);
    number("USEMYNUMBER", UseMyNumber);
    return !Shougou.empty();
}

// Leaves Succeeded alone, so callers set it themselves. A later call replaces the earlier error,
// which is why the general errors are set only while IsError is false.
void TBackupRestoreThread::setError(const char* source, const char* code, const std::string& message,
                                    const std::string& message2) {
    ErrInfo.IsError = true;
    ErrInfo.ErrSource = source;
    ErrInfo.ErrCode = code;
    ErrInfo.ErrMessage = message;
    ErrInfo.ErrMessage2 = message2;
}

// Catches what the step throws on the application's thread, since an exception must not pass
// through Qt's event loop, and throws it again on the worker with its type kept for Execute.
void TBackupRestoreThread::Synchronize(const std::function<void()>& step) {
    std::exception_ptr error;
    auto run = [&] {
        try {
            step();
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app) {
        // The blocking call returns only after run has ended, so run may refer to locals of this
        // function. Called from the application's own thread it would wait for itself forever.
        if (!QMetaObject::invokeMethod(app, run, Qt::BlockingQueuedConnection))
            throw std::runtime_error("処理をユーザーインターフェースで実行できませんでした。");
    } else {
        run();
    }
    if (error) std::rethrow_exception(error);
}

// Chooses the steps and turns their outcome into Succeeded and ErrInfo. An unknown Operation runs
// no step and ends as an error with empty code and texts.
void TBackupRestoreThread::Execute() {
    Succeeded = false;
    ErrInfo = TErrInfomation{};
    bool stopped = false;
    try {
        switch (Operation) {
        case 0:
            // Set before the question, so that an exception in AskMyNumber is already reported as
            // a backup error.
            m_phase = Phase::Backup;
            if (MyNumberCheck) {
                // Without My Number data there is nothing to ask or log. MyNumberAnswer then stays
                // 0 unless the caller set it.
                if (UseMyNumber == 0) MyNumberLog = false;
                if (UseMyNumber == 1) {
                    Synchronize([this] { AskMyNumber(); });
                    if (!Succeeded) {
                        stopped = true;
                        break;
                    }
                    // AskMyNumber used Succeeded to say "go on". It is reset so that only the
                    // backup itself can report success.
                    Succeeded = false;
                }
            }
            Synchronize([this] { BackupDatabase(); });
            break;
        case 1:
            m_phase = Phase::Restore;
            // Unlike a backup, a restore takes this step also when UseMyNumber is 0: the database
            // to be replaced may hold My Number data even if the backup has none.
            if (MyNumberCheck) {
                Synchronize([this] { AskMyNumber(); });
                if (!Succeeded) {
                    stopped = true;
                    break;
                }
                Succeeded = false;
            }
            Synchronize([this] { RestoreDatabase(); });
            break;
        case 2:
            Synchronize([this] { BackupAndRestore(); });
            break;
        case 3:
            Synchronize([this] { RebuildDatabase(); });
            break;
        default:
            break;
        }
        if (!stopped) ErrInfo.IsError = !Succeeded;
    } catch (const std::exception& e) {
        // A step that raised ends the job as failed, with the generic error of its kind and the
        // reason behind it.
        Succeeded = false;
        // The phase decides, not Operation, because operations 2 and 3 can fail in either half.
        const bool backup = m_phase == Phase::Backup;
        std::string reason = e.what();
        // A database error carries its status text, which replaces the plain what().
        if (auto* dbe = dynamic_cast<const db::Error*>(&e)) reason = dbe->statusText();
        setError(backup ? kBackup : kRestore, backup ? "100" : "200", backup ? kBackupFailed : kRestoreFailed,
                 reason.empty() ? std::string(backup ? kBackupStopped : kRestoreStopped)
                                : reason + "\r" + (backup ? kBackupStopped : kRestoreStopped));
    } catch (...) {
        Succeeded = false;
        const bool backup = m_phase == Phase::Backup;
        setError(backup ? kBackup : kRestore, backup ? "100" : "200", backup ? kBackupFailed : kRestoreFailed,
                 backup ? kBackupStopped : kRestoreStopped);
    }
    // Must stay the last write: the release store pairs with the acquire load in IsTerminated, so
    // a caller that sees true also sees the final Succeeded and ErrInfo.
    m_terminated.store(true, std::memory_order_release);
}

// Settles what happens to the My Number data before any file is touched. Succeeded means "go on"
// here; the decision is left in MyNumberAnswer and MyNumberClear for the step that follows.
void TBackupRestoreThread::AskMyNumber() {
    MyNumberAnswer = 0;
    if (Operation == 0) {
        Succeeded = true;
        if (!MyNumberAsk) {
            MyNumberAnswer = 6;  // the My Number information stays in the backup
            return;
        }
        // Only with MyNumberAdm set can the user choose to include the data, and then the password
        // is checked. Otherwise the user is just told that it is left out.
        if (SystemDef.MyNumberAdm != 0) {
            controls::TMessage2InfoRec box;
            controls::InitMessage2InfoRec(3, box);
            box.Buttons = 1 | 2;  // はい, いいえ
            box.Lines[0].Text = "保存データにマイナンバー情報を含めますか？";
            if (controls::ShowMessageBox2(box) == ui::mrYes) {
                MyNumberAnswer = 6;
                TMyNumberIO io;
                io.LoadSettings(HostName, DatabaseFile, "", ProcessName);
                Succeeded = CheckMyNumberPassword(io.Password);
                if (!Succeeded) setError(kBackup, "100", kBackupStopped, "");
            } else {
                // Makes BackupDatabase take the settings out of the source before the backup and
                // put them back afterwards.
                MyNumberClear = true;
            }
        } else {
            controls::TMessage2InfoRec box;
            controls::InitMessage2InfoRec(2, box);
            box.Lines[0].Text = "保存データにマイナンバー情報は含まれません。";
            controls::ShowMessageBox2(box);
            MyNumberClear = true;
        }
    } else if (Operation == 1) {
        Succeeded = true;
        TMyNumberIO io;
        io.LoadSettings(HostName, myNumberTarget(), "", ProcessName);
        // io describes the database to be replaced, the field UseMyNumber the backup. Target 1
        // with backup 0 is refused; backup 1 goes on with answer 7, whatever the target has; 0 and
        // 0 goes on with answer 0.
        if (io.UseMyNumber == 1 && UseMyNumber == 0) {
            Succeeded = false;
            setError(kRestore, "200", "マイナンバー情報を管理しているデータへの復元はおこなえません。", kRestoreStopped);
        } else if (UseMyNumber == 1) {
            MyNumberAnswer = 7;
        }
    }
}

// Works in a fixed order: log entry, settings out, information block, backup, settings back. The
// changes to the source apply to a company database only.
void TBackupRestoreThread::BackupDatabase() {
    m_phase = Phase::Backup;
    const DbKind kind = kindOf(DatabaseFile);
    if (kind == DbKind::Unknown) {
        Succeeded = false;
        setError(kBackup, "101", kNotOurs, kBackupStopped);
        return;
    }
    TMyNumberIO io;
    // Starts unarmed, so a return before the settings were taken out writes nothing back.
    MyNumberRestore putBack(io, HostName, DatabaseFile);
    if (kind == DbKind::Company) {
        // The entry is added before the backup runs, so it is there even if the backup then fails.
        if (MyNumberLog && MyNumberAnswer == 6) {
            TMyNumberLogRec rec;
            io.MakeLog(rec, 6, ProcessName);
            io.AddLogTo(rec, HostName, DatabaseFile);
        }
        if (MyNumberClear) {
            // Set before the block is built below, so that the block says USEMYNUMBER=0 for a
            // backup without the data.
            UseMyNumber = 0;
            // Settings that cannot be taken out would go into the backup: no backup then.
            if (!io.LoadSettings(HostName, DatabaseFile, "MyNumber_Clear", ProcessName + "＞データ保存")) {
                Succeeded = false;
                setError(kBackup, "100", kBackupFailed, kBackupStopped);
                return;
            }
            putBack.arm();
        }
    }

    // The block goes into the new backup before it takes the backup file's name: that name holds
    // the old backup or the whole new one with its block, never one without.
    const std::string block = AppendDataInfo ? DataInfoBlock() : std::string();
    if (TransferKind == 0) {
        if (isRemote(HostName))
            Succeeded = DM->BackupFDB(TProtocol::TCP, HostName, true, BackupFile, DatabaseFile, block);
        else
            Succeeded = DM->BackupFDB(TProtocol::Local, HostName, false, BackupFile, DatabaseFile, block);
    } else if (TransferKind == 1) {
        // Declared before the claim, so it is destroyed after it and the disconnect comes last.
        FileManRelease release;
        if (DM->fnFileManConnected(SystemDef.HostName)) {
            RemoveLeftTransfers(SystemDef.ServerDataDir);
            const TransferClaim claim(SystemDef.OpKey);
            // Refers to the tag inside claim, so claim must live until the transfer is over.
            const std::string& tag = claim.tag();
            transferBackup(TransferServerFile(SystemDef.ServerDataDir, SystemDef.OpKey, tag),
                           TransferContentId(SystemDef.OpKey, tag), block);
        } else
            Succeeded = DM->BackupFDBTool(HostName, true, BackupFile, DatabaseFile, block);
    } else {
        Succeeded = false;
    }
    // Keeps a more exact error, such as 102 from transferBackup, and fills in the general one only
    // where none was set.
    if (!Succeeded && !ErrInfo.IsError) setError(kBackup, "100", kBackupFailed, kBackupStopped);

    // Runs after a failed backup too, since the source must get its settings back either way.
    if (putBack.armed()) {
        putBack.restoreNow();
        // Undoes the 0 set above for the block, so the field describes the source again.
        UseMyNumber = io.UseMyNumber;
    }
}

namespace {

// Runs inside the caller's transaction and leaves the commit to the caller. Deleting an id that
// has no row is no error.
void deleteTransferRow(const std::string& contentId) {
    db::Statement& sql = DM->IBSQLFileMan;
    sql.setSql("DELETE FROM FILETRANS\nWHERE CONTENT_ID=:CONTENT_ID");
    sql.setString("CONTENT_ID", contentId);
    sql.execute();
}

// A transfer that failed after its row was committed takes the row out again: it holds the whole
// backup, in a database every operator shares. Best effort, after the error is known.
void dropTransferRow(const std::string& contentId) {
    try {
        // The failed step's own guard is already gone when a catch block calls this, so the delete
        // needs a transaction of its own.
        db::TransactionGuard guard(DM->IBTransFileMan);
        deleteTransferRow(contentId);
        if (guard.started()) guard.commit();
        else DM->IBTransFileMan.commitRetaining();
    } catch (...) {
    }
}

}  // namespace

// Backs up into a work file on the server, loads that file into a FILETRANS row, fetches the row's
// bytes and writes them to BackupFile here. The outcome is left in Succeeded and ErrInfo.
void TBackupRestoreThread::transferBackup(const std::string& serverFile, const std::string& contentId,
                                          const std::string& block) {
    const std::string serverDir = SystemDef.ServerDataDir;
    if (text::trim(serverDir).empty()) {
        // Without a work folder the server file would land in the server's root folder.
        Succeeded = false;
        setError(kBackup, "102", kTransferFailed, kBackupStopped);
        return;
    }
    if (!DM->DExist(serverDir, 0)) DM->MkDir(serverDir, ConnectMode);
    ServerWorkFile work(serverFile);
    if (!makeServerWorkFile(serverFile)) {
        Succeeded = false;
        setError(kBackup, "102", kTransferFailed, kBackupStopped);
        return;
    }
    work.arm();
    // The block is left out here, with an empty string in its place, and joined to the fetched
    // bytes at the end.
    Succeeded = DM->BackupFDB(protocolFor(HostName), HostName, true, serverFile, DatabaseFile, std::string(),
                              TDM::DirectBackup::InPlace);
    // No error is set here: BackupDatabase adds the general one, and the armed guard removes the
    // work file.
    if (!Succeeded) return;
    std::string content;
    bool found = false;
    try {
        db::TransactionGuard guard(DM->IBTransFileMan);
        db::Statement& sql = DM->IBSQLFileMan;
        deleteTransferRow(contentId);
        sql.setSql("INSERT INTO FILETRANS(CONTENT_ID,CONTENT)\nVALUES(:CONTENT_ID,SP_FILETOBLOB(:FILEPATH))");
        sql.setString("CONTENT_ID", contentId);
        sql.setString("FILEPATH", serverFile);
        sql.execute();
        // From here on the row survives a rollback, so the catch block has to remove it with
        // dropTransferRow.
        DM->IBTransFileMan.commitRetaining();
        cut::Point("transfer.row");

        db::Statement& q = DM->IBQueryFileMan;
        q.setSql("SELECT CONTENT_ID,CONTENT FROM FILETRANS\nWHERE CONTENT_ID=:CONTENT_ID");
        q.setString("CONTENT_ID", contentId);
        q.execute();
        while (q.fetch()) {
            found = true;
            content = q.field("CONTENT").asBytes();
        }
        q.close();

        deleteTransferRow(contentId);
        guard.commit();
    } catch (const std::exception&) {
        // The failure may have come in the middle of the fetch, so the shared query is closed
        // before the row is dropped.
        DM->IBQueryFileMan.close();
        dropTransferRow(contentId);
        Succeeded = false;
        setError(kBackup, "102", kTransferFailed, kBackupStopped);
        return;
    }
    // No row, or an empty one, means no file came over: that is no success. The backup file is
    // written only now, once the transfer is over, so that a transfer that failed leaves none.
    Succeeded = found && !content.empty();
    if (!Succeeded) return;
    try {
        // Only the block is converted to code page 932, the fetched bytes stay as they are. Both
        // go out in one atomic write, and mode 0600 lets only the owner read the file.
        platform::writeFileAtomically(BackupFile, content + text::toCp932(block), 0600);
    } catch (const std::exception&) {
        Succeeded = false;
        setError(kBackup, "102", kTransferFailed, kBackupStopped);
    }
}

// The way back: BackupFile goes into a row, and the server writes that row out as its work file.
// True leaves the file in place for the caller, who must then remove it; false means that the
// error is already set.
bool TBackupRestoreThread::transferRestore(const std::string& serverFile, const std::string& contentId) {
    try {
        const std::string serverDir = SystemDef.ServerDataDir;
        // This text and the one thrown below only lead to the catch block, which reports error 203
        // without them.
        if (text::trim(serverDir).empty()) throw std::runtime_error("no server work folder");
        if (!DM->DExist(serverDir, 0)) DM->MkDir(serverDir, ConnectMode);
        const std::string content = readBytes(BackupFile);
        db::TransactionGuard guard(DM->IBTransFileMan);
        db::Statement& sql = DM->IBSQLFileMan;
        deleteTransferRow(contentId);
        sql.setSql("INSERT INTO FILETRANS(CONTENT_ID,CONTENT)\nVALUES(:CONTENT_ID,:CONTENT)");
        sql.setString("CONTENT_ID", contentId);
        sql.setBytes("CONTENT", content);
        sql.execute();
        DM->IBTransFileMan.commitRetaining();

        db::Statement& q = DM->IBQueryFileMan;
        // The select itself writes the file: the server's function runs for the row with this id
        // and returns a size.
        q.setSql("SELECT CONTENT_ID,SP_BLOBTOFILE(:FILEPATH, CONTENT) AS CONTENT FROM FILETRANS"
                 "\nWHERE CONTENT_ID=:CONTENT_ID");
        q.setString("FILEPATH", serverFile);
        q.setString("CONTENT_ID", contentId);
        q.execute();
        // Stays false without a row or with a different size: for a backup of 4096 bytes the
        // function must return 4096.
        bool written = false;
        while (q.fetch()) written = q.field("CONTENT").asInt64() == static_cast<std::int64_t>(content.size());
        q.close();
        // The server took the path and may have written the work file: a transfer that fails from
        // here takes it away again. On success the restore from it owns the file.
        ServerWorkFile work(serverFile);
        work.arm();
        if (!written) throw std::runtime_error("the backup file was not written on the server");

        deleteTransferRow(contentId);
        guard.commit();
        // Comes after the commit, so a commit that fails still takes the work file away.
        work.disarm();
        return true;
    } catch (const std::exception&) {
        DM->IBQueryFileMan.close();
        dropTransferRow(contentId);
        Succeeded = false;
        setError(kRestore, "203", kTransferFailed, kRestoreStopped);
        return false;
    }
}

// Refuses unknown files and databases in use before anything is replaced, then restores by the way
// TransferKind names. The My Number log is carried across the restore by loading it before and
// merging it after.
void TBackupRestoreThread::RestoreDatabase() {
    m_phase = Phase::Restore;
    const DbKind kind = kindOf(DatabaseFile);
    if (kind == DbKind::Unknown) {
        Succeeded = false;
        setError(kRestore, "201", kNotOurs, kRestoreStopped);
        return;
    }
    const std::string folder = fs::path(DatabaseFile).parent_path().string();
    if (DM->AccDatInConnection(kind == DbKind::System ? 0 : 1, HostName, true, folder)) {
        Succeeded = false;
        setError(kRestore, "202", "このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。",
                 kRestoreStopped);
        return;
    }
    TMyNumberIO io;
    // Must come before the restore, which may replace the very database that holds this log.
    if (kind == DbKind::Company && MyNumberAnswer == 7) io.LoadLogOf(HostName, myNumberTarget());

    if (TransferKind == 0) {
        Succeeded = DM->RestoreFDB(protocolFor(HostName), HostName, RestoreWithIndexes, BackupFile, DatabaseFile);
    } else if (TransferKind == 1) {
        FileManRelease release;
        if (DM->fnFileManConnected(SystemDef.HostName)) {
            RemoveLeftTransfers(SystemDef.ServerDataDir);
            const TransferClaim claim(SystemDef.OpKey);
            const std::string& tag = claim.tag();
            const std::string serverFile = TransferServerFile(SystemDef.ServerDataDir, SystemDef.OpKey, tag);
            // Armed only once transferRestore has returned true. Until then that method's own
            // guard looks after the file, and this one removes it after the restore, whether that
            // worked or not.
            ServerWorkFile work(serverFile);
            if (transferRestore(serverFile, TransferContentId(SystemDef.OpKey, tag))) {
                work.arm();
                Succeeded = DM->RestoreFDB(protocolFor(HostName), HostName, RestoreWithIndexes, serverFile, DatabaseFile);
            }
        } else {
            Succeeded = DM->RestoreFDBTool(HostName, RestoreWithIndexes, BackupFile, DatabaseFile, ReplaceDatabase);
        }
    } else {
        Succeeded = false;
    }
    if (!Succeeded && !ErrInfo.IsError) setError(kRestore, "200", kRestoreFailed, kRestoreStopped);

    if (kind == DbKind::Company && Succeeded && MyNumberAnswer == 7) {
        if (ProcessName.empty()) ProcessName = applicationTitle();
        if (MyNumberLog) {
            // Added after the restore, because an entry written earlier would be lost with the
            // replaced contents.
            TMyNumberLogRec rec;
            io.MakeLog(rec, 7, ProcessName);
            io.AddLogTo(rec, HostName, DatabaseFile);
        }
        io.MergeLog(HostName, DatabaseFile);
    }
}

// The backup half of operations 2 and 3: no My Number handling, no information block and no check
// of the file's name. TransferKind 1 goes straight to the tool, without a FILETRANS row.
bool TBackupRestoreThread::plainBackup() {
    m_phase = Phase::Backup;
    if (TransferKind == 0) {
        if (isRemote(HostName)) return DM->BackupFDB(TProtocol::TCP, HostName, true, BackupFile, DatabaseFile);
        return DM->BackupFDB(TProtocol::Local, HostName, false, BackupFile, DatabaseFile);
    }
    if (TransferKind == 1) return DM->BackupFDBTool(HostName, true, BackupFile, DatabaseFile);
    return false;
}

// Takes the target as an argument because a copy and a rebuild restore into different files. It
// does not ask whether the target is in use.
bool TBackupRestoreThread::plainRestore(const std::string& target) {
    m_phase = Phase::Restore;
    if (TransferKind == 0) return DM->RestoreFDB(protocolFor(HostName), HostName, RestoreWithIndexes, BackupFile, target);
    if (TransferKind == 1) return DM->RestoreFDBTool(HostName, RestoreWithIndexes, BackupFile, target);
    return false;
}

void TBackupRestoreThread::BackupAndRestore() {
    Succeeded = plainBackup();
    // The restore reads the BackupFile just written, so it must not run after a failed backup: the
    // target would be replaced from a missing or old file.
    if (Succeeded) Succeeded = plainRestore(RestoreFile);
}

void TBackupRestoreThread::RebuildDatabase() {
    // Overwrites the caller's RestoreFile with the source itself. DatabaseFile is thus replaced
    // from its own backup, and only once that backup has succeeded.
    RestoreFile = DatabaseFile;
    BackupAndRestore();
}
