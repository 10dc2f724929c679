/*
 * Moves the My Number settings and log of a company data set between its database and a
 * TMyNumberIO object. Methods that name a data set first open a DataSetConnection, then work under
 * a TransactionGuard on the data module's one company transaction; a method called inside
 * another's guard joins that transaction. The object carries state between calls: LoadSettings in
 * the clearing mode leaves the settings and its log entry in the members for SaveSettings to put
 * back and delete, and LoadLogOf leaves the log and company name for MergeLog. The two functions
 * at the end load the installation's cipher key and ask for the management password.
 */
#include "core/mynumberio.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/passwordprompt.h"
#include "core/settingstables.h"
#include "core/textcipher.h"
#include "core/textroutines.h"
#include "db/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* const kGroup = "基本設定";
const char* const kUse = "＃USE";
const char* const kKey = "＃KEY";
const char* const kValue = "＃VALUE";

// Indexed by the state 0 to 10, so the order is fixed, and the bounds in MyNumberStateWord must
// change with the length. State 3, for example, makes the comment マイナンバー情報が削除されました。
const char* const kStateWords[] = {
    "**", "が登録", "が変更", "が削除", "が参照", "が印刷", "を含むデータが保存", "を含むデータが復元",
    "を含めずにデータが保存", "が既定値に設定", "が変更",
};

// The current local time to the millisecond: log entries of one job follow each other within a
// second, and their time is part of the log's key.
Date nowWithMilliseconds() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Both parts come from one reading of the clock, so the milliseconds belong to the second:
    // 1700000000123 ms gives 123.
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    return Date::fromYmdHms(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

std::string cutTrim(const std::string& s, int bytes) { return text::trim(FixLeftStr(s, bytes)); }

// The data folder of a database path: the path without every "/" + DataFile.
std::string dataFolderOf(const std::string& dbFile) {
    const std::string part = "/" + DataFile;
    std::string folder = dbFile;
    for (std::size_t at = folder.find(part); at != std::string::npos; at = folder.find(part, at))
        folder.erase(at, part.size());
    return folder;
}

// "host:path" or "path" as the data module names databases.
bool sameDatabaseName(const std::string& a, const std::string& b) {
    // The host is compared without regard to case; the path keeps its case and is normalised as
    // text, without looking at the disk. HostA:/data//c1 and hosta:/data/c1 are equal, while
    // /data/c1 and localhost:/data/c1 are not, as the first has no host.
    auto split = [](const std::string& name) {
        std::pair<std::string, std::string> r;
        const std::size_t colon = name.find(':');
        if (colon != std::string::npos && !name.starts_with("/")) {
            r.first = text::asciiLower(name.substr(0, colon));
            r.second = name.substr(colon + 1);
        } else {
            r.second = name;
        }
        r.second = fs::path(r.second).lexically_normal().string();
        return r;
    };
    return split(a) == split(b);
}

// The company database of one data set for the length of an operation.
class DataSetConnection {
public:
    enum State { Connected, Missing, Failed };

    // Tests for the file first, because LoadSettings must tell a missing file (nothing to read, a
    // success) from a failed connection. An empty host stands for the host in SystemDef. Then
    // either the open connection is used, if it is this data set, or one is opened here.
    DataSetConnection(const std::string& host, const std::string& dbFile, bool testExists) {
        if (testExists && !DM->FExist(dbFile, ConnectMode)) {
            m_state = Missing;
            return;
        }
        m_folder = dataFolderOf(dbFile);
        const std::string h = host.empty() ? SystemDef.HostName : host;
        if (DM->IBDatabaseDAT.isConnected()) {
            // The open connection serves only when it is this very data set.
            m_state = sameDatabaseName(DM->IBDatabaseDAT.databaseName(), TDM::DatabaseName(h, m_folder, DataFile))
                          ? Connected
                          : Failed;
            return;
        }
        if (DM->fnAccDatConnected(h, m_folder, false)) {
            // Marks the connection as this object's to close; one found open stays open for
            // whoever opened it.
            m_opened = true;
            m_state = Connected;
        } else {
            m_state = Failed;
        }
    }
    ~DataSetConnection() {
        if (m_opened) DM->fnAccDatDisconnected(m_folder, false, false);
    }
    DataSetConnection(const DataSetConnection&) = delete;
    DataSetConnection& operator=(const DataSetConnection&) = delete;

    State state() const { return m_state; }

private:
    State m_state = Failed;
    std::string m_folder;
    bool m_opened = false;
};

void reportFailure(const char* message, const std::exception& e) {
    if (auto* dbe = dynamic_cast<const db::Error*>(&e); dbe && dbe->fromFirebird())
        ShowDetailMsg(message, dbe->statusText(), ui::MsgKind::Error);
    else
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
}

void readLogRow(db::Statement& q, TMyNumberLogRec& r) {
    r.FHizuke = q.field("FHIZUKE").asDate();
    r.FSerial = q.field("FSERIAL").asString();
    r.FOpCode = q.field("FOPCODE").asString();
    r.FOpName = q.field("FOPNAME").asString();
    r.FHost = q.field("FHOST").asString();
    r.FState = static_cast<std::uint8_t>(q.field("FSTATE").asInt());
    r.FProcName = q.field("FPROCNAME").asString();
    r.FComment = q.field("FCOMMENT").asString();
}

std::string companyName(db::Transaction& tr) {
    db::Statement q(tr, "SELECT SHOUGOU FROM ACCDEF1\nWHERE REC=1");
    q.execute();
    std::string name = q.fetch() ? q.field("SHOUGOU").asString() : std::string();
    q.close();
    return name;
}

}  // namespace

