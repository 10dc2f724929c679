// F3 and F4 of the data-selection screen: a new data set through the product's new-data process,
// a split data set added to a merged data set, an empty row with a new folder (server modes) and
// the release of a row a shared data set was assigned to (stand-alone).
#include "controls/TInputDlgBox.h"
#include "controls/TMessageInfoRec.h"
#include "core/datamodule.h"
#include "core/syoriform.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TServerSentakuBox.h"
#include "dataselect/cutpoint.h"
#include "dataselect/gassandata.h"
#include "dataselect/sentakuops.h"

#include <cstdio>

using namespace sentakuops;

// Creates, adds and releases rows of the data list, starting from the focused row except when a
// new folder is registered. Each action changes a list record, has it written and then refreshes
// the grid from it. DataNew hands the real work to a separate process and brackets it with a
// folder status and, in server modes, a row lock; the lock must come off on failure as well.
// Record pointers are only good until the list is read again, so they are fetched anew after such
// a step.
int TDataSentakuBox::DataNew() {
    const int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return 1;
    const std::string folder = GetDataFolder(row);
    const bool server = ConnectMode == 1 || ConnectMode == 2;
    Check.Info.ConnectKind = ConnectMode;
    if (CheckDataStatus(folder, false, false) != 1) return 1;
    const int idx = PerfectGrid1->CellInt(GetParentRow(row), 15);
    const std::int32_t group = SystemDef.GroupID * 10000;
    // Takes the group part off the operator key: GroupID 3 and OpKey 30012 give 30012 % 30000 =
    // 12. Without a group the key is used whole, which also avoids a division by zero.
    const std::int32_t opCode = group > 0 ? SystemDef.OpKey % group : SystemDef.OpKey;

    DM->MkDir(folder, ConnectMode);
    TDataInfomationRec st;
    TDataInfomation::ClearDataInfoRec(st);
    // Written before the process starts; a result of 1 replaces it with status 1 below.
    st.Status = 9;
    st.OpKey = SystemDef.OpKey;
    st.OpName = SystemDef.OpName;
    Check.Info.WriteIniFile(folder, "DATASTS", st);
    if (server) {
        // Named after this copy's connection, as the restore's lock is.
        rec->DATALOCK = opCode;
        rec->YOBI1 = DM->DataLockHolder();
        WriteDataListRow(*rec);
        dataselect::CutPoint("new.locked");
    }
    int r = -1;
    try {
        char lines[600];
        // The parameters are divided by '\r'. DataListRec is 0 when the row has no entry in
        // DataArray.
        std::snprintf(lines, sizeof lines, "DataPath=%s\rDataListRec=%d\rPHandle=%d", folder.c_str(), idx >= 0 ? DataArray[idx].REC : 0,
                      static_cast<int>(winId()));
        r = SyoriKidouProc("QvKihonWiz", 1, lines);
        if (r == 1 && idx >= 0) {
            TDataSentakuRec& e = DataArray[idx];
            ListCtl.GetDataListRecord(0, e, true);
            ListCtl.GetDataListChildRecord(e, true);
            if (e.NETDRIVE == 1) {
                for (TDataListRec& c : e.CHILDLIST) {
                    c.NETDRIVE = 1;
                    // Moves a child's path from the working copy to the share. With LOCALPATH
                    // "C:/w/0001" and PASNAME "S:/d/0001", "C:/w/0001/01" becomes "S:/d/0001/01";
                    // a path that does not start with LOCALPATH stays as it is.
                    if (c.PASNAME.rfind(e.LOCALPATH, 0) == 0) c.PASNAME = e.PASNAME + c.PASNAME.substr(e.LOCALPATH.size());
                    ListCtl.UpdateDataListChildRecord(c, 0, true);
                }
            }
            Check.Info.SetDataStatus(folder, 1);
        } else if (r == 2 && rec->NETDRIVE == 0) {
            // Not for a row assigned to a share (NETDRIVE 1), whose folder stays.
            DM->RmDir(folder, ConnectMode, false);
        }
    } catch (...) {
        // The lock is released before the exception goes on, or the row would stay locked. The
        // record is looked up again because reading the children anew may have replaced the one
        // rec pointed at.
        if (server && (rec = GetRowRecord(row))) {
            rec->DATALOCK = 0;
            rec->YOBI1.clear();
            WriteDataListRow(*rec);
        }
        throw;
    }
    if (server && (rec = GetRowRecord(row))) {
        rec->DATALOCK = 0;
        rec->YOBI1.clear();
        WriteDataListRow(*rec);
    }
    if (ConnectMode == 0 && GetKyoyuKind(row) == 2) {
        // No new data set was made, so the share, still taken by this computer, is marked as taken
        // again for the entry and its children.
        if (r == 1) StoreTakenShared(row);
        else if (idx >= 0) SetKyoyuLock(1, idx);
    }
    DataListRefresh(row);
    // The result of the process is not reported: a refused status, result 2 and success all return
    // 1.
    return 1;
}

