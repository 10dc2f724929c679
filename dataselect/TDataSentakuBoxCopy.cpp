// F2 of the data-selection screen: the first F2 marks the focused data set as the copy source,
// the second pastes it into another row (the whole folder in stand-alone mode, a backup and
// restore through the database server in the server modes). The target row gets the source's
// name followed by "～コピー".
#include "controls/TMessageInfoRec.h"
#include "core/accrecord.h"
#include "core/backuprestorethread.h"
#include "core/datamodule.h"
#include "core/fileutil.h"
#include "core/shellfileops.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TCloudShareIO.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/cutpoint.h"
#include "dataselect/datacollation.h"
#include "dataselect/sentakuops.h"
#include "platform/servershare.h"
#include "dbupdate/updateclaim.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace sentakuops;

namespace {

const char* const kDamagedChildren[] = {"合算・分散データに破損したデータが存在するため、データのコピーを中止します。",
                                        "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。",
                                        "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"};

bool isMerged(int gassan) { return gassan == GassanMerged || gassan == GassanMergedBranch; }

const char* const kCopyFailed = "データのコピーに失敗しました。\r";

std::string diskFullText(const std::string& target) {
    return "コピー先のディスクに十分な空き領域がありません。\r" + target;
}

// The reason of a failed copy of source into staged for target. std::filesystem reports a copy
// that ran out of room as an I/O error: less room left on the target's disk than the copy needs
// tells a full disk.
std::string copyFailureText(const std::error_code& ec, const std::string& source, const fs::path& staged,
                            const std::string& target) {
    bool full = IsDiskFull(ec);
    if (!full && ec == std::errc::io_error) {
        std::error_code e;
        std::uintmax_t needed = 0;
        for (auto it = fs::recursive_directory_iterator(source, e); !e && it != fs::recursive_directory_iterator();
             it.increment(e))
            if (it->is_regular_file(e)) needed += it->file_size(e);
        const fs::space_info room = fs::space(staged, e);
        full = !e && room.available < needed;
    }
    return full ? diskFullText(target) : ec.message();
}

// The stand-alone paste: the source folder (or, for a split target, its database only) is copied
// beside the target first and takes the target's place only when the whole copy arrived, so a
// failed copy leaves the target as it was.
void copyFolderSafely(const std::string& source, const std::string& target, bool databaseOnly) {
    std::error_code ec;
    const std::string src = StripTrailingSeparator(source), dst = StripTrailingSeparator(target);
    if (!databaseOnly && (dst + "/").rfind(src + "/", 0) == 0)
        throw std::runtime_error("貼付先にコピー元のパスが含まれています。処理を中断します。");
    if (databaseOnly) {
        platform::makeDataFolder(dst, ec);
        const std::string staged = JoinPath(dst, DataFile + ".paste");
        std::error_code why;
        if (!FileCopy(JoinPath(src, DataFile), staged, why)) {
            fs::remove(staged, ec);
            throw std::runtime_error(IsDiskFull(why) ? kCopyFailed + diskFullText(dst) : "データのコピーに失敗しました。");
        }
        fs::rename(staged, JoinPath(dst, DataFile), ec);
        if (ec) {
            fs::remove(staged, ec);
            throw std::runtime_error("データのコピーに失敗しました。");
        }
        return;
    }
    const fs::path parent = fs::path(dst).parent_path();
    const std::string name = fs::path(dst).filename().string();
    const fs::path staged = parent / (".paste-" + name), old = parent / (".old-" + name);
    fs::remove_all(staged, ec);
    fs::remove_all(old, ec);
    platform::makeDataFolder(staged, ec);
    fs::copy(src, staged, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    // The copy keeps its source's modes (the engine's 0660): it takes its new folder's instead.
    if (!ec && !platform::settleDataModes(staged)) ec = std::make_error_code(std::errc::operation_not_permitted);
    if (ec) {
        const std::string why = copyFailureText(ec, src, staged, dst);
        fs::remove_all(staged, ec);
        throw std::runtime_error(kCopyFailed + why);
    }
    // The copy carries the source's mark "コピー中": it arrives as the data being pasted, so that
    // a paste cut short after the swap leaves a target whose state says so.
    {
        TDataInfomation info;
        info.ConnectKind = 0;
        info.SetDataStatus(staged.string(), dsPasting);
    }
    const bool hadTarget = fs::exists(dst, ec);
    if (hadTarget) fs::rename(dst, old, ec);
    dataselect::CutPoint("paste.aside");
    if (!ec) fs::rename(staged, dst, ec);
    if (ec) {
        const std::string why = ec.message();
        if (hadTarget && !fs::exists(dst)) fs::rename(old, dst, ec);
        fs::remove_all(staged, ec);
        throw std::runtime_error("データのコピーに失敗しました。\r" + why);
    }
    dataselect::CutPoint("paste.swapped");
    fs::remove_all(old, ec);
}

}  // namespace

void TDataSentakuBox::WriteGassanKubun(int row) {
    const TDataListRec* rec = GetRowRecord(row);
    if (!rec) return;
    const int idx = PerfectGrid1->CellInt(GetParentRow(row), 15);
    const int children = idx >= 0 && idx < static_cast<int>(DataArray.size()) ? static_cast<int>(DataArray[idx].CHILDLIST.size()) : 0;
    const auto pair = datacollation::GassanKubunToWrite(ConnectMode, CopyRec.GASSAN, rec->GASSAN, children);
    if (!pair) return;
    datacollation::WriteGassanKubunTo(SystemDef.HostName, GetDataFolder(row), pair->first, pair->second);
}

void TDataSentakuBox::CopyChildRows(int row) {
    const TDataListRec* rec = GetRowRecord(row);
    if (!rec || rec->GASSAN == GassanChild) return;
    const int idx = PerfectGrid1->CellInt(row, 15);
    if (idx < 0 || idx >= static_cast<int>(DataArray.size())) return;
    TDataSentakuRec& dst = DataArray[idx];
    const int srcIdx = CopyRec.RESERVE_NO;
    if (!isMerged(dst.GASSAN) || srcIdx < 0 || srcIdx >= static_cast<int>(DataArray.size()) || !isMerged(DataArray[srcIdx].GASSAN)) {
        dst.CHILDLIST.clear();
        dst.CHILDCNT = 0;
        return;
    }
    const TDataSentakuRec& src = DataArray[srcIdx];
    const std::string from = StripTrailingSeparator(src.PASNAME), to = StripTrailingSeparator(dst.PASNAME);
    TDataListArray children;
    for (TDataListRec c : src.CHILDLIST) {
        c.REC = dst.REC;
        if (c.PASNAME.rfind(from, 0) == 0) c.PASNAME = to + c.PASNAME.substr(from.size());
        c.LOCALPATH = LocalPathOf(c, SystemDef.SysDir);
        ListCtl.UpdateDataListChildRecord(c, 0, true);
        children.push_back(std::move(c));
    }
    dst.CHILDLIST = std::move(children);
    dst.CHILDCNT = static_cast<std::int32_t>(dst.CHILDLIST.size());
}

int TDataSentakuBox::DataCopy(int keyMode) {
    const int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return 0;
    const bool server = ConnectMode == 1 || ConnectMode == 2;
    Check.Info.ConnectKind = ConnectMode;
    const std::string folder = GetDataFolder(row);
    const int idx = PerfectGrid1->CellInt(GetParentRow(row), 15);

    if (keyMode == 1) {
        auto stop = [&] {
            CopyPending = false;
            DataListRefresh(row);
            return 0;
        };
        // A data set under an update (or whose update did not end) is no source.
        if (!dbupdate::UpdateAllowsUse(folder)) return stop();
        // 2. A cloud-share data set is copied as its area's newest copy.
        if (const int r = CloudShareBringUpToDate(row); r >= 1 && r <= 9) return stop();
        if (!(rec = GetRowRecord(row))) return stop();
        // 3. The data check; 4. damaged children of a merged data set.
        if (DM->DataKensyou(SystemDef.HostName, folder, false, false) != 1) {
            rec->DATA_STATUS = 1;
            return stop();
        }
        if (isMerged(rec->GASSAN) && idx >= 0) {
            bool damaged = false;
            for (const TDataListRec& c : DataArray[idx].CHILDLIST) damaged |= c.DATA_STATUS == 1;
            if (damaged) {
                controls::TMessage2InfoRec box;
                controls::InitMessage2InfoRec(2, box);
                for (int i = 0; i < 3; ++i) box.Lines[i].Text = kDamagedChildren[i];
                controls::ShowMessageBox2(box);
                return stop();
            }
        }
        // 5. State, 6. right.
        const int s = CheckDataStatus(folder, true, true);
        if (server && s == 2) {
            if (!confirm("このデータは他のオペレータが使用中です。コピーしますか？")) return stop();
        } else if (s != 1) {
            return stop();
        }
        if (!Check.Info.IsDataSiyouKengen(folder)) return stop();
        // 7. The source and the copy record.
        CopySource = folder;
        CopyRec = *rec;
        CopyRec.ENTTEXT = datacollation::CopyName(rec->ENTTEXT);
        CopyRec.DISPNAME = CopyRec.ENTTEXT;
        CopyRec.RESERVE_NO = idx;
        Check.Info.SetDataStatus(CopySource, 6);
        // The mark is this screen's while the copy runs; one it leaves behind is free again.
        datacollation::HoldCopyMark(CopySource, this);
        return 1;
    }

    // Pasting.
    const std::string source = CopySource;
    auto sourceBack = [&] {
        Check.Info.SetDataStatus(source, 1);
        datacollation::ReleaseCopyMark(this);
    };
    if (StripTrailingSeparator(folder) == StripTrailingSeparator(source)) {
        sourceBack();
        return 0;
    }
    if (DM->IsCloudShareUse(false) && rec->CLOUD == 1) {
        info("クラウドシェアデータのため貼り付け処理は行えません。");
        sourceBack();
        return 0;
    }
    if (CopyRec.GASSAN == GassanChild && rec->REC == CopyRec.REC) {
        info("同ブロックの分散入力データからの貼り付けは行えません。");
        sourceBack();
        return 0;
    }
    // Neither the source nor the target may be under an update now.
    if (!dbupdate::UpdateAllowsUse(source) || !dbupdate::UpdateAllowsUse(folder, true)) {
        sourceBack();
        return 0;
    }
    const int e = CheckDataStatus(folder, false, true);
    const bool damagedTarget = e == 10;
    if (e != 1 && e != 10) {
        if (server && e == 2) info("このデータは他のオペレータが使用中のため貼り付けは行えません。");
        sourceBack();
        return 0;
    }
    if (damagedTarget) {
        DM->fnAccDatDisconnected(folder, false, false);
    } else if (!Check.Info.IsDataSiyouKengen(folder)) {
        sourceBack();
        return 0;
    }

    int result = 0;
    {
        Progress progress(*this, "コピー中", "データのコピー中…", true);
        struct Finally {
            std::function<void()> fn;
            ~Finally() {
                try {
                    fn();
                } catch (...) {
                }
            }
        } finally{[&] {
            progress.Close();
            sourceBack();
            show();
            activateWindow();
        }};
        TDataInfomationRec work;
        TDataInfomation::ClearDataInfoRec(work);
        Check.Info.GetDataInfo(source, work);
        bool go;
        if (damagedTarget) {
            progress.Close();
            go = confirm("このデータは破損データのため、データ間の照合チェックは行わずに貼り付けを行います。\rよろしいですか？");
        } else {
            go = datacollation::CheckDestination("貼り付け", work, folder, ConnectMode, [&] { progress.Close(); }) == 1;
        }
        if (!go) return 0;
        if (!(rec = GetRowRecord(row))) return 0;
        Check.Info.SetDataStatus(folder, 7);
        const std::int32_t group = SystemDef.GroupID * 10000;
        const std::int32_t opCode = group > 0 ? SystemDef.OpKey % group : SystemDef.OpKey;
        if (server) {
            progress.Label("データをコピー中…");
            // Named after this copy's connection, as the restore's lock is.
            rec->DATALOCK = opCode;
            rec->YOBI1 = DM->DataLockHolder();
            WriteDataListRow(*rec);
            dataselect::CutPoint("paste.locked");
            if (!DM->DExist(SystemDef.ServerDataDir, 0)) DM->MkDir(SystemDef.ServerDataDir, ConnectMode);
            std::error_code ec;
            fs::remove(JoinPath(SystemDef.TempDir, AccBackupFile), ec);
            TBackupRestoreThread t(true);
            t.ProcessName = "データ選択";
            t.Operation = 2;
            t.TransferKind = 1;
            t.RestoreWithIndexes = true;
            t.HostName = SystemDef.HostName;
            t.DatabaseFile = JoinPath(source, DataFile);
            // Restored beside the target first: a failed restore leaves the target as it was.
            datacollation::RemoveStaging(folder, ConnectMode);
            DM->MkDir(datacollation::StagingFolder(folder), ConnectMode);
            t.RestoreFile = JoinPath(datacollation::StagingFolder(folder), DataFile);
            t.BackupFile = JoinPath(SystemDef.ServerDataDir,
                                    fs::path(std::string(AccBackupFile)).stem().string() + "." + std::to_string(SystemDef.OpKey));
            bool ok = t.RunAndWait(500) && t.Succeeded;
            if (ok) {
                DM->fnAccDatDisconnected(datacollation::StagingFolder(folder), false, false);
                if (DM->AccDatInConnection(1, SystemDef.HostName, false, folder)) {
                    ok = false;
                    t.ErrInfo.ErrMessage = "このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。";
                    t.ErrInfo.ErrMessage2 = "貼り付け処理を中止しました。";
                } else if (!datacollation::MoveStagedDatabase(folder, ConnectMode)) {
                    ok = false;
                    t.ErrInfo.ErrMessage = "データベースのリストアに失敗しました。";
                    t.ErrInfo.ErrMessage2 = "貼り付け処理を中止しました。";
                }
            }
            datacollation::RemoveStaging(folder, ConnectMode);
            if ((rec = GetRowRecord(row))) {
                rec->DATALOCK = 0;
                rec->YOBI1.clear();
                WriteDataListRow(*rec);
            }
            if (!ok) {
                progress.Close();
                ui::showWarning(t.ErrInfo.ErrMessage + "\r" + t.ErrInfo.ErrMessage2);
                Check.Info.SetDataStatus(folder, 1);
                return -1;
            }
        } else {
            try {
                copyFolderSafely(source, folder, rec->GASSAN == GassanChild);
            } catch (const std::exception& ex) {
                Check.Info.SetDataStatus(folder, 1);
                progress.Close();
                ui::showError(ex.what());
                return -1;
            }
            // The merged target's own split data sets went with its old folder, so only their rows
            // go; the folders below it now are the source's children, which the copy brought and
            // which get their rows before the kind and count are written.
            if (rec->GASSAN != GassanChild && isMerged(rec->GASSAN)) {
                const int idx = PerfectGrid1->CellInt(row, 15);
                if (idx >= 0 && idx < static_cast<int>(DataArray.size())) {
                    TDataSentakuRec& e = DataArray[idx];
                    ListCtl.DeleteDataListChildRecord(e, true);
                    e.CHILDLIST.clear();
                    e.CHILDCNT = 0;
                }
                CopyChildRows(row);
            }
        }
        if (!(rec = GetRowRecord(row))) return 0;
        Check.Info.SetDataStatus(folder, 1);
        WriteGassanKubun(row);
        ClearCloudLine(folder);
        TDataInfomationRec target;
        TDataInfomation::ClearDataInfoRec(target);
        if (Check.Info.GetDataInfoRecByPath(folder, target)) {
            work = target;
            work.DataListName = CopyRec.ENTTEXT;
            work.UpdateLock = CopyRec.UPDATE_LOCK;
            work.ReadOnly = CopyRec.READ_ONLY;
            Check.Info.UpdateDataInfomation(SystemDef.HostName, folder, work);
            Check.Info.WriteIniFile(folder, "DATAINFO", work);
            rec->DATACODE = work.Code;
            rec->GASSAN = rec->GASSAN == GassanChild ? GassanChild : work.GassanKbn;
            rec->ENTTEXT = CopyRec.ENTTEXT;
            rec->DISPNAME = CopyRec.ENTTEXT;
            rec->UPDATE_LOCK = CopyRec.UPDATE_LOCK;
            rec->READ_ONLY = CopyRec.READ_ONLY;
            rec->DATA_STATUS = 0;
            PerfectGrid1->SetCell(row, 1, QString::fromStdString(rec->DATACODE));
            PerfectGrid1->SetCell(row, 3, QString::fromStdString(rec->DISPNAME));
            PerfectGrid1->SetCell(row, 13, QString::number(rec->UPDATE_LOCK));
            PerfectGrid1->SetCell(row, 14, QString::number(rec->GASSAN));
            PerfectGrid1->SetCell(row, 19, QString::number(rec->READ_ONLY));
            WriteDataListRow(*rec);
            CopyChildRows(row);
        } else {
            rec->DATA_STATUS = 1;
        }
        result = 1;
    }
    DataListRefresh(row);
    PerfectGrid1->SetFocusCell(row, 0);
    StoreTakenShared(row);
    return result;
}
