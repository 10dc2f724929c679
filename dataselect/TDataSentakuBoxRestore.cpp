// F7 of the data-selection screen: restores a backup file made by the save into the focused
// row, after collating the backup with the data set it replaces (company name, fiscal year,
// entry count) and refusing the forbidden merged-kind combinations. The take-out and the
// SyoriType 5 choice restore from a given folder without the folder dialog.
#include "comm/TfmDataTusin.h"
#include "core/accrecord.h"
#include "core/backuprestorethread.h"
#include "core/datamodule.h"
#include "core/fileutil.h"
#include "core/heldmarks.h"
#include "core/regvalue.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TCloudShareIO.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TFileOperationBoxEx1.h"
#include "dataselect/cutpoint.h"
#include "dataselect/datacollation.h"
#include "dataselect/sentakuops.h"
#include "dbupdate/updateclaim.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace sentakuops;

namespace {

const char* const kRestoreHint =
    "ﾃﾞｰﾀが保存されている場所を選択します。変更する場合は［参照］を押してください。|ﾃﾞｰﾀが保存されている場所を選択します。\r\n"
    "前回保存又は復元を行った場所を初期値として表示しています。それ以前の場所もリストから選択できます。その他の場所を指定"
    "する場合は［参照］を押してください。\r\n［OK］を押すと処理を実行します。";

void threadWarning(const TBackupRestoreThread& t) { ui::showWarning(t.ErrInfo.ErrMessage + "\r" + t.ErrInfo.ErrMessage2); }

}  // namespace

