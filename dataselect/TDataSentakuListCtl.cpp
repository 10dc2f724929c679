/*
 * Loads the data list as parent rows with their child rows, and looks up, adds, changes, deletes
 * and renumbers single rows. SetDataPlace picks the table and place, while columns, readRow,
 * setList and bindRowValues map a row to its columns; a new column has to go into these and into
 * the column lists of the two inserts. The methods run their SQL under a TransactionGuard, which
 * may find a transaction of the caller's already active; commitWrite and Batch then settle when
 * writes land. ConnectKind decides much of the behaviour: 0 works on numbered slots and their
 * child rows, the other kinds on added rows found by path.
 */
#include "dataselect/TDataSentakuListCtl.h"

#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/datetext.h"
#include "core/dberror.h"
#include "core/sysfolders.h"
#include "core/textroutines.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

namespace {

const char* const kGetFailed = "データリストの取得に失敗しました。";
const char* const kInsertFailed = "データリストの追加に失敗しました。";
const char* const kUpdateFailed = "データリストの更新に失敗しました。";
const char* const kDeleteFailed = "データリストの削除に失敗しました。";
const char* const kChildGetFailed = "(子)データリストの取得に失敗しました。";
const char* const kChildUpdateFailed = "(子)データリストの更新に失敗しました。";
const char* const kChildDeleteFailed = "(子)データリストの削除に失敗しました。";
const char* const kMaxRecFailed = "最大のレコー番号の取得に失敗しました。";
const char* const kTorokuFailed = "データリストの登録チェックに失敗しました。";

// The methods call this before their try block, so a missing data module reaches the caller as a
// logic_error and is not reported as a list failure.
db::Transaction& tr() {
    if (!DM) throw std::logic_error("the data module does not exist");
    return DM->IBTransactionDEF;
}

// Reports the exception being handled under the operation's source text.
void reportCurrent(const char* operation, const char* message) {
    const std::string source = std::string("TDataSentakuListCtl.") + operation;
    try {
        throw;
    } catch (const db::Error& e) {
        HandleDbError(e, source, message ? message : "");
    } catch (const std::exception& e) {
        ShowDetailMsg(message ? message : "", e.what(), ui::MsgKind::Error);
    }
}

// The end of a writing operation: commit what it started, or commit with retaining so that the
// caller's transaction stays open.
void commitWrite(db::TransactionGuard& guard) {
    // Inside a Batch neither branch applies when the transaction was already active: the write
    // stays pending until Batch::commit lands it or the destructor rolls it back.
    if (guard.started())
        guard.commit();
    else if (tr().isActive() && !TDataSentakuListCtl::InBatch())
        tr().commitRetaining();
}

// Shared by all list objects, since a Batch belongs to the transaction and not to one list. A
// counter, not a flag, so that the end of an inner batch does not end the outer one.
int batchDepth = 0;

// Path comparisons that ignore case put UPPER() on the column and this on the parameter; both
// sides have to be raised or no row matches.
std::string upper(const std::string& s) { return text::asciiUpper(s); }

// Gives the dotted form that IsVersionAtLeast is called with: 11, 0 and 1 become "11.0.1". Three
// ints of at most 11 characters, two dots and the end mark need 36 bytes, so the buffer suffices.
std::string sysVersion() {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", SystemDef.SysDbVerMajor, SystemDef.SysDbVerMinor1,
                  SystemDef.SysDbVerMinor2);
    return buf;
}

