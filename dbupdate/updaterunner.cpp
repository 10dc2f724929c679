#include "dbupdate/updaterunner.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/messages.h"
#include "core/sysutils.h"
#include "core/userlist.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string stamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

std::string databaseFileOf(int kind) {
    return kind == 0 ? SystemDef.SysDir + "/" + DataDefFile : SystemDef.DataDir + "/" + DataFile;
}

}  // namespace

TDbUpdateRunner::TDbUpdateRunner() : m_systemSteps(SystemDbUpdateSteps()), m_companySteps(UserDbUpdateSteps()) {}

void TDbUpdateRunner::SetStepLists(TArrayDbUpdateListRec systemSteps, TArrayDbUpdateListRec companySteps) {
    m_systemSteps = std::move(systemSteps);
    m_companySteps = std::move(companySteps);
}

void TDbUpdateRunner::PrepareUpdate(int kind, const std::string& versionText) {
    DbKind = static_cast<std::uint8_t>(kind == 0 ? 0 : 1);
    m_updateNeeded = false;
    UpdateSucceeded = false;
    FirstPending = LastPending = -1;
    LatestVersion = {};
    BackupWeight = 0;
    KeptBackupPath.clear();
    LastErrorInfo = {};  // a failure box shows only this run's backup or restore error
    const auto& steps = Steps();
    if (!steps.empty()) LatestVersion = VersionOf(steps.back());
    if (!versionText.empty())
        CurrentVersion = VersionFromText(versionText);
    else
        SetDbVersion();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (VersionOf(steps[i]) > CurrentVersion) {
            m_updateNeeded = true;
            FirstPending = static_cast<std::int32_t>(i);
            break;
        }
    }
    if (!m_updateNeeded) return;
    LastPending = static_cast<std::int32_t>(steps.size()) - 1;
    for (std::int32_t i = FirstPending; i <= LastPending; ++i) BackupWeight += steps[i].BackupFlag;
}

void TDbUpdateRunner::SetDbVersion() {
    CurrentVersion = {};
    if (!DM) return;
    db::Attachment& a = DbKind == 0 ? DM->IBDatabaseDEF : DM->IBDatabaseDAT;
    const char* sql = DbKind == 0
                          ? "SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM VERSION ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"
                          : "SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM ACCVERSION ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC";
    static const char* const kMessage = "データベースバージョンの取得に失敗しました。";
    try {
        db::Transaction tr(a);
        tr.start();
        try {
            db::Statement q(tr, sql);
            q.execute();
            if (q.fetch()) {
                CurrentVersion.Major = q.field("MAJOR").asInt();
                CurrentVersion.Minor = q.field("MINOR").asInt();
                CurrentVersion.Release = q.field("REV").asInt();
            }
            q.close();
            tr.commit();
        } catch (...) {
            if (tr.isActive()) tr.commit();
            throw;
        }
    } catch (const db::Error& e) {
        HandleDbError(e, "TDbUpdateBox.SetDbVersion", kMessage);
    } catch (const std::exception& e) {
        ShowDetailMsg(kMessage, e.what(), ui::MsgKind::Error);
    }
}

std::string TDbUpdateRunner::GetLogonUserText() {
    std::string text;
    if (!DM) return text;
    bool connected = false;
    try {
        connected = DM->fnAccDefConnected(SystemDef.HostName, true);
        if (connected) {
            TLoginUserListOnDef list;
            list.Execute(SystemDef.GroupID, SystemDef.OpKey, false);
            for (int i = 0; i < list.Count; ++i) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "[ %.4d ]:  ", list.GetOpCode(i));
                text += buf + list.GetOpName(i) + "\r";
            }
        }
    } catch (...) {
        // already reported by the list
    }
    if (DM->IBDatabaseDEF.isConnected()) DM->IBDatabaseDEF.disconnect();
    return text;
}

