#include "comm/tusinbackup.h"

#include "comm/tusinchecks.h"
#include "comm/tusincloudline.h"
#include "comm/tusindatalist.h"
#include "core/accrecord.h"
#include "core/backuprestorethread.h"
#include "core/cutpoint.h"
#include "core/datamodule.h"
#include "core/datetext.h"
#include "core/heldmarks.h"
#include "core/messages.h"
#include "core/sysfolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kRelayDataVersion = "0.0.0";  // the relay transfers carry no data version

void showThreadFailure(const TBackupRestoreThread& t) {
    TusinMessageYes(ui::MsgKind::Warning, t.ErrInfo.ErrMessage + "\r" + t.ErrInfo.ErrMessage2);
}

void removeLocal(const std::string& file) {
    if (DM->FExist(file, 0)) DM->FDel(file, 0, false);
}

constexpr std::string_view kWorkFolderPrefix = "tusin-";
constexpr std::size_t kWorkFolderRandom = 6;  // what mkdtemp puts in place of "XXXXXX"

bool isWorkFolderName(std::string_view name) {
    if (name.size() != kWorkFolderPrefix.size() + kWorkFolderRandom || !name.starts_with(kWorkFolderPrefix)) return false;
    for (char c : name.substr(kWorkFolderPrefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

void RemoveLeftWorkFolders(const std::string& parent) {
    DIR* d = ::opendir(parent.c_str());
    if (!d) return;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (!isWorkFolderName(e->d_name)) continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Only this user's folders, and only while no run holds them: the lock is taken and kept
        // until the folder is gone, so that no run can take it up meanwhile.
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && held.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, now)) {
            std::error_code ec;
            fs::remove_all(fs::path(parent) / e->d_name, ec);
        }
        ::close(fd);
    }
    ::closedir(d);
}

bool RemoveLeftWork(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Only this user's folder, and only while no run holds it: the lock is kept until its files
    // are gone, so that no run starts writing meanwhile.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    if (DIR* d = ::fdopendir(::dup(fd))) {
        const int dfd = ::dirfd(d);
        while (const dirent* e = ::readdir(d)) {
            struct stat entry {};
            if (::fstatat(dfd, e->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(entry.st_mode)) continue;
            ::unlinkat(dfd, e->d_name, 0);
        }
        ::closedir(d);
    }
    ::close(fd);
    return true;
}

HeldWorkFolder::HeldWorkFolder(const std::string& folder) {
    RemoveLeftWork(folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // A clean-up of another run holds the folder for a moment only; one that does not let go (a
    // stopped process) leaves this run unheld rather than waiting for good.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EWOULDBLOCK) break;
        ::usleep(10000);
    }
    ::close(fd);
}

HeldWorkFolder::~HeldWorkFolder() {
    if (m_fd >= 0) ::close(m_fd);
}

void RemoveLeftTransferWork() {
    // Without its folders set (a run before the start-up set them) there is nothing of ours.
    if (!SystemDef.WinTempDir.empty()) {
        RemoveLeftWork(TTusinRun::SendFolder());
        RemoveLeftWork(TTusinRun::ReceiveFolderOfRun());
    }
    if (!SystemDef.TempDir.empty()) {
        RemoveLeftWork(TTusinRun::WorkArea() + "/" + kAnalysisWorkFolderName);
        RemoveLeftWorkFolders(TTusinRun::WorkArea());
    }
}

