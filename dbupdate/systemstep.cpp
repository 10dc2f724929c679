/*
 * Runs the two kinds of system database work: steps made of SQL files, and follow-up work done
 * through a statement. RunSystemFileStep checks its files first, then builds a script with the
 * version row ahead of the file contents and runs it. RunSystemPostWork connects, runs the given
 * callback in a transaction and disconnects again. Both report through step result codes.
 */
#include "dbupdate/systemstep.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/messages.h"
#include "core/queryfactory.h"
#include "dbupdate/updatescript.h"
#include "platform/text.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace dbupdate {

std::string DataListUpdateLine() {
    return "SELECT * FROM SP_DATALIST_UPDATE('" + SqlQuoted(text::asciiUpper(dbupdate::StepSysDir())) + "');";
}

int RunSystemFileStep(const TDbVersion& v, const std::vector<std::string>& files, bool required, SystemMemo memo) {
    std::vector<fs::path> read;
    // Files are checked before the script is begun, so a missing required file ends the step with
    // nothing run. An optional one is skipped.
    for (const auto& name : files) {
        const fs::path p = TUpdateScript::StepFile(v, name);
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) {
            if (required) return kStepFileMissing;
            continue;
        }
        if (!IsTrustedStepFile(p)) {
            ui::showError("更新ファイル(" + p.string() + ")は他のユーザーが書き込めるフォルダーにあるため使用できません。");
            return kStepFileMissing;
        }
        read.push_back(p);
    }
    TUpdateScript s(0);
    s.BeginFrame(true);
    if (memo == SystemMemo::Time) {
        s.AddVersionRow(v, NowText());
    } else {
        char values[64];
        // The text literal opened here is closed two lines below, after the memo; version 8.0.2
        // gives VALUES(8,0,2,' as the start.
        std::snprintf(values, sizeof values, "VALUES(%d,%d,%d,'", v.Major, v.Minor, v.Release);
        s.Add("INSERT INTO VERSION(MAJOR,MINOR1,MINOR2,MEMO)");
        s.Add(values + SqlQuoted(OperatorMemo(true)) + "');");
        s.Add("COMMIT;");
    }
    for (const auto& p : read)
        if (s.AddExternalFile(p) != ExternalFile::Read) return kStepFileMissing;  // gone meanwhile
    return s.Run(v);
}

int RunSystemPostWork(const std::function<void(db::Statement& sql)>& work) {
    if (!DM) return kStepPostWorkFailed;
    int result = kStepOk;
    std::unique_ptr<db::Statement> sql;
    bool started = false;
    db::Transaction& tr = DM->IBTransactionDEF;
    try {
        if (DM->fnAccDefConnected(SystemDef.HostName, true)) sql = CreateIBSQL("ACCDEF", 0);
        if (!sql) {
            result = kStepPostWorkFailed;
        } else {
            // Only a transaction started here is committed or rolled back here; one that was
            // already active stays with its owner.
            if (!tr.isActive()) {
                tr.start();
                started = true;
            }
            work(*sql);
            if (started) tr.commit();
        }
    } catch (const db::Error& e) {
        HandleDbError(e, "TDbUpdateBox.UpdateProc", "システムデータベースの更新処理に失敗しました。");
        result = kStepPostWorkFailed;
    } catch (const std::exception& e) {
        ui::showError("システムデータベースの更新処理に失敗しました。", e.what());
        result = kStepPostWorkFailed;
    }
    if (result != kStepOk && started) {
        try {
            if (tr.isActive()) tr.rollback();
        } catch (const std::exception&) {
        }
    }
    // The statement has to go before the connection it was created on is closed.
    sql.reset();
    if (DM->IBDatabaseDEF.isConnected()) DM->IBDatabaseDEF.disconnect();
    return result;
}

std::filesystem::path InitialPasswordFile() { return fs::path(SystemDef.LogDir) / "InitialPassword.txt"; }

}  // namespace dbupdate