const char* MyNumberStateWord(int state) {
    if (state < 0 || state > 10) return kStateWords[0];
    return kStateWords[state];
}

// Fills the record without writing it; AddLog does that. For states 6, 7 and 8 the wording also
// depends on procName as passed, before its cut to 40 bytes: state 6 with a name containing 送信
// says the data was sent, without it that it was saved.
void TMyNumberIO::MakeLog(TMyNumberLogRec& rec, int state, const std::string& procName) const {
    // A null time tells AddLog to stamp the entry when it is inserted, not when it is filled.
    rec.FHizuke = Date();
    rec.FSerial = SystemDef.InstallID;
    rec.FOpCode = std::to_string(SystemDef.OpCode);
    rec.FOpName = SystemDef.OpName;
    rec.FHost = cutTrim(SystemDef.PCName, 60);
    rec.FState = static_cast<std::uint8_t>(state);
    rec.FProcName = cutTrim(procName, 40);
    std::string comment;
    if (state == 6 && procName.find("送信") != std::string::npos)
        comment = "マイナンバー情報を含むデータが送信されました。";
    else if (state == 7 && procName.find("受信") != std::string::npos)
        comment = "マイナンバー情報を含むデータが受信されました。";
    else if (state == 8 && procName.find("送信") != std::string::npos)
        comment = "マイナンバー情報を含めずにデータが送信されました。";
    else if (state == 9)
        comment = "マイナンバー管理パスワードを既定値に設定しました。";
    else if (state == 10)
        comment = "マイナンバー管理パスワードを変更しました。";
    else
        comment = std::string("マイナンバー情報") + MyNumberStateWord(state) + "されました。";
    rec.FComment = cutTrim(comment, 100);
}

