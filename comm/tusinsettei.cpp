/*
 * Reads and updates the password, the ID and the cloud line in row REC=1 of a settings table, and
 * converts the ID between its typed, stored and shown forms. SaveTusinSettei writes what it is
 * given, trimming the ID only in mode 2, so JoinConId and the two storable checks have to run
 * before it. A save commits first and then copies the values into AccInf, so a failed write leaves
 * the record in memory as it was.
 */
#include "comm/tusinsettei.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/regvalue.h"
#include "core/settingstables.h"
#include "core/textroutines.h"
#include "db/error.h"
#include "db/statement.h"

#include <exception>

namespace {

// Plain range tests do not depend on the locale, and bytes above 0x7F fail them whether char is
// signed or not.
bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True for an empty string, which is how an empty password passes PasswordStorable.
bool allAlnum(const std::string& s) {
    for (char c : s)
        if (!alnum(c)) return false;
    return true;
}

// substr throws when the start lies beyond the end, so a short text gives an empty part here
// instead.
std::string mid(const std::string& s, std::size_t from, std::size_t count) {
    return from < s.size() ? s.substr(from, count) : std::string();
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    // Without this return a text of blanks alone would call substr with npos and throw.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

// The characters at positions 5 and 10 are dropped whatever they are: "1234-5678-9012" gives
// "123456789012", and the unfinished "1234-56" gives "123456".
std::string JoinConId(const std::string& editText) { return mid(editText, 0, 4) + mid(editText, 5, 4) + mid(editText, 10, 4); }

std::string ShowConId(const std::string& stored) {
    const std::string s = RemoveSpaces(stored);
    if (s.size() != 12) return {};
    return s.substr(0, 4) + "-" + s.substr(4, 4) + "-" + s.substr(8, 4);
}

// Blanks at the ends are ignored, so an ID of blanks alone counts as empty, while a blank inside
// the ID fails allAlnum.
bool ConIdStorable(const std::string& joinedId) {
    const std::string id = trimmed(joinedId);
    return id.empty() || (id.size() == 12 && allAlnum(id));
}

bool PasswordStorable(const std::string& password) { return password.size() <= 6 && allAlnum(password); }

bool LoadTusinSettei(int mode, TTusinSetteiValues& values) {
    db::Transaction& tr = DM->IBTransactionDAT;
    bool found = false;
    try {
        // The transaction is shared through DM: one that is already active is joined, and the
        // commit below ends it too.
        if (!tr.isActive()) tr.start();
        db::Statement q(tr, mode == 2 ? "SELECT PASWORD,HOLDER FROM TUSIN_ID  WHERE REC=:REC "
                                      : "SELECT PASWORD,WEB_HOLDER FROM ACCDEF1  WHERE REC=:REC ");
        q.setInt("REC", 1);
        q.execute();
        if (q.fetch()) {
            values.Password = q.field(0).asString();
            values.Holder = q.field(1).asString();
            found = true;
        }
        q.close();
        tr.commit();
    } catch (const db::Error& e) {
        HandleDbError(e, "TUSIN_ID", "通信設定");
        // The error may come from the start or the commit itself, so the transaction is not
        // certain to be active here.
        if (tr.isActive()) tr.rollback();
        return false;
    } catch (const std::exception& e) {
        ShowDetailMsg("通信設定", e.what(), ui::MsgKind::Error);
        if (tr.isActive()) tr.rollback();
        return false;
    }
    // A missing row gives false without a message and leaves values untouched.
    return found;
}

bool SaveTusinSettei(int mode, const std::string& password, const std::string& joinedId, int cloudLine,
                     const char* errorText) {
    db::Transaction& tr = DM->IBTransactionDAT;
    try {
        if (!tr.isActive()) tr.start();
        if (mode == 2) {
            db::Statement u(tr, "UPDATE TUSIN_ID SET PASWORD=:PASWORD,HOLDER=:HOLDER WHERE REC=:REC ");
            u.setString("PASWORD", password).setString("HOLDER", trimmed(joinedId)).setInt("REC", 1);
            u.execute();
        } else if (mode == 5) {
            db::Statement u(tr, "UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER,CLOUD_LINE=:CLOUD_LINE WHERE REC=:REC ");
            u.setString("PASWORD", password).setString("WEB_HOLDER", joinedId).setInt("CLOUD_LINE", cloudLine).setInt("REC", 1);
            u.execute();
        } else {
            db::Statement u(tr, "UPDATE ACCDEF1 SET PASWORD=:PASWORD,WEB_HOLDER=:WEB_HOLDER WHERE REC=:REC ");
            u.setString("PASWORD", password).setString("WEB_HOLDER", joinedId).setInt("REC", 1);
            u.execute();
        }
        tr.commit();
    } catch (const db::Error& e) {
        HandleDbError(e, "TUSIN_ID", errorText);
        if (tr.isActive()) tr.rollback();
        return false;
    } catch (const std::exception& e) {
        ShowDetailMsg(errorText, e.what(), ui::MsgKind::Error);
        if (tr.isActive()) tr.rollback();
        return false;
    }
    // Reached only after the commit. Index 1 mirrors TUSIN_ID, index 0 and the plain members
    // mirror ACCDEF1.
    if (mode == 2) {
        AccInf.TusinPasword[1] = password;
        AccInf.TusinHolder[1] = trimmed(joinedId);
    } else {
        AccInf.PASWORD = password;
        AccInf.WEB_HOLDER = joinedId;
        AccInf.TusinPasword[0] = password;
        AccInf.TusinHolder[0] = joinedId;
        if (mode == 5) AccInf.CLOUD_LINE = cloudLine;
    }
    return true;
}

int ReadCloudKindSetting() {
    TRegValue v;
    funcGetAccReg("通信設定", "クラウド区分", "整数", v, "0");
    return v.asInt();
}

void WriteCloudKindSetting(int value) { funcPutAccReg("通信設定", "クラウド区分", "整数", TRegValue(std::int32_t(value))); }
