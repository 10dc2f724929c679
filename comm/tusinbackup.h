#pragma once
// The backup and restore steps that every transfer of the communication screen shares: the
// backup of the data set being sent into the send folder, with the information block that
// describes it, and the restore of a received backup after it was checked against the data set
// it replaces. Both run through the backup-and-restore thread and mark the data folder's status
// while they work.
//
// A received copy is worked on in a private folder (mode 0700) below the work area, removed after
// every run; a restore over a data set goes to a staging folder inside the data folder first and replaces it
// only after the restore succeeded, so that a failed or refused restore leaves it as it was.
#include "comm/tusinrun.h"

#include <string>

// TDataInfomation.SetDataStatus of the run's information service.
void SetFolderStatus(TTusinRun& run, const std::string& folder, int status);

// Backs the run's data set up into SendFolder()/BackupFileName with its information block.
// False after the thread's message (and, with showError, the closing message).
bool BackupData(TTusinRun& run, bool showError);

// Restores ReceiveFolderOfRun()/BackupFileName over the run's data set (the work area for the
// cash-book types 4, 6 and 10, the receive area for 22) after the checks. True when restored.
bool RestoreData(TTusinRun& run, bool showError);

// The folder inside a data folder where a restore writes the database before it replaces the
// data folder's own.
std::string RestoreStagingFolder(const std::string& folder);

// A folder of one run only ("tusin-" and six characters below parent), readable by this user
// only, removed with everything in it when the run ends. The run holds a lock on it while it
// lives, so that a folder a killed run left (unlocked) is told from one in use: each new folder
// first removes what killed runs left in parent, and nothing else.
class PrivateWorkFolder {
public:
    explicit PrivateWorkFolder(const std::string& parent);
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder&) = delete;
    PrivateWorkFolder& operator=(const PrivateWorkFolder&) = delete;
    bool ok() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

// Removes the work folders below parent that no running run holds (and that are this user's).
void RemoveLeftWorkFolders(const std::string& parent);

// A fixed work folder of the transfers (the send folder, the receive folder, the analysis
// export's folder), held by the runs that write into it while they run: each holds a shared lock
// on the folder. A folder that no run holds has only what killed runs left in it, and that goes
// when the next run starts (RemoveLeftWork). The folder must exist; a file system without locks
// works unheld (and removes nothing).
class HeldWorkFolder {
public:
    // Removes what killed runs left in folder, then holds it.
    explicit HeldWorkFolder(const std::string& folder);
    ~HeldWorkFolder();
    HeldWorkFolder(const HeldWorkFolder&) = delete;
    HeldWorkFolder& operator=(const HeldWorkFolder&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Removes the files in folder (a folder of this user's) unless a running run holds it. True when
// the folder was free.
bool RemoveLeftWork(const std::string& folder);

// The folder below the work area where the analysis export writes its dump and zip.
inline constexpr const char* kAnalysisWorkFolderName = "ZelmarTesmirun_Sql";

// The start of a send, a receive or an analysis export: what killed runs of any of them left goes
// (the files of the send, receive and export folders that no run holds, and the private work
// folders of the work area that no run holds).
void RemoveLeftTransferWork();
