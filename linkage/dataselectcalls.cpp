/*
 * Runs the sign-on and settings dialogs and moves the data set of SystemDef.DataDir between the
 * shared server and its working folder. FetchSharedData and StoreSharedData start alike:
 * readSharedEntry looks up the shared entry, and its two flags decide whether there is work.
 * netdrive must be 1, with kyoyulock 0 for taking out and 1 for putting back. Both report failures
 * in message boxes and show progress through a ProgressScope. They rely on the program-wide
 * SystemDef, ConnectMode and DM, so the data module must exist before they do their work.
 */
#include "linkage/dataselectcalls.h"

#include "core/messages.h"

#include "dataselect/TAppIniCreateBox.h"
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/TLogonBox.h"

#include "core/accrecord.h"
#include "core/TMessage2InfoRec.h"
#include "core/datamodule.h"
#include "linkage/datachoice.h"

#include <filesystem>
#include <initializer_list>


namespace linkage {

bool RunLogonBox() {
    TLogonBox box(nullptr);
    // A dialog that did not initialise gives the same false as one the operator cancelled.
    if (!box.Initialized) return false;
    return box.exec() == ui::mrOk;
}

bool WriteDefaultSettingsFile() {
    TAppIniCreateBox box(nullptr);
    if (!box.Initialized) return false;
    return box.WriteAppIni(1);
}

namespace {

// A box of the data choice: the numbered-message box of kind 2 (情報) with the lines given.
void infoBox(std::initializer_list<std::string> lines) {
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(2, rec);
    int i = 0;
    for (const std::string& line : lines) rec.Lines[i++].Text = line;
    controls::ShowMessageBox2(rec);
}

// The shared-server entry of SystemDef.DataDir; false (after the box) when it cannot be read.
bool readSharedEntry(const char* failure, std::string& registered, std::int32_t& netdrive, std::int32_t& kyoyulock) {
    TDataSentakuListCtl list;
    list.ConnectKind = ConnectMode;
    if (list.ConvLocalPathToSharePath(SystemDef.DataDir, registered, kyoyulock, netdrive)) return true;
    infoBox({failure});
    return false;
}

// Ties the progress display to a block: the destructor closes it on each way out, exceptions
// included. After stop() the close still follows at the end of the block. A null progress turns
// all three steps into nothing.
struct ProgressScope {
    DataChoiceProgress* progress;
    ProgressScope(DataChoiceProgress* p, const char* caption, const char* line) : progress(p) {
        if (progress) progress->showProgress(caption, line);
    }
    ~ProgressScope() {
        if (progress) progress->closeProgress();
    }
    void stop() {
        if (progress) progress->stopProgress();
    }
};

// The error_code form of exists does not throw; a file-system error counts as no database.
bool holdsDatabase(const std::string& folder) {
    std::error_code ec;
    return std::filesystem::exists(JoinPath(folder, DataFile), ec);
}

}  // namespace

int FetchSharedData(int option, DataChoiceProgress* progress) {
    std::string registered;
    std::int32_t netdrive = 0, kyoyulock = 0;
    if (!readSharedEntry("共有データパスの変換に失敗しました。データ選択画面を開きます。", registered, netdrive, kyoyulock)) return 0;
    if (netdrive != 1 || kyoyulock != 0) return 1;
    if (option == 0) {
        infoBox({"このデータは共有取得が行われていません。データ選択画面を開きます。"});
        return 0;
    }
    int taken = 0;
    {
        // The inner block ends the display before the database check and the boxes below.
        ProgressScope scope(progress, "共有データ受信中", "共有データから受信中…");
        try {
            TDataSentakuListCtl list;
            list.ConnectKind = ConnectMode;
            TDataSentakuRec row;
            list.GetDataListRecordByFolder(SystemDef.DataDir, row);
            taken = list.GetKyoyuData(row, 1);
        } catch (const std::exception& e) {
            scope.stop();
            ui::showWarning(e.what());
            return 0;
        }
    }
    if (taken == 1 && holdsDatabase(SystemDef.DataDir)) {
        // The database is opened only to prove that its basic information can be read, and is
        // disconnected again whether or not that worked.
        bool read = DM->fnAccDatConnected(SystemDef.HostName, SystemDef.DataDir, false) && DM->fnGetAccInfo();
        if (DM->IBDatabaseDAT.isConnected()) DM->IBDatabaseDAT.disconnect();
        if (!read) {
            infoBox({"このデータは破損している可能性があり、基本情報が取得できませんでした。"});
            return 0;
        }
        return 1;
    }
    // A taken of 1 arrives here when the database file is not in the folder, and is reported like
    // 0. Another value, such as -1, goes back unchanged.
    if (taken == 1 || taken == 0) {
        infoBox({"共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。",
                 "共有データパス: " + registered});
        return 0;
    }
    return taken;
}

int StoreSharedData(DataChoiceProgress* progress) {
    std::string registered;
    std::int32_t netdrive = 0, kyoyulock = 0;
    if (!readSharedEntry("共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。", registered, netdrive,
                         kyoyulock))
        return 0;
    if (netdrive != 1 || kyoyulock != 1) return 1;
    ProgressScope scope(progress, "共有データ送信中", "共有データへ送信中…");
    try {
        TDataSentakuListCtl list;
        list.ConnectKind = ConnectMode;
        TDataSentakuRec row;
        list.GetDataListRecordByFolder(SystemDef.DataDir, row);
        // Damaged data never goes back to the share.
        bool sound = DM->DataKensyou(SystemDef.HostName, row.LOCALPATH, true, false) != 0;
        // One failed check settles the result: the && skips the check for the remaining children.
        for (const TDataListRec& child : row.CHILDLIST)
            sound = sound && DM->DataKensyou(SystemDef.HostName, child.LOCALPATH, true, false) != 0;
        if (!sound) {
            scope.stop();
            infoBox({"合算・分散データに破損したデータが存在するため、共有データの自動保管を中止します。",
                     "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。"});
            return 0;
        }
        return list.PutKyoyuData(row, 1);
    } catch (const std::exception& e) {
        scope.stop();
        ui::showWarning(e.what());
        return 0;
    }
}

void MarkDataListRowInUse(bool inUse) {
    TDataSentakuListCtl list;
    list.SetDataPlace(SystemDef.ServerDataPlace);
    TDataListRec row;
    list.InitDataListRecord(row, SystemDef.DataDir);
    list.GetDataListRecord(1, row, true);
    if (!list.LastFound()) return;
    // The remainder drops the group part of the key: with GroupID 3 and OpKey 30012, group is
    // 30000 and DATALOCK becomes 12. A GroupID of 0 would divide by zero, so OpKey is then stored
    // whole.
    const std::int32_t group = SystemDef.GroupID * 10000;
    row.DATALOCK = inUse ? (group != 0 ? SystemDef.OpKey % group : SystemDef.OpKey) : 0;
    list.UpdateDataListRecord(row, 0, true);
}

}  // namespace linkage