// Accepts a text only if it is a number to its end: "12" gives 12, while "12a" stops after 2 of 3
// characters and gives 0. Empty and overflowing texts make stoi throw and give 0 too, which
// callers treat as no record number.
int toInt(const std::string& s) {
    try {
        std::size_t used = 0;
        int v = std::stoi(s, &used);
        return used == s.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

// Splits at both kinds of separator and drops empty parts, so doubled, leading and trailing
// separators do not count: "/data//5/" gives "data" and "5".
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

}  // namespace

TDataSentakuListCtl::Batch::Batch() : m_guard(std::make_unique<db::TransactionGuard>(tr())) {
    // In a transaction of the caller's, what came before lands first, as the first write would
    // have committed it with retaining; the batch's writes then land or go together.
    if (!m_guard->started()) tr().commitRetaining();
    // Raised last: if the commit above throws, the destructor of this object never runs, and a
    // depth raised earlier would stay up and keep later writes from being committed.
    ++batchDepth;
}

// Leaving the scope without commit, for instance through an exception, gives up the writes of the
// batch. After commit there is nothing left to do here.
TDataSentakuListCtl::Batch::~Batch() {
    if (!m_open) return;
    --batchDepth;
    // The guard rolls back a transaction it started; the caller's is rolled back to its start.
    if (!m_guard->started() && tr().isActive()) {
        // An exception that escaped a destructor would terminate the program, so a failed rollback
        // is swallowed.
        try {
            tr().rollbackRetaining();
        } catch (...) {
        }
    }
}

void TDataSentakuListCtl::Batch::commit() {
    if (!m_open) return;
    // Marked closed before the commit is tried, so the destructor will not lower the depth a
    // second time, even if the commit throws.
    m_open = false;
    --batchDepth;
    if (m_guard->started())
        m_guard->commit();
    else if (tr().isActive())
        tr().commitRetaining();
}

bool TDataSentakuListCtl::InBatch() { return batchDepth > 0; }

// The version numbers must already be in SystemDef when the object is made, because the two flags
// decide which columns the statements name. With 11.0.1 CLOUD is used and READ_ONLY is not; from
// 12.0.0 both are.
TDataSentakuListCtl::TDataSentakuListCtl() {
    SetDataPlace(0);
    const std::string v = sysVersion();
    m_hasCloud = IsVersionAtLeast(v, "11.0.1");
    m_hasReadOnly = IsVersionAtLeast(v, "12.0.0");
}

// Reads ConnectKind, so that has to be set first. Place 3 with ConnectKind 1 selects DATALIST_EX
// and limits the statements to DATAPLACEREC 3; with ConnectKind 0 the same call falls back to
// place 0 and DATALIST.
void TDataSentakuListCtl::SetDataPlace(std::int32_t placeNo) {
    m_dataPlace = (ConnectKind == 1 || ConnectKind == 2) ? placeNo : 0;
    m_listTable = m_dataPlace > 0 ? "DATALIST_EX" : "DATALIST";
}

// Builds the select list that readRow expects. A column the database does not have yet is replaced
// by the constant 0 under the same name, so readRow needs no version check. The row number is left
// out for nullptr, and callers pass "0 AS ROWNO" for tables without one.
std::string TDataSentakuListCtl::columns(const char* rowNo) const {
    std::string c = "SELECT REC,";
    if (rowNo) c += std::string(rowNo) + ",";
    c += "ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
         "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
    c += m_hasCloud ? ",CLOUD" : ",0 AS CLOUD";
    c += m_hasReadOnly ? ",READ_ONLY" : ",0 AS READ_ONLY";
    return c;
}

// Starts with AND, so it can only follow an existing WHERE condition. A statement that uses it
// must also call bindPlace; both test m_dataPlace, so the parameter is bound exactly when it is in
// the text.
std::string TDataSentakuListCtl::placeCondition() const {
    return m_dataPlace > 0 ? " AND (DATAPLACEREC=:DATAPLACEREC)" : "";
}

void TDataSentakuListCtl::bindPlace(db::Statement& q) const {
    if (m_dataPlace > 0) q.setInt("DATAPLACEREC", m_dataPlace);
}

// Overwrites the whole list row, including GASSAN and PASNAME, so callers save what they still
// need of the old values. GROUPID is not selected and comes from SystemDef; KIKAN, DISPNAME and
// LOCALPATH are derived here, LOCALPATH last because it is worked out from the filled row.
void TDataSentakuListCtl::readRow(db::Statement& q, TDataListRec& row) const {
    row.REC = q.field("REC").asInt();
    // Select lists built with columns(nullptr) carry no ROWNO, hence the test before the field is
    // read.
    row.ROWNO = q.findColumn("ROWNO") ? q.field("ROWNO").asInt() : 0;
    row.GROUPID = SystemDef.GroupID;
    row.ENTTEXT = q.field("ENTTEXT").asString();
    row.SHOUGOU = q.field("SHOUGOU").asString();
    row.PASNAME = q.field("PASNAME").asString();
    row.NETDRIVE = q.field("NETDRIVE").asInt();
    row.DATATYPE = q.field("DATATYPE").asInt();
    row.CODETYPE = q.field("CODETYPE").asInt();
    row.NENDO = q.field("NENDO").asInt();
    row.KISHU = q.field("KISHU").asDate();
    row.KIMATU = q.field("KIMATU").asDate();
    row.KIKAN = PeriodTextOf(row.KISHU, row.KIMATU);
    row.DATALOCK = q.field("DATALOCK").asInt();
    row.KYOYULOCK = q.field("KYOYULOCK").asInt();
    row.TANTOU = q.field("TANTOU").asInt();
    row.VER_MAJOR = q.field("VER_MAJOR").asInt();
    row.VER_MINOR1 = q.field("VER_MINOR1").asInt();
    row.VER_MINOR2 = q.field("VER_MINOR2").asInt();
    row.VER_TEXT = q.field("VER_TEXT").asString();
    row.UPDATE_LOCK = q.field("UPDATE_LOCK").asInt();
    row.GASSAN = static_cast<std::uint8_t>(q.field("GASSAN").asInt());
    row.DATACODE = q.field("DATACODE").asString();
    row.DATA_STATUS = static_cast<std::uint8_t>(q.field("DATA_STATUS").asInt());
    row.YOBI1 = q.field("YOBI1").asString();
    row.YOBI2 = q.field("YOBI2").asString();
    row.YOBI3 = q.field("YOBI3").asString();
    row.CLOUD = static_cast<std::uint8_t>(q.field("CLOUD").asInt());
    row.READ_ONLY = q.field("READ_ONLY").asInt();
    row.DISPNAME = row.ENTTEXT;
    row.RESERVE_NO = 0;
    row.RESERVE_TEXT.clear();
    row.LOCALPATH = LocalPathOf(row, SystemDef.SysDir);
}

// The values of a row for its columns; names are cut to what their columns hold.
void TDataSentakuListCtl::bindRowValues(db::Statement& q, const TDataListRec& row) const {
    // Names the statement does not contain are passed over, so one method serves updates and
    // inserts of parent and child rows alike, and the REC, ROWNO and GROUPID of their conditions.
    auto str = [&](const char* name, const std::string& v) {
        if (q.hasParam(name)) q.setString(name, v);
    };
    auto num = [&](const char* name, std::int32_t v) {
        if (q.hasParam(name)) q.setInt(name, v);
    };
    str("PASNAME", row.PASNAME);
    str("ENTTEXT", CutToNameColumn(row.ENTTEXT));
    str("SHOUGOU", CutToNameColumn(row.SHOUGOU));
    num("NETDRIVE", row.NETDRIVE);
    num("DATATYPE", row.DATATYPE);
    num("CODETYPE", row.CODETYPE);
    num("NENDO", row.NENDO);
    if (q.hasParam("KISHU")) q.setDate("KISHU", row.KISHU);
    if (q.hasParam("KIMATU")) q.setDate("KIMATU", row.KIMATU);
    num("DATALOCK", row.DATALOCK);
    num("KYOYULOCK", row.KYOYULOCK);
    num("TANTOU", row.TANTOU);
    num("VER_MAJOR", row.VER_MAJOR);
    num("VER_MINOR1", row.VER_MINOR1);
    num("VER_MINOR2", row.VER_MINOR2);
    str("VER_TEXT", CutToNameColumn(row.VER_TEXT));
    num("UPDATE_LOCK", row.UPDATE_LOCK);
    num("GASSAN", row.GASSAN);
    // Cut by bytes, not characters, to 10; the cast of YOBI1 in setList uses the same length.
    str("DATACODE", text::cutToBytes(row.DATACODE, 10));
    num("DATA_STATUS", row.DATA_STATUS);
    str("YOBI1", text::cutToBytes(row.YOBI1, 10));
    str("YOBI2", text::cutToBytes(row.YOBI2, 10));
    str("YOBI3", text::cutToBytes(row.YOBI3, 10));
    if (m_hasCloud) num("CLOUD", row.CLOUD);
    if (m_hasReadOnly) num("READ_ONLY", row.READ_ONLY);
    num("REC", row.REC);
    num("ROWNO", row.ROWNO);
    num("GROUPID", SystemDef.GroupID);
}

// The CASE for YOBI1 compares with the DATALOCK stored before the update. If the row holds lock 15
// with holder '@7', a write of 15 with an empty YOBI1 from connection 9 keeps '@7', one carrying
// '@9' takes the lock over, and one with DATALOCK 0 empties the holder. A different lock code
// brings its own YOBI1. The casts give the parameter a type where it stands beside no column.
std::string TDataSentakuListCtl::setList() const {
    std::string s =
        "SET PASNAME=:PASNAME,ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU,NETDRIVE=:NETDRIVE,"
        "DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,"
        "DATALOCK=:DATALOCK,KYOYULOCK=:KYOYULOCK,TANTOU=:TANTOU,"
        "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,"
        "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,"
        // The holder of a data lock (FreeAbandonedDataLocks) goes with its lock: a free row names
        // none, a copy names only its own connection, and a write that keeps the lock keeps its
        // holder, whatever an older copy of the row says.
        "YOBI1=CASE WHEN :DATALOCK=0 THEN ''"
        " WHEN CAST(:YOBI1 AS VARCHAR(10))='@' || CURRENT_CONNECTION THEN CAST(:YOBI1 AS VARCHAR(10))"
        " WHEN DATALOCK=:DATALOCK THEN YOBI1 ELSE CAST(:YOBI1 AS VARCHAR(10)) END,"
        "YOBI2=:YOBI2,YOBI3=:YOBI3";
    if (m_hasCloud) s += ",CLOUD=:CLOUD";
    if (m_hasReadOnly) s += ",READ_ONLY=:READ_ONLY";
    return s;
}

// ---------------------------------------------------------------- loading the list

void TDataSentakuListCtl::Execute(int excludeTaken, std::uint8_t sortKind, const std::string& order,
                                  bool descending) {
    // Returns before the lists are cleared, so with ServerList 1 the rows loaded earlier stay as
    // they are.
    if (ServerList == 1) return;
    m_parents.clear();
    m_children.clear();
    // Rows with KYOYULOCK 1 can be left out only with ConnectKind 0; the other kinds list them
    // whatever the caller asked for.
    if (ConnectKind != 0) excludeTaken = 0;

    std::string extra;
    if (excludeTaken == 1) extra += " AND (KYOYULOCK<>1)";
    if (NendoFilter > 0) extra += " AND (NENDO=:NENDO)";
    if (!ShougouFilter.empty()) extra += " AND (SHOUGOU=:SHOUGOU)";
    extra += placeCondition();
    // Must test the same conditions as the text built above, or a parameter would be missing or
    // unknown. Both parent queries share it because both end in extra.
    auto bindExtra = [&](db::Statement& q) {
        q.setInt("GROUPID", SystemDef.GroupID);
        if (NendoFilter > 0) q.setInt("NENDO", NendoFilter);
        if (!ShougouFilter.empty()) q.setString("SHOUGOU", ShougouFilter);
        bindPlace(q);
    };

    // Kinds 2 to 7 sort by a data column, where rows without a name would gather at one end or mix
    // in; they are therefore read by a second query. Kinds 0 and 1 keep them in place within a
    // single query.
    const bool columnSort = sortKind >= 2 && sortKind <= 7;
    std::string orderBy;
    switch (sortKind) {
    // The caller's text goes into the statement as it is, so it must be a complete ORDER BY clause
    // or empty.
    case 0: orderBy = order; break;
    case 1: orderBy = descending ? "ORDER BY REC DESC" : "ORDER BY REC"; break;
    // NENDO runs downward in both directions, so within one name the latest year comes first even
    // when the names ascend. REC at the end makes the order of equal rows definite.
    case 2: orderBy = descending ? "ORDER BY ENTTEXT DESC,NENDO DESC,REC DESC" : "ORDER BY ENTTEXT,NENDO DESC,REC"; break;
    case 3: orderBy = descending ? "ORDER BY NENDO DESC,REC DESC" : "ORDER BY NENDO,REC"; break;
    case 4: orderBy = descending ? "ORDER BY KISHU DESC,REC DESC" : "ORDER BY KISHU,REC"; break;
    case 5: orderBy = descending ? "ORDER BY UPPER(PASNAME) DESC,REC DESC" : "ORDER BY UPPER(PASNAME),REC"; break;
    case 6:
        // Sorts by the three numbers and not by VER_TEXT, because as text "9" would come after
        // "10".
        orderBy = descending ? "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC"
                             : "ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC";
        break;
    case 7: orderBy = descending ? "ORDER BY DATACODE DESC,NENDO DESC,REC DESC" : "ORDER BY DATACODE,NENDO DESC,REC"; break;
    default: break;
    }

    db::TransactionGuard guard(tr());
    try {
        auto readParents = [&](db::Statement& q) {
            q.execute();
            while (q.fetch()) {
                TDataSentakuRec r;
                readRow(q, r);
                // A path that is already the local path needs no network access, so the flag is
                // cleared in the loaded copy; the stored row is not changed.
                if (r.LOCALPATH == r.PASNAME) r.NETDRIVE = 0;
                m_parents.push_back(std::move(r));
            }
        };
        if (ListFilter == 0 || ListFilter == 1) {
            std::string sql = columns(nullptr) + " FROM " + m_listTable + " WHERE (GROUPID=:GROUPID)";
            // Named rows only, either because filter 1 asks for them or because the second query
            // will append the others.
            if (ListFilter == 1 || columnSort) sql += " AND (ENTTEXT<>'')";
            sql += extra;
            if (!orderBy.empty()) sql += " " + orderBy;
            db::Statement q(tr(), sql);
            bindExtra(q);
            readParents(q);
        }
        // The rows without a data name follow the named ones under a column sort; alone, they
        // are the whole list of filter 2.
        if ((ListFilter == 0 && columnSort) || ListFilter == 2) {
            std::string sql = columns(nullptr) + " FROM " + m_listTable + " WHERE (GROUPID=:GROUPID) AND (ENTTEXT='')" + extra;
            // Without a name most sort columns say little, so these rows follow their record
            // number, except that the sort by path still applies to them.
            if (sortKind == 5)
                sql += descending ? " ORDER BY PASNAME DESC,REC DESC" : " ORDER BY PASNAME,REC";
            else
                sql += descending ? " ORDER BY REC DESC" : " ORDER BY REC";
            db::Statement q(tr(), sql);
            bindExtra(q);
            readParents(q);
        }
        // One query fetches the children of the whole group, instead of one query for each parent.
        db::Statement c(tr(), columns("ROWNO") + " FROM CHILD_DATALIST WHERE (GROUPID=:GROUPID) ORDER BY REC,PASNAME");
        c.setInt("GROUPID", SystemDef.GroupID);
        c.execute();
        while (c.fetch()) {
            TDataListRec child;
            readRow(c, child);
            if (child.LOCALPATH == child.PASNAME) child.NETDRIVE = 0;
            // A child whose parent was filtered out above still goes into m_children; it merely
            // joins no CHILDLIST.
            m_children.push_back(child);
            // Children arrive ordered by REC and PASNAME, so each CHILDLIST ends up in path order.
            // The search stops at the first parent with that REC, so a child is attached once at
            // most.
            for (TDataSentakuRec& p : m_parents) {
                if (p.REC == child.REC) {
                    p.CHILDLIST.push_back(child);
                    ++p.CHILDCNT;
                    break;
                }
            }
        }
        guard.commit();
    } catch (...) {
        // The failure is reported here and not thrown on by this handler; rows read before it
        // remain in the lists, which may then be incomplete.
        guard.rollback();
        reportCurrent("Execute", kGetFailed);
    }
}

// ---------------------------------------------------------------- single rows

void TDataSentakuListCtl::InitDataListRecord(TDataListRec& row, const std::string& path) const {
    row = TDataListRec{};
    row.GROUPID = SystemDef.GroupID;
    row.NENDO = 1;
    row.PASNAME = path;
    // Comes after PASNAME is set, since the local path is worked out from the row.
    row.LOCALPATH = LocalPathOf(row, SystemDef.SysDir);
}

// Fills the row from the data set's own information. REC and PASNAME are left alone, and ROWNO and
// NETDRIVE are read below, so the caller has to set them beforehand.
void TDataSentakuListCtl::SetDataListRecordFromInfo(const dataselect::TDataInfomationRec& info,
                                                    TDataListRec& row) const {
    row.GROUPID = SystemDef.GroupID;
    row.DATACODE = info.Code;
    row.ENTTEXT = info.DataListName;
    row.SHOUGOU = info.Shougou;
    row.NENDO = info.Nendo;
    row.KISHU = StrToDateFixed(info.Kishu);
    row.KIMATU = StrToDateFixed(info.Kimatu);
    row.KIKAN = PeriodTextOf(row.KISHU, row.KIMATU);
    row.DATATYPE = info.DataKbn;
    row.CODETYPE = info.CodeKbn;
    row.TANTOU = info.Tanto;
    row.VER_MAJOR = info.VerMajor;
    row.VER_MINOR1 = info.VerMinor1;
    row.VER_MINOR2 = info.VerMinor2;
    row.VER_TEXT = info.VerText;
    row.UPDATE_LOCK = info.UpdateLock;
    row.CLOUD = info.CloudShare;
    row.READ_ONLY = info.ReadOnly;
    // The lock is cleared first and set again only for Status 3 with an operator key. The group's
    // share is taken off as in SetLockCell: key 20015 in group 2 gives 15, and for group 0 the key
    // stays whole.
    row.DATALOCK = 0;
    const std::int32_t groupKey = SystemDef.GroupID * 10000;
    if (info.Status == 3 && info.OpKey != 0) row.DATALOCK = groupKey != 0 ? info.OpKey % groupKey : info.OpKey;
    row.YOBI1 = row.DATALOCK != 0 ? info.LockHolder : std::string();
    // Sets the mark only when the share is held under this operator's own key. Otherwise KYOYULOCK
    // keeps the value the row came with; it is not reset to 0.
    if (info.ShareStatus == 2 && info.ShareOpKey == SystemDef.OpKey) row.KYOYULOCK = 1;
    if (row.ROWNO > 0) row.GASSAN = GassanChild;
    // A row without a usable name shows SHOUGOU instead. For network rows isFreeName decides what
    // counts as unnamed, for others only an empty text does.
    if (row.NETDRIVE != 0) {
        if (isFreeName(row.ENTTEXT)) row.ENTTEXT = row.SHOUGOU;
    } else if (row.ENTTEXT.empty()) {
        row.ENTTEXT = row.SHOUGOU;
    }
    row.DISPNAME = row.ENTTEXT;
    row.LOCALPATH = LocalPathOf(row, SystemDef.SysDir);
}

void TDataSentakuListCtl::SplitDataPath(const std::string& path, std::string& placePart, std::string& folderPart) {
    TDM::SplitDataPath(path, placePart, folderPart);
}

// With ConnectKind 0 the record number is part of the path, so no query is needed and a place part
// that is not a number gives 0. The other kinds look the path up, and a path without a row leaves
// the REC of a fresh record.
std::int32_t TDataSentakuListCtl::GetRecOfPath(const std::string& path) {
    if (TrimZenSpace(path).empty()) return 0;
    if (ConnectKind == 0) {
        std::string place, folder;
        SplitDataPath(path, place, folder);
        return toInt(place);
    }
    TDataListRec row;
    InitDataListRecord(row, path);
    GetDataListRecord(1, row, true);
    return row.REC;
}

// Turns a local path into the registered path of its slot and returns that row's share marks. The
// true result means only that no database error occurred: if no row matches, registered is still
// the given path and both marks are 0. With ServerList 1 the outputs are not touched at all.
bool TDataSentakuListCtl::ConvLocalPathToSharePath(const std::string& path, std::string& registered,
                                                   std::int32_t& kyoyulock, std::int32_t& netdrive) {
    if (ServerList == 1) return true;
    registered = path;
    kyoyulock = 0;
    netdrive = 0;
    if (TrimZenSpace(path).empty()) return false;
    db::TransactionGuard guard(tr());
    try {
        std::int64_t sum = 0;
        if (ConnectKind == 0) {
            // UNION merges equal rows, so counts of 1 and 1 arrive as a single 1. That does no
            // harm, because the sum is only compared with 0: a path found in either table is
            // already the registered one and stays as given.
            db::Statement q(tr(),
                            "SELECT COUNT(REC) AS RECCNT FROM DATALIST WHERE (GROUPID=:GROUPID1) AND (UPPER(PASNAME)=:PASNAME1) "
                            "UNION SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST WHERE (GROUPID=:GROUPID2) AND "
                            "(UPPER(PASNAME)=:PASNAME2)");
            q.setInt("GROUPID1", SystemDef.GroupID).setInt("GROUPID2", SystemDef.GroupID);
            q.setString("PASNAME1", upper(path)).setString("PASNAME2", upper(path));
            q.execute();
            while (q.fetch()) sum += q.field(0).asInt64();
        }
        // Only a path that GetUncPath leaves unchanged can be a local one. With place part "5" the
        // row with REC 5 supplies the path, and a folder part is joined to its end.
        if (sum == 0 && GetUncPath(path) == path) {
            std::string place, folder;
            SplitDataPath(path, place, folder);
            db::Statement q(tr(), "SELECT REC,PASNAME,NETDRIVE,KYOYULOCK FROM DATALIST WHERE REC=:REC");
            q.setInt("REC", toInt(place));
            q.execute();
            while (q.fetch()) {
                registered = q.field("PASNAME").asString();
                netdrive = q.field("NETDRIVE").asInt();
                kyoyulock = q.field("KYOYULOCK").asInt();
                if (!folder.empty()) registered = JoinPath(registered, folder);
            }
        }
        guard.commit();
        return true;
    } catch (const db::Error& e) {
        guard.rollback();
        HandleDbError(e, "TDataSentakuListCtl.ConvLocalPathToSharePath", "");
        return false;
    }
}

// Replaces a local path by the stored one in row.PASNAME. GASSAN must be set before the call, as
// it chooses the parent or the child table. A path that matches nothing also returns true and
// stays in PASNAME.
bool TDataSentakuListCtl::GetLocalPathToData(const std::string& path, TDataListRec& row) {
    if (ServerList == 1) return true;
    row.PASNAME = path;
    if (TrimZenSpace(path).empty()) return false;
    const bool child = row.GASSAN == GassanChild;
    db::TransactionGuard guard(tr());
    try {
        std::int64_t count = 0;
        if (ConnectKind == 0) {
            db::Statement q(tr(), std::string("SELECT COUNT(REC) AS RECCNT FROM ") + (child ? "CHILD_DATALIST" : "DATALIST") +
                                      " WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)");
            q.setInt("GROUPID", SystemDef.GroupID).setString("PASNAME", upper(path));
            q.execute();
            if (q.fetch()) count = q.field(0).asInt64();
        }
        if (count == 0 && GetUncPath(path) == path) {
            // Taken apart before the loops below change row.PASNAME, because path may refer to
            // that very field, as it does in the call from GetDataListRecord.
            const std::vector<std::string> parts = components(path);
            if (!child) {
                db::Statement q(tr(), "SELECT PASNAME FROM DATALIST WHERE (REC=:REC)");
                q.setInt("REC", parts.empty() ? 0 : toInt(parts.back()));
                q.execute();
                while (q.fetch()) {
                    row.PASNAME = q.field(0).asString();
                    row.LOCALPATH = LocalPathOf(row, SystemDef.SysDir);
                }
            } else {
                const std::string last = parts.empty() ? std::string() : parts.back();
                db::Statement q(tr(), "SELECT PASNAME FROM CHILD_DATALIST WHERE (REC=:REC)");
                // The parent's number is the part before the last: in "/data/5/A" it is 5. That
                // parent can have several children, so the one whose stored path ends in "A" is
                // picked.
                q.setInt("REC", parts.size() >= 2 ? toInt(parts[parts.size() - 2]) : 0);
                q.execute();
                while (q.fetch()) {
                    const std::string stored = q.field(0).asString();
                    if (LastPathComponent(stored) == last) {
                        row.PASNAME = stored;
                        row.LOCALPATH = LocalPathOf(row, SystemDef.SysDir);
                    }
                }
            }
        }
        guard.commit();
        return true;
    } catch (const db::Error& e) {
        guard.rollback();
        HandleDbError(e, "TDataSentakuListCtl.GetLocalPathToData", "");
        return false;
    }
}

// Mode 0 looks up by REC, for a child also by ROWNO, and mode 1 by PASNAME; another mode resets
// the row. GASSAN must say beforehand whether a child is meant. If no row is found the record is
// not cleared, so m_lastFound is what tells a hit from a miss.
void TDataSentakuListCtl::GetDataListRecord(int mode, TDataListRec& row, bool showErrors) {
    m_lastFound = false;
    if (ServerList == 1) return;
    std::string given;
    if (mode == 1) {
        // Kept because GetLocalPathToData may replace PASNAME by the stored path, while the loop
        // below has to compare with the path the caller gave.
        given = row.PASNAME;
        if (!GetLocalPathToData(row.PASNAME, row)) {
            InitDataListRecord(row, "");
            return;
        }
    } else if (mode != 0) {
        InitDataListRecord(row, "");
        return;
    }
    // Read once before the query, because readRow overwrites GASSAN while the later steps still
    // need the answer.
    const bool child = row.GASSAN == GassanChild;
    std::string sql;
    if (!child) {
        sql = columns("0 AS ROWNO") + " FROM " + m_listTable +
              (mode == 0 ? " WHERE (REC=:REC) AND (GROUPID=:GROUPID)" : " WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)") +
              placeCondition();
    } else {
        sql = columns("ROWNO") + " FROM CHILD_DATALIST" +
              (mode == 0 ? " WHERE (REC=:REC) AND (ROWNO=:ROWNO) AND (GROUPID=:GROUPID)"
                         : " WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)");
    }
    db::TransactionGuard guard(tr());
    try {
        db::Statement q(tr(), sql);
        q.setInt("GROUPID", SystemDef.GroupID);
        if (mode == 0) {
            q.setInt("REC", row.REC);
            if (child) q.setInt("ROWNO", row.ROWNO);
        } else {
            q.setString("PASNAME", upper(row.PASNAME));
        }
        if (!child) bindPlace(q);
        q.execute();
        while (q.fetch()) {
            readRow(q, row);
            m_lastFound = true;
            // Several rows may carry the same path. The one whose local path is the given one
            // wins; if there is none, the row fetched last remains.
            if (mode == 1 && row.LOCALPATH == given) break;
        }
        q.close();
        guard.commit();
    } catch (...) {
        // Nothing was written here, so a commit loses nothing.
        guard.commit();
        if (!showErrors) throw;
        reportCurrent("GetDataListRecord", kGetFailed);
    }
}

// With ConnectKind 0 no row is added and true is returned. Otherwise row.REC receives the new
// number, which the caller finds there even if the insert fails afterwards.
bool TDataSentakuListCtl::InsertDataListRecord(TDataListRec& row, bool showErrors) {
    if (ServerList == 1 || ConnectKind == 0) return true;
    if (TrimZenSpace(row.PASNAME).empty()) return false;
    row.REC = GetDataFolderName(1);
    db::TransactionGuard guard(tr());
    try {
        std::string cols =
            "REC,GROUPID,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
            "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
        if (m_hasCloud) cols += ",CLOUD";
        if (m_hasReadOnly) cols += ",READ_ONLY";
        if (m_dataPlace > 0) cols = "DATAPLACEREC," + cols;
        std::string values;
        std::string name;
        // Derives the parameter list from the column list, so the two cannot drift apart:
        // "REC,GROUPID" becomes ":REC,:GROUPID". The comma added at the end closes the last name,
        // which would otherwise be lost.
        for (char c : cols + ",") {
            if (c == ',') {
                values += (values.empty() ? ":" : ",:") + name;
                name.clear();
            } else {
                name += c;
            }
        }
        db::Statement q(tr(), "INSERT INTO " + (m_dataPlace > 0 ? m_listTable : std::string("DATALIST")) + " (" + cols +
                                  ") VALUES (" + values + ")");
        bindRowValues(q, row);
        // DATAPLACEREC is not among the values of bindRowValues, so the place is bound separately.
        bindPlace(q);
        q.execute();
        commitWrite(guard);
        return true;
    } catch (...) {
        guard.rollback();
        if (!showErrors) throw;
        reportCurrent("InsertDataListRecord", kInsertFailed);
        return false;
    }
}

// Returns false only for a row without number or path and for an error that was shown. A row
// skipped because its slot now belongs to another path returns true, so true does not prove that
// something was written.
bool TDataSentakuListCtl::UpdateDataListRecord(const TDataListRec& row, int withNames, bool showErrors) {
    if (ServerList == 1) return true;
    if (row.REC == 0 || TrimZenSpace(row.PASNAME).empty()) return false;
    if (row.GASSAN == GassanChild) return UpdateDataListChildRecord(row, withNames, showErrors);
    db::TransactionGuard guard(tr());
    try {
        // RenumberDataList can move a data set to another REC. If the caller's copy says 12 for
        // path A while 12 now holds path B, the paths differ and nothing is written; a deleted row
        // gives an empty path and is skipped as well. With ConnectKind 0 the check would be wrong,
        // since a slot may be given a new path there.
        if (ConnectKind != 0) {
            // A slot that another data set took meanwhile is never overwritten.
            db::Statement q(tr(), "SELECT PASNAME FROM " + m_listTable + " WHERE (REC=:REC)" + placeCondition());
            q.setInt("REC", row.REC);
            bindPlace(q);
            q.execute();
            std::string stored;
            while (q.fetch()) stored = q.field(0).asString();
            if (!text::equalsNoCase(stored, row.PASNAME)) {
                commitWrite(guard);
                return true;
            }
        }
        db::Statement u(tr(), "UPDATE " + m_listTable + " " + setList() + " WHERE (REC=:REC)" + placeCondition());
        bindRowValues(u, row);
        bindPlace(u);
        u.execute();
        // Without SHOUGOU and both dates the slot counts as emptied, so children left under its
        // REC would turn up beneath the next data set stored there.
        if (row.SHOUGOU.empty() && row.KISHU.isNull() && row.KIMATU.isNull()) {
            db::Statement d(tr(), "DELETE FROM CHILD_DATALIST WHERE REC=:REC AND GROUPID=:GROUPID");
            d.setInt("REC", row.REC).setInt("GROUPID", SystemDef.GroupID);
            d.execute();
        }
        if (row.NETDRIVE == 1) {
            // The shared list follows every write of a shared row; the copy takes the mirror's
            // own record number, which is not the local one.
            TDataListRec mirror = row;
            UpdateServerDataListRecord(mirror, withNames, false);
        }
        commitWrite(guard);
        return true;
    } catch (...) {
        guard.rollback();
        if (!showErrors) throw;
        reportCurrent("UpdateDataListRecord", kUpdateFailed);
        return false;
    }
}

// Deletes by path and not by REC, so a number that has shifted since the row was read does not hit
// another data set. The comparison is exact, including case.
bool TDataSentakuListCtl::DeleteDataListRecord(const TDataListRec& row, bool showErrors) {
    if (ServerList == 1) return true;
    if (TrimZenSpace(row.PASNAME).empty()) return false;
    if (ConnectKind == 0 && row.GASSAN == GassanChild) return DeleteDataListChildRecord(row, showErrors);
    db::TransactionGuard guard(tr());
    try {
        // Only the added rows above the fixed block carry a path to delete.
        db::Statement q(tr(), "DELETE FROM " + m_listTable + " WHERE (PASNAME=:PASNAME) AND (REC>:REC)" + placeCondition());
        q.setString("PASNAME", row.PASNAME).setInt("REC", AppInfo.Zaimu.DataListCnt);
        bindPlace(q);
        q.execute();
        // Called with false so that a failure is thrown on to the handler below, which rolls back
        // the parent's deletion too.
        DeleteDataListChildRecord(row, false);
        commitWrite(guard);
        return true;
    } catch (...) {
        guard.rollback();
        if (!showErrors) throw;
        reportCurrent("DeleteDataListRecord", kDeleteFailed);
        return false;
    }
}

// Closes the gaps that deletions leave above the fixed block. With DataListCnt 100, the numbers
// 101, 103 and 104 become 101, 102 and 103. Rows that callers still hold keep their old REC, so
// the list should be loaded again afterwards.
void TDataSentakuListCtl::RenumberDataList() {
    if (ServerList == 1 || ConnectKind == 0) return;
    db::TransactionGuard guard(tr());
    try {
        std::vector<std::int32_t> recs;
        {
            // The numbers are collected and the query ended before the updates begin, so the loop
            // does not read a table that it is changing.
            db::Statement q(tr(), "SELECT REC FROM " + m_listTable + " WHERE (REC>:REC)" + placeCondition() + " ORDER BY REC");
            q.setInt("REC", AppInfo.Zaimu.DataListCnt);
            bindPlace(q);
            q.execute();
            while (q.fetch()) recs.push_back(q.field(0).asInt());
        }
        db::Statement u(tr(), "UPDATE " + m_listTable + " SET REC=:NEWREC WHERE (REC=:OLDREC)" + placeCondition());
        std::int32_t counter = AppInfo.Zaimu.DataListCnt + 1;
        // Ascending order matters: the target number is never above the present one, and the row
        // that held it has already moved down, so no two rows share a number on the way.
        for (std::int32_t rec : recs) {
            if (rec != counter) {
                u.setInt("NEWREC", counter).setInt("OLDREC", rec);
                bindPlace(u);
                u.execute();
            }
            ++counter;
        }
        guard.commit();
    } catch (...) {
        guard.rollback();
        throw;
    }
}

// ---------------------------------------------------------------- child rows

void TDataSentakuListCtl::GetDataListChildRecord(TDataSentakuRec& parent, bool showErrors) {
    if (ConnectKind != 0 || ServerList == 1) return;
    parent.CHILDCNT = 0;
    parent.CHILDLIST.clear();
    if (parent.GASSAN != GassanMerged && parent.GASSAN != GassanMergedBranch) return;
    db::TransactionGuard guard(tr());
    try {
        db::Statement q(tr(), columns("ROWNO") + " FROM CHILD_DATALIST WHERE (REC=:REC) AND (GROUPID=:GROUPID) ORDER BY PASNAME");
        q.setInt("REC", parent.REC).setInt("GROUPID", SystemDef.GroupID);
        q.execute();
        while (q.fetch()) {
            TDataListRec child;
            readRow(q, child);
            parent.CHILDLIST.push_back(std::move(child));
            ++parent.CHILDCNT;
        }
        guard.commit();
    } catch (...) {
        guard.commit();
        if (!showErrors) throw;
        reportCurrent("GetDataListChildRecord", kChildGetFailed);
    }
}

// Updates the child row if its REC, ROWNO and group exist and inserts it otherwise, so callers
// need not know which applies. With ConnectKind other than 0 nothing is written and true is
// returned. The unnamed int is not used.
bool TDataSentakuListCtl::UpdateDataListChildRecord(const TDataListRec& child, int, bool showErrors) {
    if (ConnectKind != 0 || ServerList == 1) return true;
    if (TrimZenSpace(child.PASNAME).empty()) return false;
    db::TransactionGuard guard(tr());
    try {
        db::Statement q(tr(), "SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID");
        q.setInt("REC", child.REC).setInt("ROWNO", child.ROWNO).setInt("GROUPID", SystemDef.GroupID);
        q.execute();
        const bool found = q.fetch() && q.field(0).asInt64() > 0;
        // The same statement object is given new SQL below, so the finished count is closed first.
        q.close();
        if (found) {
            q.setSql("UPDATE CHILD_DATALIST " + setList() + " WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID");
        } else {
            // Written out by hand, unlike in InsertDataListRecord: a column added here needs its
            // parameter at the same position in values.
            std::string cols =
                "REC,ROWNO,GROUPID,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,"
                "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,KYOYULOCK,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
            std::string values =
                ":REC,:ROWNO,:GROUPID,:ENTTEXT,:SHOUGOU,:PASNAME,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,:KISHU,:KIMATU,"
                ":DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:KYOYULOCK,:UPDATE_LOCK,:GASSAN,:DATACODE,"
                ":DATA_STATUS,:YOBI1,:YOBI2,:YOBI3";
            if (m_hasCloud) {
                cols += ",CLOUD";
                values += ",:CLOUD";
            }
            if (m_hasReadOnly) {
                cols += ",READ_ONLY";
                values += ",:READ_ONLY";
            }
            q.setSql("INSERT INTO CHILD_DATALIST(" + cols + ") VALUES(" + values + ")");
        }
        // Serves both statements: in the update REC, ROWNO and GROUPID belong to the condition, in
        // the insert they are values.
        bindRowValues(q, child);
        q.execute();
        if (child.NETDRIVE == 1) {
            // Works on a copy, because the call may change the record while child is the caller's
            // constant row.
            TDataListRec mirror = child;
            UpdateServerDataListChildRecord(mirror, 1, false);
        }
        guard.commit();
        return true;
    } catch (...) {
        guard.rollback();
        if (!showErrors) throw;
        reportCurrent("UpdateDataListChildRecord", kChildUpdateFailed);
        return false;
    }
}

bool TDataSentakuListCtl::DeleteDataListChildRecord(const TDataListRec& row, bool showErrors) {
    // In every connection kind: the list of a database server lists the split data sets too, and
    // one deleted there must leave no row that every computer reads.
    if (ServerList == 1) return true;
    if (TrimZenSpace(row.PASNAME).empty()) return false;
    // A child row removes just itself, by REC and ROWNO; a parent row removes all child rows under
    // its REC.
    const bool child = row.GASSAN == GassanChild;
    db::TransactionGuard guard(tr());
    try {
        db::Statement q(tr(), child ? "DELETE FROM CHILD_DATALIST WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"
                                    : "DELETE FROM CHILD_DATALIST WHERE REC=:REC AND GROUPID=:GROUPID");
        q.setInt("REC", row.REC).setInt("GROUPID", SystemDef.GroupID);
        if (child) q.setInt("ROWNO", row.ROWNO);
        q.execute();
        if (row.NETDRIVE == 1) {
            // The shared list is keyed by the drive map's letter of the share, not by the path's
            // first character.
            const std::string drive = DriveLetterOf(row.PASNAME);
            if (child) {
                q.setSql("DELETE FROM CHILD_SERVERDATALIST WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND "
                         "PASNAME=:PASNAME");
                q.setString("PASNAME", row.PASNAME);
            } else {
                // The parent's children are the rows below its folder; the path is a parameter.
                q.setSql("DELETE FROM CHILD_SERVERDATALIST WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND "
                         "PASNAME STARTING WITH :PASNAME");
                // The separator at the end keeps neighbours out: "/data/A/" matches "/data/A/1"
                // but not "/data/AB/1". STARTING WITH knows no wildcards, so a percent sign or
                // underscore in a folder name is taken literally, unlike with LIKE.
                q.setString("PASNAME", StripTrailingSeparator(row.PASNAME) + "/");
            }
            q.setInt("GROUPID", SystemDef.GroupID).setString("DRIVELETTER", drive);
            q.execute();
        }
        guard.commit();
        return true;
    } catch (...) {
        guard.rollback();
        if (!showErrors) throw;
        reportCurrent("DeleteDataListChildRecord", kChildDeleteFailed);
        return false;
    }
}

// ---------------------------------------------------------------- small queries

std::int32_t TDataSentakuListCtl::GetDataFolderName(std::int32_t offset) {
    if (ServerList == 1) return 0;
    db::TransactionGuard guard(tr());
    try {
        db::Statement q(tr(), "SELECT MAX(REC) AS RECMAX FROM " + m_listTable + " WHERE (GROUPID=:GROUPID)" + placeCondition());
        q.setInt("GROUPID", SystemDef.GroupID);
        bindPlace(q);
        q.execute();
        std::int32_t max = 0;
        if (q.fetch()) max = q.field(0).asInt();
        q.close();
        guard.commit();
        return max + offset;
    } catch (...) {
        guard.commit();
        reportCurrent("GetDataFolderName", kMaxRecFailed);
        return 0;
    }
}

// Tells whether a path is registered in the current list, ignoring case. A failed query is
// reported and answers false, so false can also mean that the check did not work; with ServerList
// 1 the answer is true without a query.
bool TDataSentakuListCtl::IsDataPathToroku(const std::string& path) {
    if (ServerList == 1) return true;
    db::TransactionGuard guard(tr());
    try {
        db::Statement q(tr(), "SELECT COUNT(REC) AS RECCNT FROM " + m_listTable +
                                  " WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)" + placeCondition());
        q.setInt("GROUPID", SystemDef.GroupID).setString("PASNAME", upper(path));
        bindPlace(q);
        q.execute();
        const bool found = q.fetch() && q.field(0).asInt64() > 0;
        q.close();
        guard.commit();
        return found;
    } catch (...) {
        guard.rollback();
        reportCurrent("IsDataPathToroku", kTorokuFailed);
        return false;
    }
}

// Puts a running number before each name: the first child becomes "01 " plus its name, the tenth
// "10 ". The text is built from ENTTEXT and not from DISPNAME, so a repeated call renews the
// numbers instead of stacking them.
void TDataSentakuListCtl::NumberChildNames(TDataSentakuRec& parent) {
    for (std::size_t i = 0; i < parent.CHILDLIST.size(); ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.2d ", static_cast<int>(i + 1));
        parent.CHILDLIST[i].DISPNAME = buf + parent.CHILDLIST[i].ENTTEXT;
    }
}

// Takes one child out of the loaded parent only; the database row is not touched. Numbers that
// NumberChildNames put into DISPNAME are not renewed, so after removing the second of three
// children "03" remains until it is called again.
void TDataSentakuListCtl::RemoveChild(TDataSentakuRec& parent, int index) {
    if (index >= 0 && index < static_cast<int>(parent.CHILDLIST.size()))
        parent.CHILDLIST.erase(parent.CHILDLIST.begin() + index);
    parent.CHILDCNT = parent.CHILDCNT > 0 ? parent.CHILDCNT - 1 : 0;
    if (static_cast<int>(parent.CHILDLIST.size()) > parent.CHILDCNT) parent.CHILDLIST.resize(parent.CHILDCNT);
}

// Finds the parent row for a folder and loads it with its children. Returns 0 with a blank row if
// no record number can be found. A 1 means that a number was found, while m_lastFound tells
// whether the row itself was read. Database errors from the two last loads are thrown to the
// caller.
int TDataSentakuListCtl::GetDataListRecordByFolder(const std::string& folder, TDataSentakuRec& row) {
    // InitDataListRecord resets the list row part only, so CHILDLIST and CHILDCNT have to be
    // cleared by this assignment.
    row = TDataSentakuRec{};
    InitDataListRecord(row, "");
    row.LOCALPATH = folder;
    ConvLocalPathToSharePath(folder, row.PASNAME, row.KYOYULOCK, row.NETDRIVE);
    if (ConnectKind == 0) {
        std::string place, sub;
        SplitDataPath(folder, place, sub);
        row.REC = toInt(place);
    } else {
        row.REC = FindRecByPasname(folder);
    }
    // Mainly for ConnectKind 0: a folder whose place part is not a number, such as a shared path,
    // may still be registered under its full path.
    if (row.REC == 0) row.REC = FindRecByPasname(folder);
    if (row.REC <= 0) {
        row = TDataSentakuRec{};
        InitDataListRecord(row, "");
        return 0;
    }
    // The order is needed: the children are loaded only for a merged GASSAN, and that value comes
    // from this read.
    GetDataListRecord(0, row, false);
    GetDataListChildRecord(row, false);
    return 1;
}

// Compares the path exactly, including case, unlike IsDataPathToroku. An error is not reported and
// gives 0, so callers cannot tell it from a path that is not registered.
std::int32_t TDataSentakuListCtl::FindRecByPasname(const std::string& path) {
    db::TransactionGuard guard(tr());
    try {
        db::Statement q(tr(), "SELECT REC FROM " + m_listTable + " WHERE (PASNAME=:PASNAME)" + placeCondition());
        q.setString("PASNAME", path);
        bindPlace(q);
        q.execute();
        std::int32_t rec = q.fetch() ? q.field(0).asInt() : 0;
        q.close();
        guard.commit();
        return rec;
    } catch (...) {
        guard.commit();
        return 0;
    }
}
