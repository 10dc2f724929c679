#pragma once
// TDbUpdateRunner: the work of the update dialog without its widgets. It holds both step lists,
// finds the steps newer than a database's version (PrepareUpdate, UpdateNeeded), and runs them
// after a safety backup that is restored when a step fails (Execute, RunUpdate). The dialog
// TDbUpdateBox shows its state through IDbUpdateView; the data-selection screen only asks it
// whether a data set needs an update.
#include "core/backuprestorethread.h"
#include "dbupdate/updateclaim.h"
#include "dbupdate/updatestep.h"

#include <cstdint>
#include <optional>
#include <string>

// What the dialog shows while a run goes on. Every call comes on the user-interface thread.
class IDbUpdateView {
public:
    virtual ~IDbUpdateView() = default;
    // The pending steps: row i is step FirstPending + i.
    virtual void ShowPendingSteps() {}
    virtual void ShowProgressPanel(int steps) { (void)steps; }
    virtual void HideProgressPanel() {}
    // status "完了" (image 0), "失敗" or "ﾌｧｲﾙ不足" (image 1).
    virtual void SetRowStatus(int row, const std::string& status, int image) { (void)row; (void)status; (void)image; }
    virtual void StepProgress() {}
    // The animated progress dialog of the backup and the restore.
    virtual void ShowBusy(const std::string& caption, const std::string& info) { (void)caption; (void)info; }
    virtual void CloseBusy() {}
};

class TDbUpdateRunner {
public:
    // Fills both step lists (nothing is read from a database).
    TDbUpdateRunner();
    // Other step lists (tests).
    void SetStepLists(TArrayDbUpdateListRec systemSteps, TArrayDbUpdateListRec companySteps);

    // kind 0 system database, 1 company database; versionText "major.minor.release", empty to
    // read the version from the database.
    void PrepareUpdate(int kind, const std::string& versionText);
    bool UpdateNeeded() const { return m_updateNeeded; }

    // The OK button's work after PrepareUpdate: refusal while others use the database, the run,
    // the failure box, the reconnection. ui::mrOk when the update succeeded, else ui::mrRetry.
    int Execute(IDbUpdateView* view);
    // 1 every pending step succeeded; 0 a step failed (and the backup, if one was taken, was
    // restored); -1 nothing ran, or the backup or the restore failed.
    int RunUpdate(IDbUpdateView* view);

    // The operators signed on in the operator's group but the operator himself, one
    // "[ %.4d ]:  %s" line each ended by "\r".
    std::string GetLogonUserText();

    const TArrayDbUpdateListRec& Steps() const { return DbKind == 0 ? m_systemSteps : m_companySteps; }

    // ---- State ----
    std::uint8_t DbKind = 0;
    bool UpdateSucceeded = false;
    TDbVersion CurrentVersion;
    TDbVersion LatestVersion;
    std::int32_t FirstPending = -1;
    std::int32_t LastPending = -1;
    std::int32_t BackupWeight = 0;
    std::string BackupFilePath;
    // The safety backup kept (renamed with a time stamp) because the restore failed; empty else.
    std::string KeptBackupPath;
    // This run found the mark of an earlier run that did not end (see RunMarkFile).
    bool FoundInterruptedRun = false;
    // The data were put back from the safety backup (after a failed step or an interrupted run).
    bool DataRestored = false;
    // The run was refused because another run of the database lives (LastErrorInfo says whose).
    bool RefusedAsRunning = false;
    // What made the failed step fail ("Ver x.y.z: " and isql's error), for the failure box.
    std::string StepFailureCause;
    TErrInfomation LastErrorInfo;
    bool Running = false;

    // The mark of a run under way beside a database file: made before the safety backup, cleared
    // only after the last step or after a whole restore. A run that finds it starts no update:
    // while the run that made it lives, the database is in use (dbupdate::UpdateClaim).
    static std::string RunMarkFile(const std::string& databaseFile);

private:
    struct RunMark {
        std::string Database, Backup, Computer, Started, Phase;  // Phase "backup" or "steps"
        bool Beside = true;  // the mark beside the database was written too
    };
    static std::optional<RunMark> ReadMark(const std::string& path);
    static void WriteMark(const std::string& path, const RunMark& mark);
    std::string CompanionMarkFile() const;
    void SetMarks(RunMark mark);
    std::optional<RunMark> StandingMark(const std::string& databaseFile) const;
    void ClearMarks(const std::string& databaseFile);
    bool BackupHeldByOtherRun(const std::string& databaseFile, std::string& owner) const;
    void RemoveStaleBackup(const std::string& databaseFile);
    int ResolveInterruptedRun(const RunMark& mark, const std::string& databaseFile, IDbUpdateView* view);
    void SetDbVersion();
    bool ClaimRun(const std::string& databaseFile);
    bool RunThread(int operation, const std::string& databaseFile);
    bool RestoreSafetyBackup(const std::string& databaseFile, IDbUpdateView* view);
    void KeepBackup(const std::string& databaseFile);

    TArrayDbUpdateListRec m_systemSteps;
    TArrayDbUpdateListRec m_companySteps;
    bool m_updateNeeded = false;
    dbupdate::UpdateClaim m_claim;
};