int TDataSentakuBox::DataRestore(const std::string& given) {
    const int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return 0;
    const std::string target = GetDataFolder(row);
    const bool server = ConnectMode == 1 || ConnectMode == 2;
    Check.Info.ConnectKind = ConnectMode;
    const bool inUseBox = true;
    // Not over a data set whose update runs: the update would go on over the restored data.
    if (!dbupdate::UpdateAllowsUse(target, true)) return 0;
    auto statusOk = [&](bool allowDamaged) {
        const int s = CheckDataStatus(target, false, inUseBox);
        if (server && s == 2) {
            info("このデータは他のオペレータが使用中のため復元処理は行えません。");
            return false;
        }
        return s == 1 || (allowDamaged && s == 10);
    };

    // 2. Damaged mode.
    bool damaged = rec->DATA_STATUS == 1;
    if (damaged) {
        DM->fnAccDatDisconnected(target, false, false);
    } else if (!rec->KISHU.isNull() || !rec->KIMATU.isNull()) {
        if (DM->DataKensyou(SystemDef.HostName, target, false, false) != 1) {
            rec->DATA_STATUS = 1;
            DataListRefresh(row);
            damaged = true;
            if (!(rec = GetRowRecord(row))) return 0;
        }
    }
    // 3. Outside damaged mode: the cloud line, the state and the operator's right.
    if (!damaged) {
        if (DM->IsCloudShareUse(false) && rec->CLOUD == 1) {
            info("クラウドシェアデータのため復元処理は行えません。");
            return 0;
        }
        if (!statusOk(false)) return 0;
        if (!Check.Info.IsDataSiyouKengen(target)) return 0;
    }

    // 4. The source.
    std::string source;
    bool serverSource = false;
    for (;;) {
        if (!given.empty()) {
            source = StripTrailingSeparator(given);
            break;
        }
        if (!FileOpBoxEx1) FileOpBoxEx1 = new TFileOperationBoxEx1(this);
        TFileOperationBoxEx1& box = *FileOpBoxEx1;
        box.Mode = 2;
        box.HistoryOn = true;
        box.HistoryFolder = SystemDef.IniDir;
        box.HistoryFile = "history.ini";
        box.HistorySection = "DataBackFolder";
        box.Caption = QStringLiteral("データの復元");
        box.Message = QStringLiteral("指定された保存先の場所にバックアップファイルがある場合は、商号、会計期間および仕訳数をチェックし、条件が満たされれば復元されます。");
        box.MessageColor = QColor(255, 0, 0);
        box.LocationCaption = QStringLiteral("保存先の場所:");
        box.DefaultFolder = SystemDef.DocumentsDir;
        box.FolderHint = QString::fromUtf8(kRestoreHint);
        box.SetSelect1Caption(QStringLiteral("保存先の場所を選択して復元する"));
        box.SetSelect2Caption(QStringLiteral("プログラムの既定の保存先の場所より復元する"));
        box.SetSelection(1);
        box.Prepare(1);
        if (box.exec() != 1) return 0;
        if (box.Choice == 2) {
            source = target;
            serverSource = server;
            break;
        }
        source = StripTrailingSeparator(box.Result);
        if (!source.empty() && source == StripTrailingSeparator(SystemDef.TempDir)) {
            info("このフォルダは選択出来ません。他の場所を選んで下さい。");
            continue;
        }
        break;
    }

    // 5. The state again (the dialog took its time), 6. the backup file.
    if (!statusOk(true)) return 0;
    const std::string sourceBackup = JoinPath(source, AccBackupFile);
    if (!DM->FExist(sourceBackup, serverSource ? ConnectMode : 0)) {
        info("この場所には、バックアップファイル(" + std::string(AccBackupFile) + ")がありませんでした。");
        return 0;
    }

    int result = -1;
    const std::string temp = StripTrailingSeparator(SystemDef.TempDir);
    const std::string serverWork = serverSource ? JoinPath(SystemDef.ServerDataDir, std::to_string(SystemDef.OpKey)) : std::string();
    const std::int32_t group = SystemDef.GroupID * 10000;
    const std::int32_t opCode = group > 0 ? SystemDef.OpKey % group : SystemDef.OpKey;
    bool locked = false;
    {
        Progress progress(*this, "復元中", "復元中、しばらくお待ちください…");
        // The mark "復元中" of the target is this restore's until the status is back to 1.
        heldmarks::Scope restoring(target);
        // 12. Whatever happens after here: the row unlocked, the status back to 1, the form shown.
        struct Finally {
            std::function<void()> fn;
            ~Finally() {
                try {
                    fn();
                } catch (...) {
                }
            }
        } finally{[&] {
            if (locked) {
                if (TDataListRec* r = GetRowRecord(row)) {
                    r->DATALOCK = 0;
                    r->YOBI1.clear();
                    PerfectGrid1->SetPicture(row, 8, 0);
                    PerfectGrid1->SetCell(row, 10, QStringLiteral("0"));
                    WriteDataListRow(*r);
                }
            }
            if (DM->DExist(target, ConnectMode)) Check.Info.SetDataStatus(target, 1);
            show();
        }};
        // 7.
        if (server) {
            // The lock names this copy's connection: killed, the copy leaves a lock that the next
            // look at the row on any computer takes away.
            rec->DATALOCK = opCode;
            rec->YOBI1 = DM->DataLockHolder();
            PerfectGrid1->SetPicture(row, 8, 1);
            PerfectGrid1->SetCell(row, 10, QString::number(opCode));
            WriteDataListRow(*rec);
            locked = true;
            dataselect::CutPoint("restore.locked");
        }
        std::error_code ec;
        fs::create_directories(temp, ec);
        // The work copy of the backup is company data: the folder and the file are the owner's alone.
        fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace, ec);
        for (const std::string& f : {std::string(AccBackupFile), DataFile, DataIniFile}) fs::remove(JoinPath(temp, f), ec);

        // 8. The backup file in use and its information block.
        TBackupRestoreThread block(true);
        bool hasBlock = false;
        std::string backupInUse;
        bool serverWorkMade = false;
        if (serverSource) {
            if (!DM->DExist(serverWork, ConnectMode)) serverWorkMade = DM->MkDir(serverWork, ConnectMode);
            backupInUse = sourceBackup;
        } else {
            backupInUse = JoinPath(temp, AccBackupFile);
            if (!DM->FCopy(sourceBackup, backupInUse, 0)) {
                progress.Close();
                ui::showWarning("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。");
                return -1;
            }
            fs::permissions(backupInUse, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
            hasBlock = block.ReadDataInfo(backupInUse, true);
        }

        // 9. The decision.
        const bool hadDatabase = DM->FExist(JoinPath(target, DataFile), ConnectMode);
        bool go = false;
        CopyRec = TDataListRec{};
        if (damaged) {
            progress.Close();
            go = confirm("このデータは破損データのため、データ間の照合チェックは行わずに復元を行います。\rよろしいですか？");
        } else if (hadDatabase) {
            progress.Label("照合チェック中、しばらくお待ちください…");
            TDataInfomationRec work;
            TDataInfomation::ClearDataInfoRec(work);
            if (hasBlock) {
                work.Shougou = block.Shougou;
                work.Kishu = block.Kishu;
                work.Kimatu = block.Kimatu;
                work.Siwake = block.Siwake;
                work.TotalSiwake = block.TotalSiwake;
                work.GassanKbn = static_cast<std::uint8_t>(block.Gassan);
                work.UseMyNumber = block.UseMyNumber;
                go = datacollation::CheckDestination("復元", work, target, ConnectMode, [&] { progress.Close(); }) == 1;
            } else {
                // No block: the backup is restored into the work folder and read there.
                const std::string workFolder = serverSource ? serverWork : temp;
                TBackupRestoreThread w(true);
                w.ProcessName = "データ選択";
                w.Operation = 1;
                w.TransferKind = 0;
                w.MyNumberCheck = false;
                w.HostName = serverSource ? SystemDef.HostName : "127.0.0.1";
                w.DatabaseFile = JoinPath(workFolder, DataFile);
                w.BackupFile = backupInUse;
                if (w.RunAndWait(300) && w.Succeeded) {
                    DM->fnAccDatDisconnected(workFolder, false, false);
                    TDataInfomation workInfo;
                    workInfo.ConnectKind = serverSource ? ConnectMode : 0;
                    workInfo.ReadIniFile(w.HostName, workFolder, work);
                    go = datacollation::CheckDestination("復元", work, target, ConnectMode, [&] { progress.Close(); }) == 1;
                    block.Shougou = work.Shougou;
                    block.Kishu = work.Kishu;
                    block.Kimatu = work.Kimatu;
                    block.Siwake = work.Siwake;
                    block.TotalSiwake = work.TotalSiwake;
                    block.DataVersion = std::to_string(work.VerMajor) + "." + std::to_string(work.VerMinor1) + "." +
                                        std::to_string(work.VerMinor2);
                    block.Gassan = work.GassanKbn;
                    block.UseMyNumber = work.UseMyNumber;
                } else {
                    progress.Close();
                    threadWarning(w);
                }
                // Only what this restore made goes, silently when it made nothing (a work restore
                // that failed leaves no database behind).
                const std::string workDatabase = JoinPath(workFolder, DataFile);
                if (serverSource) {
                    if (DM->FExist(workDatabase, ConnectMode)) DM->AccDatDropDatabase(SystemDef.HostName, workFolder);
                    if (serverWorkMade) DM->RmDir(workFolder, ConnectMode, false);
                } else {
                    if (fs::exists(workDatabase, ec)) DM->AccDatDropDatabase("", workFolder);
                    for (const std::string& f : {DataFile, DataIniFile}) fs::remove(JoinPath(workFolder, f), ec);
                }
            }
        } else {
            go = true;
        }
        if (!go) {
            if (!serverSource) fs::remove(backupInUse, ec);
            return -1;
        }

        // 10. The restore.
        progress.Label("復元中、しばらくお待ちください…");
        if (!DM->DExist(target, ConnectMode)) DM->MkDir(target, ConnectMode);
        Check.Info.SetDataStatus(target, 5);
        dataselect::CutPoint("restore.marked");
        TBackupRestoreThread t(true);
        t.ProcessName = "データ選択";
        t.Operation = 1;
        t.TransferKind = server && !serverSource ? 1 : 0;
        t.HostName = SystemDef.HostName;
        // The restore goes into the staging folder and replaces the target's database only
        // once it has succeeded.
        datacollation::RemoveStaging(target, ConnectMode);
        DM->MkDir(datacollation::StagingFolder(target), ConnectMode);
        t.DatabaseFile = JoinPath(datacollation::StagingFolder(target), DataFile);
        t.MyNumberTarget = JoinPath(target, DataFile);
        t.BackupFile = backupInUse;
        t.Shougou = block.Shougou;
        t.Kishu = block.Kishu;
        t.Kimatu = block.Kimatu;
        t.Siwake = block.Siwake;
        t.TotalSiwake = block.TotalSiwake;
        t.DataVersion = block.DataVersion;
        t.Gassan = block.Gassan;
        t.UseMyNumber = block.UseMyNumber;
        t.MyNumberCheck = true;
        t.MyNumberLog = true;
        t.RestoreWithIndexes = true;
        bool restored = t.RunAndWait(300) && t.Succeeded;
        if (!serverSource) fs::remove(backupInUse, ec);
        if (!restored) {
            datacollation::RemoveStaging(target, ConnectMode);
            progress.Close();
            threadWarning(t);
            return -1;
        }
        DM->fnAccDatDisconnected(datacollation::StagingFolder(target), false, false);
        if (hadDatabase && DM->AccDatInConnection(1, SystemDef.HostName, false, target)) {
            datacollation::RemoveStaging(target, ConnectMode);
            progress.Close();
            ui::showWarning("このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。\r復元処理を中止しました。");
            return -1;
        }
        // Our own connection to the target goes before its file is replaced.
        if (DM->IBDatabaseDAT.isConnected() &&
            DM->IBDatabaseDAT.databaseName() == TDM::DatabaseName(SystemDef.HostName, target, DataFile))
            DM->fnAccDatDisconnected(target, false, false);
        if (!datacollation::MoveStagedDatabase(target, ConnectMode)) {
            progress.Close();
            ui::showWarning("データベースのリストアに失敗しました。\r復元処理を中止しました。");
            return -1;
        }
        result = 1;
        if (!(rec = GetRowRecord(row))) return result;
        // A merged target of another company loses its split data sets, now that the restore
        // has succeeded (before, a failed restore would have lost them with nothing in return).
        if (ConnectMode == 0 && (rec->GASSAN == GassanMerged || rec->GASSAN == GassanMergedBranch) &&
            rec->SHOUGOU != block.Shougou && hadDatabase)
            RemoveChildData(row, true);
        CopyRec.SHOUGOU = block.Shougou;
        CopyRec.KISHU = StrToDateDef0(block.Kishu);
        CopyRec.KIMATU = StrToDateDef0(block.Kimatu);
        CopyRec.VER_TEXT = block.DataVersion;
        CopyRec.GASSAN = static_cast<std::uint8_t>(block.Gassan);
        WriteGassanKubun(row);
        ClearCloudLine(target);

        // The row from the restored data set.
        TDataInfomationRec w;
        TDataInfomation::ClearDataInfoRec(w);
        if (Check.Info.GetDataInfoRecByPath(target, w)) {
            Check.Info.UpdateDataInfomation(SystemDef.HostName, target, w);
            rec->DATACODE = w.Code;
            rec->ENTTEXT = CutToNameColumn(TrimZenSpace(w.DataListName.empty() ? w.Shougou : w.DataListName));
            rec->DISPNAME = rec->ENTTEXT;
            rec->UPDATE_LOCK = w.UpdateLock;
            rec->READ_ONLY = w.ReadOnly;
            rec->CLOUD = w.CloudShare;
            rec->GASSAN = rec->GASSAN == GassanChild ? GassanChild : static_cast<std::uint8_t>(block.Gassan);
            rec->DATA_STATUS = 0;
            PerfectGrid1->SetCell(row, 1, QString::fromStdString(rec->DATACODE));
            PerfectGrid1->SetCell(row, 3, QString::fromStdString(rec->DISPNAME));
            PerfectGrid1->SetCell(row, 13, QString::number(rec->UPDATE_LOCK));
            PerfectGrid1->SetCell(row, 14, QString::number(rec->GASSAN));
            PerfectGrid1->SetCell(row, 17, QStringLiteral("0"));
            PerfectGrid1->SetCell(row, 19, QString::number(rec->READ_ONLY));
        }
        Check.Info.SetDataStatus(target, 1);
        DataListRefresh(row);
        PerfectGrid1->SetFocusCell(row, 0);
    }
    // A restored data set whose cloud-share line could not be switched off still names its area:
    // the area gets the restored data set, so that the two do not differ.
    if (result == 1 && (rec = GetRowRecord(row)) && DM->IsCloudShareUse(false) && rec->CLOUD == 1) {
        SetPanelsEnabled(false);
        const int sent = dataTusin().CloudShareSend(target, std::string(), 0);
        SetPanelsEnabled(true);
        if (sent >= 1 && sent <= 9) return result;
    }
    StoreTakenShared(row);
    return result;
}
