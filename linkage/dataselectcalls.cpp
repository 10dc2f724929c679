#include "linkage/dataselectcalls.h"

#include "core/messages.h"

#include "dataselect/TAppIniCreateBox.h"
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/TLogonBox.h"

#include "core/accrecord.h"


namespace linkage {

bool RunLogonBox() {
    TLogonBox box(nullptr);
    if (!box.Initialized) return false;
    return box.exec() == ui::mrOk;
}

bool WriteDefaultSettingsFile() {
    TAppIniCreateBox box(nullptr);
    if (!box.Initialized) return false;
    return box.WriteAppIni(1);
}

namespace {
// Taking a data set out of the shared server and putting it back belong to the data-set
// management of the product family, which this tool does not carry: a data set that needs either
// is refused, so that no figure is ever read from a stale working copy.
constexpr const char* kSharedTransferMissing =
    "共有サーバーのデータの取得と保管はこのツールでは行えません。データ管理で共有データを取得してから選択して下さい。";
}  // namespace

int FetchSharedData(int option, DataChoiceProgress*) {
    TDataSentakuListCtl list;
    std::string registered;
    std::int32_t kyoyulock = 0, netdrive = 0;
    if (!list.ConvLocalPathToSharePath(SystemDef.DataDir, registered, kyoyulock, netdrive)) {
        ui::showWarning("共有データパスの変換に失敗しました。データ選択画面を開きます。");
        return 0;
    }
    if (netdrive != 1 || kyoyulock != 0) return 1;
    if (option == 0) {
        ui::showWarning("このデータは共有取得が行われていません。データ選択画面を開きます。");
        return 0;
    }
    ui::showWarning(kSharedTransferMissing);
    return 0;
}

int StoreSharedData(DataChoiceProgress*) {
    TDataSentakuListCtl list;
    std::string registered;
    std::int32_t kyoyulock = 0, netdrive = 0;
    if (!list.ConvLocalPathToSharePath(SystemDef.DataDir, registered, kyoyulock, netdrive)) {
        ui::showWarning("共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。");
        return 0;
    }
    if (netdrive != 1 || kyoyulock != 1) return 1;
    // Taken out by the data management: it stays taken out and is put back from there.
    return 1;
}
void MarkDataListRowInUse(bool inUse) {
    TDataSentakuListCtl list;
    list.SetDataPlace(SystemDef.ServerDataPlace);
    TDataListRec row;
    list.InitDataListRecord(row, SystemDef.DataDir);
    list.GetDataListRecord(1, row, true);
    if (!list.LastFound()) return;
    const std::int32_t group = SystemDef.GroupID * 10000;
    row.DATALOCK = inUse ? (group != 0 ? SystemDef.OpKey % group : SystemDef.OpKey) : 0;
    list.UpdateDataListRecord(row, 0, true);
}

}  // namespace linkage
