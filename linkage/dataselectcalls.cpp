#include "linkage/dataselectcalls.h"

#include "core/messages.h"

#if __has_include("dataselect/TLogonBox.h")
#include "dataselect/TAppIniCreateBox.h"
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/TLogonBox.h"
#define RENDO_HAVE_DATASELECT 1
#endif

#include "core/accrecord.h"

#include <iostream>

namespace linkage {

bool RunLogonBox() {
#ifdef RENDO_HAVE_DATASELECT
    TLogonBox box(nullptr);
    if (!box.Initialized) return false;
    return box.exec() == ui::mrOk;
#else
    std::cerr << "zarufen-rendo: the sign-on dialog is not built\n";
    return false;
#endif
}

bool WriteDefaultSettingsFile() {
#ifdef RENDO_HAVE_DATASELECT
    TAppIniCreateBox box(nullptr);
    if (!box.Initialized) return false;
    return box.WriteAppIni(1);
#else
    return false;
#endif
}

#ifdef RENDO_HAVE_DATASELECT
namespace {
// Taking a data set out of the shared server and putting it back belong to the data-set
// management of the product family, which this tool does not carry: a data set that needs either
// is refused, so that no figure is ever read from a stale working copy.
constexpr const char* kSharedTransferMissing =
    "共有サーバーのデータの取得と保管はこのツールでは行えません。データ管理で共有データを取得してから選択して下さい。";
}  // namespace
#endif

int FetchSharedData(int option, DataChoiceProgress*) {
#ifdef RENDO_HAVE_DATASELECT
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
#else
    (void)option;
    return 1;
#endif
}

int StoreSharedData(DataChoiceProgress*) {
#ifdef RENDO_HAVE_DATASELECT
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
#else
    return 1;
#endif
}
void MarkDataListRowInUse(bool inUse) {
#ifdef RENDO_HAVE_DATASELECT
    TDataSentakuListCtl list;
    list.SetDataPlace(SystemDef.ServerDataPlace);
    TDataListRec row;
    list.InitDataListRecord(row, SystemDef.DataDir);
    list.GetDataListRecord(1, row, true);
    if (!list.LastFound()) return;
    const std::int32_t group = SystemDef.GroupID * 10000;
    row.DATALOCK = inUse ? (group != 0 ? SystemDef.OpKey % group : SystemDef.OpKey) : 0;
    list.UpdateDataListRecord(row, 0, true);
#else
    (void)inUse;
#endif
}

}  // namespace linkage
