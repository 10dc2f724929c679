#pragma once
// TBackupRestoreThread: one backup or restore job on a company database (or the system
// database): 0 backup, 1 restore, 2 backup then restore into RestoreFile (copying a data set),
// 3 backup then restore over DatabaseFile (rebuilding it). Around the data module's backup and
// restore it adds the My Number question and password check, the My Number log entries, the
// transfer of backup files through the file-manager database (FILETRANS) and the information
// block appended to backup files.
//
// The worker thread only sequences the steps: each step runs on the user-interface thread (a
// blocking queued call onto the application object) while the caller, on that thread, polls:
//
//   TBackupRestoreThread t;            // created suspended
//   t.Operation = 0; t.BackupFile = ...; ...
//   t.Resume();
//   while (!t.IsTerminated()) WaitWithMessages(300);   // 500 while copying a data set
//   if (!t.Succeeded) show(t.ErrInfo);
//
// (RunAndWait does the last three lines.) All database work, dialogs and messages happen on the
// user-interface thread; a caller that waits without processing events never sees the end.
// Without an application object the steps run on the worker itself. One object runs one job.
//
// Hosts: an empty host or "127.0.0.1" is this computer; the services then work locally (the
// embedded engine), as the data module names local databases.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <thread>

struct TErrInfomation {
    bool IsError = false;
    std::string ErrSource;    // "BackupDatabase" or "RestoreDatabase"
    std::string ErrCode;      // three digits
    std::string ErrMessage;
    std::string ErrMessage2;  // may be empty
};

class TBackupRestoreThread {
public:
    // Every caller creates it suspended; the argument is kept for the callers' form.
    explicit TBackupRestoreThread(bool createSuspended = true);
    // Waits for the worker (processing events meanwhile) when it is still running.
    ~TBackupRestoreThread();
    TBackupRestoreThread(const TBackupRestoreThread&) = delete;
    TBackupRestoreThread& operator=(const TBackupRestoreThread&) = delete;

    // ---- Set by the caller before Resume ----
    std::int32_t Operation = 0;      // 0 backup, 1 restore, 2 backup + restore, 3 rebuild
    std::uint8_t TransferKind = 0;   // 0 the services on the files; 1 through the file manager
    bool MyNumberCheck = true;
    std::string HostName;
    std::string DatabaseFile;
    // The database a restore replaces when DatabaseFile is a staging file that takes its place
    // only after the restore: its My Number use refuses the restore and its log is kept. Empty:
    // DatabaseFile itself.
    std::string MyNumberTarget;
    std::string RestoreFile;
    std::string BackupFile;
    bool RestoreWithIndexes = false;  // the plain form of every restore
    // A restore puts the backup back over the database it was taken from (also with gbak, which
    // otherwise refuses an existing database).
    bool ReplaceDatabase = false;
    bool AppendDataInfo = false;
    bool MyNumberAsk = false;
    bool MyNumberLog = false;
    std::string ProcessName;         // the application title unless set

    // The information block.
    std::string Shougou, Kishu, Kimatu;
    std::int32_t Siwake = 0;
    std::int32_t TotalSiwake = 0;
    std::string DataVersion;
    std::int32_t Gassan = 0;
    std::int32_t UseMyNumber = 0;    // also decides the My Number step

    // ---- Results (read after IsTerminated) ----
    bool Succeeded = false;
    TErrInfomation ErrInfo;
    bool MyNumberClear = false;
    std::int32_t MyNumberAnswer = 0;  // 0 none, 6 backup with My Number, 7 restore with My Number

    // Starts the job (once).
    void Resume();
    // True once the job has ended (also after an exception).
    bool IsTerminated() const { return m_terminated.load(std::memory_order_acquire); }
    // Resume, then WaitWithMessages(pollMs) until IsTerminated; returns Succeeded.
    bool RunAndWait(int pollMs = 300);

    void ClearDataInfo();
    // Appends the information block to the file; nothing when Shougou is empty. Throws when the
    // file cannot be written or the block would not fit the 512 bytes it is read back from.
    void WriteDataInfo(const std::string& fileName) const;
    // Reads the block at the end of the file into the fields (cleared first); with cut the file
    // is cut back to the bytes before the marker. True when Shougou is not empty. A file without
    // the block gives false, empty fields and stays as it is.
    bool ReadDataInfo(const std::string& fileName, bool cut);

    // The block as WriteDataInfo appends it (CR LF lines, UTF-8 here).
    std::string DataInfoText() const;
    // The block a backup carries: DataInfoText, or empty when Shougou is empty. Throws when it
    // would not fit the 512 bytes it is read back from.
    std::string DataInfoBlock() const;
    static constexpr const char* DataInfoMarker = "## MorvaneZone";

private:
    enum class Phase { Backup, Restore };

    void Execute();
    void Synchronize(const std::function<void()>& step);
    void AskMyNumber();
    void BackupDatabase();
    void RestoreDatabase();
    void BackupAndRestore();
    void RebuildDatabase();
    bool plainBackup();
    bool plainRestore(const std::string& target);
    void transferBackup(const std::string& serverFile, const std::string& contentId, const std::string& block);
    bool transferRestore(const std::string& serverFile, const std::string& contentId);
    void setError(const char* source, const char* code, const std::string& message, const std::string& message2);
    const std::string& myNumberTarget() const { return MyNumberTarget.empty() ? DatabaseFile : MyNumberTarget; }

    std::thread m_worker;
    std::atomic<bool> m_terminated{false};
    bool m_started = false;
    Phase m_phase = Phase::Backup;
};

// The server file and the content id of one file-manager transfer, for an operator key and the
// transfer's own tag: serverDir + "/" + "vqacc." + key + "." + tag, and "VQZ_" + key + "_" + tag.
// Each save and restore draws a tag of its own (NewTransferTag: 16 hexadecimal digits), so that
// two copies of one operator never write one work file or one transfer row.
std::string NewTransferTag();
std::string TransferServerFile(const std::string& serverDir, std::int32_t opKey, const std::string& tag);
std::string TransferContentId(std::int32_t opKey, const std::string& tag);
