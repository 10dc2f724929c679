// F6 of the data-selection screen: saves the focused data set as a backup file with its
// information block in a folder picked from the folder history ("history.ini",
// "DataBackFolder"), or in a folder the caller gives (the take-out and the SyoriType 5 choice).
#include "controls/eventguard.h"
#include "core/accrecord.h"
#include "core/backuprestorethread.h"
#include "core/datamodule.h"
#include "core/fileutil.h"
#include "core/heldmarks.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TCloudShareIO.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TFileOperationBox.h"
#include "dataselect/cutpoint.h"
#include "dataselect/sentakuops.h"
#include "dbupdate/updateclaim.h"
#include "platform/servershare.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace sentakuops;

namespace {

const char* const kSaveHint =
    "ﾃﾞｰﾀを保存する場所を選択します。変更する場合は［参照］を押してください。|ﾃﾞｰﾀを保存する場所を選択します。\r\n"
    "前回保存又は復元を行った場所を初期値として表示しています。それ以前の場所もリストから選択できます。その他の場所を指定"
    "する場合は［参照］を押してください。\r\n［OK］を押すと処理を実行します。";

const char* const kSaveInUse =
    "このデータは、他のオペレータが使用中のため保存処理を行うことが出来ません。\rデータベースの保存処理を中止しました。";
const char* const kSaveNoData = "このフォルダには財務データがありません。\rデータベースの保存処理を中止しました。";
const char* const kSaveUnreadable =
    "このデータの情報を読み込めないため保存処理を行うことが出来ません。\rデータベースの保存処理を中止しました。";

// The information of the data set could not be read because something uses it: an operator's
// data lock, another program or a check that holds the database, a restore that shut it down.
bool heldByOthers(const TDataInfomationRec& w, validation::Cause refusal) {
    return w.Status == dsInUse || w.Status == dsLocked || refusal == validation::Cause::InUse ||
           refusal == validation::Cause::Checking || refusal == validation::Cause::Shutdown;
}

bool sameFolder(const std::string& a, const std::string& b) {
    return !a.empty() && StripTrailingSeparator(a) == StripTrailingSeparator(b);
}

}  // namespace

void TDataSentakuBox::StoreTakenShared(int row) {
    if (ConnectMode != 0 || GetKyoyuKind(row) != 2) return;
    const int idx = PerfectGrid1->CellInt(GetParentRow(row), 15);
    PerfectGrid1->SetFocusCell(row, PerfectGrid1->FocusCol() < 0 ? 0 : PerfectGrid1->FocusCol());
    if (KyoyuDataUp(true) > 0) SetKyoyuLock(1, idx);
    DataListRefresh(row);
    PerfectGrid1->SetFocusCell(row, 0);
}

void TDataSentakuBox::ClearCloudLine(const std::string& folder) {
    if (!CloudShare->ClearSetting(SystemDef.HostName, folder))
        ui::showWarning("クラウドシェアの設定を解除できませんでした。\rデータの詳細情報でクラウドシェアの状態を確認して下さい。");
}

