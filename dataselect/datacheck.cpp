#include "dataselect/datacheck.h"

#include "controls/TMessageInfoRec.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/messages.h"
#include "core/replaceddatabase.h"
#include "core/textroutines.h"
#include "dataselect/datacollation.h"
#include "dataselect/datalistrec.h"
#include "platform/inifile.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace {

const char* const kNoData = "このフォルダには財務データがありません。\r";
const char* const kSettingsUnreadable = "データの設定ファイルを読み込めませんでした。\r";

std::string databaseOf(const std::string& folder) { return JoinPath(folder, DataFile); }

}  // namespace

bool TDataChoiceCheck::IsUsableStatus(int status, int connectMode) {
    if (connectMode == 0) return status == datastatus::Free;
    return status == datastatus::Free || status == datastatus::InUse;
}

int TDataChoiceCheck::CheckDataStatus(const std::string& folder, bool warnWhenEmpty, bool showBox) {
    ServerFailed = false;
    bool present = false;
    // A replacement of the database killed on its way (the cash-book import's) is put right
    // first: its kept previous file is the data set's database when none stands under the name.
    if (ConnectMode == 1 || ConnectMode == 2) {
        const std::optional<bool> answer = DM->ServerFileQuery("FExist", databaseOf(folder), "");
        if (!answer) {
            ServerFailed = true;
            return -1;
        }
        present = *answer || PutRightLeftReplacement(folder);
    } else {
        PutRightLeftReplacement(folder);
        present = DM->FExist(databaseOf(folder), ConnectMode);
    }
    if (!present) {
        if (!warnWhenEmpty) return 1;
        ui::showWarning(kNoData);
        return 0;
    }
    Info.ConnectKind = ConnectMode;
    try {
        Info.GetDataInfo(folder, InfoRec);
        // A copy killed after its first step left its source marked as being copied, a killed save
        // or restore its data set marked as being saved or restored: no such run holds the mark.
        const int marked = InfoRec.Status;
        if (ConnectMode == 0 &&
            (marked == datastatus::Copying || marked == datastatus::Saving || marked == datastatus::Restoring) &&
            datacollation::ClearAbandonedMark(folder))
            Info.GetDataInfo(folder, InfoRec);
    } catch (const platform::IniError& e) {
        // A settings file that cannot be read, or is no settings text, is named as it is; the
        // data set is not used and its file stays as it is. The database says nothing of it.
        ShowDetailMsg(kSettingsUnreadable + dataselect::TDataInfomation::IniFilePath(folder), e.what(),
                      ui::MsgKind::Error);
        return datastatus::NoInfo;
    }
    const int status = InfoRec.Status;
    if (status == datastatus::NoInfo || status == datastatus::Damaged || !showBox ||
        IsUsableStatus(status, ConnectMode))
        return status;
    controls::TMessageInfoRec box;
    controls::InitMessageInfoRec(box);
    box.Kind = 1;
    box.Caption = "選択データの状態";
    box.MainText = "このデータは" + GetDataStatusName(status) + "のため処理が行えません。";
    // A save or restore killed on the way leaves its status as a crash leaves 使用中.
    if (status == datastatus::InUse || status == datastatus::Saving || status == datastatus::Restoring)
        box.MainText += "\r前回、異常終了した場合は情報ボタンを押してデータの状態を回復して下さい。";
    box.MainColor = 0x0000FF;
    const std::int32_t groupKey = SystemDef.GroupID * 10000;
    const std::int32_t holder = groupKey > 0 ? InfoRec.OpKey % groupKey : InfoRec.OpKey;
    box.Details = {"【データフォルダ】", "　" + folder, "", "【オペレータ】", "　" + std::to_string(holder), "",
                   "【オペレータ名】", "　" + InfoRec.OpName};
    controls::ShowMessageBox(box);
    return status;
}

int TDataChoiceCheck::CheckDataFolder(const std::string& given) {
    const std::string folder = TrimZenSpace(given);
    if (folder.empty()) {
        if (SyoriType == 3) return -2;
        throw std::runtime_error("データフォルダパスが不正です。\r処理を中止します。");
    }
    int status = 0;
    ServerFailed = false;
    if (ConnectMode == 0) {
        if (SyoriType == 2 || SyoriType == 4)
            status = CheckDataStatus(folder, false, false);
        else if (SyoriType == 5)
            status = 1;
        else
            status = CheckDataStatus(folder, true, true);
        if (IsUsableStatus(status, 0)) return std::filesystem::exists(databaseOf(folder)) ? 1 : 0;
    } else if (ConnectMode == 1 || ConnectMode == 2) {
        if (SyoriType == 2 || SyoriType == 4) {
            const std::optional<bool> answer = DM->ServerFileQuery("FExist", databaseOf(folder), "");
            if (!answer) ServerFailed = true;
            return answer ? (*answer ? 1 : 0) : -1;
        }
        if (SyoriType == 5) return -1;
        status = CheckDataStatus(folder, true, true);
        if (ServerFailed) return -1;
        if (IsUsableStatus(status, ConnectMode)) {
            const std::optional<bool> answer = DM->ServerFileQuery("FExist", databaseOf(folder), "");
            if (!answer) {
                ServerFailed = true;
                return -1;
            }
            if (*answer) return 1;
            ui::showWarning(kNoData);
            return -1;
        }
    } else {
        ui::showError("製品タイプ不整合のためデータを起動できませんでした。\r");
        return -1;
    }
    return SystemDef.DataDamaged == 1 ? -3 : -1;
}

bool TDataChoiceCheck::IsUpdateBlocked(const std::string& versionText, int& blockFlag, bool ask,
                                       TDbUpdateRunner& update) {
    if (versionText.empty() || blockFlag != 1) return false;
    if (!ask) return true;
    update.PrepareUpdate(1, versionText);
    blockFlag = update.UpdateNeeded() ? 1 : 0;
    return blockFlag == 1;
}
