// F3 in client/server mode on a row with data: a data set of the database server is taken out
// to this computer's stand-alone data list (saved into the documents folder, restored into a
// place picked on a second data-selection screen, the server row locked with the operator's
// code) or brought back (a local data set saved on the second screen, restored over the server
// data set, the lock removed only when the restore succeeded).
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/syoriform.h"
#include "core/sysfolders.h"
#include "core/textroutines.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/TWhichDataSetBox.h"
#include "dataselect/sentakuops.h"

using namespace sentakuops;

// Switches only the settings in memory; DataTakeOut's reconnect then reopens the database with
// them. "backup" has to run before "server", which copies SavedConn back as it stands. A word
// other than these three changes nothing.
void TDataSentakuBox::SwitchConnection(const std::string& how) {
    if (how == "backup") {
        SavedConn.ConnectMode = ConnectMode;
        SavedConn.HostName = SystemDef.HostName;
        SavedConn.SysDir = SystemDef.SysDir;
        SavedConn.DataDir = SystemDef.DataDir;
        SavedConn.AllFacilities = SystemDef.AllSisetuSwitch;
        SavedConn.VerMajor = SystemDef.SysDbVerMajor;
        SavedConn.VerMinor1 = SystemDef.SysDbVerMinor1;
        SavedConn.VerMinor2 = SystemDef.SysDbVerMinor2;
    } else if (how == "local") {
        // The folder is fetched before a setting is touched, so the throw below leaves the server
        // settings as they were.
        const std::string common = GetAppDataFolder(true);
        if (common.empty())
            throw std::runtime_error("アプリケーションの初期化に失敗しました。\r" + SystemDef.AppTitle +
                                     "を終了します。\rデータフォルダの取得に失敗しました。");
        ConnectMode = 0;
        SystemDef.HostName.clear();
        SystemDef.SysDir = JoinPath(JoinPath(common, HomeDir), "data");
        SystemDef.AllSisetuSwitch = 1;
    } else if (how == "server") {
        ConnectMode = SavedConn.ConnectMode;
        SystemDef.HostName = SavedConn.HostName;
        SystemDef.SysDir = SavedConn.SysDir;
        SystemDef.DataDir = SavedConn.DataDir;
        SystemDef.AllSisetuSwitch = SavedConn.AllFacilities;
        SystemDef.SysDbVerMajor = SavedConn.VerMajor;
        SystemDef.SysDbVerMinor1 = SavedConn.VerMinor1;
        SystemDef.SysDbVerMinor2 = SavedConn.VerMinor2;
    }
}

// Works on the focused row, so callers set the focus first. The grid cells, the row record and the
// stored list row are given the same lock code, where 0 means no lock.
void TDataSentakuBox::SetLockCell(bool locked) {
    const int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return;
    const std::int32_t group = SystemDef.GroupID * 10000;
    // The group's share is taken off the operator key: with GroupID 2 and OpKey 20015, group is
    // 20000 and the code 15. With GroupID 0 the key is used whole, which also avoids a modulo by
    // zero.
    const std::int32_t code = locked ? (group > 0 ? SystemDef.OpKey % group : SystemDef.OpKey) : 0;
    PerfectGrid1->SetPicture(row, 8, locked ? 1 : 0);
    PerfectGrid1->SetCell(row, 10, QString::number(code));
    rec->DATALOCK = code;
    // The take-out's lock outlives this copy.
    rec->YOBI1.clear();
    WriteDataListRow(*rec);
}

