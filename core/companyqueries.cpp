// Small read operations on the open company database and on the menu-control table of the
// system database: facility rights, the default facility, the menu-control test, the company
// database's version, existence tests and the journal counts.
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/textroutines.h"
#include "platform/text.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <stdexcept>

namespace {

// Shared by fnGetExistsOpeDefSisetu and GetOpeDefSisetu, which report their failures with the same
// text.
const char* const kDefSisetuFailed = "通常使用するデータ（本・支店）の取得に失敗しました。";

// Splits at CR LF, LF or CR. Empty lines in the middle are kept, but a break at the very end
// starts no further line: "A=1" followed by CR LF is one line.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    bool pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            pending = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
            pending = true;
        }
    }
    // Adds a last line that has no line break of its own.
    if (pending) lines.push_back(cur);
    return lines;
}

// Runs a journal count; a failure is logged (no message) and passes on.
std::int32_t countQuery(TDM& dm, const char* source, const std::function<std::int32_t(db::Transaction&)>& body) {
    // The guard covers the whole body, so several statements in one body, such as the two counts
    // of GetYukouSiwakeCount, run in the same transaction.
    db::TransactionGuard guard(dm.IBTransactionDAT);
    try {
        std::int32_t n = body(dm.IBTransactionDAT);
        guard.commit();
        return n;
    } catch (const db::Error& e) {
        // The bodies only read, so committing after a failure makes nothing half-done permanent.
        // It also comes before the logging, and the rethrow leaves the decision to the caller.
        guard.commit();
        HandleDbError(e, source, "");
        throw;
    } catch (...) {
        guard.commit();
        throw;
    }
}

std::int32_t firstInt(db::Statement& q) {
    q.execute();
    // No row counts as 0. The statement is closed so that its owner can set new SQL on it; when
    // execute or fetch throws, that close is skipped and the caller's handler has to do it.
    std::int32_t n = q.fetch() ? q.field(0).asInt() : 0;
    q.close();
    return n;
}

}  // namespace

bool TDM::IsAllSisetuKengen() const {
    // Any one of the three grants all facilities. The callers below then skip the operator's own
    // rows in OPDEFSISETU.
    return SystemDef.AllSisetuSwitch == 1 || SystemDef.AllSisetuLogon != 0 || SystemDef.JobLevel == 9;
}

