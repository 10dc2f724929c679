#include "dataselect/logon.h"

#include "core/TMessage2InfoRec.h"
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/lockretry.h"
#include "core/messages.h"
#include "core/textroutines.h"
#include "core/validation.h"
#include "dataselect/appinifile.h"
#include "db/lockfolder.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <cstdio>
#include <stdexcept>

namespace logon {

namespace {

const char* const kWrongCode = "コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。";

int toInt(const std::string& s) {
    const std::string t = TrimZenSpace(s);
    try {
        std::size_t used = 0;
        long long v = std::stoll(t, &used);
        if (used != t.size() || v > 2147483647LL || v < -2147483648LL) return 0;
        return static_cast<int>(v);
    } catch (...) {
        return 0;
    }
}

std::string format1(const char* pattern, const std::string& arg) {
    const std::string p(pattern);
    const auto pos = p.find("%s");
    return pos == std::string::npos ? p : p.substr(0, pos) + arg + p.substr(pos + 2);
}

void showBoxLines(const std::vector<std::string>& lines) {
    controls::TMessage2InfoRec rec;
    controls::InitMessage2InfoRec(2, rec);
    for (std::size_t i = 0; i < lines.size() && i < rec.Lines.size(); ++i) rec.Lines[i].Text = lines[i];
    controls::ShowMessageBox2(rec);
}

// Reads the operator values of a signed-on operator; errors leave the defaults.
void readOperator(std::int32_t code, bool readFlags) {
    db::Transaction& tr = DM->IBTransactionDEF;
    try {
        db::TransactionGuard guard(tr);
        db::Statement q(tr, "SELECT OPNAME,JIMUSHO,OKINIIRI FROM OPERATOR WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE");
        q.setInt("GROUPID", SystemDef.GroupID).setInt("OPCODE", code);
        q.execute();
        if (q.fetch()) {
            SystemDef.OpName = q.field("OPNAME").asString();
            SystemDef.AllSisetuLogon = q.field("JIMUSHO").asInt() == 1 ? 1 : 0;
        }
        q.close();
        guard.commit();
    } catch (const std::exception&) {
    }
    if (!readFlags) return;
    SystemDef.MyNumberAdm = 0;
    SystemDef.Shonin = 0;
    try {
        db::TransactionGuard guard(tr);
        db::Statement q(tr, "SELECT MYNUMBER_ADM,SHONIN FROM OPERATOR WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)");
        q.setInt("GROUPID", SystemDef.GroupID).setInt("OPCODE", code);
        q.execute();
        if (q.fetch()) {
            SystemDef.MyNumberAdm = q.field("MYNUMBER_ADM").asInt() == 1 ? 1 : 0;
            SystemDef.Shonin = q.field("SHONIN").asInt() == 1 ? 1 : 0;
        }
        q.close();
        guard.commit();
    } catch (const std::exception&) {
        SystemDef.MyNumberAdm = 0;
        SystemDef.Shonin = 0;
    }
}

// A conflict with other clerks that outlasted the tries says so; the log has the details either way.
void showSignOnFailure(const std::string& failed, const db::Error& e) {
    if (!lockretry::isTransient(e)) {
        ui::showError(failed);
        return;
    }
    ShowDetailMsg(failed,
                  "他のクライアントのログイン処理と競合し、ログイン情報を書き込めませんでした。\r"
                  "しばらくしてからもう一度ログインして下さい。\r" + FbErrorText(e.gdsCode(), e.sqlCode()),
                  ui::MsgKind::Error);
}

}  // namespace

std::vector<std::string> ConnectionFailureLines(bool databaseError, std::int32_t errorCode, std::int32_t sqlCode,
                                                const std::string& errorText, int connectMode) {
    const std::string head = "財務システムデータベースの接続処理に失敗しました。";
    if (!databaseError) return {head, "[例外内容]", errorText};
    // The engine of another program holds the file (a second copy of this installation, as a
    // rule): in use, not the engine's own words.
    if (errorCode == validation::gds::alreadyOpened)
        return {head, "財務システムデータベースは他のプログラムが使用中です。", "そのプログラムを終了してから再度実行して下さい。"};
    if (errorCode == db::gds::ioError || errorCode == db::gds::networkError) {
        const std::string first = "ログイン処理に失敗しました。以下の理由が考えられます。";
        const std::string firewall =
            "Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。";
        switch (connectMode) {
        case 0: return {first, "１）データファイルが見つからない。", "２）別のプロセスがデータファイルを使用中。"};
        case 1:
            return {first, "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。",
                    "２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。",
                    "３）" + firewall};
        default:
            return {first, format1("１）%sソリューションが正常に動作しているか確認して下さい。", std::string(TerminalServiceNames[0])),
                    "２）サーバー上でFireBirdサービスが起動しているか確認して下さい。",
                    "３）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。",
                    "４）" + firewall};
        }
    }
    char code[64];
    std::snprintf(code, sizeof code, "(IBXエラーコード:%d) ", errorCode);
    return {head, "[例外内容]", code + FbErrorText(errorCode, sqlCode)};
}

bool ConnectSystemDatabase() {
    DM->IBDatabaseDEF.disconnect();
    try {
        return DM->fnAccDefConnected(SystemDef.HostName, false);
    } catch (const db::Error& e) {
        // A refused connection can come as "unavailable" with the network error further down.
        std::int32_t code = e.gdsCode();
        if (e.hasGdsCode(validation::gds::alreadyOpened))
            code = static_cast<std::int32_t>(validation::gds::alreadyOpened);
        else if (e.hasGdsCode(db::gds::networkError))
            code = db::gds::networkError;
        else if (e.hasGdsCode(db::gds::ioError))
            code = db::gds::ioError;
        std::vector<std::string> lines = ConnectionFailureLines(true, code, e.sqlCode(), e.statusText(), ConnectMode);
        // The engine of this computer could not start (its lock folder, as a rule): where and why.
        if (const auto failure = db::engineStartFailure(e))
            lines.push_back("データベースエンジンを起動できませんでした。<" + failure->path + "> " + failure->reason);
        showBoxLines(lines);
    } catch (const std::exception& e) {
        showBoxLines(ConnectionFailureLines(false, 0, 0, e.what(), ConnectMode));
    }
    DM->IBDatabaseDEF.disconnect();
    return false;
}

namespace {

// The operator's sign-on rows of other computers that no live connection carries (no attachment
// holds the row's mark): a copy killed or cut off left them behind. They go, so that the operator
// is not locked out of every other computer; a row whose copy still runs keeps its mark and stays.
// A row is stale only when that is certain: where this attachment does not see every connection
// (TDM::SeesEveryConnectionSql; a database user the engine shows only its own), nothing goes and
// the sign-on stays refused. Done by the tool, not inside LOGONUSERTEST, so that the procedure of
// every installation's system database gets the same answer.
std::uint64_t removeStaleSignOns(db::Transaction& tr, std::int32_t opKey, const std::string& pcName) {
    db::Statement q(tr, std::string("DELETE FROM LOGONUSERLIST L WHERE L.OPCODE=:OPCODE AND L.PCNAME<>:PCNAME\n"
                                    "AND ") +
                            TDM::SeesEveryConnectionSql +
                            "\n"
                            "AND NOT EXISTS (SELECT 1 FROM MON$CONTEXT_VARIABLES V\n"
                            "WHERE V.MON$VARIABLE_NAME = 'LOGONUSERLIST'\n"
                            "AND V.MON$VARIABLE_VALUE = L.OPCODE || ':' || L.PCNAME)");
    q.setInt("OPCODE", opKey).setString("PCNAME", pcName);
    q.execute();
    return q.rowsAffected();
}

}  // namespace

TestResult RunLogonUserTest(std::int32_t groupId, std::int32_t opCode, std::int32_t appVersion,
                            const std::string& password) {
    db::Transaction& tr = DM->IBTransactionDEF;
    const std::string procedure = ConnectMode == 2 ? "TE_LOGONUSERTEST" : "LOGONUSERTEST";
    const std::string pcName = ConnectMode == 2 ? SystemDef.WinUserName : SystemDef.PCName;
    const std::int32_t opKey = groupId * 10000 + opCode;
    TestResult r;
    auto test = [&] {
        db::Statement q(tr, "SELECT NUM,LOGINCODE,JOBLEVEL FROM " + procedure + "(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)");
        q.setString("PCNAME", pcName);
        q.setInt("GROUPID", groupId).setInt("OPCODE", opCode).setInt("APPVERSION", appVersion);
        q.setString("PASWORD", password);
        q.execute();
        r = TestResult{};
        r.num = -1;
        if (q.fetch()) {
            r.num = q.field("NUM").asInt();
            r.loginCode = q.field("LOGINCODE").asInt();
            r.jobLevel = q.field("JOBLEVEL").asInt();
        }
        q.close();
    };
    // Clerks signing on at the same moment write the same sign-on rows: a conflict is tried again.
    lockretry::run(tr, [&] {
        // Marked before the row is written, so that no other copy's sign-off takes it meanwhile.
        DM->MarkSignOn(opKey, pcName);
        test();
        // Only after the password was taken (-3 comes after it): the rows left behind go, in the
        // transaction that holds the operator's turn, and the sign-on is asked again.
        if (r.num == -3 && removeStaleSignOns(tr, opKey, pcName) > 0) test();
    });
    if (tr.isActive()) tr.commit();  // the sign-on always ends the transaction it ran in
    if (r.num != 0 && r.num != 1) DM->ClearSignOnMark();
    return r;
}

std::string ServerTempFolder(int connectMode, const std::string& sysDir) {
    if (connectMode != 1 && connectMode != 2) return {};
    std::string temp = ServerTempDir;
    // A drive-letter system folder ("D:\...") keeps its drive, the folder at the drive's root.
    if (sysDir.size() >= 2 && sysDir[1] == ':') {
        if (temp.empty() || (temp[0] != '/' && temp[0] != '\\')) temp = "/" + temp;
        return sysDir.substr(0, 2) + temp;
    }
    // A folder given from the root is the installation's own, listed by its set-up.
    if (!temp.empty() && temp[0] == '/') return temp;
    // Otherwise it lies below the system folder, which the server lists among its data roots
    // (the root of the file system is nowhere an installation lists).
    while (!temp.empty() && temp[0] == '\\') temp.erase(0, 1);
    if (temp.empty()) return sysDir;
    return sysDir.empty() || sysDir.back() == '/' ? sysDir + temp : sysDir + "/" + temp;
}

Outcome NormalSignOn(const Entry& entry) {
    appini::ReadConnectSection(entry.kind);
    while (SystemDef.GroupMode != 0) {
        int g = toInt(entry.groupText);
        SystemDef.GroupID = g > 99999 ? 0 : g;
        break;
    }
    const int code = toInt(entry.codeText);
    if (code <= 9) {
        ui::showError(kWrongCode);
        return Outcome::FocusCode;
    }
    if (entry.kind == 1 || entry.kind == 2) {
        const std::string hint = entry.kind == 1 ? "[サーバー設定]ボタンを押して正しい情報を入力して下さい。"
                                                 : "[データサーバーの設定]を起動し正しい情報を入力して下さい。";
        if (TrimZenSpace(SystemDef.HostName).empty()) {
            ui::showError("データサーバーのコンピュータ名が設定されていません。\r" + hint);
            return Outcome::Stay;
        }
        if (TrimZenSpace(SystemDef.SysDir).empty()) {
            ui::showError("データサーバー上のデータパスが設定されていません。\r" + hint);
            return Outcome::Stay;
        }
    }
    if (!ConnectSystemDatabase()) return Outcome::Stay;

    db::Transaction& tr = DM->IBTransactionDEF;
    const std::string failed = format1("ログイン処理に失敗しました。\r%sを終了します。", SystemDef.AppTitle);
    try {
        SystemDef.OpKey = 0;
        const TestResult r = RunLogonUserTest(SystemDef.GroupID, code, 2, entry.password);
        if (r.num == -3 || r.num == -1) {
            // A refused sign-on keeps no connection.
            DM->IBDatabaseDEF.disconnect();
            if (r.num == -3) {
                ui::showError("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。");
                return Outcome::Stay;
            }
            ui::showError(kWrongCode);
            return Outcome::FocusCode;
        }
        if (r.num != 0 && r.num != 1) return Outcome::Stay;
        SystemDef.OpKey = SystemDef.GroupID * 10000 + r.loginCode;
        readOperator(r.loginCode, true);
        SystemDef.JobLevel = r.jobLevel;
        SystemDef.OpCode = r.loginCode;
        SystemDef.ServerDataDir = ServerTempFolder(ConnectMode, SystemDef.SysDir);
        appini::WriteConnect(entry.kind);
        return Outcome::SignedOn;
    } catch (const db::Error& e) {
        if (tr.isActive()) tr.rollback();
        HandleDbError(e, "TLogonBox.OKBtnClick", "");
        showSignOnFailure(failed, e);
    } catch (const std::exception& e) {
        if (tr.isActive()) tr.rollback();
        ShowDetailMsg(failed, e.what(), ui::MsgKind::Error);
    }
    return Outcome::Failed;
}

// ---------------------------------------------------------------- entry-password mode

int EntryUserCode() { return AppType == 3 ? 2 : 1; }

Outcome EntrySignOn(const std::string& password, bool officeKey) {
    const int code = EntryUserCode();
    if (!appini::ReadConnectSettings(0)) {
        ui::showError("iniファイルよりデータベース情報の取得に失敗しました。");
        return Outcome::Stay;
    }
    if (!ConnectSystemDatabase()) return Outcome::Stay;
    db::Transaction& tr = DM->IBTransactionDEF;
    const std::string failed = format1("パスワードの確認処理に失敗しました。\r%sを終了します。", SystemDef.AppTitle);
    try {
        const TestResult r = RunLogonUserTest(SystemDef.GroupID, code, SystemDef.AppVerNo, password);
        if (r.num == -3) {
            ui::showError("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。");
            return Outcome::Stay;
        }
        if (r.num == -1) {
            ui::showError("パスワードが違います。\r正しいパスワードを入力して下さい。");
            return Outcome::FocusPassword;
        }
        if (r.num != 0 && r.num != 1) return Outcome::Stay;
        SystemDef.OpKey = SystemDef.GroupID * 10000 + 9999;
        readOperator(r.loginCode, false);
        if (AppType == 2) SystemDef.AllSisetuLogon = officeKey ? 1 : 0;
        SystemDef.JobLevel = r.jobLevel;
        SystemDef.OpCode = 9999;
        SystemDef.MyNumberAdm = 1;
        SystemDef.Shonin = 0;
        switch (AppType) {
        case 1: SystemDef.OpName = "電子帳簿"; break;
        case 2: SystemDef.OpName = "経営テスミル"; break;
        case 3:
            SystemDef.OpName = "現金出納帳";
            SystemDef.MyNumberAdm = 0;
            break;
        default: break;
        }
        return Outcome::SignedOn;
    } catch (const db::Error& e) {
        if (tr.isActive()) tr.rollback();
        HandleDbError(e, "TLogonBox.OKBtnClick", "");
        showSignOnFailure(failed, e);
    } catch (const std::exception& e) {
        if (tr.isActive()) tr.rollback();
        ShowDetailMsg(failed, e.what(), ui::MsgKind::Error);
    }
    return Outcome::Failed;
}

namespace {

bool reconnectForPassword() {
    DM->IBDatabaseDEF.disconnect();
    if (DM->fnAccDefConnected(SystemDef.HostName, true)) return true;
    ui::showError("システムデータベースの接続処理に失敗しました。\riniファイルの情報が正しいか確認してください。");
    return false;
}

}  // namespace

bool GetEntryPassword(int code, std::string& password) {
    password.clear();
    if (AppType != 2 && AppType != 3) return true;
    if (code == 0) return false;
    if (!reconnectForPassword()) return false;
    db::Transaction& tr = DM->IBTransactionDEF;
    try {
        db::TransactionGuard guard(tr);
        db::Statement q(tr, "SELECT PASWORD FROM OPERATOR WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE");
        q.setInt("GROUPID", SystemDef.GroupID).setInt("OPCODE", code);
        q.execute();
        if (q.fetch()) password = q.field(0).asString();
        q.close();
        guard.commit();
        DM->IBDatabaseDEF.disconnect();
        return !password.empty();
    } catch (const db::Error& e) {
        if (tr.isActive()) tr.rollback();
        HandleDbError(e, "TLogonBox.GetEntryPassword", "パスワードの確認処理に失敗しました。");
    } catch (const std::exception& e) {
        if (tr.isActive()) tr.rollback();
        ShowDetailMsg("パスワードの確認処理に失敗しました。", e.what(), ui::MsgKind::Error);
    }
    password.clear();
    return false;
}

bool UpdatePassword(int code, const std::string& password) {
    if (AppType == 1) return true;
    if (code == 0) return false;
    if (AppType == 0) appini::ReadConnectSection(ConnectMode);
    if (!reconnectForPassword()) return false;
    db::Transaction& tr = DM->IBTransactionDEF;
    try {
        db::TransactionGuard guard(tr);
        db::Statement q(tr, "SELECT COUNT(GROUPID) AS RECCNT FROM OPERATOR WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE");
        q.setInt("GROUPID", SystemDef.GroupID).setInt("OPCODE", code);
        q.execute();
        const bool exists = q.fetch() && q.field(0).asInt64() > 0;
        q.close();
        if (exists) {
            q.setSql("UPDATE OPERATOR SET PASWORD=:PASWORD WHERE GROUPID=:GROUPID AND OPCODE=:OPCODE");
        } else {
            q.setSql("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA) "
                     "VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA)");
            q.setString("OPNAME", "システムユーザー").setInt("JOBLEVEL", 9).setString("DATAPAS", "");
            q.setInt("JIMUSHO", 0).setInt("OKINIIRI", 0).setInt("KANSA", 0);
        }
        q.setInt("GROUPID", SystemDef.GroupID).setInt("OPCODE", code).setString("PASWORD", password);
        q.execute();
        guard.commit();
        DM->IBDatabaseDEF.disconnect();
        return true;
    } catch (const db::Error& e) {
        if (tr.isActive()) tr.rollback();
        HandleDbError(e, "TLogonBox.UpdatePassword", "パスワードの更新処理に失敗しました。");
    } catch (const std::exception& e) {
        if (tr.isActive()) tr.rollback();
        ShowDetailMsg("パスワードの更新処理に失敗しました。", e.what(), ui::MsgKind::Error);
    }
    return false;
}

}  // namespace logon
