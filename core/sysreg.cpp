// SYSREG: the typed settings of the system database, per operator key.
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/lockretry.h"

// Reading can also write: when the operator has no row for the code, one is inserted with
// defaultText, and that text is the answer. The row is found by operator key and code alone, so
// typeName steers only the conversion and the STYPE of a new row. On a database error value keeps
// what the caller had in it.
bool TDM::funcGetSysReg(const std::string& code, const std::string& typeName, TRegValue& value,
                        std::int32_t operatorKey, const std::string& defaultText) {
    const char* message = "システム共通変数の取得に失敗しました。";
    try {
        // Declared outside the lambda so the result outlives it; each try assigns it afresh, so
        // nothing from a failed try remains.
        std::string text;
        // A missing key may be stored by another copy of the same operator at the same moment.
        lockretry::run(IBTransactionDEF, [&] {
            db::Statement q(IBTransactionDEF, "SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE ");
            q.setInt("OPCODE", operatorKey).setString("SCODE", code);
            q.execute();
            if (q.fetch()) {
                text = q.field("STEXT").asString();
                q.close();
            } else {
                text = defaultText;
                db::Statement ins(IBTransactionDEF,
                                  "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )");
                ins.setInt("OPCODE", operatorKey).setString("SCODE", code).setString("STYPE", typeName).setString("STEXT", text);
                ins.execute();
            }
        });
        // Converted only after the database work has succeeded, so a default goes through the same
        // text conversion as a stored setting.
        value = RegTextToValue(text, typeName, TRegTable::SysReg);
        return true;
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.funcGetSysReg", message);
    } catch (const std::exception& e) {
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    return false;
}

// Uses the signed-on operator's key, GroupID * 10000 + OpCode: group 10000 with operator 1 reads
// the rows of OPCODE 100000001. SystemDef.OpKey must therefore be set by the logon first.
bool TDM::funcGetSysReg(const std::string& code, const std::string& typeName, TRegValue& value,
                        const std::string& defaultText) {
    return funcGetSysReg(code, typeName, value, SystemDef.OpKey, defaultText);
}

// Saves by counting the rows for the key and code, then updating or inserting. An update changes
// STEXT alone, so the STYPE given at the first insert stays even if typeName differs now.
bool TDM::funcPutSysReg(const std::string& code, const std::string& typeName, std::int32_t operatorKey,
                        const TRegValue& value) {
    const char* message = "システム共通変数の保存に失敗しました。";
    try {
        // Copies of the same operator save the same rows: a conflict is tried again, and one
        // that outlasts the tries is reported below, never dropped.
        lockretry::run(IBTransactionDEF, [&] {
            db::Statement count(IBTransactionDEF,
                                "SELECT COUNT(OPCODE) AS RECCNT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE");
            count.setInt("OPCODE", operatorKey).setString("SCODE", code);
            count.execute();
            // The count is taken inside the retried block, so a try that lost to another copy's
            // insert looks again and can switch to the update.
            const bool exists = count.fetch() && count.field("RECCNT").asInt() != 0;
            count.close();
            db::Statement put(IBTransactionDEF,
                              exists ? "UPDATE SYSREG SET STEXT=:STEXT WHERE OPCODE=:OPCODE AND SCODE=:SCODE "
                                     : "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )");
            put.setInt("OPCODE", operatorKey).setString("SCODE", code);
            // Bound for the insert only, since the UPDATE text has no :STYPE parameter.
            if (!exists) put.setString("STYPE", typeName);
            // A value that yields no text is stored as empty text, replacing what was there.
            put.setString("STEXT", RegValueToText(value, typeName, TRegTable::SysReg).value_or(std::string()));
            put.execute();
        });
        return true;
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.funcPutSysReg", message);
    } catch (const std::exception& e) {
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    return false;
}

bool TDM::funcPutSysReg(const std::string& code, const std::string& typeName, const TRegValue& value) {
    return funcPutSysReg(code, typeName, SystemDef.OpKey, value);
}
