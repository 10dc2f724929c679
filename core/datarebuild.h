#pragma once
// The file work of rebuilding a company data set in place (a backup restored over the same
// database file), for the data-set detail dialog's F7. The dialog keeps what belongs to it: the
// in-use test and the question before, the progress dialog, the lock of the data-list row in
// the server modes around the call, and after a success the data folder's status 1, the message
// "データの再構築は適正に行われました。" and its rebuilt flag.
#include <string>

struct TDataRebuildRequest {
    std::string DataFolder;     // the data set's folder (DataFile in it is rebuilt)
    bool OnTemporaryCopy = false;  // shared-list mode with a rebuild offered: work on a copy in
                                   // the temporary folder, copied back at the end
    int PollMs = 300;           // the wait while the backup-and-restore thread runs
};

// 1. Deletes stale files named DataBackupFile, DataFile or DataIniFile in SystemDef.TempDir.
// 2. Copies the database to the working copy (the database with the extension ".fd_", or
//    DataFile in the temporary folder on a temporary copy; TDM::FCopy in ConnectMode); a failed
//    copy shows "データ再構築の前処理（会計データのコピー）に失敗しました。" and answers false.
// 3. Runs the backup-and-restore thread, operation 3 with the database services, on
//    SystemDef.HostName: the database (or the temporary copy) is backed up to DataBackupFile
//    with the extension ".fb_" in the temporary folder (in ConnectMode 1 and 2 in the data
//    folder) and restored over itself with its indexes active.
// 4. On a temporary copy, copies it back over the database.
// 5. When the thread or a step failed, the working copy is copied back over the database, so
//    that a restore that broke off never leaves the data set damaged; an exception also shows
//    "データ再構築の処理に失敗しました。".
// 6. Always deletes the working copy and the backup file (and a backup's temporary file left in
//    the data folder). True when the database was rebuilt.
bool RebuildDataSetDatabase(const TDataRebuildRequest& request);
