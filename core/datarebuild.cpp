/*
 * Rebuilds a company database by backing it up and restoring it over itself, with a working copy
 * as the way back. RebuildDataSetDatabase clears stale temporary files, makes the copy, runs the
 * thread and waits for it, and copies back where needed. The copy must be complete before the
 * thread starts, and the work files are deleted last, since the working copy is the source of
 * every copy back.
 */
#include "core/datarebuild.h"

#include "core/accrecord.h"
#include "core/backuprestorethread.h"
#include "core/datamodule.h"
#include "core/messages.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string withExtension(const std::string& path, const char* extension) {
    return fs::path(path).replace_extension(extension).string();
}

// Only a regular file is removed, and the error-code overloads keep a failed test or delete from
// throwing.
void removeLocal(const fs::path& p) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) fs::remove(p, ec);
}

// Deletes a work file of the rebuild when it exists (quietly: it may never have been made).
void removeWorkFile(const std::string& path) {
    if (ConnectMode == 0) {
        removeLocal(path);
        return;
    }
    if (DM->FExist(path, ConnectMode)) DM->FDel(path, ConnectMode, false);
}

}  // namespace

bool RebuildDataSetDatabase(const TDataRebuildRequest& request) {
    const std::string tempDir = SystemDef.TempDir;
    // Without a temporary folder the step is skipped: a bare file name would resolve against the
    // current directory.
    for (const std::string& name : {DataBackupFile, DataFile, DataIniFile})
        if (!tempDir.empty()) removeLocal(fs::path(tempDir) / name);

    const std::string database = request.DataFolder + "/" + DataFile;
    const std::string workCopy =
        request.OnTemporaryCopy ? tempDir + "/" + DataFile : withExtension(database, ".fd_");
    const bool serverMode = ConnectMode == 1 || ConnectMode == 2;
    const std::string backupFile = withExtension((serverMode ? request.DataFolder : tempDir) + "/" + DataBackupFile, ".fb_");
    // The backup service's own temporary file beside the database it backs up.
    const std::string serviceTemp =
        withExtension(fs::path(request.OnTemporaryCopy ? workCopy : database).parent_path().string() + "/" +
                          std::string(AccBackupFile),
                      ".fb_");

    bool result = false;
    bool copied = false;
    try {
        if (!DM->FCopy(database, workCopy, ConnectMode)) {
            ui::showInformation("データ再構築の前処理（会計データのコピー）に失敗しました。");
        } else {
            // Set only once FCopy has succeeded, so the handler below does not put an incomplete
            // copy over the database.
            copied = true;
            TBackupRestoreThread thread(true);
            thread.Operation = 3;
            thread.TransferKind = 0;
            thread.HostName = SystemDef.HostName;
            thread.DatabaseFile = request.OnTemporaryCopy ? workCopy : database;
            thread.BackupFile = backupFile;
            thread.RestoreWithIndexes = true;
            result = thread.RunAndWait(request.PollMs);
            // On a temporary copy the original stays untouched until here, so success also depends
            // on this copy.
            if (result && request.OnTemporaryCopy) result = DM->FCopy(workCopy, database, ConnectMode);
            // A restore that broke off may have left the database unusable: the copy is the
            // data set as it was.
            if (!result && !request.OnTemporaryCopy) DM->FCopy(workCopy, database, ConnectMode);
        }
    } catch (const std::exception&) {
        result = false;
        ui::showInformation("データ再構築の処理に失敗しました。");
        if (copied) DM->FCopy(workCopy, database, ConnectMode);
    }
    removeWorkFile(workCopy);
    removeWorkFile(backupFile);
    // Both names may come out the same; the file has then been dealt with already.
    if (serviceTemp != backupFile) removeWorkFile(serviceTemp);
    return result;
}