bool TDM::SetJobControl(const std::string& procId, const std::string& option) {
    // Medical corporations have their own set of levels, 1000 higher: level 3 is looked up as
    // 1003.
    const auto level = static_cast<std::int16_t>(AccInf.IryouHoujin ? SystemDef.JobLevel + 1000 : SystemDef.JobLevel);
    // Must be read before the guard is made, because the guard may start the transaction and
    // isActive would then be true in any case. It tells whether a caller already had a transaction
    // open; if so, errors are not shown here and only the false result remains.
    const bool joined = IBTransactionDEF.isActive();
    const char* message = "メニュー制御情報の取得に失敗しました。";
    db::TransactionGuard guard(IBTransactionDEF);
    bool result = false;
    try {
        IBSQLDEF.setSql("SELECT COUNT(PROC_ID) AS REC_CNT FROM JOBCONTROL2\nWHERE LEVELNO=:LEVELNO");
        IBSQLDEF.setInt("LEVELNO", level);
        // Restrictions work as a list of permitted entries: once a level has any row, a procedure
        // is allowed only if a row for it exists.
        if (firstInt(IBSQLDEF) == 0) {
            result = true;  // a level without rows has no restrictions
        } else {
            const std::string opt = text::trim(option);
            std::string sql = "SELECT PROC_ID,PROC_OPTION FROM JOBCONTROL2\nWHERE (LEVELNO=:LEVELNO) AND (PROC_ID=:PROC_ID)";
            // A blank option drops this condition, so any row of the procedure is enough.
            // Otherwise the option has to occur somewhere within PROC_OPTION. The parameter below
            // is set under the same test, since it exists only in this form of the SQL.
            if (!opt.empty()) sql += "\nAND (PROC_OPTION LIKE :PROC_OPTION)";
            IBSQLDEF.setSql(sql);
            IBSQLDEF.setInt("LEVELNO", level).setString("PROC_ID", procId);
            if (!opt.empty()) IBSQLDEF.setString("PROC_OPTION", "%" + option + "%");
            IBSQLDEF.execute();
            // One matching row settles the answer, so the rest is not fetched.
            result = IBSQLDEF.fetch();
            IBSQLDEF.close();
        }
        guard.commit();
        return result;
    } catch (const db::Error& e) {
        // IBSQLDEF is a member used again by later calls, so it is closed on the error path too.
        IBSQLDEF.close();
        if (!joined) HandleDbError(e, "TDM.SetJobControl", message);
    } catch (const std::exception& e) {
        IBSQLDEF.close();
        if (!joined) ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    // Ends the transaction after an error. The failure has been dealt with above, so a second one
    // here is swallowed and the answer stays false.
    try {
        guard.commit();
    } catch (const std::exception&) {
    }
    return false;
}

bool TDM::fnGetExistsOpeDefSisetu() {
    // Full rights need no assigned facility, so the answer is true without a query.
    if (IsAllSisetuKengen()) return true;
    db::TransactionGuard guard(IBTransactionDAT);
    bool result = false;
    try {
        // The join makes an assignment count only when the operator also has a row in OPLICENSE.
        db::Statement q(IBTransactionDAT, "SELECT OD.OPCODE,OD.SCODE FROM OPDEFSISETU OD\n"
                                          "INNER JOIN OPLICENSE OL ON (OD.OPCODE=OL.OPCODE)\n"
                                          "WHERE OD.OPCODE=:OPCODE");
        q.setInt("OPCODE", SystemDef.OpKey);
        q.execute();
        result = q.fetch();
        q.close();
        guard.commit();
        return result;
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.fnGetExistsOpeDefSisetu", kDefSisetuFailed);
    } catch (const std::exception& e) {
        ShowDetailMsg(kDefSisetuFailed, e.what(), ui::MsgKind::Error);
    }
    // Reached only after a reported error; the query changed nothing, so a failing commit loses
    // nothing and is ignored.
    try {
        guard.commit();
    } catch (const std::exception&) {
    }
    return false;
}

// Finds the facility to start with and stores it in SystemDef, passing its name back. The SQL
// depends on the operator's rights, on medical or other data and on whether facilities are kept,
// but every form returns the columns SCODE, SNAME, JIGYOKBN and XSTR, so that take can read any of
// them. A new form must keep these names.
void TDM::GetOpeDefSisetu(std::string& name) {
    // Cleared first, so an empty name after the call tells that no facility was read or that it
    // has no name.
    name.clear();
    db::TransactionGuard guard(IBTransactionDAT);
    try {
        const bool medical = AccInf.IryouHoujin;
        const bool branches = AccInf.SITEN != 0;
        std::string sql;
        if (IsAllSisetuKengen()) {
            if (!medical) {
                // With full rights the lowest non-empty facility code is the default. Data without
                // facilities take the company name from ACCDEF1 under a blank code, and the
                // constant XSTR has no COLOR line, which leads to the default colour.
                sql = branches ? "SELECT SCODE,SNAME,1 AS JIGYOKBN,XSTR FROM SISETUMST\n"
                                 "WHERE SCODE=(SELECT MIN(SCODE) FROM SISETUMST WHERE SCODE<>'')"
                               : "SELECT ' ' AS SCODE,SHOUGOU AS SNAME,1 AS JIGYOKBN,0 AS XSTR FROM ACCDEF1";
            } else {
                // Thrown to reach the std::exception handler below, which shows the text as the
                // detail of the message. Nothing in SystemDef has changed at this point.
                if (!branches)
                    throw std::runtime_error("このデータは医療法人データですが、施設管理がおこなわれていません。\r"
                                             "データが損傷している可能性があります。");
                // Code 00 is left out here and serves only as the fallback further down.
                sql = "SELECT SCODE,SNAME,MB_JIGYOU AS JIGYOKBN,XSTR FROM SISETUMST\n"
                      "WHERE SCODE=(SELECT MIN(SCODE) FROM SISETUMST WHERE (SCODE<>'') AND (SCODE<>'00'))";
            }
        } else {
            sql = medical ? "SELECT O.SCODE,S.SNAME,S.MB_JIGYOU AS JIGYOKBN,S.XSTR FROM OPDEFSISETU O\n"
                          : "SELECT O.SCODE,S.SNAME,1 AS JIGYOKBN,S.XSTR FROM OPDEFSISETU O\n";
            sql += "INNER JOIN SISETUMST S ON (O.SCODE=S.SCODE)\nWHERE OPCODE=:OPCODE";
        }
        auto take = [&](db::Statement& q) {
            bool any = false;
            q.execute();
            // Each row overwrites the one before, so the last row fetched wins. Without rows
            // SystemDef keeps its earlier facility.
            while (q.fetch()) {
                any = true;
                std::string code = q.field("SCODE").asString();
                // An empty code becomes one blank, the same form the ACCDEF1 query gives for data
                // without facilities.
                if (code.empty()) code = " ";
                SystemDef.DefSisetuCode = code;
                SystemDef.SisetuCode = code;
                SystemDef.SisetuJigyoKbn = q.field("JIGYOKBN").asInt();
                TRegValue color;
                GetXStrValue(q.field("XSTR").asString(), "COLOR", color);
                SystemDef.SisetuColor = color.asInt();
                name = q.field("SNAME").asString();
            }
            return any;
        };
        db::Statement q(IBTransactionDAT, sql);
        // Only the SQL for restricted operators has this parameter.
        if (q.hasParam("OPCODE")) q.setInt("OPCODE", SystemDef.OpKey);
        const bool found = take(q);
        // Medical data fall back to facility 00, both when full rights find no other facility and
        // when the operator has none assigned. For other data an empty result stands.
        if (medical && !found) {
            db::Statement head(IBTransactionDAT, "SELECT SCODE,SNAME,MB_JIGYOU AS JIGYOKBN,XSTR FROM SISETUMST\n"
                                                 "WHERE SCODE='00'");
            take(head);
        }
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.GetOpeDefSisetu", kDefSisetuFailed);
    } catch (const std::exception& e) {
        ShowDetailMsg(kDefSisetuFailed, e.what(), ui::MsgKind::Error);
    }
    // Runs after success and after a reported error alike. A database error in the commit is
    // reported as well, not passed on.
    try {
        guard.commit();
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.GetOpeDefSisetu", kDefSisetuFailed);
    }
}

// Looks up a key in text made of key=value lines. The first match wins, and case does not matter.
// Blanks are not trimmed, so a line "COLOR =5" does not match COLOR. A missing key and an empty
// value both give an empty string.
std::string TDM::GetTextValue(const std::string& text, const std::string& key) {
    for (const std::string& line : textLines(text)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the first equals sign separates: "A=1=2" has the value "1=2".
        if (text::equalsNoCase(line.substr(0, eq), key)) return line.substr(eq + 1);
    }
    return {};
}

void TDM::GetXStrValue(const std::string& text, const std::string& key, TRegValue& value) {
    value = TRegValue(std::int32_t{0});
    const std::string k = text::asciiUpper(key);
    const std::string s = GetTextValue(text, k);
    // COLOR is the one key returned as a number; all others come back as the text found, empty
    // when the key is missing.
    if (k != "COLOR") {
        value = TRegValue(s);
        return;
    }
    std::int32_t color = 0;
    const std::string t = text::trim(s);
    if (!t.empty()) {
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), color);
        // The whole text must be a decimal number. "12 3", "0xFF" and a number too large for 32
        // bits all become 0 and so take the default below.
        if (ec != std::errc() || p != t.data() + t.size()) color = 0;
    }
    // Zero and negative numbers are replaced too, so the caller gets a positive colour in every
    // case.
    if (color <= 0) color = 0xFFAF80;
    value = TRegValue(color);
}