void TDataSentakuBox::BunsanDataAdd() {
    const int row = GetParentRow(PerfectGrid1->FocusRow());
    const int idx = PerfectGrid1->CellInt(row, 15);
    if (idx < 0 || idx >= static_cast<int>(DataArray.size())) return;
    TDataSentakuRec& e = DataArray[idx];
    if (e.GASSAN != GassanMerged && e.GASSAN != GassanMergedBranch) return;
    // With 98 children one more may be added, making 99; with 99 the request is refused.
    if (e.CHILDLIST.size() > 98) {
        info("これ以上の分散データの追加は行えません。(最大99件)\r");
        return;
    }
    if (yesNo("分散入力用のデータを追加します。\rよろしいですか？") != ui::mrYes) return;
    const std::string folder = GetDataFolder(row);
    Progress progress(*this, "分散データの追加", "分散データの作成中…");
    struct Finally {
        std::function<void()> fn;
        // A destructor must not let an exception out: during unwinding that would end the program,
        // so errors of the clean-up are dropped.
        ~Finally() {
            try {
                fn();
            } catch (...) {
            }
        }
    } finally{[&] {
        // Runs on every way out from here on. The guard is declared after progress and so is
        // destroyed before it, which keeps progress usable in this function.
        DM->fnAccDatDisconnected(folder, false, false);
        progress.Close();
        show();
    }};
    if (!GassanCtl) GassanCtl = std::make_unique<TGassanDataCtl>();
    // The controller is kept between calls, so folder, parent and contents are set again each
    // time.
    GassanCtl->SetDataFolder(folder);
    GassanCtl->SetParentRec(e.REC);
    GassanCtl->Load(1);
    // A branch-managed parent names its children by branch code, which this screen does not ask.
    if (GassanCtl->Parent().BranchFlag != 0) {
        progress.Close();
        info("本支店管理を行っているデータのため、分散データを追加できません。\r");
        return;
    }
    // The count is written only for a child that was made.
    if (GassanCtl->AddChild("")) GassanCtl->WriteGassanInfo(e.GASSAN, static_cast<int>(e.CHILDLIST.size()) + 1);
    // CHILDLIST takes in the new child only here, which is why the count written above is its size
    // plus one.
    ListCtl.GetDataListChildRecord(e, true);
    DataListRefresh(row);
}