int TDataSentakuBox::DataBackup(const std::string& given) {
    const int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return 0;
    const std::string folder = GetDataFolder(row);
    const bool server = ConnectMode == 1 || ConnectMode == 2;
    Check.Info.ConnectKind = ConnectMode;
    // A data set under an update (or whose update did not end) is not saved: its copy could
    // hold half a step. Asked again right before the backup, after the questions.
    if (!dbupdate::UpdateAllowsUse(folder)) return -1;

    // 1. A shared data set kept on the server is brought up to date first.
    if (ConnectMode == 0 && GetKyoyuKind(row) == 1 && !SyncKyoyuData()) return 0;
    if (!(rec = GetRowRecord(row))) return 0;
    // 2. A cloud-share data set is saved as its area's newest copy.
    if (const int r = CloudShareBringUpToDate(row); r >= 1 && r <= 9) {
        DataListRefresh(row);
        return 0;
    }
    if (!(rec = GetRowRecord(row))) return 0;
    // 3. The data check.
    if (DM->DataKensyou(SystemDef.HostName, folder, false, false) != 1) {
        rec->DATA_STATUS = 1;
        DataListRefresh(row);
        return 0;
    }
    // 4. The state of the data set and the operator's right.
    const int status = CheckDataStatus(folder, true, true);
    if (server && status == 2) {
        if (!confirm("このデータは他のオペレータが使用中です。保存しますか？")) return 0;
    } else if (status != 1) {
        return 0;
    }
    if (!Check.Info.IsDataSiyouKengen(folder)) {
        DataListRefresh(row);
        return 0;
    }

    // 5.-8. The target folder.
    std::string target;
    for (;;) {
        if (!given.empty()) {
            target = StripTrailingSeparator(given);
        } else {
            if (!FileOpBox) FileOpBox = new TFileOperationBox(this);
            FileOpBox->Mode = 2;
            FileOpBox->HistoryOn = true;
            FileOpBox->HistoryFolder = SystemDef.IniDir;
            FileOpBox->HistoryFile = "history.ini";
            FileOpBox->HistorySection = "DataBackFolder";
            FileOpBox->Caption = QStringLiteral("データの保存");
            FileOpBox->Message = QStringLiteral("選択中のデータを保存します。");
            FileOpBox->MessageColor = QColor(255, 0, 0);
            FileOpBox->LocationCaption = QStringLiteral("保存先の場所:");
            FileOpBox->DefaultFolder = SystemDef.DocumentsDir;
            FileOpBox->FolderHint = QString::fromUtf8(kSaveHint);
            FileOpBox->Prepare(1);
            if (FileOpBox->exec() != 1) return 0;
            target = StripTrailingSeparator(FileOpBox->Result);
        }
        if (sameFolder(target, SystemDef.TempDir)) {
            info("このフォルダは選択出来ません。他の場所を選んで下さい。");
            if (!given.empty()) return 0;
            continue;
        }
        break;
    }
    // The information block comes from the data set itself: when it cannot be read, the save is
    // refused before anything is written, never saved without its block. It says in use only
    // when something uses the data set (another clerk's check or program holds the database);
    // a data set gone, damaged or unreadable is refused as that (the reading named its failure).
    TDataInfomationRec w;
    TDataInfomation::ClearDataInfoRec(w);
    if (!Check.Info.GetDataInfo(folder, w) || w.Status == dsNoInfo) {
        const bool held = heldByOthers(w, Check.Info.ConnectRefusal);
        ui::showWarning(held                                           ? kSaveInUse
                        : !DM->FExist(JoinPath(folder, DataFile), ConnectMode) ? kSaveNoData
                                                                       : kSaveUnreadable);
        DataListRefresh(row);
        return -1;
    }
    const std::string backupFile = JoinPath(target, AccBackupFile);
    if (!given.empty()) {
        if (DM->FExist(backupFile, 0)) DM->FDel(backupFile, 0, false);
    }
    // The save holds the company's data: a folder made for it is its owner's alone (shared with
    // the server's group below a folder that is), whatever the umask.
    std::error_code ec;
    platform::makeDataFolder(target, ec);
    if (!fs::is_directory(target, ec)) {
        ui::showWarning("バックアップフォルダの作成に失敗しました。");
        return 0;
    }
    if (given.empty() && fs::exists(backupFile, ec)) {
        if (!confirm("この場所には、同じ名前のバックアップファイルが既に存在します。\r上書きしますか？")) return 0;
    }

    // 9.-13. The backup, with the status 4 while it runs; this save holds the mark meanwhile.
    int result = 0;
    if (!dbupdate::UpdateAllowsUse(folder)) return -1;
    heldmarks::Scope saving(folder);
    Check.Info.SetDataStatus(folder, 4);
    dataselect::CutPoint("save.marked");
    {
        Progress progress(*this, "保存中", "保存中、しばらくお待ちください…");
        try {
            DataListRefresh(row);
            TBackupRestoreThread t(true);
            t.ProcessName = "データ選択";
            t.Operation = 0;
            // Stand-alone data sets have no file-manager database: the service works on the file.
            t.TransferKind = server ? 1 : 0;
            t.HostName = SystemDef.HostName;
            t.DatabaseFile = JoinPath(folder, DataFile);
            t.BackupFile = backupFile;
            t.ClearDataInfo();
            t.AppendDataInfo = true;
            t.Shougou = w.Shougou;
            t.Kishu = w.Kishu;
            t.Kimatu = w.Kimatu;
            t.Siwake = w.Siwake;
            t.TotalSiwake = w.TotalSiwake;
            t.DataVersion = std::to_string(w.VerMajor) + "." + std::to_string(w.VerMinor1) + "." + std::to_string(w.VerMinor2);
            t.Gassan = w.GassanKbn;
            t.UseMyNumber = w.UseMyNumber;
            t.MyNumberCheck = true;
            t.MyNumberAsk = true;
            t.MyNumberLog = true;
            if (t.RunAndWait(300) && t.Succeeded) {
                result = 1;
            } else {
                result = -1;
                progress.Close();
                ui::showWarning(t.ErrInfo.ErrMessage + "\r" + t.ErrInfo.ErrMessage2);
            }
        } catch (...) {
            Check.Info.SetDataStatus(folder, 1);
            throw;
        }
    }
    Check.Info.SetDataStatus(folder, 1);
    PerfectGrid1->SetFocusCell(row, 0);
    show();
    return result;
}
