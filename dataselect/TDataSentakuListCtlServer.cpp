// The shared-server mirror of TDataSentakuListCtl: SERVERDATALIST and CHILD_SERVERDATALIST keyed
// by the group and the drive letter of a share, and the folders of a share's data areas.
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/folderrules.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/fileutil.h"
#include "core/textroutines.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/drivemap.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// ServerExecute reports its message whenever it fails. The update and delete messages appear only
// when the caller passes showErrors; otherwise the exception itself goes on to the caller.
const char* const kServerGetFailed = "共有データリストの取得に失敗しました。";
const char* const kServerUpdateFailed = "共有データリストの更新に失敗しました。";
const char* const kServerChildUpdateFailed = "共有(子)データリストの更新に失敗しました。";
const char* const kServerChildDeleteFailed = "共有(子)データリストの削除に失敗しました。";

// The operations below build their TransactionGuard from this before entering their try block, so
// a missing data module reaches the caller as a logic_error and is not turned into a message.
db::Transaction& tr() {
    if (!DM) throw std::logic_error("the data module does not exist");
    return DM->IBTransactionDEF;
}

// Call it only from inside a catch block: the bare throw re-raises the exception being handled,
// and without one the program would terminate. The db::Error handler stands first so that database
// errors get HandleDbError; an exception outside both types passes through to the caller.
void reportCurrent(const char* operation, const char* message) {
    const std::string source = std::string("TDataSentakuListCtl.") + operation;
    try {
        throw;
    } catch (const db::Error& e) {
        HandleDbError(e, source, message);
    } catch (const std::exception& e) {
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
}

// Ends a write in one of three ways. A transaction this operation started is committed for good;
// one the caller had open is committed with retaining, so it stays usable; inside a batch nothing
// is committed, because the batch decides on all its writes together. It belongs after the last
// statement of an operation, since outside a batch a later error can no longer undo the work.
void commitWrite(db::TransactionGuard& guard) {
    if (guard.started())
        guard.commit();
    else if (tr().isActive() && !TDataSentakuListCtl::InBatch())
        tr().commitRetaining();
}

// Compares the whole name without regard to ASCII letter case, so a folder that merely begins with
// one of these names still counts as a data area.
bool isBackupFolder(const std::string& name) {
    const std::string u = text::asciiUpper(name);
    return u == "ZELMARZAIMU_BACKUP" || u == "RUVURERORODU_BACKUP";
}

// The error_code overload makes an unreachable share or a denied path count as "no folder" where
// the other overload would throw. UpdateServerDataListRecord relies on this to skip storing a row
// without failing.
bool folderExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// A free row of an area folder as the rebuild lists it.
TDataSentakuRec freeAreaRow(const std::string& path) {
    // REC stays unset because the rebuild gives out no record numbers. LOCALPATH comes last, since
    // LocalPathOf works from the record and needs the fields before it; a caller that changes such
    // a field afterwards has to compute it again.
    TDataSentakuRec r;
    r.GROUPID = SystemDef.GroupID;
    r.ENTTEXT = std::string(FreeAreaName);
    r.DISPNAME = r.ENTTEXT;
    r.NENDO = 0;
    r.KIKAN = "～";
    r.NETDRIVE = 1;
    r.PASNAME = path;
    r.LOCALPATH = LocalPathOf(r, SystemDef.SysDir);
    return r;
}

// Gives the folder above a path, with a trailing separator ignored: "S:\sv0003\sv0001" and
// "S:\sv0003\sv0001\" both give "S:\sv0003". A separator in first position is kept, so "/a" gives
// "/", and a path without any separator gives an empty string.
std::string parentPath(const std::string& path) {
    const std::string p = StripTrailingSeparator(path);
    const auto pos = p.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : p.substr(0, pos == 0 ? 1 : pos);
}

}  // namespace

