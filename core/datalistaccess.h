#pragma once
// What core needs of the data list of the system database (DATALIST, DATALIST_EX and
// CHILD_DATALIST), without depending on the data-selection library that keeps it: the row record
// exchanged, and the operations the data-list controller there (TDataSentakuListCtl) offers
// through IDataListAccess. The controller's side installs an implementation on the data
// module (DM->setDataListAccess); the release of a company database (TDM::fnAccDatDisconnected
// with updateList) and the data-set information service (TDataInfomation, core/datainfomation.h)
// use it. With none installed the release skips the data-list update, and the lock query uses
// ReadDataListLock below.
#include "platform/date.h"

#include <cstdint>
#include <string>

// One row of the data list, every column of the tables (a child row of CHILD_DATALIST has
// ROWNO > 0). Texts UTF-8, dates Date (day 0 = none).
struct TDataListRow {
    std::int32_t REC = 0;
    std::int32_t ROWNO = 0;          // 0 a parent row, else the child number
    std::int32_t GROUPID = 0;
    std::string DATACODE;
    std::string ENTTEXT;
    std::string SHOUGOU;
    std::string PASNAME;             // the registered path
    std::string LocalFolder;         // the data folder on this computer
    std::int32_t NETDRIVE = 0;
    std::int32_t DATATYPE = 0;
    std::int32_t CODETYPE = 0;
    std::int32_t NENDO = 0;
    Date KISHU;
    Date KIMATU;
    std::int32_t DATALOCK = 0;       // 0 free, else the operator code that holds it
    std::int32_t TANTOU = 0;
    std::int32_t VER_MAJOR = 0;
    std::int32_t VER_MINOR1 = 0;
    std::int32_t VER_MINOR2 = 0;
    std::string VER_TEXT;
    std::int32_t KYOYULOCK = 0;
    std::int32_t UPDATE_LOCK = 0;
    std::uint8_t GASSAN = 0;         // 0, 1, 2 a row of the list table; 10 a child row
    std::uint8_t DATA_STATUS = 0;    // 1 damaged
    std::string YOBI1, YOBI2, YOBI3;  // YOBI1: the holder of a data lock (FreeAbandonedDataLocks)
    std::uint8_t CLOUD = 0;
    std::int32_t READ_ONLY = 0;
};

// Which list the controller works on: its connection kind (a ConnectMode value) and the data
// place number that selects the list table (DATALIST for 0, DATALIST_EX above 0; kept only for
// the connection kinds 1 and 2).
struct TDataListPlace {
    std::uint8_t ConnectKind = 0;
    std::int32_t DataPlace = 0;
};

// The answer of the lock query of a data folder: whether a row of the list holds a lock on it
// (DATALOCK not 0), and then that row and the holder.
struct TDataListLock {
    bool Locked = false;
    std::int32_t HolderOpCode = 0;   // OPERATOR.OPCODE of the holder (operator code, not key)
    std::string HolderName;          // OPERATOR.OPNAME
    TDataListRow Row;                // the locked row (the last one when several match)
};

class IDataListAccess {
public:
    virtual ~IDataListAccess() = default;

    // GetDataListRecord mode 1: reads the row of row.PASNAME (a local path is first converted to
    // its registered path) within SystemDef.GroupID into row; row.GASSAN chooses the table (0, 1
    // or 2 the list table, 10 the child list). Returns whether a row was found; row is left as it
    // was when none is. Database errors are thrown (db::Error).
    virtual bool readRowByPath(const TDataListPlace& place, TDataListRow& row) = 0;

    // UpdateDataListRecord: rewrites the list row of row.REC (for GASSAN 10 its CHILD_DATALIST
    // row, inserted when missing) from the record, GROUPID excepted. False for a row without REC
    // or PASNAME, and after a failure, which it has reported itself ("データリストの更新に失敗
    // しました。").
    virtual bool updateRow(const TDataListPlace& place, const TDataListRow& row) = 0;

    // The lock query of a data folder (server connection kinds). The default runs
    // ReadDataListLock. Database errors are thrown.
    virtual TDataListLock readLock(const std::string& folder);
};

// A fresh row for a data folder (InitDataListRecord): REC and ROWNO 0, GROUPID
// SystemDef.GroupID, NENDO 1, PASNAME and LocalFolder the folder, everything else empty or 0.
TDataListRow NewDataListRow(const std::string& folder);

// A data lock that a running copy holds for one operation (a restore, a paste, the making of a
// new data set, a rebuild) names its holder in the row's YOBI1: "@" and the number of the copy's
// connection to the system database (TDM::DataLockHolder), which carries the copy's sign-on mark
// while the copy runs. A lock set to stay (by hand, for a take-out) names none, and so do the
// locks of a cloud receive and of the tool's use of the data set, whose work may connect the
// system database anew. FreeAbandonedDataLocks takes away the locks of the folder (in its list
// table, within SystemDef.GroupID) whose holder's connection is gone or no longer carries the
// sign-on mark of the lock's operator: the copy was killed or cut off. Only a connection that
// sees every other one in the monitoring tables tells (SYSDBA, the database's owner, the
// administrator role): Firebird shows an ordinary user only the connections of its own user
// name, and a lock whose holder cannot be seen stays. Runs in a transaction of its own on
// DM->IBDatabaseDEF (the monitoring snapshot must be younger than the rows it judges); a conflict
// with another clerk's write leaves the lock to the next look. The number of locks freed; other
// database errors pass on.
std::uint64_t FreeAbandonedDataLocks(const std::string& folder);

// The lock query of the data list: the rows of the folder (PASNAME compared in upper case,
// within SystemDef.GroupID) whose DATALOCK is not 0, with the holder's name from OPERATOR; in
// DATALIST when the upper-cased folder contains the component "DATA", else in DATALIST_EX.
// Runs in DM->IBTransactionDEF (started when inactive and then committed; the system database
// must be connected), after FreeAbandonedDataLocks of the folder. Database errors are thrown.
TDataListLock ReadDataListLock(const std::string& folder);

// The lock query through the installed access, or ReadDataListLock when none is installed.
TDataListLock QueryDataListLock(const std::string& folder);
