// The system-wide settings rows of SYSTEMINI, the era table, the system database's version, the
// numbers in a data folder's path and the question for a data set's password.
#include "core/systemini.h"

#include "core/accrecord.h"
#include "core/calendar.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/mojibunkatu.h"
#include "core/passwordprompt.h"
#include "core/textroutines.h"
#include "platform/text.h"

#include <charconv>
#include <mutex>

namespace {

// Guards installedPrompt, which one thread may set while another asks for a password.
std::mutex promptMutex;
TPasswordPrompt installedPrompt;

// The flag exists so that its initializer runs at program start and registers the handler; a
// process-state reset then drops the prompt, and AskPassword answers nothing until one is set
// again.
const bool resetRegistered = [] {
    registerProcessStateReset([] {
        std::lock_guard lock(promptMutex);
        installedPrompt = nullptr;
    });
    return true;
}();

// The whole string must be a number that fits 32 bits: "12" gives 12, while "12a", "+5", an empty
// string and an overflow all give 0. Callers therefore cannot tell a real 0 from unusable text.
std::int32_t toInt(const std::string& s) {
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

}  // namespace

void SetPasswordPrompt(TPasswordPrompt prompt) {
    std::lock_guard lock(promptMutex);
    installedPrompt = std::move(prompt);
}

std::optional<std::string> AskPassword(const TPasswordPromptRequest& request) {
    TPasswordPrompt prompt;
    {
        // The prompt is copied under the lock and called after its release. A prompt can stay open
        // for long, and one that called SetPasswordPrompt itself would otherwise block on the
        // mutex.
        std::lock_guard lock(promptMutex);
        prompt = installedPrompt;
    }
    if (!prompt) return std::nullopt;
    return prompt(request);
}

// rec.REC selects the row and the other fields are results, zeroed first. True means the query
// ran, not that a row was found: a missing row also returns true, with zeros and an empty SSTR.
bool TDM::GetSysIni(TSystemIniRec& rec) {
    rec.RESERVE1 = rec.RESERVE2 = rec.RESERVE3 = rec.RESERVE4 = rec.RESERVE5 = 0;
    rec.SSTR.clear();
    // Must be read before the guard is made, to learn whether the caller already had a transaction
    // open. If so, errors go up to that caller, who owns the larger unit of work; otherwise they
    // are shown here and the result is false.
    const bool joined = IBTransactionDEF.isActive();
    const char* message = "システム情報の取得に失敗しました。\rアプリケーションを終了します。";
    try {
        db::TransactionGuard guard(IBTransactionDEF);
        IBQSysDefGet.setSql("SELECT RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR FROM SYSTEMINI\nWHERE REC=:REC");
        IBQSysDefGet.setInt("REC", rec.REC);
        IBQSysDefGet.execute();
        int rows = 0;
        // Values are collected in a copy, so an error while reading the fields leaves rec zeroed
        // instead of half filled.
        TSystemIniRec found = rec;
        while (IBQSysDefGet.fetch()) {
            // Counting continues past the first row so that duplicates are noticed: two rows with
            // the same REC make rows 2, and rec keeps its zeros.
            if (++rows == 1) {
                found.RESERVE1 = IBQSysDefGet.field("RESERVE1").asInt();
                found.RESERVE2 = IBQSysDefGet.field("RESERVE2").asInt();
                found.RESERVE3 = IBQSysDefGet.field("RESERVE3").asInt();
                found.RESERVE4 = IBQSysDefGet.field("RESERVE4").asInt();
                found.RESERVE5 = IBQSysDefGet.field("RESERVE5").asInt();
                found.SSTR = IBQSysDefGet.field("SSTR").asString();
            }
        }
        if (rows == 1) rec = found;
        guard.commit();
        return true;
    } catch (const db::Error& e) {
        IBQSysDefGet.close();
        if (joined) throw;
        HandleDbError(e, "TDM.GetSysIni", message);
    } catch (const std::exception& e) {
        IBQSysDefGet.close();
        if (joined) throw;
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    return false;
}

// Writes the row whether or not it exists: a count decides between UPDATE and INSERT, both inside
// one transaction. Errors take the same two ways as in GetSysIni.
bool TDM::SetSysIni(const TSystemIniRec& rec) {
    const bool joined = IBTransactionDEF.isActive();
    const char* message = "システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。";
    try {
        db::TransactionGuard guard(IBTransactionDEF);
        IBQSysDefPut.setSql("SELECT COUNT(REC) AS RECCNT FROM SYSTEMINI\nWHERE REC=:REC");
        IBQSysDefPut.setInt("REC", rec.REC);
        IBQSysDefPut.execute();
        const bool exists = IBQSysDefPut.fetch() && IBQSysDefPut.field("RECCNT").asInt() != 0;
        IBQSysDefPut.close();
        // Both statements use the same seven parameter names, so the single chain of bindings
        // below serves either. A column added to one must be added to the other and to the chain.
        IBQSysDefPut.setSql(exists ? "UPDATE SYSTEMINI SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,RESERVE3=:RESERVE3,"
                                     "RESERVE4=:RESERVE4,RESERVE5=:RESERVE5,SSTR=:SSTR\nWHERE REC=:REC"
                                   : "INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR)\n"
                                     "VALUES(:REC,:RESERVE1,:RESERVE2,:RESERVE3,:RESERVE4,:RESERVE5,:SSTR)");
        IBQSysDefPut.setInt("REC", rec.REC)
            .setInt("RESERVE1", rec.RESERVE1)
            .setInt("RESERVE2", rec.RESERVE2)
            .setInt("RESERVE3", rec.RESERVE3)
            .setInt("RESERVE4", rec.RESERVE4)
            .setInt("RESERVE5", rec.RESERVE5)
            .setString("SSTR", rec.SSTR);
        IBQSysDefPut.execute();
        guard.commit();
        return true;
    } catch (const db::Error& e) {
        if (joined) throw;
        HandleDbError(e, "TDM.SetSysIni", message);
    } catch (const std::exception& e) {
        if (joined) throw;
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    return false;
}

// Fills GengoTable from GENGO, the era with the largest YEAROFFSET first. Errors never reach the
// caller.
void TDM::LoadGengoTable() {
    GengoTable.clear();
    // Rows are appended as they come, so the table never holds entries the read did not fill;
    // a read that fails part-way gives the built-in eras, not a part of the table.
    TGengoArray loaded;
    bool ok = false;
    try {
        db::TransactionGuard guard(IBTransactionDEF);
        try {
            IBSQLDEF.setSql("SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO\nORDER BY YEAROFFSET DESC");
            IBSQLDEF.execute();
            while (IBSQLDEF.fetch()) {
                TGengoRec r;
                r.Name = IBSQLDEF.field("GNAME").asString();
                r.Sign = IBSQLDEF.field("GSIGN").asString();
                r.StartDate = IBSQLDEF.field("STARTDATE").asDate().dateOnly();
                r.YearOffset = IBSQLDEF.field("YEAROFFSET").asInt();
                loaded.push_back(std::move(r));
            }
            // Reached after the last row was fetched without error; an exception in the loop skips
            // it, and the rows gathered so far are dropped.
            ok = true;
        } catch (const std::exception&) {
            IBSQLDEF.close();
        }
        guard.commit();
    } catch (const std::exception&) {
        // No message: the built-in eras serve.
    }
    if (ok) GengoTable = std::move(loaded);
    // Covers both a failed read and a GENGO table without rows, since the table was cleared at the
    // start.
    if (GengoTable.empty()) BuildDefaultGengoTable();
}

// Takes the highest version, comparing MAJOR first, then MINOR1, then MINOR2, so 2.0.5 wins over
// 1.9.9. An empty VERSION table leaves the three numbers as they were, while an error sets them
// all to 0.
void TDM::fnGetSysDataBaseVer() {
    TSystemDef& s = SystemDef;
    try {
        db::TransactionGuard guard(IBTransactionDEF);
        try {
            IBSQLDEF.setSql("SELECT MAJOR,MINOR1,MINOR2 FROM VERSION\nORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC");
            IBSQLDEF.execute();
            if (IBSQLDEF.fetch()) {
                s.SysDbVerMajor = IBSQLDEF.field("MAJOR").asInt();
                s.SysDbVerMinor1 = IBSQLDEF.field("MINOR1").asInt();
                s.SysDbVerMinor2 = IBSQLDEF.field("MINOR2").asInt();
            }
            IBSQLDEF.close();
        } catch (const std::exception&) {
            IBSQLDEF.close();
            guard.commit();
            // The transaction is finished first, then the error goes on to the outer handler,
            // which zeroes the version.
            throw;
        }
        guard.commit();
    } catch (const std::exception&) {
        s.SysDbVerMajor = s.SysDbVerMinor1 = s.SysDbVerMinor2 = 0;
    }
}

// Finds the first part named DATA or CB_DATA, in any ASCII case, and returns the two parts after
// it: "/srv/cb_data/3/12" gives "3" and "12". Without such a part both results stay empty, which
// GetDataListRec turns into 0 and 0.
void TDM::SplitDataPath(const std::string& path, std::string& first, std::string& second) {
    first.clear();
    second.clear();
    std::string p = RemoveSpaces(path);
    for (char& c : p)
        if (c == '/') c = '\\';
    TMojiBunkatu split;
    split.Delimiter = '\\';
    split.Execute(p);
    for (int i = 0; i < split.Count; ++i) {
        const std::string up = text::asciiUpper(split.GetItem(i));
        if (up == "DATA" || up == "CB_DATA") {
            first = split.GetItem(i + 1);
            second = split.GetItem(i + 2);
            return;
        }
    }
}

// In ConnectMode 0 both numbers come out of the path itself. In modes 1 and 2 rec is looked up in
// DATALIST within the current group and rowNo stays 0. A blank path, another mode or an unknown
// path gives 0 for both.
void TDM::GetDataListRec(const std::string& path, std::int32_t& rec, std::int32_t& rowNo) {
    rec = 0;
    rowNo = 0;
    if (TrimZenSpace(path).empty()) return;
    if (ConnectMode == 0) {
        std::string first, second;
        SplitDataPath(path, first, second);
        rec = toInt(first);
        rowNo = toInt(second);
        return;
    }
    if (ConnectMode != 1 && ConnectMode != 2) return;
    try {
        db::TransactionGuard guard(IBTransactionDEF);
        try {
            IBSQLDEF.setSql("SELECT REC FROM DATALIST\nWHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)");
            // The path is upper-cased here because the query compares it with UPPER(PASNAME); both
            // sides must be folded for a match.
            IBSQLDEF.setInt("GROUPID", SystemDef.GroupID).setString("PASNAME", text::asciiUpper(path));
            IBSQLDEF.execute();
            while (IBSQLDEF.fetch()) rec = IBSQLDEF.field("REC").asInt();
        } catch (const std::exception&) {
            IBSQLDEF.close();
        }
        guard.commit();
    } catch (const std::exception&) {
        // No message: the numbers stay as far as they were found.
    }
}

// Returns true without asking when AppType is 1 or 3 or the data set has no password. Otherwise
// three tries are given; a cancelled prompt ends them at once with false, and so does having no
// prompt installed, since AskPassword then returns nothing.
bool TDM::CheckDataPassword() {
    if (AppType == 1 || AppType == 3 || AccInf.DataPassword.empty()) return true;
    TPasswordPromptRequest request;
    request.Caption = "パスワードの確認";
    request.MaxLength = 8;
    request.CharFilter = 30;
    request.Hint = "パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。3回続けて失敗すると「データ選択」画面に戻ります。";
    for (int attempt = 1; attempt <= 3; ++attempt) {
        request.Attempt = attempt;
        request.Message = attempt == 1 ? "パスワードを入力して下さい。" : "正しいパスワードを入力して下さい。";
        request.MessageInRed = attempt > 1;
        const std::optional<std::string> entry = AskPassword(request);
        if (!entry) return false;
        if (TrimZenSpace(*entry) == AccInf.DataPassword) return true;
    }
    return false;
}