// The letter is half of the mirror's key, so each statement on the server tables must obtain it
// here. The drive map wins over the letter written in the path; with no mapping, "s:\data" gives
// "S", in upper case so that both spellings reach the same rows.
std::string TDataSentakuListCtl::DriveLetterOf(const std::string& root) {
    const char mapped = platform::driveLetterOfPath(root);
    if (mapped != 0) return std::string(1, mapped);
    // A path of the original's form keeps its own letter.
    if (root.size() >= 2 && root[1] == ':' && std::isalpha(static_cast<unsigned char>(root[0])))
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(root[0]))));
    return std::string();
}

// Reuses the local column list so that readRow can read mirror rows as well. Both names must occur
// in columns() with a comma directly behind them: find would otherwise return npos and replace
// would throw. The lengths 9 and 10 include that comma.
std::string TDataSentakuListCtl::serverColumns(const char* rowNo) const {
    std::string c = columns(rowNo);
    // The mirror has neither column: its rows are shared (1) and never taken here (0).
    c.replace(c.find("NETDRIVE,"), 9, "1 AS NETDRIVE,");
    c.replace(c.find("KYOYULOCK,"), 10, "0 AS KYOYULOCK,");
    return c;
}

// GROUPID, DRIVELETTER, REC and ROWNO are left out because they identify the row in the WHERE
// clause of the callers. With withNames other than 1, the stored ENTTEXT and SHOUGOU remain as
// they are. The two optional columns are named only when the flags say so, as a statement naming
// an absent column would fail.
std::string TDataSentakuListCtl::serverSetList(int withNames) const {
    std::string s =
        "SET PASNAME=:PASNAME,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,"
        "NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,DATALOCK=:DATALOCK,TANTOU=:TANTOU,"
        "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,"
        "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3";
    if (withNames == 1) s += ",ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU";
    if (m_hasCloud) s += ",CLOUD=:CLOUD";
    if (m_hasReadOnly) s += ",READ_ONLY=:READ_ONLY";
    return s;
}

// Derives the parameter list from the column list, so the two cannot drift apart when a column is
// added. A child row carries ROWNO as an additional key column.
std::string TDataSentakuListCtl::serverInsertColumns(bool child) const {
    std::string cols = child ? "GROUPID,DRIVELETTER,REC,ROWNO," : "GROUPID,DRIVELETTER,REC,";
    cols += "ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,"
            "VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
    if (m_hasCloud) cols += ",CLOUD";
    if (m_hasReadOnly) cols += ",READ_ONLY";
    std::string values, name;
    // The added comma flushes the last name: "REC,ROWNO" becomes ":REC,:ROWNO". Column names must
    // be written without spaces, because every character other than a comma goes into the
    // parameter name.
    for (char c : cols + ",") {
        if (c == ',') {
            values += (values.empty() ? ":" : ",:") + name;
            name.clear();
        } else {
            name += c;
        }
    }
    return "(" + cols + ") VALUES (" + values + ")";
}

// ---------------------------------------------------------------- loading and rebuilding

