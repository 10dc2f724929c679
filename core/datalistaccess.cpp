/*
 * Answers who holds a data set in the data list of the system database and clears locks whose
 * holder has gone. QueryDataListLock picks the route, through the installed access or straight to
 * ReadDataListLock. ReadDataListLock first has FreeAbandonedDataLocks clear stale holders in its
 * own transaction, then selects what is still locked in the shared one. Both take their table from
 * listTableOf, so the clean-up and the query look at the same list.
 */
#include "core/datalistaccess.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/lockretry.h"
#include "platform/text.h"

#include <stdexcept>

// Calls ReadDataListLock directly: QueryDataListLock would come back here through the installed
// access and never end.
TDataListLock IDataListAccess::readLock(const std::string& folder) { return ReadDataListLock(folder); }

TDataListRow NewDataListRow(const std::string& folder) {
    TDataListRow row;
    row.GROUPID = SystemDef.GroupID;
    row.NENDO = 1;
    row.PASNAME = folder;
    row.LocalFolder = folder;
    return row;
}

namespace {

// The list table that holds the rows of a data folder: DATALIST for the standard data folder.
std::string listTableOf(const std::string& upperFolder) {
    // Expects upper case. Slashes are unified first, so "C:/APP/DATA/0001" becomes
    // "C:\APP\DATA\0001" and gives DATALIST. The component needs a separator on both sides:
    // "D:\DATA2\0001" gives DATALIST_EX.
    std::string normalised = upperFolder;
    for (char& c : normalised)
        if (c == '/') c = '\\';
    return normalised.find("\\DATA\\") != std::string::npos ? "DATALIST" : "DATALIST_EX";
}

// This connection sees every connection's context variables in the monitoring tables.
const char* const kSeesEveryConnection =
    "(CURRENT_USER = 'SYSDBA' OR CURRENT_ROLE = 'RDB$ADMIN'\n"
    "OR EXISTS (SELECT 1 FROM MON$DATABASE M WHERE M.MON$OWNER = CURRENT_USER))";

}  // namespace

std::uint64_t FreeAbandonedDataLocks(const std::string& folder) {
    if (!DM) throw std::logic_error("the data module does not exist");
    // Without a connection nothing can be judged, so no lock is touched.
    if (!DM->IBDatabaseDEF.isConnected()) return 0;
    const std::string upper = text::asciiUpper(folder);
    // The holder's connection must carry the sign-on mark ("key:computer") of the lock's operator,
    // whose key is the group's plus the operator code the lock holds.
    const std::string sql = "UPDATE " + listTableOf(upper) + " D SET D.DATALOCK=0, D.YOBI1=''\n"
           "WHERE (D.GROUPID=:GROUPID) AND (D.DATALOCK<>0) AND (D.YOBI1 STARTING WITH '@')\n"
           "AND (UPPER(D.PASNAME)=:PASNAME)\n"
           "AND " + std::string(kSeesEveryConnection) +
           "\nAND NOT EXISTS (SELECT 1 FROM MON$CONTEXT_VARIABLES V\n"
           "WHERE ('@' || V.MON$ATTACHMENT_ID = D.YOBI1) AND (V.MON$VARIABLE_NAME = 'LOGONUSERLIST')\n"
           "AND (V.MON$VARIABLE_VALUE STARTING WITH (CAST(:GROUPKEY AS INTEGER) + D.DATALOCK) || ':'))";
    db::Transaction tr(DM->IBDatabaseDEF);
    std::uint64_t freed = 0;
    try {
        // The statement is built inside the lambda and freed is assigned, not added to, so a
        // repeated attempt binds afresh and counts only its own rows.
        lockretry::run(tr, [&] {
            db::Statement q(tr, sql);
            // For group 3 and a lock by operator 12 the mark must start with "30012:" (3 * 10000 +
            // 12). The colon keeps 30012 from matching a longer key such as 300125.
            q.setInt("GROUPID", SystemDef.GroupID).setInt("GROUPKEY", SystemDef.GroupID * 10000);
            q.setString("PASNAME", upper);
            q.execute();
            freed = q.rowsAffected();
        });
    } catch (const db::Error& e) {
        // A conflict that outlasts the retries counts as nothing freed; the lock query that
        // follows then still reports the data set as locked.
        if (!lockretry::isTransient(e)) throw;
        return 0;
    }
    return freed;
}