PrivateWorkFolder::PrivateWorkFolder(const std::string& parent) {
    ForceFolder(parent);
    RemoveLeftWorkFolders(parent);
    // The folder is locked before it counts as in use; one that a clean-up took in between (it
    // is gone, or its lock is held) is given up for a new name. A file system without locks
    // works unlocked (and its clean-ups remove nothing, since they cannot lock either).
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = parent + "/" + std::string(kWorkFolderPrefix) + "XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ::rmdir(pattern.c_str());
            continue;
        }
        const bool mine = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        struct stat held {}, now {};
        if (mine && ::fstat(fd, &held) == 0 && ::lstat(pattern.c_str(), &now) == 0 && sameFile(held, now)) {
            ::fchmod(fd, 0700);
            m_path = pattern;
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

PrivateWorkFolder::~PrivateWorkFolder() {
    if (m_path.empty()) return;
    // Removed while still locked, so that no clean-up takes it meanwhile.
    std::error_code ec;
    fs::remove_all(m_path, ec);
    ::close(m_fd);
}

std::string RestoreStagingFolder(const std::string& folder) { return folder + "/.restoring"; }

void SetFolderStatus(TTusinRun& run, const std::string& folder, int status) {
    run.DataInfo.SetDataStatus(folder, static_cast<std::uint8_t>(status));
}

bool BackupData(TTusinRun& run, bool showError) {
    run.DataInfo.ConnectKind = ConnectMode;
    const std::string target = run.TargetFolder();
    bool succeeded = false;
    // The mark "保存中" is this backup's until the status is back to 1.
    heldmarks::Scope saving(target);
    // The journal counts read below run in the company transaction; it is ended here when it was
    // started here.
    std::unique_ptr<db::TransactionGuard> guard;
    try {
        if (DM->IBDatabaseDAT.isConnected()) guard = std::make_unique<db::TransactionGuard>(DM->IBTransactionDAT);
        SetFolderStatus(run, target, 4);
        cut::Point("send.saving");
        TBackupRestoreThread t;
        t.Operation = 0;
        t.TransferKind = ConnectMode != 0 ? 1 : 0;
        t.HostName = SystemDef.HostName;
        t.DatabaseFile = target + "/" + DataFile;
        t.BackupFile = TTusinRun::SendFolder() + "/" + run.BackupFileName;
        t.RestoreWithIndexes = true;
        t.ClearDataInfo();
        t.AppendDataInfo = true;
        t.Shougou = AccInf.SHOUGOU;
        t.Kishu = AccInf.KISHU.toString();
        t.Kimatu = AccInf.KIMATU.toString();
        t.Siwake = DM->GetYukouSiwakeCount("");
        t.TotalSiwake = DM->GetSiwakeTotalCount("");
        if (guard) guard->commit();
        t.DataVersion = run.SyoriType == 20 ? std::to_string(run.CloudDataVersion[0]) + "." +
                                                  std::to_string(run.CloudDataVersion[1]) + "." +
                                                  std::to_string(run.CloudDataVersion[2])
                                            : std::string(kRelayDataVersion);
        t.Gassan = AccInf.GassanKbn;
        t.UseMyNumber = AccInf.MyNumberUse;
        t.MyNumberAsk = false;
        t.MyNumberLog = true;
        t.ProcessName = run.SyoriType == 20 ? "クラウドシェア送信" : "データ送信";
        succeeded = t.RunAndWait(300);
        if (!succeeded) showThreadFailure(t);
    } catch (const std::exception& e) {
        if (guard) guard->rollback();
        ui::showError(e.what());
        succeeded = false;
    }
    if (guard) guard->commit();
    if (run.SyoriType == 1 && run.SetTopmost) run.SetTopmost(false);
    SetFolderStatus(run, target, 1);
    if (run.SyoriType == 1 && run.ShowScreen) run.ShowScreen();
    if (!succeeded && showError)
        TusinMessageYes(ui::MsgKind::Error, "データの保存に失敗しました。\r保存処理を中止しました。");
    return succeeded;
}

namespace {

bool restoreSteps(TTusinRun& run, const std::string& target, const std::string& restoreFolder, bool& started) {
    const int type = run.SyoriType;
    const std::string backupName = run.BackupFileName;
    const std::string received = TTusinRun::ReceiveFolderOfRun() + "/" + backupName;
    if (!DM->FExist(received, 0)) {
        TusinMessageYes(ui::MsgKind::Information,
                        "この場所には、バックアップファイル(" + backupName + ")がありませんでした。\r");
        return false;
    }
    started = true;
    const std::string work = TTusinRun::WorkArea();
    removeLocal(work + "/" + backupName);
    removeLocal(work + "/" + DataFile);
    removeLocal(work + "/" + DataIniFile);

    PrivateWorkFolder scratch(work);
    std::error_code ec;
    const std::string workCopy = scratch.path() + "/" + backupName;
    if (!scratch.ok() || !fs::copy_file(received, workCopy, fs::copy_options::overwrite_existing, ec) || ec) {
        TusinMessageYes(ui::MsgKind::Information, "ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。");
        return false;
    }
    ::chmod(workCopy.c_str(), 0600);

    TBackupRestoreThread block;
    bool hasBlock = false;
    if (type != 22) hasBlock = block.ReadDataInfo(workCopy, true);

    // A scratch restore of the copy in the work folder, for what no information block tells.
    auto restoreScratch = [&] {
        TBackupRestoreThread t;
        t.Operation = 1;
        t.TransferKind = 0;
        t.MyNumberCheck = false;
        t.HostName = "127.0.0.1";
        t.DatabaseFile = scratch.path() + "/" + DataFile;
        t.BackupFile = workCopy;
        t.RestoreWithIndexes = false;
        if (t.RunAndWait(300)) return true;
        showThreadFailure(t);
        return false;
    };
    if (type != 22 && DM->FExist(target + "/" + DataFile, ConnectMode)) {
        if (run.ProgressLabel) run.ProgressLabel("照合チェック中、しばらくお待ちください…");
        if (!hasBlock) {
            if (!restoreScratch()) return false;
            if (!VerifyRestoreByFolder(run, "復元", "127.0.0.1", target, scratch.path())) return false;
        } else if (type == 2 || type == 21) {
            TDataInfomationRec info;
            TDataInfomation::ClearDataInfoRec(info);
            info.Shougou = block.Shougou;
            info.Kishu = block.Kishu;
            info.Kimatu = block.Kimatu;
            info.Siwake = block.Siwake;
            info.TotalSiwake = block.TotalSiwake;
            info.VerText = block.DataVersion;
            info.UseMyNumber = block.UseMyNumber;
            const std::string refusal = GassanRefusalText(AccInf.GassanKbn, block.Gassan);
            if (!refusal.empty()) {
                TusinMessageYes(ui::MsgKind::Warning, refusal);
                return false;
            }
            // The block tells neither the data kind nor (from a relay send) the version: they are
            // read from a scratch restore, as for a copy without a block. The data set itself is
            // not touched before the answer.
            if (!restoreScratch()) return false;
            ReadKindAndVersion(scratch.path() + "/" + DataFile, info);
            if (!VerifyRestoreByInfo(run, "復元", info, target)) return false;
        }
    }

    if (type == 22) {
        if (DM->DExist(restoreFolder, 0)) DM->RmDir(restoreFolder, 0, false);
        DM->MkDir(restoreFolder, 0);
    }

    if (run.ProgressLabel) run.ProgressLabel("復元中、しばらくお待ちください…");
    if (!DM->DExist(restoreFolder, ConnectMode)) DM->MkDir(restoreFolder, ConnectMode);
    SetFolderStatus(run, restoreFolder, 5);
    cut::Point("receive.restoring");
    TBackupRestoreThread t;
    t.Operation = 1;
    t.MyNumberAsk = false;
    t.MyNumberLog = true;
    t.ProcessName = type >= 20 ? "クラウドシェア受信" : "データ受信";
    t.UseMyNumber = hasBlock ? block.UseMyNumber : 0;
    t.TransferKind = ConnectMode != 0 ? 1 : 0;
    std::string finalFile, staging;
    if (type == 4 || type == 6 || type == 10 || type == 22) {
        t.HostName = "127.0.0.1";
        if (type == 4 && DM->fnFileManConnected(SystemDef.HostName)) {
            t.TransferKind = 0;
            DM->IBFileMan.disconnect();
        }
        t.DatabaseFile = type == 22 ? work + "/receive/" + DataFile : work + "/" + DataFile;
    } else {
        t.HostName = SystemDef.HostName;
        finalFile = target + "/" + DataFile;
        // The thread asks about the staging folder's database; the one in use is the target's.
        if (DM->AccDatInConnection(1, SystemDef.HostName, true, target)) {
            TusinMessageYes(ui::MsgKind::Warning,
                            "このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。\rデータベースの復元処理を中止しました。");
            return false;
        }
        staging = RestoreStagingFolder(target);
        if (DM->DExist(staging, ConnectMode)) DM->RmDir(staging, ConnectMode, false);
        DM->MkDir(staging, ConnectMode);
        t.DatabaseFile = staging + "/" + DataFile;
        t.MyNumberTarget = finalFile;
    }
    t.BackupFile = workCopy;
    t.RestoreWithIndexes = true;
    const bool restored = t.RunAndWait(300);
    const bool replaced = restored && (finalFile.empty() || DM->FMove(t.DatabaseFile, finalFile, ConnectMode));
    if (!staging.empty()) DM->RmDir(staging, ConnectMode, false);
    if (!restored) {
        showThreadFailure(t);
        return false;
    }
    if (!replaced) {
        TusinMessageYes(ui::MsgKind::Warning, "復元したデータで現在のデータを置き換えられませんでした。\r" + finalFile);
        return false;
    }

    if (type == 2 || type == 21) {
        TDataInfomationRec info;
        TDataInfomation::ClearDataInfoRec(info);
        run.DataInfo.GetDataInfoRecByPath(target, info);
        run.DataInfo.UpdateDataInfomation(SystemDef.HostName, target, info);
        if (run.DataList.empty()) run.DataList.resize(1);
        TDataListRow& row = run.DataList[0];
        row.ENTTEXT = info.DataListName;
        row.PASNAME = target;
        row.UPDATE_LOCK = info.UpdateLock;
        row.NENDO = info.Nendo;
        row.KISHU = StrToDateFixed(info.Kishu);
        row.KIMATU = StrToDateFixed(info.Kimatu);
        row.VER_MAJOR = info.VerMajor;
        row.VER_MINOR1 = info.VerMinor1;
        row.VER_MINOR2 = info.VerMinor2;
        row.VER_TEXT = info.VerText;
        row.READ_ONLY = info.ReadOnly;
        try {
            UpdateDataListRecord(run, 0);
        } catch (const std::exception& e) {
            ui::showError(e.what());
        }
        if (type == 2) ReadVersionOrClearCloudLine(run, 0);
    }
    return true;
}

}  // namespace

bool RestoreData(TTusinRun& run, bool /*showError*/) {
    run.DataInfo.ConnectKind = ConnectMode;
    const int type = run.SyoriType;
    const std::string target = run.TargetFolder();
    if (type >= 20) {
        if (GetDataListRecord(run) == 0) return false;
        if (DM->AccDatInConnection(1, SystemDef.HostName, false, target)) {
            TusinMessageOk(ui::MsgKind::Warning, "このデータは他のオペレータが使用中です。 ");
            return false;
        }
    }
    if (type == 2 && (run.CurrentRow < 0 || run.CurrentRow == 32700)) return false;

    const std::string restoreFolder = type == 22 ? TTusinRun::WorkArea() + "/receive" : target;
    bool started = false;
    bool ok = false;
    // The mark "復元中" is this restore's until the status is back to 1.
    heldmarks::Scope restoring(restoreFolder);
    try {
        ok = restoreSteps(run, target, restoreFolder, started);
    } catch (const std::exception& e) {
        ui::showError(e.what());
        ok = false;
    }
    if (started) {
        if (type == 2 && run.SetTopmost) run.SetTopmost(false);
        if (run.CloseProgress) run.CloseProgress();
        SetFolderStatus(run, restoreFolder, 1);
        if (type == 2 && run.ShowScreen) run.ShowScreen();
    }
    if (ok) run.RestoredFlag = true;
    return ok;
}
