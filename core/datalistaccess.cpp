#include "core/datalistaccess.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "platform/text.h"

#include <stdexcept>

TDataListLock IDataListAccess::readLock(const std::string& folder) { return ReadDataListLock(folder); }

TDataListRow NewDataListRow(const std::string& folder) {
    TDataListRow row;
    row.GROUPID = SystemDef.GroupID;
    row.NENDO = 1;
    row.PASNAME = folder;
    row.LocalFolder = folder;
    return row;
}

TDataListLock ReadDataListLock(const std::string& folder) {
    if (!DM) throw std::logic_error("the data module does not exist");
    std::string upper = text::asciiUpper(folder);
    std::string normalised = upper;
    for (char& c : normalised)
        if (c == '/') c = '\\';
    const std::string table = normalised.find("\\DATA\\") != std::string::npos ? "DATALIST" : "DATALIST_EX";

    TDataListLock lock;
    db::TransactionGuard guard(DM->IBTransactionDEF);
    db::Statement q(DM->IBTransactionDEF,
                    "SELECT D.DATALOCK,O.OPCODE,O.OPNAME,\n"
                    "D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D.KIMATU,D.TANTOU,"
                    "D.UPDATE_LOCK,D.VER_TEXT\n"
                    ",D.VER_MAJOR,D.VER_MINOR1,D.VER_MINOR2\n"
                    ",D.CLOUD\n"
                    ",D.READ_ONLY\n"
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
    }
    guard.commit();
    return lock;
}

TDataListLock QueryDataListLock(const std::string& folder) {
    if (DM && DM->dataListAccess()) return DM->dataListAccess()->readLock(folder);
    return ReadDataListLock(folder);
}