bool TDbUpdateRunner::RunThread(int operation, const std::string& databaseFile) {
    TBackupRestoreThread t(true);
    t.Operation = operation;
    t.TransferKind = (ConnectMode == 1 || ConnectMode == 2) ? 1 : 0;
    t.MyNumberCheck = DbKind == 1;
    t.MyNumberAsk = false;
    t.UseMyNumber = operation == 1 ? AccInf.MyNumberUse : 0;
    t.HostName = SystemDef.HostName;
    t.DatabaseFile = databaseFile;
    t.BackupFile = BackupFilePath;
    t.RestoreWithIndexes = true;
    const bool ok = t.RunAndWait(300);
    LastErrorInfo = t.ErrInfo;
    return ok && t.Succeeded;
}

void TDbUpdateRunner::KeepBackup() {
    std::error_code ec;
    if (BackupFilePath.empty() || !fs::exists(BackupFilePath, ec)) return;
    fs::path kept = fs::path(BackupFilePath).parent_path() / ("dataup_" + stamp() + ".fbk");
    fs::rename(BackupFilePath, kept, ec);
    KeptBackupPath = ec ? BackupFilePath : kept.string();
}

int TDbUpdateRunner::RunUpdate(IDbUpdateView* view) {
    IDbUpdateView none;
    if (!view) view = &none;
    const std::string databaseFile = databaseFileOf(DbKind);
    BackupFilePath = SystemDef.TempDir + "/dataup.fbk";
    UpdateSucceeded = false;
    if (FirstPending < 0 || LastPending < FirstPending) return -1;

    bool backedUp = true;
    if (BackupWeight > 0) {
        std::error_code ec;
        fs::create_directories(SystemDef.TempDir, ec);
        // The safety backup is company data: the folder is its owner's alone.
        fs::permissions(SystemDef.TempDir, fs::perms::owner_all, fs::perm_options::replace, ec);
        fs::remove(BackupFilePath, ec);  // an old one from an interrupted run
        if (DbKind == 0 && DM) DM->fnAccDefConnected(SystemDef.HostName, true);
        view->ShowBusy("データ更新の準備中", "準備中、しばらくお待ちください…");
        backedUp = RunThread(0, databaseFile);
        if (DbKind == 0 && DM && DM->IBDatabaseDEF.isConnected()) DM->IBDatabaseDEF.disconnect();
        view->CloseBusy();
        const std::string before = SystemDef.DocumentsDir + "/更新前データ";
        if (DM && DM->DExist(before, 0)) DM->RmDir(before, 0, false);
    }
    if (!backedUp) {
        FirstPending = LastPending = -1;
        return -1;
    }

    const auto& steps = Steps();
    view->ShowProgressPanel(LastPending - FirstPending + 1);
    bool failed = false;
    for (std::int32_t i = FirstPending; i <= LastPending; ++i) {
        int code = 0;
        try {
            code = steps[i].UpdateProc ? steps[i].UpdateProc() : 0;
        } catch (const std::exception& e) {
            // A step that throws has failed like one that reports it; the backup is restored.
            ui::showError("Ver " + VersionText(VersionOf(steps[i])) + "のデータベース更新に失敗しました。", e.what());
            code = 0;
        }
        if (code == kStepOk) {
            view->SetRowStatus(i - FirstPending, "完了", 0);
            view->StepProgress();
        } else {
            view->SetRowStatus(i - FirstPending, code == kStepFileMissing ? "ﾌｧｲﾙ不足" : "失敗", 1);
            failed = true;
            break;
        }
    }
    WaitWithMessages(300);
    view->HideProgressPanel();

    if (failed && BackupWeight > 0) {
        view->ShowBusy("更新前データの復元中", "復元中、しばらくお待ちください…");
        bool restored = false;
        try {
            restored = RunThread(1, databaseFile);
        } catch (const std::exception& e) {
            LastErrorInfo.IsError = true;
            LastErrorInfo.ErrMessage = e.what();
        }
        view->CloseBusy();
        if (!restored) {
            KeepBackup();
            FirstPending = LastPending = -1;
            return -1;
        }
    }
    FirstPending = LastPending = -1;
    int result = failed ? 0 : 1;
    if (result == 1) CurrentVersion = LatestVersion;
    UpdateSucceeded = result == 1;
    return result;
}