void TDataSentakuListCtl::ServerExecute(int mode, const std::string& root, int, bool descending,
                                        std::uint8_t sortKind) {
    if (ServerList != 1) return;
    // The old lists go before any database work, so a failed load does not leave the previous
    // share's rows on display.
    m_parents.clear();
    m_children.clear();
    const std::string letter = DriveLetterOf(root);
    db::TransactionGuard guard(tr());
    try {
        if (mode == 1) {
            // The children are deleted before their parents, so no child row is without its parent
            // between the two statements.
            for (const char* table : {"CHILD_SERVERDATALIST", "SERVERDATALIST"}) {
                db::Statement d(tr(), std::string("DELETE FROM ") + table +
                                          " WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)");
                d.setInt("GROUPID", SystemDef.GroupID).setString("DRIVELETTER", letter);
                d.execute();
            }
            // The deletion is finished before the folders are scanned; from here on only the lists
            // in memory are filled. Neither sortKind nor descending affects this mode.
            commitWrite(guard);
            for (const std::string& name : GetServerAreaFolders(root)) {
                TDataSentakuRec parent = freeAreaRow(JoinPath(root, name));
                int position = 0;
                for (const std::string& childName : GetServerAreaFolders(parent.PASNAME)) {
                    TDataSentakuRec c = freeAreaRow(JoinPath(parent.PASNAME, childName));
                    // Children are numbered from 1 within their parent, in the order the folders
                    // are listed.
                    c.ROWNO = ++position;
                    c.GASSAN = GassanChild;
                    // freeAreaRow computed the path before the row was marked as a child, so it is
                    // computed again now that GASSAN is set.
                    c.LOCALPATH = LocalPathOf(c, SystemDef.SysDir);
                    parent.CHILDLIST.push_back(c);
                    m_children.push_back(c);
                }
                parent.CHILDCNT = static_cast<std::int32_t>(parent.CHILDLIST.size());
                m_parents.push_back(std::move(parent));
            }
            return;
        }
        const std::string where = " FROM SERVERDATALIST WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)";
        // Appends to m_parents without clearing it, which lets two calls in a row build one list
        // out of two blocks.
        auto readParents = [&](const std::string& sql) {
            db::Statement q(tr(), sql);
            q.setString("DRIVELETTER", letter).setInt("GROUPID", SystemDef.GroupID);
            q.execute();
            // Rows are taken as they are fetched: no count first.
            while (q.fetch()) {
                TDataSentakuRec r;
                readRow(q, r);
                r.ROWNO = 0;
                m_parents.push_back(std::move(r));
            }
        };
        // These kinds sort by a data column, which means little for free areas, so they load in
        // two blocks. Any other kind sorts all rows together by path; only kind 5 then heeds
        // descending.
        const bool columnSort = sortKind == 2 || sortKind == 3 || sortKind == 4 || sortKind == 6 || sortKind == 7;
        if (columnSort) {
            std::string order;
            switch (sortKind) {
            case 2: order = descending ? "ORDER BY ENTTEXT DESC,PASNAME DESC" : "ORDER BY ENTTEXT,PASNAME"; break;
            case 3: order = descending ? "ORDER BY NENDO DESC,PASNAME DESC" : "ORDER BY NENDO,PASNAME"; break;
            case 4: order = descending ? "ORDER BY KISHU DESC,PASNAME DESC" : "ORDER BY KISHU,PASNAME"; break;
            case 6:
                order = descending ? "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC"
                                   : "ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC";
                break;
            default: order = descending ? "ORDER BY DATACODE DESC,REC DESC" : "ORDER BY DATACODE,REC"; break;
            }
            // Named rows come first in the chosen order. The free rows follow, sorted by path
            // upwards even when descending is set, so reversing the sort does not bring them to
            // the top.
            const std::string named = " AND (ENTTEXT<>'' AND ENTTEXT<>'" + std::string(FreeAreaName) + "' AND ENTTEXT<>'" +
                                      std::string(NewAreaName) + "') ";
            const std::string free = " AND (ENTTEXT='' OR ENTTEXT='" + std::string(FreeAreaName) + "' OR ENTTEXT='" +
                                     std::string(NewAreaName) + "') ORDER BY PASNAME";
            readParents(serverColumns("0 AS ROWNO") + where + named + order);
            readParents(serverColumns("0 AS ROWNO") + where + free);
        } else if (sortKind == 5) {
            readParents(serverColumns("0 AS ROWNO") + where + (descending ? " ORDER BY PASNAME DESC" : " ORDER BY PASNAME"));
        } else {
            readParents(serverColumns("0 AS ROWNO") + where + " ORDER BY PASNAME");
        }
        // The children are read after the parents because each is attached by searching m_parents.
        // Ordering by REC and PASNAME puts the children of one parent in path order.
        db::Statement c(tr(), serverColumns("ROWNO") +
                                  " FROM CHILD_SERVERDATALIST WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) "
                                  "ORDER BY REC,PASNAME");
        c.setInt("GROUPID", SystemDef.GroupID).setString("DRIVELETTER", letter);
        c.execute();
        while (c.fetch()) {
            TDataListRec child;
            readRow(c, child);
            m_children.push_back(child);
            // A child holds the REC of its parent, and the first match takes it. A child without a
            // matching parent is still kept in m_children.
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
        guard.rollback();
        reportCurrent("ServerExecute", kServerGetFailed);
    }
}

// ---------------------------------------------------------------- writing rows

bool TDataSentakuListCtl::UpdateServerDataListRecord(TDataListRec& row, int withNames, bool showErrors) {
    // A row that is not shared has no mirror, so there is nothing to do and the call counts as a
    // success.
    if (row.NETDRIVE == 0) return true;
    if (row.GASSAN == GassanChild) return UpdateServerDataListChildRecord(row, withNames, showErrors);
    const std::string letter = DriveLetterOf(row.PASNAME);
    db::TransactionGuard guard(tr());
    try {
        auto bindKey = [&](db::Statement& q) {
            q.setInt("GROUPID", SystemDef.GroupID).setString("DRIVELETTER", letter);
        };
        {
            // The mirror row is found by its path, and the REC passed in is overwritten: the
            // caller's number may come from the local list, which counts separately. If several
            // rows share the path, the last one fetched is used.
            db::Statement q(tr(), "SELECT REC FROM SERVERDATALIST WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) "
                                  "AND (PASNAME=:PASNAME)");
            bindKey(q);
            q.setString("PASNAME", row.PASNAME);
            q.execute();
            row.REC = 0;
            while (q.fetch()) row.REC = q.field(0).asInt();
        }
        // Without the folder, the row is neither updated nor inserted, but the steps below still
        // run.
        if (folderExists(row.PASNAME)) {
            if (row.REC != 0) {
                db::Statement u(tr(), "UPDATE SERVERDATALIST " + serverSetList(withNames) +
                                          " WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)");
                bindRowValues(u, row);
                bindKey(u);
                u.execute();
            } else {
                db::Statement m(tr(), "SELECT MAX(REC) AS RECMAX FROM SERVERDATALIST WHERE (GROUPID=:GROUPID) AND "
                                      "(DRIVELETTER=:DRIVELETTER)");
                bindKey(m);
                m.execute();
                // Records are numbered per group and drive letter. MAX over no rows yields NULL,
                // which counts as 0, so the first row gets 1; after a highest number of 7 the next
                // is 8. The new number is also handed back in the caller's row.
                row.REC = (m.fetch() && !m.field(0).isNull() ? m.field(0).asInt() : 0) + 1;
                m.close();
                db::Statement ins(tr(), "INSERT INTO SERVERDATALIST" + serverInsertColumns(false));
                bindRowValues(ins, row);
                bindKey(ins);
                ins.execute();
            }
        }
        // A row with a real name but neither a start nor an end date holds no data set. The test
        // also covers a row just written above and one whose folder is gone; REC 0 means there is
        // no stored row to delete.
        if (!isFreeName(row.ENTTEXT) && row.KISHU.isNull() && row.KIMATU.isNull() && row.REC != 0) {
            // A data set removed from its folder.
            db::Statement d(tr(), "DELETE FROM SERVERDATALIST WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)");
            bindKey(d);
            d.setInt("REC", row.REC);
            d.execute();
        }
        // Carries the lock state over to the local list by path, whether or not the mirror row was
        // written. A path not registered locally matches no row, which is no error.
        db::Statement l(tr(), "UPDATE DATALIST SET DATALOCK=:DATALOCK WHERE PASNAME=:PASNAME");
        l.setInt("DATALOCK", row.DATALOCK).setString("PASNAME", row.PASNAME);
        l.execute();
        commitWrite(guard);
        return true;
    } catch (...) {
        guard.rollback();
        // Rolling back first leaves the transaction settled before the caller sees the original
        // exception.
        if (!showErrors) throw;
        reportCurrent("UpdateServerDataListRecord", kServerUpdateFailed);
        return false;
    }
}

bool TDataSentakuListCtl::UpdateServerDataListChildRecord(TDataListRec& child, int withNames, bool showErrors) {
    if (child.NETDRIVE == 0) return true;
    const std::string letter = DriveLetterOf(child.PASNAME);
    db::TransactionGuard guard(tr());
    try {
        auto bindKey = [&](db::Statement& q) {
            q.setInt("GROUPID", SystemDef.GroupID).setString("DRIVELETTER", letter);
        };
        // Stays 0 when the path is not stored, which leads to the insert below.
        std::int32_t found = 0;
        {
            db::Statement q(tr(), "SELECT REC FROM CHILD_SERVERDATALIST WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) "
                                  "AND (PASNAME=:PASNAME)");
            bindKey(q);
            q.setString("PASNAME", child.PASNAME);
            q.execute();
            while (q.fetch()) found = q.field(0).asInt();
        }
        if (found > 0) {
            // REC is the parent's number and is shared by its children, so ROWNO has to single out
            // the row. The caller must supply the stored ROWNO, since only REC is looked up here.
            child.REC = found;
            db::Statement u(tr(), "UPDATE CHILD_SERVERDATALIST " + serverSetList(withNames) +
                                      " WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC) AND (ROWNO=:ROWNO)");
            bindRowValues(u, child);
            bindKey(u);
            u.execute();
        } else {
            // A new child takes its REC from the parent row, found through the folder above:
            // "S:\sv0002\sv0001" looks for "S:\sv0002". If the parent is not in the mirror, REC
            // becomes 0 and nothing is inserted, yet the lock below is still copied and the call
            // returns true.
            std::int32_t parentRec = 0;
            {
                db::Statement q(tr(), "SELECT REC FROM SERVERDATALIST WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) "
                                      "AND (PASNAME=:PASNAME)");
                bindKey(q);
                q.setString("PASNAME", parentPath(child.PASNAME));
                q.execute();
                while (q.fetch()) parentRec = q.field(0).asInt();
            }
            child.REC = parentRec;
            if (parentRec > 0) {
                db::Statement ins(tr(), "INSERT INTO CHILD_SERVERDATALIST" + serverInsertColumns(true));
                bindRowValues(ins, child);
                bindKey(ins);
                ins.execute();
            }
        }
        db::Statement l(tr(), "UPDATE CHILD_DATALIST SET DATALOCK=:DATALOCK WHERE PASNAME=:PASNAME");
        l.setInt("DATALOCK", child.DATALOCK).setString("PASNAME", child.PASNAME);
        l.execute();
        commitWrite(guard);
        return true;
    } catch (...) {
        guard.rollback();
        if (!showErrors) throw;
        reportCurrent("UpdateServerDataListChildRecord", kServerChildUpdateFailed);
        return false;
    }
}

bool TDataSentakuListCtl::DeleteServerDataListChildRecord(const TDataListRec& row, bool showErrors) {
    if (row.NETDRIVE == 0) return true;
    // The drive letter comes from the path, so a blank path cannot be keyed. This returns false
    // without a message, even with showErrors on.
    if (TrimZenSpace(row.PASNAME).empty()) return false;
    db::TransactionGuard guard(tr());
    try {
        // A child row removes only itself, by REC and ROWNO; a parent row removes all children
        // under its REC and stays in SERVERDATALIST. REC is used as passed, with no lookup by
        // path, so it must be the mirror's number. Finding nothing to delete still returns true.
        const bool child = row.GASSAN == GassanChild;
        db::Statement d(tr(), std::string("DELETE FROM CHILD_SERVERDATALIST WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER "
                                          "AND REC=:REC") +
                                  (child ? " AND ROWNO=:ROWNO" : ""));
        d.setInt("GROUPID", SystemDef.GroupID).setString("DRIVELETTER", DriveLetterOf(row.PASNAME)).setInt("REC", row.REC);
        if (child) d.setInt("ROWNO", row.ROWNO);
        d.execute();
        commitWrite(guard);
        return true;
    } catch (...) {
        guard.rollback();
        if (!showErrors) throw;
        reportCurrent("DeleteServerDataListChildRecord", kServerChildDeleteFailed);
        return false;
    }
}

// ---------------------------------------------------------------- names and folders

std::string TDataSentakuListCtl::GetNewServerFolderName(const std::string& root, int offset) {
    // Pads the number to four digits, so 7 gives "sv0007".
    auto name = [](int n) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "sv%.4d", n);
        return std::string(buf);
    };
    db::TransactionGuard guard(tr());
    try {
        const std::string prefix = JoinPath(root, "sv");
        // The numeric maximum of "sv" and four digits: a text maximum would rank "sv0009x" or
        // "svabc" above "sv0010".
        db::Statement q(tr(), "SELECT PASNAME FROM SERVERDATALIST WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) "
                              "AND (PASNAME STARTING WITH :PREFIX)");
        q.setInt("GROUPID", SystemDef.GroupID).setString("DRIVELETTER", DriveLetterOf(root)).setString("PREFIX", prefix);
        q.execute();
        int highest = 0;
        while (q.fetch()) {
            // The match on the prefix, which ends in "v", guarantees that the stripped path is at
            // least as long as the prefix, so substr cannot throw.
            const std::string rest = StripTrailingSeparator(q.field(0).asString()).substr(prefix.size());
            // The length and digit tests come before stoi, which therefore sees at most 9999 and
            // can neither throw nor overflow. Deeper paths such as "sv0001\x" are dropped by the
            // same test.
            if (rest.size() == 4 && std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isdigit(c); }))
                highest = std::max(highest, std::stoi(rest));
        }
        q.close();
        guard.commit();
        // With "sv0012" as the highest, offset 1 gives "sv0013" and offset 2 gives "sv0014".
        // Nothing is reserved: until a row with the new name is stored, the same offset gives the
        // same name again.
        return name(highest + offset);
    } catch (...) {
        guard.rollback();
        return "sv0001";
    }
}