TDataListLock ReadDataListLock(const std::string& folder) {
    if (!DM) throw std::logic_error("the data module does not exist");
    std::string upper = text::asciiUpper(folder);
    const std::string table = listTableOf(upper);
    // A lock whose copy no longer runs gives way before anyone is refused by it.
    FreeAbandonedDataLocks(folder);

    TDataListLock lock;
    db::TransactionGuard guard(DM->IBTransactionDEF);
    // The outer join keeps a locked row whose operator code has no OPERATOR row; an inner join
    // would make that data set look free.
    db::Statement q(DM->IBTransactionDEF,
                    "SELECT D.DATALOCK,O.OPCODE,O.OPNAME,\n"
                    "D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D.KIMATU,D.TANTOU,"
                    "D.UPDATE_LOCK,D.VER_TEXT\n"
                    ",D.VER_MAJOR,D.VER_MINOR1,D.VER_MINOR2\n"
                    ",D.CLOUD\n"
                    ",D.READ_ONLY,D.YOBI1\n"
                    "FROM " + table + " D\n"
                    "LEFT JOIN OPERATOR O ON(D.GROUPID=O.GROUPID AND D.DATALOCK=O.OPCODE)\n"
                    "WHERE (D.DATALOCK<>0)AND(UPPER(D.PASNAME)=:PASNAME)AND(D.GROUPID=:GROUPID)");
    q.setString("PASNAME", upper).setInt("GROUPID", SystemDef.GroupID);
    q.execute();
    while (q.fetch()) {
        lock.Locked = true;
        lock.HolderOpCode = q.field("OPCODE").asInt();
        lock.HolderName = q.field("OPNAME").asString();
        TDataListRow& r = lock.Row;
        // PASNAME takes the caller's spelling, not the stored one. REC is not selected and stays
        // 0, so this row serves for information and cannot go to updateRow, which needs REC.
        r.PASNAME = folder;
        r.GROUPID = SystemDef.GroupID;
        r.DATALOCK = q.field("DATALOCK").asInt();
        r.ENTTEXT = q.field("ENTTEXT").asString();
        r.DATACODE = q.field("DATACODE").asString();
        r.DATATYPE = q.field("DATATYPE").asInt();
        r.CODETYPE = q.field("CODETYPE").asInt();
        r.SHOUGOU = q.field("SHOUGOU").asString();
        r.NENDO = q.field("NENDO").asInt();
        r.KISHU = q.field("KISHU").asDate();
        r.KIMATU = q.field("KIMATU").asDate();
        r.TANTOU = q.field("TANTOU").asInt();
        r.UPDATE_LOCK = q.field("UPDATE_LOCK").asInt();
        r.VER_TEXT = q.field("VER_TEXT").asString();
        r.VER_MAJOR = q.field("VER_MAJOR").asInt();
        r.VER_MINOR1 = q.field("VER_MINOR1").asInt();
        r.VER_MINOR2 = q.field("VER_MINOR2").asInt();
        r.CLOUD = static_cast<std::uint8_t>(q.field("CLOUD").asInt());
        r.READ_ONLY = q.field("READ_ONLY").asInt();
        r.YOBI1 = q.field("YOBI1").asString();
    }
    guard.commit();
    return lock;
}

TDataListLock QueryDataListLock(const std::string& folder) {
    // Without a data module the call falls through to ReadDataListLock, which throws
    // std::logic_error.
    if (DM && DM->dataListAccess()) return DM->dataListAccess()->readLock(folder);
    return ReadDataListLock(folder);
}