// Each attempt makes its own guard and statement. A duplicate key on attempts 1 to 3 leads to
// another try; on the fourth it is reported and the answer is false, as for any other error at
// once.
bool TMyNumberIO::AddLog(TMyNumberLogRec& rec) {
    const char* message = "管理ログリストの追加に失敗しました。";
    for (int attempt = 1;; ++attempt) {
        db::TransactionGuard guard(DM->IBTransactionDAT);
        try {
            // An entry that already has a time keeps it, which lets MergeLog copy old entries with
            // the time they were first logged.
            if (rec.FHizuke.isNull()) rec.FHizuke = nowWithMilliseconds();
            db::Statement s(DM->IBTransactionDAT,
                            "INSERT INTO MYNUMBER_LOG(FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT)"
                            "\nVALUES(:FHIZUKE,:FSERIAL,:FOPCODE,:FOPNAME,:FHOST,:FSTATE,:FPROCNAME,:FCOMMENT)");
            s.setDate("FHIZUKE", rec.FHizuke);
            s.setString("FSERIAL", rec.FSerial);
            s.setString("FOPCODE", rec.FOpCode);
            s.setString("FOPNAME", rec.FOpName);
            s.setString("FHOST", rec.FHost);
            s.setInt("FSTATE", rec.FState);
            s.setString("FPROCNAME", rec.FProcName);
            s.setString("FCOMMENT", rec.FComment);
            s.execute();
            guard.commit();
            return true;
        } catch (const db::Error& e) {
            guard.rollback();
            if (e.hasGdsCode(db::gds::uniqueKeyViolation) && attempt < 4) {
                // Another entry has this very time: take a fresh one (the clock must move on).
                rec.FHizuke = Date();
                // The times move in steps of a millisecond, so after 2 ms the new one differs from
                // the time just refused.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            HandleDbError(e, "TMyNumberIO.AddLog", message);
            return false;
        } catch (const std::exception& e) {
            guard.rollback();
            ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
            return false;
        }
    }
}

bool TMyNumberIO::AddLogTo(TMyNumberLogRec& rec, const std::string& host, const std::string& dbFile) {
    DataSetConnection c(host, dbFile, true);
    if (c.state() != DataSetConnection::Connected) return false;
    return AddLog(rec);
}

// Counts first and reads rows only when there are some, both under one guard. LogShougou is taken
// along because MergeLog later uses it to check that the target belongs to the same company.
bool TMyNumberIO::LoadLogList(int order) {
    LogCount = 0;
    LogList.clear();
    db::TransactionGuard guard(DM->IBTransactionDAT);
    try {
        LogShougou = companyName(DM->IBTransactionDAT);
        db::Statement q(DM->IBTransactionDAT, "SELECT COUNT(FSERIAL) AS RECCNT FROM MYNUMBER_LOG");
        q.execute();
        LogCount = q.fetch() ? q.field("RECCNT").asInt() : 0;
        q.close();
        if (LogCount > 0) {
            db::Statement rows(DM->IBTransactionDAT,
                               std::string("SELECT FHIZUKE,FSERIAL,FOPCODE,FOPNAME,FHOST,FSTATE,FPROCNAME,FCOMMENT"
                                           "\nFROM MYNUMBER_LOG\n") +
                                   (order == 1 ? "ORDER BY FHIZUKE DESC,FSERIAL,FOPCODE" : "ORDER BY FHIZUKE,FSERIAL,FOPCODE"));
            rows.execute();
            while (rows.fetch()) {
                TMyNumberLogRec r;
                readLogRow(rows, r);
                LogList.push_back(std::move(r));
            }
        }
        guard.commit();
        return true;
    } catch (const std::exception& e) {
        guard.rollback();
        reportFailure("管理ログリストの取得に失敗しました。", e);
        return false;
    }
}

bool TMyNumberIO::LoadLogOf(const std::string& host, const std::string& dbFile) {
    DataSetConnection c(host, dbFile, true);
    if (c.state() != DataSetConnection::Connected) return false;
    // Order 0 gives oldest first, so a following MergeLog inserts in the order of time.
    return LoadLogList(0);
}

// Needs a LoadLogOf or LoadLogList before it on the same object, for LogList and LogShougou. Each
// entry is looked up by time, installation, operator and host, and one the data set already has is
// passed over.
bool TMyNumberIO::MergeLog(const std::string& host, const std::string& dbFile) {
    if (LogShougou.empty()) return false;
    DataSetConnection c(host, dbFile, true);
    if (c.state() != DataSetConnection::Connected) return false;
    db::TransactionGuard guard(DM->IBTransactionDAT);
    try {
        // The names are compared without blanks at the ends. A different name is no error: nothing
        // is reported, and the transaction, in which this method has only read, ends by commit.
        if (text::trim(companyName(DM->IBTransactionDAT)) != text::trim(LogShougou)) {
            guard.commit();
            return false;
        }
        for (const TMyNumberLogRec& entry : LogList) {
            db::Statement q(DM->IBTransactionDAT,
                            "SELECT COUNT(FHIZUKE) AS RECCNT FROM MYNUMBER_LOG"
                            "\nWHERE (FHIZUKE=:FHIZUKE) AND (FSERIAL=:FSERIAL) AND (FOPCODE=:FOPCODE) AND (FHOST=:FHOST)");
            q.setDate("FHIZUKE", entry.FHizuke);
            q.setString("FSERIAL", entry.FSerial);
            q.setString("FOPCODE", entry.FOpCode);
            q.setString("FHOST", entry.FHost);
            q.execute();
            const int n = q.fetch() ? q.field("RECCNT").asInt() : 0;
            q.close();
            if (n == 0) {
                // AddLog may write a new time into its record, so it gets a copy and LogList stays
                // as it was read.
                TMyNumberLogRec copy = entry;
                AddLog(copy);
            }
        }
        guard.commit();
        return true;
    } catch (const std::exception& e) {
        guard.rollback();
        reportFailure("管理ログリストのマージに失敗しました。", e);
        return false;
    }
}

// Matches by time, installation and operator, without the host that MergeLog also compares. A
// record that matches no row still gives true, since only an error counts as failure.
bool TMyNumberIO::DeleteLog(const TMyNumberLogRec& rec) {
    db::TransactionGuard guard(DM->IBTransactionDAT);
    try {
        db::Statement q(DM->IBTransactionDAT,
                        "DELETE FROM MYNUMBER_LOG"
                        "\nWHERE (FHIZUKE=:FHIZUKE) AND (FSERIAL=:FSERIAL) AND (FOPCODE=:FOPCODE)");
        q.setDate("FHIZUKE", rec.FHizuke);
        q.setString("FSERIAL", rec.FSerial);
        q.setString("FOPCODE", rec.FOpCode);
        q.execute();
        guard.commit();
        return true;
    } catch (const std::exception& e) {
        guard.rollback();
        reportFailure("管理ログリストの削除に失敗しました。", e);
        return false;
    }
}

// The order matters: both secrets are read and deciphered before anything is cleared, and the
// members, emptied at the start, are filled only after the commit. A false return therefore leaves
// UseMyNumber at 0, and a SaveSettings after it writes nothing.
bool TMyNumberIO::LoadSettings(const std::string& host, const std::string& dbFile, const std::string& mode,
                               const std::string& procName) {
    UseMyNumber = 0;
    Password.clear();
    KeyValue.clear();
    DataSetConnection c(host, dbFile, true);
    if (c.state() == DataSetConnection::Missing) return true;
    if (c.state() == DataSetConnection::Failed) return false;
    db::TransactionGuard guard(DM->IBTransactionDAT);
    try {
        TRegValue use, key, value;
        funcGetAccReg(kGroup, kUse, "整数", use, "0");
        funcGetAccReg(kGroup, kKey, "文字", key, "");
        funcGetAccReg(kGroup, kValue, "文字", value, "");
        const std::string storedKey = text::trim(key.asString());
        const std::string storedValue = text::trim(value.asString());
        const std::string password = storedKey.empty() ? std::string() : DecipherText(storedKey, kKey, 8);
        const std::string keyValue =
            storedValue.empty() ? std::string() : DecipherText(storedValue, kValue, static_cast<int>(storedValue.size()));
        // A stored secret that cannot be read back would be lost by a clearing and could not be
        // checked: the data set is not read at all.
        if (!storedKey.empty() && password.empty())
            throw TextCipherError("マイナンバー管理パスワードを復号できません。");
        if (!storedValue.empty() && keyValue.empty()) throw TextCipherError("マイナンバー管理情報を復号できません。");
        // After the commit the data set no longer holds the settings, so the object must live on
        // until SaveSettings has put them back from its members.
        if (text::asciiUpper(mode) == "MYNUMBER_CLEAR") {
            funcPutAccReg(kGroup, kUse, "整数", TRegValue(std::int32_t{0}));
            funcDelAccReg(kGroup, kKey);
            funcDelAccReg(kGroup, kValue);
            MakeLog(CurLog, 3, procName.empty() ? std::string("アプリケーション") : procName);
            AddLog(CurLog);
        }
        guard.commit();
        UseMyNumber = use.asInt();
        Password = password;
        KeyValue = keyValue;
        return true;
    } catch (const std::exception& e) {
        guard.rollback();
        // An entry made above is rolled back with the rest; an empty CurLog keeps SaveSettings
        // from trying to delete it.
        CurLog = TMyNumberLogRec{};
        reportFailure("マイナンバー情報の取得に失敗しました。", e);
        return false;
    }
}

void TMyNumberIO::SaveSettings(const std::string& host, const std::string& dbFile) {
    // Also covers a load that failed or found no file, as both leave UseMyNumber at 0.
    if (UseMyNumber != 1) return;
    // Enciphered first: a secret that cannot be stored again stops everything before a write.
    const std::string key = Password.empty() ? std::string() : EncipherText(Password, kKey, 8);
    if (!text::trim(Password).empty() && key.empty()) throw TextCipherError("マイナンバー管理パスワードを暗号化できません。");
    const std::string value =
        KeyValue.empty() ? std::string() : EncipherText(KeyValue, kValue, static_cast<int>(KeyValue.size()));
    if (!text::trim(KeyValue).empty() && value.empty()) throw TextCipherError("マイナンバー管理情報を暗号化できません。");

    // The test for the file is left out, so the state is Connected or Failed, and Failed raises an
    // error: returning quietly would lose the settings held here.
    DataSetConnection c(host, dbFile, false);
    if (c.state() != DataSetConnection::Connected)
        throw std::runtime_error("マイナンバー情報を書き戻すデータに接続できません。");
    // Declared after the connection, so on an exception it is destroyed first, while the
    // connection is still there.
    db::TransactionGuard guard(DM->IBTransactionDAT);
    funcPutAccReg(kGroup, kUse, "整数", TRegValue(UseMyNumber));
    if (!key.empty()) funcPutAccReg(kGroup, kKey, "文字", TRegValue(key));
    if (!value.empty()) funcPutAccReg(kGroup, kValue, "文字", TRegValue(value));
    if (!CurLog.FHizuke.isNull()) DeleteLog(CurLog);
    guard.commit();
}

bool LoadInstallationTextKey() {
    if (!DM) return false;
    constexpr const char* code = "＃PROTECTKEY";
    try {
        TDM::ScopedDefConnection connection(*DM);
        if (!connection.connected()) return false;
        // Two computers storing a key at once: the second insert fails, and the second pass reads
        // the key that won.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // If computer A stores its key between B's reading and B's insert, B's insert fails
            // and is rolled back, and B's second pass reads and installs A's key.
            db::TransactionGuard guard(DM->IBTransactionDEF);
            try {
                std::string stored;
                {
                    db::Statement q(DM->IBTransactionDEF, "SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE");
                    q.setInt("OPCODE", 0).setString("SCODE", code);
                    q.execute();
                    if (q.fetch()) stored = text::trim(q.field("STEXT").asString());
                }
                if (!stored.empty()) {
                    guard.commit();
                    // A damaged key stays in the table and ends the function; a fresh one is made
                    // only when the stored text is empty.
                    if (SetProtectedTextKey(stored)) return true;
                    std::cerr << "LoadInstallationTextKey: the stored key is damaged\n";
                    return false;
                }
                std::string fresh = TextCipher(ProtectedTextKeyFolder()).keyText();
                if (fresh.empty()) fresh = NewProtectedTextKeyText();
                {
                    db::Statement ins(DM->IBTransactionDEF,
                                      "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT)");
                    ins.setInt("OPCODE", 0).setString("SCODE", code).setString("STYPE", "文字").setString("STEXT", fresh);
                    ins.execute();
                }
                guard.commit();
                // The key is installed after the commit, so this computer does not start to
                // encipher with a key that the others cannot read from the table.
                return SetProtectedTextKey(fresh);
            } catch (const db::Error&) {
                guard.rollback();
                // A second failure goes to the outer handler, which writes it to standard error
                // and lets the function end in false.
                if (attempt == 1) throw;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "LoadInstallationTextKey: " << e.what() << '\n';
    }
    return false;
}

// Both refusals come before a question is shown. An empty stored password must be refused, or an
// empty entry would match it.
bool CheckMyNumberPassword(const std::string& stored) {
    if (SystemDef.MyNumberAdm == 0) return false;
    if (stored.empty()) return false;
    TPasswordPromptRequest request;
    request.Caption = "マイナンバー管理パスワードの確認";
    request.Message = "マイナンバー管理パスワードを入力して下さい。";
    request.Hint =
        "パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。3回続けて失敗すると呼出し元の画面に戻ります。";
    request.MaxLength = 8;
    request.CharFilter = 30;
    // One request serves all tries: after a wrong entry it carries the changed message in red and
    // the next attempt number. Two wrong entries and a right one end at attempt 3 with true; a
    // third wrong one ends with false.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        request.Attempt = attempt;
        const std::optional<std::string> typed = AskPassword(request);
        if (!typed) return false;
        // Only the typed text is trimmed; stored is compared as it is, letter case included.
        if (TrimZenSpace(*typed) == stored) return true;
        request.Message = "正しいパスワードを入力して下さい。";
        request.MessageInRed = true;
    }
    return false;
}