// Used by the rebuild for the root and again for each area, so backup folders are left out at both
// levels.
std::vector<std::string> TDataSentakuListCtl::GetServerAreaFolders(const std::string& root) {
    std::vector<std::string> names = GetDataSubFolders(root, true);
    names.erase(std::remove_if(names.begin(), names.end(), isBackupFolder), names.end());
    return names;
}

std::vector<std::string> TDataSentakuListCtl::GetRowSubFolders(const TDataListRec& row) {
    return GetDataSubFolders(row.PASNAME, false);
}

std::vector<std::string> TDataSentakuListCtl::GetLocalSubFolders(const TDataListRec& row) {
    return GetDataSubFolders(row.LOCALPATH, false);
}

// An empty result covers a blank path, an unregistered one and a database error alike; no message
// is shown.
std::string TDataSentakuListCtl::GetServerLocalPath(const std::string& path, std::uint8_t gassan) {
    if (TrimZenSpace(path).empty()) return {};
    // A child is registered through its parent, so its parent's folder is looked up, while the
    // full child path is still used to build the result.
    const std::string lookup = gassan == GassanChild ? parentPath(path) : path;
    std::int32_t rec = 0;
    db::TransactionGuard guard(tr());
    try {
        db::Statement q(tr(), "SELECT REC FROM " + m_listTable + " WHERE (PASNAME=:PASNAME) ORDER BY REC");
        q.setString("PASNAME", lookup);
        q.execute();
        // Ordering by REC makes the lowest record number win when a path is registered more than
        // once.
        if (q.fetch()) rec = q.field(0).asInt();
        q.close();
        guard.commit();
    } catch (...) {
        guard.rollback();
        return {};
    }
    if (rec == 0) return {};
    // LocalPathOf works from a record, so a temporary one is filled with the path, the number
    // found, the shared mark and the kind of row before the call. Nothing of it is stored.
    TDataListRec r;
    InitDataListRecord(r, path);
    r.REC = rec;
    r.NETDRIVE = 1;
    r.GASSAN = gassan;
    return LocalPathOf(r, SystemDef.SysDir);
}
