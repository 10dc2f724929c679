/*
 * Loads the operator group's data list into run.DataList and writes single rows of it back to the
 * system database. The caller reads the list, changes a row in memory and passes its index to
 * UpdateDataListRecord. Which table and key that update uses depends on ConnectMode and
 * run.GassanKind: the full path, the number at the end of the path, or a child row looked up
 * first. Both functions work on DM's IBTransactionDEF under a guard, and a database error is
 * reported and then thrown on to the caller.
 */
#include "comm/tusindatalist.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/datetext.h"
#include "core/dberror.h"
#include "core/messages.h"
#include "core/textroutines.h"
#include "db/statement.h"
#include "platform/text.h"

#include <cctype>
#include <stdexcept>

namespace {

// Shared by the three updates, each of which appends its own WHERE, hence the closing line break.
// A column added here needs its value in setValues too. SHOUGOU, DATATYPE, CODETYPE and DATALOCK
// are read from the list but not written back.
constexpr const char* kSetList =
    "SET ENTTEXT=:ENTTEXT,\nNENDO=:NENDO,\nKISHU=:KISHU,\nKIMATU=:KIMATU,\nVER_MAJOR=:VER_MAJOR,\n"
    "VER_MINOR1=:VER_MINOR1,\nVER_MINOR2=:VER_MINOR2,\nVER_TEXT=:VER_TEXT,\nUPDATE_LOCK=:UPDATE_LOCK,\n"
    "READ_ONLY=:READ_ONLY\n";

// GetDataListRecord does not read UPDATE_LOCK and READ_ONLY, so what is written for them is
// whatever the row in memory holds by then.
void setValues(db::Statement& u, const TDataListRow& row) {
    u.setString("ENTTEXT", row.ENTTEXT)
        .setInt("NENDO", row.NENDO)
        .setDate("KISHU", row.KISHU)
        .setDate("KIMATU", row.KIMATU)
        .setInt("VER_MAJOR", row.VER_MAJOR)
        .setInt("VER_MINOR1", row.VER_MINOR1)
        .setInt("VER_MINOR2", row.VER_MINOR2)
        .setString("VER_TEXT", row.VER_TEXT)
        .setInt("UPDATE_LOCK", row.UPDATE_LOCK)
        .setInt("READ_ONLY", row.READ_ONLY);
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// "0012" gives 12. An empty text or a non-digit gives false, and value may then hold the digits
// read so far. Overflow is not checked; the callers pass at most four characters.
bool digitsToInt(const std::string& s, std::int32_t& value) {
    if (s.empty()) return false;
    value = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::string TusinListTableOfPath(std::string_view path) {
    std::string p = text::asciiUpper(std::string(path));
    for (char& c : p)
        if (c == '\\') c = '/';
    // The component needs a separator on both sides: "C:\Data\0012" becomes "C:/DATA/0012" and
    // matches, while "/MYDATA/0012" or a path that ends in "/DATA" goes to DATALIST_EX.
    return p.find("/DATA/") != std::string::npos ? "DATALIST" : "DATALIST_EX";
}

int GetDataListRecord(TTusinRun& run) {
    db::TransactionGuard guard(DM->IBTransactionDEF);
    try {
        db::Statement c(DM->IBTransactionDEF, "SELECT COUNT(REC) AS RECCNT FROM DATALIST\nWHERE (GROUPID=:GROUPID)");
        c.setInt("GROUPID", SystemDef.GroupID);
        c.execute();
        // Used only to reserve space; the number returned is that of the rows actually read.
        const int count = c.fetch() ? c.field("RECCNT").asInt() : 0;
        c.close();
        run.DataList.clear();
        run.DataList.reserve(count);
        db::Statement q(DM->IBTransactionDEF,
                        "SELECT REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,"
                        "KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT FROM DATALIST\n"
                        "WHERE (GROUPID=:GROUPID)\nORDER BY REC");
        q.setInt("GROUPID", SystemDef.GroupID);
        q.execute();
        while (q.fetch()) {
            TDataListRow r;
            r.REC = q.field("REC").asInt();
            r.GROUPID = SystemDef.GroupID;
            r.ENTTEXT = q.field("ENTTEXT").asStringTrimmed();
            r.SHOUGOU = q.field("SHOUGOU").asStringTrimmed();
            // From here on a NULL number becomes 0 and a NULL date the default Date, so the caller
            // cannot tell NULL from a stored 0.
            r.NENDO = q.field("NENDO").optInt().value_or(0);
            r.KISHU = q.field("KISHU").optDate().value_or(Date{});
            r.KIMATU = q.field("KIMATU").optDate().value_or(Date{});
            r.NETDRIVE = q.field("NETDRIVE").optInt().value_or(0);
            r.PASNAME = q.field("PASNAME").asStringTrimmed();
            // LocalFolder is no column of the list; it starts as a copy of the stored path.
            r.LocalFolder = r.PASNAME;
            r.TANTOU = q.field("TANTOU").optInt().value_or(0);
            r.DATATYPE = q.field("DATATYPE").optInt().value_or(0);
            r.CODETYPE = q.field("CODETYPE").optInt().value_or(0);
            r.DATALOCK = q.field("DATALOCK").optInt().value_or(0);
            r.KYOYULOCK = q.field("KYOYULOCK").optInt().value_or(0);
            r.VER_MAJOR = q.field("VER_MAJOR").optInt().value_or(0);
            r.VER_MINOR1 = q.field("VER_MINOR1").optInt().value_or(0);
            r.VER_MINOR2 = q.field("VER_MINOR2").optInt().value_or(0);
            r.VER_TEXT = q.field("VER_TEXT").asStringTrimmed();
            run.DataList.push_back(std::move(r));
        }
        q.close();
        guard.commit();
        return static_cast<int>(run.DataList.size());
    } catch (const db::Error& e) {
        HandleDbError(e, "TDataSentakuBox.GetDataListRecord", "");
        // Only SELECTs ran, so committing merely ends the transaction. If the error came while
        // rows were being fetched, DataList holds just those read before it.
        guard.commit();
        throw;
    }
}

bool UpdateDataListRecord(TTusinRun& run, std::size_t index) {
    // Both argument checks throw before the transaction guard exists, so they leave the database
    // untouched.
    if (index >= run.DataList.size()) throw std::out_of_range("no such data-list row");
    const TDataListRow& row = run.DataList[index];
    if (TrimZenSpace(row.PASNAME).empty()) throw std::runtime_error("データフォルダパスが不正です。\r処理を中止します。");

    db::TransactionGuard guard(DM->IBTransactionDEF);
    try {
        db::Statement u(DM->IBTransactionDEF);
        if (ConnectMode != 0) {
            // Here the full path is the key. The table is chosen by run.TargetFolder(), not by the
            // row's own path, so both must belong to the same data set.
            u.setSql("UPDATE " + TusinListTableOfPath(run.TargetFolder()) + "\n" + kSetList + "WHERE PASNAME=:PASNAME");
            setValues(u, row);
            u.setString("PASNAME", row.PASNAME);
        } else if (run.GassanKind != "10") {
            std::int32_t rec = 0;
            const std::string path = row.PASNAME;
            // The last four characters of the path are the REC of the row: "/DATA/0012" gives 12.
            // A shorter path is taken whole.
            digitsToInt(path.size() >= 4 ? path.substr(path.size() - 4) : path, rec);
            u.setSql(std::string("UPDATE DATALIST\n") + kSetList + "WHERE REC=:REC");
            setValues(u, row);
            u.setInt("REC", rec);
        } else {
            // A split data set: the parent's four-digit number and the child folder end the path.
            const std::string path = row.PASNAME;
            const std::size_t n = path.size();
            std::string recText, child;
            // The child folder has two or three characters. In "/DATA/0012/01" n is 13, the
            // separator stands at 10, "0012" starts at 6 and the child is "01"; with
            // "/DATA/0012/001" the second branch finds the same number. The length tests keep the
            // offsets from going below zero. A path of neither form leaves recText empty, which
            // digitsToInt refuses.
            if (n >= 7 && isSeparator(path[n - 3])) {
                recText = path.substr(n - 7, 4);
                child = path.substr(n - 2);
            } else if (n >= 8 && isSeparator(path[n - 4])) {
                recText = path.substr(n - 8, 4);
                child = path.substr(n - 3);
            }
            std::int32_t rec = 0;
            if (!digitsToInt(recText, rec)) {
                ui::showError("C_DATALISTが更新出来ません。(1)");
                return false;
            }
            db::Statement s(DM->IBTransactionDEF, "SELECT * FROM Child_DATALIST\nWHERE (REC=:REC) and (PASNAME LIKE :PASNAME)");
            s.setInt("REC", rec).setString("PASNAME", "%" + child);
            s.execute();
            if (!s.fetch()) {
                s.close();
                // Ends the transaction before the box appears, so it is not held open while the
                // operator reads the message.
                guard.commit();
                ui::showError("C_DATALISTが更新出来ません。(2)");
                return false;
            }
            const std::int32_t rowNo = s.field("ROWNO").asInt();
            s.close();
            // The lookup does not filter by GROUPID but the update does: a child row of another
            // group is found, then not changed, and ends in the "not found" message below.
            u.setSql(std::string("UPDATE Child_DATALIST\n") + kSetList +
                     "WHERE (REC=:REC) and (ROWNO=:ROWNO) and (GROUPID=:GROUPID)");
            setValues(u, row);
            u.setInt("REC", rec).setInt("ROWNO", rowNo).setInt("GROUPID", SystemDef.GroupID);
        }
        u.execute();
        const auto touched = u.rowsAffected();
        guard.commit();
        if (touched == 0) {
            // The data set is no longer listed where its path says: tell, rather than report a
            // write that did not happen.
            ui::showError("データリストが更新出来ません。\r更新するデータが見つかりませんでした。\r" + row.PASNAME);
            return false;
        }
        return true;
    } catch (const db::Error& e) {
        HandleDbError(e, "TDataSentakuBox.UpdateDataListRecord", "");
        // Nothing of the update is kept when a statement or the commit fails; the caller still
        // gets the exception after the report.
        guard.rollback();
        throw;
    }
}