int TDataSentakuBox::DataTakeOut() {
    if (ConnectMode == 2) return 1;
    const int row = PerfectGrid1->FocusRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec) return 1;
    if (DM->IsCloudShareUse(false) && rec->CLOUD == 1) {
        info("クラウドシェアデータのため持ち出し処理は行えません。");
        return 0;
    }
    // Has to come before reconnect and backToServer, which compare with SavedConn and restore from
    // it.
    SwitchConnection("backup");
    bool locked = PerfectGrid1->CellInt(row, 10) != 0;
    const std::string takeOutFolder = SystemDef.DocumentsDir;
    // The settings are switched first because the connection is opened with the new
    // SystemDef.HostName. ListCtl and Check.Info keep their own copy of the connection kind, which
    // must follow ConnectMode or they would work by the rules of the other database.
    auto reconnect = [&](const std::string& how) {
        SwitchConnection(how);
        DM->IBDatabaseDEF.disconnect();
        const bool ok = DM->fnAccDefConnected(SystemDef.HostName, how == "server");
        if (ok) DM->fnGetSysDataBaseVer();
        ListCtl.ConnectKind = ConnectMode;
        Check.Info.ConnectKind = ConnectMode;
        return ok;
    };
    // May be called again once the server settings are back: it then only tells whether the
    // database is connected. That lets the outer handler call it whatever stage was reached.
    auto backToServer = [&] {
        if (ConnectMode != SavedConn.ConnectMode || SystemDef.SysDir != SavedConn.SysDir) return reconnect("server");
        return DM->IBDatabaseDEF.isConnected();
    };
    TWhichDataSetBox box(this);
    box.Result = 0;
    box.AlreadyTakenOut = locked ? 1 : 0;
    box.Prepare(1);
    if (box.exec() != 1) return 0;
    const std::string params = "OnlySA_BackupPath=" + takeOutFolder;
    try {
        if (box.Result == 0) {
            // The backup is made while the server is still connected; if it does not return 1,
            // nothing has been switched or locked yet.
            if (DataBackup(takeOutFolder) != 1) return 0;
            info("続いて、このコンピュータのデータリストを表示します。\r持ち出し先を選んで下さい。");
            reconnect("local");
            const int r = SyoriKidouProc("QvDataSenkaku", 1, "SyoriType=5\rOnlySA_Syori=Restore\r" + params);
            if (r == 1) locked = true;
            if (backToServer()) {
                // SetLockCell acts on the focused row, so the focus returns to the server row
                // first. The lock is written only after the way back to the server and only when
                // the second screen returned 1.
                PerfectGrid1->SetFocusCell(row, 0);
                if (r == 1) SetLockCell(locked);
                return 1;
            }
            return 0;
        }
        if (box.Result == 1) {
            if (!Check.Info.IsDataSiyouKengen(GetDataFolder(row))) return 0;
            info("このコンピュータのデータリストを表示します。\r持ち帰ったデータを選んで下さい。");
            reconnect("local");
            const int r = SyoriKidouProc("QvDataSenkaku", 1, "SyoriType=5\rOnlySA_Syori=Backup\r" + params);
            if (!backToServer() || r != 1) return 0;
            PerfectGrid1->SetFocusCell(row, 0);
            // The data set comes back first; the lock goes only once it has.
            const bool wasLocked = PerfectGrid1->CellInt(row, 10) != 0;
            // Puts the lock back when the restore fails or throws, and does nothing for a row that
            // had none. The focus is set again because SetLockCell depends on it.
            auto lockAgain = [&] {
                if (!wasLocked) return;
                PerfectGrid1->SetFocusCell(row, 0);
                SetLockCell(true);
            };
            if (wasLocked) SetLockCell(false);
            int restored = -1;
            try {
                restored = DataRestore(takeOutFolder);
            } catch (...) {
                // A second failure while locking again is swallowed, so that the caller receives
                // the exception of the restore itself.
                try {
                    lockAgain();
                } catch (...) {
                }
                throw;
            }
            if (restored != 1) lockAgain();
            return 1;
        }
    } catch (...) {
        // An exception must not leave the program on the local database. A failure on the way back
        // is dropped in favour of the first exception.
        try {
            backToServer();
        } catch (...) {
        }
        throw;
    }
    return 1;
}
