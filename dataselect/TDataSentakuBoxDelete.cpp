// F5 of the data-selection screen: deletes the focused data set (its folder, on a database
// server also its database, and its list row; a merged data set with its split data sets)
// after the operator's explicit agreement. A split data set of a merged data set of kind 1 can be
// deleted by itself; the merged database then learns its new number of split data sets. On a
// database server the data set goes only with its database: one in use, or one whose database
// cannot be dropped, is not deleted and the answer says so.
#include "controls/TMessageInfoRec.h"
#include "core/datamodule.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/cutpoint.h"
#include "dataselect/gassandata.h"
#include "dataselect/sentakuops.h"
#include "platform/text.h"
#include "dbupdate/updateclaim.h"

using namespace sentakuops;

namespace {

bool isMerged(int gassan) { return gassan == GassanMerged || gassan == GassanMergedBranch; }

void lines(std::initializer_list<const char*> texts) {
    controls::TMessage2InfoRec box;
    controls::InitMessage2InfoRec(2, box);
    int i = 0;
    for (const char* t : texts) box.Lines[i++].Text = t;
    controls::ShowMessageBox2(box);
}

}  // namespace

int TDataSentakuBox::DataDelete(bool report) {
    // The answer is 1 only for a data set that was deleted: a refusal, a declined agreement and a
    // failure answer 0.
    const int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return 0;
    const std::string folder = GetDataFolder(row);
    const int parentRow = GetParentRow(row);
    const int idx = PerfectGrid1->CellInt(parentRow, 15);
    if (idx < 0 || idx >= static_cast<int>(DataArray.size())) return 0;
    const bool server = ConnectMode == 1 || ConnectMode == 2;
    const bool damaged = rec->DATA_STATUS == 1;
    Check.Info.ConnectKind = ConnectMode;
    if (!dbupdate::UpdateAllowsUse(folder, true)) return 0;

    if (!damaged) {
        if (DM->DataKensyou(SystemDef.HostName, folder, false, false) != 1) {
            rec->DATA_STATUS = 1;
            DataListRefresh(row);
            return 0;
        }
        if (isMerged(DataArray[idx].GASSAN) && rec->GASSAN != GassanChild) {
            bool bad = false;
            for (const TDataListRec& c : DataArray[idx].CHILDLIST) bad |= c.DATA_STATUS == 1;
            if (bad) {
                lines({"合算・分散データに破損したデータが存在するため、データの削除を中止します。",
                       "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。",
                       "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"});
                return 0;
            }
        }
        if (rec->NETDRIVE == 1 && isParentKind(rec->GASSAN)) {
            lines({"共有データの削除は行えません。", "[F4:割当解除]後に「共有データの選択」ウィンドウを表示して削除を行って下さい。"});
            return 0;
        }
        if (DM->IsCloudShareUse(false) && rec->CLOUD == 1) {
            info("クラウドシェアデータのため削除処理は行えません。");
            return 0;
        }
        if (!SystemDef.DataDir.empty() && text::equalsNoCase(StripTrailingSeparator(folder), StripTrailingSeparator(SystemDef.DataDir))) {
            info(SyoriType == 2 ? "このデータは現在選択中のデータのため削除は行えません。" : "このデータは前回起動データのため削除は行えません。");
            return 0;
        }
        const int s = CheckDataStatus(folder, true, true);
        if (server && s == 2) {
            info("このデータは他のオペレータが使用中のため削除は行えません。");
            return 0;
        }
        if (s != 1) return 0;
        if (!Check.Info.IsDataSiyouKengen(folder)) return 0;
    } else {
        DM->fnAccDatDisconnected(folder, false, false);
    }

    controls::TMessageInfoRec box;
    controls::InitMessageInfoRec(box);
    box.Kind = 2;
    box.Caption = "データの削除";
    box.MainText = "選択したデータを削除します。";
    box.AgreeCaption = "データの削除に同意します";
    box.Details = {"【データ名】", "　" + PerfectGrid1->Cell(row, 3).toStdString(), "", "【会計期間】",
                   "　" + PerfectGrid1->Cell(row, 5).toStdString(), "", "【データフォルダ】",
                   "　" + PerfectGrid1->Cell(row, 6).toStdString()};
    if (controls::ShowMessageBox(box) != ui::mrOk) return 0;

    rec->DATA_STATUS = 0;
    const bool child = rec->GASSAN == GassanChild;
    if (!server) {
        DM->RmDir(folder, 0, false);
        // A folder that could not be removed (the box said so) keeps its row and its place in the
        // merged set's count: the data set is still there.
        if (DM->DExist(folder, 0)) {
            DataListRefresh(parentRow);
            return 0;
        }
    } else if (!damaged) {
        // The agreement took its time: a data set another clerk opened meanwhile (an export on
        // another computer) is refused before anything is touched. A drop that fails all the same
        // (the box said why) deletes nothing: the folder, the row and the count stay.
        if (DM->AccDatInConnection(1, SystemDef.HostName, false, folder)) {
            info("このデータは他のオペレータが使用中のため削除は行えません。");
            return 0;
        }
        dataselect::CutPoint("delete.drop");
        if (!DM->AccDatDropDatabase(SystemDef.HostName, folder)) return 0;
        DM->RmDir(folder, ConnectMode, false);
    } else {
        DM->RmDir(folder, ConnectMode, false);
    }
    // The merged database learns the number of split data sets that remain, in every mode.
    if (child && isMerged(DataArray[idx].GASSAN)) {
        if (!GassanCtl) GassanCtl = std::make_unique<TGassanDataCtl>();
        const std::string parentFolder = LocalPathOf(DataArray[idx], SystemDef.SysDir);
        GassanCtl->SetDataFolder(parentFolder);
        GassanCtl->SetParentRec(DataArray[idx].REC);
        GassanCtl->Load(1);
        const int count = static_cast<int>(DataArray[idx].CHILDLIST.size()) - 1;
        GassanCtl->WriteGassanInfo(DataArray[idx].GASSAN, count < 0 ? 0 : count);
    }
    const TDataListRec deleted = *rec;
    bool ok;
    if (child) {
        ok = ListCtl.DeleteDataListChildRecord(deleted, true);
    } else {
        ok = ListCtl.DeleteDataListRecord(deleted, true);
        if (isMerged(deleted.GASSAN)) RemoveChildData(row, true);
    }
    if (child) RemoveChildData(row, false);
    DataListRefresh(parentRow);
    if (!ok && report) {
        ui::showError("データの削除に失敗しました。\r");
        return 0;
    }
    if ((child && !server) || server) {
        TDataListRec focus = DataArray[idx];
        ReloadAndFocus(PerfectGrid1->TopRow(), focus);
        PerfectGrid1->setFocus();
    }
    return ok ? 1 : 0;
}