int TDbUpdateRunner::Execute(IDbUpdateView* view) {
    if (Running) return ui::mrRetry;
    Running = true;
    int modal = ui::mrRetry;
    bool refused = false;
    if (DM) {
        if (DbKind == 0) {
            if (DM->IBDatabaseDEF.isConnected()) DM->IBDatabaseDEF.disconnect();
            if (DM->AccDatInConnection(0, SystemDef.HostName, false, SystemDef.SysDir)) {
                ui::MessageRequest m;
                m.kind = ui::MsgKind::Information;
                m.text = "現在、他のオペレータがシステムを利用中です。\rデータベースの更新を行うには、システムを終了するようにご連絡して下さい。";
                m.caption = "情報";
                m.details = "利用中のオペレータ (異常終了時のオペレータ含む)\r\r" + GetLogonUserText();
                m.source = "TMessageBox";
                ui::showMessage(m);
                refused = true;
            }
        } else {
            if (DM->IBDatabaseDAT.isConnected()) DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
            if (DM->AccDatInConnection(1, SystemDef.HostName, false, SystemDef.DataDir)) {
                ui::MessageRequest m;
                m.kind = ui::MsgKind::Information;
                m.text = "現在、他のオペレータが会計データを利用中です。\rデータベースの更新を行うには、会計データの利用を停止するようにご連絡して下さい。";
                m.buttons = ui::MsgButtons::Custom;
                m.customButtons = {{"はい", ui::mrYes}};
                ui::showMessage(m);
                refused = true;
            }
        }
    }
    if (!refused) {
        try {
            RunUpdate(view);
        } catch (const std::exception& e) {
            LastErrorInfo.IsError = true;
            LastErrorInfo.ErrMessage = e.what();
            LastErrorInfo.ErrMessage2.clear();
            KeepBackup();
        }
        std::error_code ec;
        // A backup that could not be moved aside stays where it is: it is the one the box names.
        if (!BackupFilePath.empty() && KeptBackupPath != BackupFilePath && fs::exists(BackupFilePath, ec)) {
            if (DM) DM->FDel(BackupFilePath, 0, false);
            else fs::remove(BackupFilePath, ec);
        }
        if (UpdateSucceeded) {
            modal = ui::mrOk;
        } else {
            std::string text = DbKind == 0 ? "システムデータの更新に失敗しました。" : "会計データの更新に失敗しました。";
            if (!LastErrorInfo.ErrMessage.empty())
                text += "\r[エラー内容]\r" + LastErrorInfo.ErrMessage + "\r" + LastErrorInfo.ErrMessage2;
            if (!KeptBackupPath.empty()) text += "\r更新前のデータは次のファイルに残しています。\r" + KeptBackupPath;
            ui::MessageRequest m;
            m.kind = ui::MsgKind::Error;
            m.text = text;
            m.source = "TMessageBox";
            ui::showMessage(m);
        }
    }
    if (DM) {
        if (DbKind == 0) {
            if (!DM->IBDatabaseDEF.isConnected()) DM->fnAccDefConnected(SystemDef.HostName, true);
        } else {
            if (!DM->IBDatabaseDAT.isConnected()) DM->fnAccDatConnected(SystemDef.HostName, SystemDef.DataDir, false);
            DM->fnAccDatDisconnected(SystemDef.DataDir, true, true);
            DM->fnAccDatConnected(SystemDef.HostName, SystemDef.DataDir, true);
            if (DM->IBDatabaseDAT.isConnected()) DM->fnGetAccInfo();
        }
    }
    Running = false;
    return modal;
}
