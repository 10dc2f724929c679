// The cloud button of the data-selection screen ("ｸﾗｳﾄﾞ"): the checks before a data set may take
// part in the cloud share, the cloud-share settings of its folder, and the send to its area.
#include "comm/TfmDataTusin.h"
#include "comm/cloudsharesetting.h"
#include "controls/TxPlButton.h"
#include "core/TMessage2InfoRec.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"

namespace {

// Texts fill the record's line slots in order; a text beyond the last slot is dropped rather than
// written past the end.
void infoLines(std::initializer_list<const char*> lines) {
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(2, rec);
    std::size_t i = 0;
    for (const char* l : lines)
        if (i < rec.Lines.size()) rec.Lines[i++].Text = l;
    controls::ShowMessageBox2(rec);
}

}  // namespace

// Created at the first call and kept in DataTusin, so receive, area check and send all run on the
// same object.
TfmDataTusin& TDataSentakuBox::dataTusin() {
    if (!DataTusin) DataTusin = new TfmDataTusin(this);
    return *DataTusin;
}

void TDataSentakuBox::SetPanelsEnabled(bool enabled) {
    pnlTop->setEnabled(enabled);
    PerfectGrid1->setEnabled(enabled);
    pnlBottom->setEnabled(enabled);
}

// Answers 0 when the row takes no part in the cloud share, otherwise the code of the receive or of
// the area check after it. DataBackup and DataCopy stop on 1 to 9 and go on with other values: a
// receive of 0 followed by an area check of 3 gives 3 and stops them, while a receive of 10 skips
// the area check and lets them go on.
int TDataSentakuBox::CloudShareBringUpToDate(int row) {
    const TDataListRec* rec = GetRowRecord(row);
    if (!rec || !DM || !DM->IsCloudShareUse(false) || rec->CLOUD != 1) return 0;
    const std::string folder = GetDataFolder(row);
    const bool server = ConnectMode == 1 || ConnectMode == 2;
    // The 1 falls in the range on which the callers stop.
    if (server && CheckDataFolder(folder) != 1) return 1;
    // A lock the row already had (this operator's own) is left as it was.
    const bool lock = server && PerfectGrid1->CellInt(row, 10) == 0;
    // SetLockCell is given no row, so the focus goes to this row first; a column below 0 becomes
    // 0.
    PerfectGrid1->SetFocusCell(row, PerfectGrid1->FocusCol() < 0 ? 0 : PerfectGrid1->FocusCol());
    if (lock) SetLockCell(true);
    SetPanelsEnabled(false);
    int r = 1;
    try {
        r = dataTusin().CloudShareReceive(folder, 0, 0);
        if (r == 0) r = dataTusin().CloudShareAreaCheck(folder);
    } catch (...) {
        // The panels and a lock taken here are given back before the exception travels on, or the
        // screen would stay disabled and the row locked.
        SetPanelsEnabled(true);
        if (lock) SetLockCell(false);
        throw;
    }
    SetPanelsEnabled(true);
    if (lock) {
        // The focus may have moved during the transfer, and the unlock must meet the row that was
        // locked.
        PerfectGrid1->SetFocusCell(row, PerfectGrid1->FocusCol() < 0 ? 0 : PerfectGrid1->FocusCol());
        SetLockCell(false);
    }
    return r;
}

void TDataSentakuBox::btnCloudShareClick() {
    if (!DM || !DM->IsCloudShareUse(false)) return;
    const int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return;
    const std::string folder = GetDataFolder(row);
    if (ConnectMode != 0 && CheckDataFolder(folder) != 1) {
        DataListRefresh(row);
        return;
    }
    const std::string version = std::to_string(rec->VER_MAJOR) + "." + std::to_string(rec->VER_MINOR1) + "." +
                                std::to_string(rec->VER_MINOR2);
    // The three version fields are joined with dots, such as "11.0.1", the lowest version the
    // message accepts.
    if (!IsVersionNewer(version, "11.0.0")) {
        infoLines({"データバージョンが \"Ver11.0.1\" に達していないため、クラウドシェアはご利用できません。",
                   "クラウドシェアを利用するには、データを選択しデータ更新をおこなってください。"});
        return;
    }
    if (rec->GASSAN == 1 || rec->GASSAN == 2 || rec->GASSAN == 10) {
        infoLines({"合算・分散データはクラウドシェアの設定はおこなえません。"});
        return;
    }
    if (GetKyoyuKind(row) == 1) {
        infoLines({"共有保管データはクラウドシェアの設定はおこなえません。", "[共有取得]ボタンを押してデータを取得してください。",
                   "※[共有データの取得と保管を自動化する]にチェックがある場合は、チェックを外すと[共有取得]ボタンが有効になります。"});
        return;
    }
    if (!SyncKyoyuData()) return;
    // The sync may have rebuilt the rows, so the record is fetched again before it is written to.
    if ((rec = GetRowRecord(row)) == nullptr) return;
    if (DM->DataKensyou(SystemDef.HostName, folder, false, false) != 1) {
        rec->DATA_STATUS = 1;
        DataListRefresh(row);
        return;
    }
    if (!DM->SetJobControl("QvTusinSettei", "SyoriType=1")) {
        infoLines({"ログインしたオペレータの処理レベルでは起動が認められていません。",
                   "一度、データを選択し、「拡張機能」＞「オペレータ登録」より「処理レベル設定」を開き、",
                   "当該レベルの「通信設定」メニューの起動を許可してください。"});
        return;
    }
    // The password and right checks below work with the connection kind set here; the right is not
    // checked once the password fails.
    Check.Info.ConnectKind = ConnectMode;
    if (!Check.Info.IsDataPasswordAuth(folder) || !Check.Info.IsDataSiyouKengen(folder)) return;

    // The settings of the communication settings screen, and the send they ask for.
    const CloudShareSettingProc& setting = GetCloudShareSettingProc();
    if (!setting) return;
    TCloudShareSettingAnswer answer;
    // Only a send answering 1 to 9 opens the settings again; no send, or another answer, ends the
    // loop.
    while (true) {
        answer = setting(this, folder);
        if (answer.Result != 0) break;
        if (answer.CloudArea > 0 && answer.SendNow == 1) {
            SetPanelsEnabled(false);
            const int sent = dataTusin().CloudShareSend(folder, std::string(), 0);
            SetPanelsEnabled(true);
            if (sent >= 1 && sent <= 9) {
                infoLines({"クラウドシェア送信処理でエラーが発生しました。設定画面を開きます。"});
                continue;
            }
        }
        break;
    }
    if ((rec = GetRowRecord(row)) == nullptr) return;
    // Settings left without F12 stored nothing: the row stays as it is.
    if (answer.Result != 0) {
        DataListRefresh(row);
        return;
    }
    // An area of 3 gives 1 and an area of 0 gives 0; with 1, pasting onto the row and deleting it
    // are refused while the cloud share is in use.
    rec->CLOUD = answer.CloudArea > 0 ? 1 : 0;
    if (ConnectMode == 0) Check.Info.WriteIniValue(folder, "DATAINFO", false, std::to_string(rec->CLOUD), "CLOUD_SHARE");
    WriteDataListRow(*rec);
    DataListRefresh(row);
    // The upload runs only for kind 2, and the lock is set only when it answers above 0; the
    // refresh after it shows the new state.
    if (GetKyoyuKind(row) == 2 && KyoyuDataUp(true) > 0) SetKyoyuLock(1, PerfectGrid1->CellInt(row, 15));
    DataListRefresh(row);
    PerfectGrid1->SetFocusCell(row, 0);
    PerfectGrid1->setFocus();
}
