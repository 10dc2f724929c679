#include "dbupdate/updaterunner.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/longstep.h"
#include "core/messages.h"
#include "core/sysutils.h"
#include "core/userlist.h"
#include "dbupdate/updatescript.h"
#include "platform/atomicfile.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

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

// The database of the run: its folders are fixed for the whole run (dbupdate::StepFolders).
std::string databaseFileOf(int kind) {
    return kind == 0 ? dbupdate::StepSysDir() + "/" + DataDefFile : dbupdate::StepDataDir() + "/" + DataFile;
}

// Another run made the mark between this run's look and its own first write.
struct ClaimLost : std::runtime_error {
    ClaimLost() : std::runtime_error("the run mark was made by another run") {}
};

const char* const kCompanyInUse =
    "現在、他のオペレータが会計データを利用中です。\rデータベースの更新を行うには、会計データの利用を停止するようにご連絡して下さい。";

// A name no scan of data sets takes for data.
const char* const kRunMarkName = "dataup.run";

bool exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

void removeFile(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) fs::remove(path, ec);
}

// The database's folder is not there on this computer in the server modes when the server is
// another computer: the mark beside the backup then stands alone.
bool folderHere(const std::string& file) {
    std::error_code ec;
    return fs::is_directory(fs::path(file).parent_path(), ec);
}

}  // namespace

std::string TDbUpdateRunner::RunMarkFile(const std::string& databaseFile) {
    return (fs::path(databaseFile).parent_path() / kRunMarkName).string();
}

std::string TDbUpdateRunner::CompanionMarkFile() const { return SystemDef.TempDir + "/" + kRunMarkName; }

std::optional<TDbUpdateRunner::RunMark> TDbUpdateRunner::ReadMark(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    RunMark m;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "database") m.Database = value;
        else if (key == "backup") m.Backup = value;
        else if (key == "computer") m.Computer = value;
        else if (key == "started") m.Started = value;
        else if (key == "phase") m.Phase = value;
        else if (key == "beside") m.Beside = value != "0";
    }
    // A mark that cannot be read still says that a run did not end.
    if (m.Phase.empty()) m.Phase = "steps";
    return m;
}

namespace {

std::string markText(const std::string& database, const std::string& backup, const std::string& computer,
                     const std::string& started, const std::string& phase, bool beside) {
    return "database=" + database + "\nbackup=" + backup + "\ncomputer=" + computer + "\nstarted=" + started +
           "\nphase=" + phase + "\nbeside=" + (beside ? "1" : "0") + "\n";
}

}  // namespace

void TDbUpdateRunner::WriteMark(const std::string& path, const RunMark& m) {
    platform::writeFileAtomically(path, markText(m.Database, m.Backup, m.Computer, m.Started, m.Phase, m.Beside), 0600,
                                  platform::ExistingMode::Replace);
}

// Both marks before the backup is taken: the one beside the database, where every computer
// finds it, and the one beside the backup, which says whose the backup is. In the server modes
// the database's folder may be out of reach or not ours to write: the mark beside the backup
// then stands alone (this computer knows of the run).
void TDbUpdateRunner::SetMarks(RunMark mark) {
    mark.Beside = false;
    if (folderHere(mark.Database)) {
        bool made = false;
        try {
            mark.Beside = true;
            // The mark beside the database is the run's claim: written locked, and made only once.
            made = m_claim.WriteMark(markText(mark.Database, mark.Backup, mark.Computer, mark.Started, mark.Phase, true) +
                                     m_claim.SessionFields());
        } catch (const std::exception&) {
            if (ConnectMode == 0) throw;
            mark.Beside = false;
            made = true;
        }
        if (!made) throw ClaimLost();
    }
    WriteMark(CompanionMarkFile(), mark);
}

// The mark of a run of this database that did not end: beside it, or beside the backup when
// that one stands alone.
std::optional<TDbUpdateRunner::RunMark> TDbUpdateRunner::StandingMark(const std::string& databaseFile) const {
    if (auto m = ReadMark(RunMarkFile(databaseFile))) return m;
    auto companion = ReadMark(CompanionMarkFile());
    if (companion && companion->Database == databaseFile && !companion->Beside) return companion;
    return std::nullopt;
}

