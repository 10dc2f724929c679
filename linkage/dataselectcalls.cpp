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

// The shared-server entry of SystemDef.DataDir; false (after the warning) when it cannot be read.
bool readSharedEntry(const char* failure, std::int32_t& netdrive, std::int32_t& kyoyulock) {
    TDataSentakuListCtl list;
    std::string registered;
    if (list.ConvLocalPathToSharePath(SystemDef.DataDir, registered, kyoyulock, netdrive)) return true;
    ui::showWarning(failure);
    return false;
}
}  // namespace

int FetchSharedData(int option, DataChoiceProgress*) {
    std::int32_t netdrive = 0, kyoyulock = 0;
    if (!readSharedEntry("共有データパスの変換に失敗しました。データ選択画面を開きます。", netdrive, kyoyulock)) return 0;
    if (netdrive != 1 || kyoyulock != 0) return 1;
    ui::showWarning(option == 0 ? "このデータは共有取得が行われていません。データ選択画面を開きます。" : kSharedTransferMissing);
    return 0;
}

int StoreSharedData(DataChoiceProgress*) {
    // A copy taken out by the data management stays taken out and is put back from there.
    std::int32_t netdrive = 0, kyoyulock = 0;
    return readSharedEntry("共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。", netdrive, kyoyulock) ? 1 : 0;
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