void TDM::fnGetDataBaseVer(std::string& version) {
    // Set first, so a failed read or a missing row leaves 0.0.0.
    version = "0.0.0";
    const char* message = "データベースのバージョンの取得に失敗しました。";
    try {
        // This read ends whatever unit of work is open on the company database and runs in one
        // of its own.
        if (IBTransactionDAT.isActive()) IBTransactionDAT.commit();
        IBTransactionDAT.start();
        db::Statement q(IBTransactionDAT, "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1");
        q.execute();
        if (q.fetch()) {
            // Three 32-bit numbers of up to 11 characters, two dots and the terminator need 36
            // bytes, so nothing is cut off.
            char buf[48];
            std::snprintf(buf, sizeof buf, "%d.%d.%d", q.field("MAJOR").asInt(), q.field("MINOR1").asInt(),
                          q.field("MINOR2").asInt());
            version = buf;
        }
        q.close();
        IBTransactionDAT.commit();
        return;
    } catch (const db::Error& e) {
        HandleDbError(e, "TDM.fnGetDataBaseVer", message);
    } catch (const std::exception& e) {
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    try {
        // The error may have come before start or after the commit, so the transaction is checked
        // before it is rolled back.
        if (IBTransactionDAT.isActive()) IBTransactionDAT.rollback();
    } catch (const std::exception&) {
    }
}

bool TDM::fnExistence_Table(const std::string& table) {
    try {
        // Declared inside the try, the guard is already destroyed when a handler below runs.
        db::TransactionGuard guard(IBTransactionDAT);
        // The system table has one row per column, so any count above 0 means the table exists.
        // Names created without quotes are stored in upper case and compared as they are, so pass
        // the name in upper case.
        IBQACC1.setSql("SELECT Count(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:Table_NAME");
        IBQACC1.setString("Table_NAME", table);
        const bool found = firstInt(IBQACC1) > 0;
        guard.commit();
        return found;
    } catch (const db::Error& e) {
        IBQACC1.close();
        HandleDbError(e, "TDM.fnExistence_Table", "テーブルの存在情報の取得に失敗しました。");
        // After an error the answer is the same as for a missing table; only the message tells
        // them apart.
        return false;
    } catch (...) {
        IBQACC1.close();
        throw;
    }
}

bool TDM::fnExistence_Field(const std::string& table, const std::string& column) {
    try {
        db::TransactionGuard guard(IBTransactionDAT);
        // Both names must match the same row, so a column of that name in another table does not
        // count. The upper-case rule of fnExistence_Table applies to both.
        IBQACC1.setSql("SELECT count(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME=:TABLE_NAME) AND "
                       "(RDB$FIELD_NAME=:FIELD_NAME )");
        IBQACC1.setString("TABLE_NAME", table).setString("FIELD_NAME", column);
        const bool found = firstInt(IBQACC1) > 0;
        guard.commit();
        return found;
    } catch (const db::Error& e) {
        IBQACC1.close();
        HandleDbError(e, "TDM.fnExistence_Field", "テーブル項目の存在情報の取得に失敗しました。");
        return false;
    } catch (...) {
        // IBQACC1 is shared with fnExistence_Table, so it is closed before an exception of another
        // kind passes on.
        IBQACC1.close();
        throw;
    }
}

std::int32_t TDM::GetYukouSiwakeCount(const std::string& scode) {
    return countQuery(*this, "TDM.GetYukouSiwakeCount", [&](db::Transaction& tr) -> std::int32_t {
        // A blank code means all facilities. The flag decides both the SQL text and whether SCODE
        // is bound, which must stay in step.
        const bool one = !text::trim(scode).empty();
        // These types read the count kept in SISETUMST and do not count journal lines. A facility
        // code without a row gives 0.
        if (AppType <= 2) {
            db::Statement q(tr, one ? "SELECT SIWAKECOUNT AS SWKCNT FROM SISETUMST\nWHERE (SCODE=:SCODE)"
                                    : "SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST");
            if (one) q.setString("SCODE", scode);
            return firstInt(q);
        }
        if (AppType == 3) {
            // A line with cash on both sides counts once per entry.
            std::string a = "SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\nWHERE (DELFLG=0) AND (KCODE=:KCODE)";
            std::string b = "SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\n"
                            "WHERE (DELFLG=0) AND ((KCODE=:KCODE) AND ((R_KCODE=:R_KCODE)))";
            if (one) {
                a += "\nAND (SCODE=:SCODE)";
                b += "\nAND (SCODE=:SCODE)";
            }
            db::Statement qa(tr, a);
            qa.setString("KCODE", AccInf.GenkinCode);
            if (one) qa.setString("SCODE", scode);
            db::Statement qb(tr, b);
            qb.setString("KCODE", AccInf.GenkinCode).setString("R_KCODE", AccInf.GenkinCode);
            if (one) qb.setString("SCODE", scode);
            const std::int32_t all = firstInt(qa);
            const std::int32_t both = firstInt(qb);
            // With 10 cash lines, 4 of them with cash on both sides, the 4 lines are 2 entries, so
            // the result is 10 - 4 / 2 = 8. Both queries need the same facility filter for this to
            // hold.
            return all - both / 2;
        }
        return -1;
    });
}

std::int32_t TDM::GetUpDelSiwakeCount(const std::string& scode) {
    return countQuery(*this, "TDM.GetUpDelSiwakeCount", [&](db::Transaction& tr) -> std::int32_t {
        const bool one = !text::trim(scode).empty();
        // Takes the lines with DELFLG 1 or 2, while the journal count for AppType 3 above takes
        // DELFLG 0, so no line is in both.
        std::string sql = "SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\nWHERE (DELFLG IN (1,2) AND TAISHAKU=1)";
        if (one) sql += "\nAND (SCODE=:SCODE)";
        db::Statement q(tr, sql);
        if (one) q.setString("SCODE", scode);
        return firstInt(q);
    });
}

std::int32_t TDM::GetSiwakeCount(const std::string& scode, std::int32_t& valid, std::int32_t& changed) {
    // Each count keeps its own transaction rule and logs its own failure.
    valid = GetYukouSiwakeCount(scode);
    // If this second count throws, valid already holds its new number while changed keeps what the
    // caller passed in.
    changed = GetUpDelSiwakeCount(scode);
    return valid + changed;
}

std::int32_t TDM::GetSiwakeTotalCount(const std::string& scode) {
    std::int32_t valid = 0, changed = 0;
    // For callers that need only the sum; the two parts are dropped, and database errors pass
    // through from the counts.
    return GetSiwakeCount(scode, valid, changed);
}