// Beside the database first: a backup left behind then is stale, never taken for a run's.
void TDbUpdateRunner::ClearMarks(const std::string& databaseFile) {
    if (m_claim.Active()) m_claim.RemoveMark();
    else removeFile(RunMarkFile(databaseFile));
    removeFile(BackupFilePath);
    const auto companion = ReadMark(CompanionMarkFile());
    if (!companion || companion->Database == databaseFile || companion->Backup == BackupFilePath)
        removeFile(CompanionMarkFile());
}

// The backup in the temp folder belongs to a run of another database that did not end, or to an
// interrupted run of this one: it may be the only good copy of those data.
bool TDbUpdateRunner::BackupHeldByOtherRun(const std::string& databaseFile, std::string& owner) const {
    const auto companion = ReadMark(CompanionMarkFile());
    if (!companion) return false;
    owner = companion->Database;
    // A mark that names nothing, or stands alone, holds its backup until its run is resolved.
    if (companion->Database.empty() || !companion->Beside) return true;
    if (companion->Database != databaseFile && !folderHere(companion->Database)) return true;
    return ReadMark(RunMarkFile(companion->Database)).has_value();
}

void TDbUpdateRunner::RemoveStaleBackup(const std::string& databaseFile) {
    if (BackupFilePath.empty() || !exists(BackupFilePath) || KeptBackupPath == BackupFilePath) return;
    std::string owner;
    if (BackupHeldByOtherRun(databaseFile, owner)) return;
    if (DM) DM->FDel(BackupFilePath, 0, false);
    else removeFile(BackupFilePath);
    removeFile(CompanionMarkFile());
}

// An earlier run stopped before its end (the program or the computer died): the database may
// hold a half-made step under the new version. Its safety backup is put back after asking; no
// new update starts from such a state.
int TDbUpdateRunner::ResolveInterruptedRun(const RunMark& mark, const std::string& databaseFile, IDbUpdateView* view) {
    FoundInterruptedRun = true;
    const std::string where = mark.Computer.empty() ? std::string() : "(" + mark.Computer + " " + mark.Started + ")";
    const bool here = exists(mark.Backup) && mark.Computer == SystemDef.PCName;
    LastErrorInfo = {};
    LastErrorInfo.IsError = true;
    LastErrorInfo.ErrMessage = "前回のデータベースの更新" + where + "が完了していないため、更新を行いませんでした。";
    if (!here) {
        LastErrorInfo.ErrMessage2 = "更新前のデータ: " + mark.Backup +
                                    "\rこのファイルのあるコンピュータでデータベースの更新をもう一度実行し、データを復元してください。"
                                    "\r(更新中の印: " + RunMarkFile(databaseFile) + ")";
        return -1;
    }
    ui::MessageRequest q;
    q.kind = ui::MsgKind::Confirmation;
    q.buttons = ui::MsgButtons::YesNo;
    q.defaultResult = ui::mrYes;
    q.text = "前回のデータベースの更新" + where + "が完了していません。\r更新前のデータを次のファイルから復元しますか？\r" + mark.Backup;
    q.source = "TMessageBox";
    if (ui::showMessage(q) != ui::mrYes) {
        KeptBackupPath = mark.Backup;
        LastErrorInfo.ErrMessage2 = "復元するには、もう一度データベースの更新を実行して「はい」を選んでください。";
        return -1;
    }
    BackupFilePath = mark.Backup;
    if (!RestoreSafetyBackup(databaseFile, view)) {
        KeptBackupPath = mark.Backup;
        return -1;
    }
    ClearMarks(databaseFile);
    DataRestored = true;
    LastErrorInfo = {};
    return 0;
}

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
    FoundInterruptedRun = false;
    DataRestored = false;
    StepFailureCause.clear();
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
    // A run that did not end leaves a version that may not be whole: the data set needs the runner.
    if (versionText.empty() && StandingMark(databaseFileOf(DbKind))) m_updateNeeded = true;
    if (FirstPending < 0) return;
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
    // The safety backup goes back over the database it was taken from.
    t.ReplaceDatabase = operation == 1;
    if (DM) DM->LastServiceFailure.clear();
    const bool ok = t.RunAndWait(300);
    LastErrorInfo = t.ErrInfo;
    const bool succeeded = ok && t.Succeeded;
    // The server's own words (a full disk, a damaged backup) stand beside the thread's message.
    if (!succeeded && DM && !DM->LastServiceFailure.empty() &&
        (LastErrorInfo.ErrMessage + LastErrorInfo.ErrMessage2).find(DM->LastServiceFailure) == std::string::npos) {
        LastErrorInfo.IsError = true;
        LastErrorInfo.ErrMessage2 = DM->LastServiceFailure + (LastErrorInfo.ErrMessage2.empty() ? "" : "\r" + LastErrorInfo.ErrMessage2);
    }
    // A failure names the files it concerns (the thread's words may name only its transfer).
    if (!succeeded) {
        LastErrorInfo.IsError = true;
        const std::string files = (operation == 0 ? "保存元のデータ: " : "復元先のデータ: ") + databaseFile +
                                  (operation == 0 ? "\r保存先: " : "\r復元元: ") + BackupFilePath;
        LastErrorInfo.ErrMessage2 += (LastErrorInfo.ErrMessage2.empty() ? "" : "\r") + files;
    }
    return succeeded;
}