void TDataSentakuBox::AreaAdd() {
    if (static_cast<int>(DataArray.size()) >= 2000) {
        ui::showWarning("これ以上の領域追加は行えません。(最大2000件)");
        return;
    }
    // The box is made once and found again by its object name, so each property is set afresh
    // below.
    auto* box = findChild<controls::TInputDlgBox*>(QStringLiteral("AreaAddInput"));
    if (!box) {
        box = new controls::TInputDlgBox(this);
        box->setObjectName(QStringLiteral("AreaAddInput"));
    }
    char value[16];
    // Proposes a name padded to four digits: 12 becomes "0012".
    std::snprintf(value, sizeof value, "%.4d", ListCtl.GetDataFolderName(1));
    box->Mode = 0;
    box->Caption = QStringLiteral("データの領域追加");
    box->Message = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    box->MessageColor = palette().color(QPalette::WindowText);
    box->Value = QString::fromLatin1(value);
    box->MaxLength = 8;
    box->SetCharFilter(40);
    box->HintText = QStringLiteral("新しく作成するフォルダ名を入力します。");
    box->Prepare(1);
    if (box->exec() != ui::mrOk) return;
    const std::string name = TrimZenSpace(box->Value.toStdString());
    if (name.empty()) return;
    // The name becomes one folder directly below the data place: no separators, no "..".
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." || name == "..") {
        ui::showWarning("\"" + name + "\"はフォルダ名として使用できません。\r");
        return;
    }
    const std::string path = JoinPath(StripTrailingSeparator(DataPlaceFolder), name);
    // Two separate tests are needed: a path can be in the list without a folder on disk, and a
    // folder can exist that the list does not name.
    if (ListCtl.IsDataPathToroku(path)) {
        ui::showWarning("\"" + path + "\"は既にデータリスト上に作成されています。\r");
        return;
    }
    if (DM->DExist(path, ConnectMode)) {
        ui::showWarning("\"" + path + "\"に会計データが作成されています。\r");
        return;
    }
    TDataSentakuRec e;
    SetRowFromInfo(e, true);
    // SetRowFromInfo fills the record; the names are then blanked so that the row counts as empty.
    e.ENTTEXT.clear();
    e.DISPNAME.clear();
    e.PASNAME = path;
    e.LOCALPATH = path;
    ListCtl.InsertDataListRecord(e, true);
    // Growing the array can move its entries, so record pointers taken before this must not be
    // used afterwards.
    DataArray.push_back(e);
    ReloadAndFocus(PerfectGrid1->TopRow(), e);
}

// Returns 0 only when the working folder could not be removed; no record and a declined question
// both give 1.
int TDataSentakuBox::WariateKaijo() {
    const int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return 1;
    controls::TMessageInfoRec box;
    controls::InitMessageInfoRec(box);
    box.Kind = 0;
    box.Caption = "共有データの割当解除";
    // Local changes not stored back are lost with the working copy: the box says so.
    box.MainText = "選択した共有データの割り当てを解除します。\rよろしいですか？";
    box.Details = {"【データ名】", "　" + PerfectGrid1->Cell(row, 3).toStdString(), "", "【会計期間】",
                   "　" + PerfectGrid1->Cell(row, 5).toStdString(), "", "【共有データフォルダ】",
                   "　" + PerfectGrid1->Cell(row, 6).toStdString()};
    // Read now because KYOYULOCK is cleared below, while the warning and the release of the share
    // depend on the former value.
    const bool taken = rec->KYOYULOCK == 1;
    if (taken) {
        box.Details.push_back("");
        box.Details.push_back("※共有保管していない変更内容は破棄されます。");
    }
    if (controls::ShowMessageBox(box) != ui::mrOk) return 1;
    // Kept before PASNAME is pointed back at the local folder, since the share's mark is changed
    // at the end.
    const std::string share = rec->PASNAME;
    const std::string folder = GetDataFolder(row);
    rec->PASNAME = folder;
    rec->NETDRIVE = 0;
    rec->KYOYULOCK = 0;
    // Written at once: the refresh below writes only a row that shows a name, and a released
    // row must not go on pointing at the share.
    WriteDataListRow(*rec);
    const bool removed = DM->RmDir(folder, 0, false);
    // The share is freed only if this computer held it and the working copy is really gone.
    if (removed && taken) ServerBox->SetShareState(share, 1);
    DataListRefresh(row);
    return removed ? 1 : 0;
}