// Puts the safety backup back over the database, with the busy box up; a failure's own words
// go into LastErrorInfo.
bool TDbUpdateRunner::RestoreSafetyBackup(const std::string& databaseFile, IDbUpdateView* view) {
    view->ShowBusy("更新前データの復元中", "復元中、しばらくお待ちください…");
    bool restored = false;
    try {
        restored = RunThread(1, databaseFile);
    } catch (const std::exception& e) {
        LastErrorInfo.IsError = true;
        LastErrorInfo.ErrMessage = e.what();
    }
    view->CloseBusy();
    return restored;
}

void TDbUpdateRunner::KeepBackup(const std::string& databaseFile) {
    std::error_code ec;
    if (BackupFilePath.empty() || !fs::exists(BackupFilePath, ec)) return;
    fs::path kept = fs::path(BackupFilePath).parent_path() / ("dataup_" + stamp() + ".fbk");
    fs::rename(BackupFilePath, kept, ec);
    KeptBackupPath = ec ? BackupFilePath : kept.string();
    // The failure's words name the file where it is now.
    for (std::string* text : {&LastErrorInfo.ErrMessage, &LastErrorInfo.ErrMessage2})
        for (std::size_t at = text->find(BackupFilePath); at != std::string::npos && KeptBackupPath != BackupFilePath;
             at = text->find(BackupFilePath, at + KeptBackupPath.size()))
            text->replace(at, BackupFilePath.size(), KeptBackupPath);
    // The marks that stand name the file where it is now.
    if (auto mark = StandingMark(databaseFile)) {
        RunMark m = *mark;
        m.Backup = KeptBackupPath;
        try {
            SetMarks(m);
        } catch (const std::exception&) {
            // The box names the kept file all the same.
        }
    }
}

// Takes the run's claim on its database unless the run holds it already (Execute takes it before
// its look at the server's attachments). False when a live run holds it: nothing was touched.
bool TDbUpdateRunner::ClaimRun(const std::string& databaseFile) {
    if (m_claim.Active()) return true;
    // Without a folder there is no database to claim (and nothing runs).
    if ((DbKind == 0 ? dbupdate::StepSysDir() : dbupdate::StepDataDir()).empty()) return true;
    dbupdate::UpdateRun other;
    if (m_claim.Begin(databaseFile, DbKind == 1, other)) return true;
    RefusedAsRunning = true;
    LastErrorInfo = {};
    LastErrorInfo.IsError = true;
    LastErrorInfo.ErrMessage = dbupdate::UpdateRunningText(other);
    FirstPending = LastPending = -1;
    return false;
}

int TDbUpdateRunner::RunUpdate(IDbUpdateView* view) {
    IDbUpdateView none;
    if (!view) view = &none;
    // One folder for the whole run: every step, the backup, the restore and the marks.
    const dbupdate::StepFolders folders(SystemDef.SysDir, SystemDef.DataDir);
    const std::string databaseFile = databaseFileOf(DbKind);
    BackupFilePath = SystemDef.TempDir + "/dataup.fbk";
    UpdateSucceeded = false;
    DataRestored = false;
    FoundInterruptedRun = false;
    RefusedAsRunning = false;
    StepFailureCause.clear();

    // Before anything else, the claim: one run per database; a run that lives keeps it.
    const bool ownClaim = !m_claim.Active();
    if (!ClaimRun(databaseFile)) return -1;
    struct ClaimEnd {
        dbupdate::UpdateClaim& claim;
        bool own;
        ~ClaimEnd() {
            if (own) claim.Release();
        }
    } claimEnd{m_claim, ownClaim};

    // The version of a data set whose last run did not end proves nothing.
    std::optional<RunMark> standing = StandingMark(databaseFile);
    if (standing && standing->Phase == "backup") {
        // It stopped while backing up: no step had run, the database is as it was.
        std::string owner;
        if (!BackupHeldByOtherRun(databaseFile, owner) || owner == databaseFile) ClearMarks(databaseFile);
        else m_claim.RemoveMark();
        standing.reset();
    }
    if (standing) {
        const int r = ResolveInterruptedRun(*standing, databaseFile, view);
        FirstPending = LastPending = -1;
        return r;
    }
    if (FirstPending < 0 || LastPending < FirstPending) return -1;

    bool backedUp = true;
    if (BackupWeight > 0) {
        std::error_code ec;
        fs::create_directories(SystemDef.TempDir, ec);
        // The safety backup is company data: the folder is its owner's alone.
        fs::permissions(SystemDef.TempDir, fs::perms::owner_all, fs::perm_options::replace, ec);
        std::string owner;
        if (BackupHeldByOtherRun(databaseFile, owner)) {
            LastErrorInfo = {};
            LastErrorInfo.IsError = true;
            LastErrorInfo.ErrMessage = "他のデータの更新が完了しておらず、その更新前のデータが次のファイルに残っているため、更新を行いませんでした。";
            LastErrorInfo.ErrMessage2 = BackupFilePath + "\r対象のデータ: " + owner +
                                        "\rそのデータを選んでデータベースの更新を実行し、データを復元してください。";
            FirstPending = LastPending = -1;
            return -1;
        }
        // A backup nobody's mark holds is left over from a run that ended.
        removeFile(BackupFilePath);
        RunMark mark{databaseFile, BackupFilePath, SystemDef.PCName, dbupdate::NowText(), "backup"};
        try {
            SetMarks(mark);
        } catch (const ClaimLost&) {
            // Another run made its mark since this one looked: it is that run's database now.
            RefusedAsRunning = true;
            LastErrorInfo = {};
            LastErrorInfo.IsError = true;
            LastErrorInfo.ErrMessage = dbupdate::UpdateRunningText(dbupdate::ProbeUpdateRun(databaseFile));
            FirstPending = LastPending = -1;
            return -1;
        } catch (const std::exception& e) {
            ClearMarks(databaseFile);
            LastErrorInfo = {};
            LastErrorInfo.IsError = true;
            LastErrorInfo.ErrMessage = e.what();
            FirstPending = LastPending = -1;
            return -1;
        }
        if (DbKind == 0 && DM) DM->fnAccDefConnected(SystemDef.HostName, true);
        view->ShowBusy("データ更新の準備中", "準備中、しばらくお待ちください…");
        backedUp = RunThread(0, databaseFile);
        if (DbKind == 0 && DM && DM->IBDatabaseDEF.isConnected()) DM->IBDatabaseDEF.disconnect();
        view->CloseBusy();
        if (backedUp) {
            mark.Phase = "steps";
            try {
                SetMarks(mark);
            } catch (const std::exception& e) {
                backedUp = false;
                LastErrorInfo = {};
                LastErrorInfo.IsError = true;
                LastErrorInfo.ErrMessage = e.what();
            }
        }
        // A save or a copy that began before this run's claim still reads the data set: no step
        // runs under it (its copy would hold half a step).
        if (backedUp && DbKind == 1 && (ConnectMode == 1 || ConnectMode == 2) && DM &&
            DM->AccDatInConnection(1, SystemDef.HostName, false, dbupdate::StepDataDir())) {
            backedUp = false;
            LastErrorInfo = {};
            LastErrorInfo.IsError = true;
            LastErrorInfo.ErrMessage = kCompanyInUse;
        }
        if (!backedUp) ClearMarks(databaseFile);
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
            StepFailureCause = "Ver " + VersionText(VersionOf(steps[i])) + ": " + e.what();
            code = 0;
        }
        if (code == kStepOk) {
            view->SetRowStatus(i - FirstPending, "完了", 0);
            view->StepProgress();
        } else {
            view->SetRowStatus(i - FirstPending, code == kStepFileMissing ? "ﾌｧｲﾙ不足" : "失敗", 1);
            if (code == kStepScriptFailed && !dbupdate::LastScriptFailure().empty())
                StepFailureCause = "Ver " + VersionText(VersionOf(steps[i])) + ": " + dbupdate::LastScriptFailure();
            failed = true;
            break;
        }
    }
    WaitWithMessages(300);
    view->HideProgressPanel();

    if (failed && BackupWeight > 0) {
        if (!RestoreSafetyBackup(databaseFile, view)) {
            // The mark stays: the database may be neither the old data nor the new.
            KeepBackup(databaseFile);
            FirstPending = LastPending = -1;
            return -1;
        }
        DataRestored = true;
    }
    if (BackupWeight > 0) ClearMarks(databaseFile);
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
    RefusedAsRunning = false;
    const dbupdate::StepFolders folders(SystemDef.SysDir, SystemDef.DataDir);
    if (DbKind == 1 && DM && DM->IBDatabaseDAT.isConnected()) DM->fnAccDatDisconnected(dbupdate::StepDataDir(), false, false);
    // The claim before the look at the attachments: a save or copy that begins after the look
    // finds the claim, one that began before is seen attached (or before the steps, RunUpdate).
    if (!ClaimRun(databaseFileOf(DbKind))) {
        ui::MessageRequest m;
        m.kind = ui::MsgKind::Information;
        m.text = LastErrorInfo.ErrMessage;
        m.source = "TMessageBox";
        ui::showMessage(m);
        refused = true;
    }
    if (DM && !refused) {
        if (DbKind == 0) {
            if (DM->IBDatabaseDEF.isConnected()) DM->IBDatabaseDEF.disconnect();
            if (DM->AccDatInConnection(0, SystemDef.HostName, false, dbupdate::StepSysDir())) {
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
            if (DM->AccDatInConnection(1, SystemDef.HostName, false, dbupdate::StepDataDir())) {
                ui::MessageRequest m;
                m.kind = ui::MsgKind::Information;
                m.text = kCompanyInUse;
                m.buttons = ui::MsgButtons::Custom;
                m.customButtons = {{"はい", ui::mrYes}};
                ui::showMessage(m);
                refused = true;
            }
        }
    }
    if (refused) m_claim.Release();
    if (!refused) {
        try {
            RunUpdate(view);
        } catch (const std::exception& e) {
            LastErrorInfo.IsError = true;
            LastErrorInfo.ErrMessage = e.what();
            LastErrorInfo.ErrMessage2.clear();
            KeepBackup(databaseFileOf(DbKind));
        }
        // Only a backup that no standing mark holds goes: one that may be the only good copy stays.
        RemoveStaleBackup(databaseFileOf(DbKind));
        m_claim.Release();
        if (UpdateSucceeded) {
            modal = ui::mrOk;
        } else if (RefusedAsRunning) {
            ui::MessageRequest m;
            m.kind = ui::MsgKind::Information;
            m.text = LastErrorInfo.ErrMessage;
            m.source = "TMessageBox";
            ui::showMessage(m);
        } else {
            std::string text = DbKind == 0 ? "システムデータの更新に失敗しました。" : "会計データの更新に失敗しました。";
            std::string causes = StepFailureCause;
            if (!LastErrorInfo.ErrMessage.empty())
                causes += (causes.empty() ? "" : "\r") + LastErrorInfo.ErrMessage + "\r" + LastErrorInfo.ErrMessage2;
            if (!causes.empty()) text += "\r[エラー内容]\r" + causes;
            if (!KeptBackupPath.empty()) text += "\r更新前のデータは次のファイルに残しています。\r" + KeptBackupPath;
            else if (DataRestored) text += "\r更新前のデータに戻しました。";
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
            // Each a while on the data module's connection: the window answers between them.
            const std::string& folder = dbupdate::StepDataDir();
            if (!DM->IBDatabaseDAT.isConnected()) DM->fnAccDatConnected(SystemDef.HostName, folder, false);
            longstep::keepAnswering();
            DM->fnAccDatDisconnected(folder, true, true);
            longstep::keepAnswering();
            DM->fnAccDatConnected(SystemDef.HostName, folder, true);
            longstep::keepAnswering();
            if (DM->IBDatabaseDAT.isConnected()) DM->fnGetAccInfo();
        }
    }
    Running = false;
    return modal;
}
