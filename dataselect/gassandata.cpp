/*
 * Reads the children of a merged data set and adds new ones. Load takes the parent's settings and
 * fills the child list. AddChild copies the parent's database into a staging folder, lets
 * AccDataSyokika empty the copy, renames the folder into place and stores the list row. AddChild
 * relies on what Load left in m_parent, m_netDrive, m_sharePath and AccInf, so Load has to come
 * first after a change of folder or parent. WriteGassanInfo puts the merge kind and count into the
 * parent's own settings.
 */
#include "dataselect/gassandata.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/fileutil.h"
#include "core/regvalue.h"
#include "core/settingstables.h"
#include "core/shellfileops.h"
#include "core/accrecord.h"
#include "dataselect/cutpoint.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/servershare.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <stdexcept>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A sub-folder name read as a number; -1 when it is not all digits.
int folderNumber(const std::string& name) {
    // Six digits at most keep std::stoi within range. "007" gives 7, "12a" gives -1.
    if (name.empty() || name.size() > 6) return -1;
    for (char c : name)
        if (c < '0' || c > '9') return -1;
    return std::stoi(name);
}

// Lists staging folders too, unlike GetDataSubFolders; RemoveAbandonedAdds needs them.
std::vector<std::string> subFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The leading full stop makes folderNumber give -1, so Load and NextFolderNo pass over a staging
// folder.
constexpr const char* kAddStagingPrefix = ".add-";

// A lock on a staging folder of an add: held by the add that made the folder until it has moved
// it into place; the kernel lets it go when that process ends in any way.
class StagingHold {
public:
    StagingHold() = default;
    ~StagingHold() { release(); }
    // Not copyable: two holders of one descriptor would both close it.
    StagingHold(const StagingHold&) = delete;
    StagingHold& operator=(const StagingHold&) = delete;
    // Takes the folder when no running add holds it and it is still the folder at path. On a
    // file system without locks an add goes on unlocked (its cleaners remove nothing there, since
    // they cannot lock either): only a lock that was had, never its absence, lets a folder go.
    bool take(const std::string& path, bool toRemove) {
        release();
        // O_NOFOLLOW refuses a link in place of the folder, and O_CLOEXEC keeps a program started
        // meanwhile from inheriting the descriptor and with it the lock.
        m_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) return false;
        const bool locked = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
        // EWOULDBLOCK means that another holder has the lock; other errors are taken as a file
        // system without locks.
        const bool unlockable = !locked && errno != EWOULDBLOCK;
        struct stat held {}, now {};
        // Between open and flock a cleaner may have removed the folder and another add made a new
        // one of the same name. Comparing device and inode shows whether the lock is on the folder
        // now at path.
        if ((locked || (unlockable && !toRemove)) && ::fstat(m_fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            return true;
        release();
        return false;
    }
    void release() {
        // Closing the descriptor also gives up the lock.
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

std::string threeDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.3d", n);
    return buf;
}

// Run in this order by AccDataSyokika. The null entry is a place for the text of kakozanStatement,
// not an end mark.
const char* const kBalances[] = {
    "UPDATE KAMOKU_SZ SET KAISIZAN=0,\n"
    "HAIBUN01=0,HAIBUN02=0,HAIBUN03=0,HAIBUN04=0,HAIBUN05=0,HAIBUN06=0,\n"
    "HAIBUN07=0,HAIBUN08=0,HAIBUN09=0,HAIBUN10=0,HAIBUN11=0,HAIBUN12=0,\n"
    "HAIBUN13=0,HAIBUN14=0,HAIBUN15=0,HAIBUN16=0,KAKOZAN=0,KISHU_KOMI=0,KISHU_NUKI=0",
    "UPDATE KAMOKU_MS SET KAR_NUK=0,KAR_TAX=0,KAS_NUK=0,KAS_TAX=0,\n"
    "BYOSAN=0,BYOSOKU=0,RYOSAN=0,KAR_IKKATSU=0,KAS_IKKATSU=0",
    nullptr,  // KAKOZAN, built below
    "UPDATE KAMOKU_TAX SET KAR=0,KAS=0",
    "UPDATE SISETUMST SET SIWAKECOUNT=0",
};

std::string kakozanStatement() {
    std::string s = "UPDATE KAKOZAN SET KISHU=0,\n";
    for (int i = 1; i <= 16; ++i) {
        const std::string n = std::to_string(i);
        // Each group ends with a comma, so TRIGGER_SWITCH=1 must follow the loop to close the SET
        // list.
        s += "KOMIZAN_" + n + "=0,NUKIZAN_" + n + "=0,IKKATSU_" + n + "=0,HAIBUN_" + n + "=0,";
        if (i % 2 == 0 || i == 16) s += "\n";
    }
    return s + "TRIGGER_SWITCH=1";
}

}  // namespace

TGassanDataCtl::TGassanDataCtl() { m_info.ConnectKind = 0; }

void TGassanDataCtl::SetDataFolder(const std::string& folder) {
    const std::string f = StripTrailingSeparator(folder);
    // Compared without the trailing separator, so "/a/b/" after "/a/b" is no change and what was
    // loaded stays valid.
    if (f == m_folder) return;
    m_folder = f;
    m_loaded = false;
}

void TGassanDataCtl::SetParentRec(std::int32_t rec) {
    if (rec == m_rec) return;
    m_rec = rec;
    m_loaded = false;
}

void TGassanDataCtl::Load(int flag) {
    // Follows the flag, not the outcome of the reading; a flag of 0 just clears the mark.
    m_loaded = flag != 0;
    if (!m_loaded || m_folder.empty() || ConnectMode != 0) return;
    m_list.ConnectKind = 0;
    m_info.ConnectKind = 0;
    TDataSentakuRec parentRow;
    m_list.InitDataListRecord(parentRow, m_folder);
    const std::int32_t rec = m_list.GetRecOfPath(m_folder);
    // The number under which the list knows the folder goes before the one set by SetParentRec.
    parentRow.REC = rec != 0 ? rec : m_rec;
    m_list.GetDataListRecord(0, parentRow, true);
    m_netDrive = parentRow.NETDRIVE;
    // For a shared data set the registered server path is kept apart from m_folder: AddChild works
    // on files in m_folder but registers the child below this path.
    m_sharePath = m_netDrive == 1 ? parentRow.PASNAME : std::string();
    m_parent = TGassanDataRec{};
    m_parent.REC = m_rec;
    m_parent.Folder = m_folder;
    m_children.clear();

    // Remembered so that a connection the caller already had stays open at the end.
    const bool wasConnected = DM->IBDatabaseDAT.isConnected();
    if (!DM->fnAccDatConnected(SystemDef.HostName, m_folder, false)) return;
    DM->fnGetAccInfo();
    TRegValue kind, count;
    funcGetAccReg("基本設定", "合算データ区分", "整数", kind, "0");
    // For kinds 1 and 2 the folders on disk decide which children exist and the list only supplies
    // row numbers; for other kinds the children come from the list rows.
    if (kind.asInt() == 1 || kind.asInt() == 2) {
        m_parent.BranchFlag = AccInf.SITEN;
        funcGetAccReg("基本設定", "合算データ数", "整数", count, "0");
        m_parent.Count = count.asInt();
        const bool medical = TDM::CheckIryouHoujin(AccInf.DATATYPE, AccInf.CODETYPE);
        for (const std::string& name : subFolderNames(m_folder)) {
            int n = folderNumber(name);
            // folderNumber gives 0 for "00" and -1 for names that are not numbers. Both are
            // skipped, except exactly "00" when CheckIryouHoujin holds.
            if (name == "00" && medical) n = 0;
            else if (n <= 0) continue;
            TGassanChildDataRec c;
            c.REC = m_rec;
            // A provisional number by position, replaced below when a list row matches the folder.
            c.ROWNO = static_cast<std::int32_t>(m_children.size()) + 1;
            // The folder name is built from the number, with at least two digits under a branch
            // flag and three without: 7 gives "07" or "007".
            if (m_parent.BranchFlag != 0) {
                char code[16];
                std::snprintf(code, sizeof code, "%.2d", n);
                c.Code = code;
                c.Folder = JoinPath(m_folder, code);
            } else {
                c.Folder = JoinPath(m_folder, threeDigits(n));
            }
            m_children.push_back(std::move(c));
        }
        m_list.GetDataListChildRecord(parentRow, true);
        // Both paths are compared because the registered path of a shared child is on the server,
        // while c.Folder is local.
        for (const TDataListRec& row : parentRow.CHILDLIST)
            for (TGassanChildDataRec& c : m_children)
                if (c.Folder == StripTrailingSeparator(row.PASNAME) || c.Folder == StripTrailingSeparator(row.LOCALPATH)) c.ROWNO = row.ROWNO;
    } else {
        m_list.GetDataListChildRecord(parentRow, true);
        for (const TDataListRec& row : parentRow.CHILDLIST) m_children.push_back({row.REC, row.ROWNO, "", row.LOCALPATH});
    }
    if (!wasConnected) DM->fnAccDatDisconnected(m_folder, true, false);
}

int TGassanDataCtl::IndexOfFolder(const std::string& folder) const {
    const std::string f = StripTrailingSeparator(folder);
    for (std::size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].Folder == f) return static_cast<int>(i);
    return -1;
}

// One above the highest number, so gaps are not refilled: rows 1, 2 and 5 give 6. An empty list
// gives 0.
std::int32_t TGassanDataCtl::NextChildNo() const {
    std::int32_t high = -1;
    for (const TGassanChildDataRec& c : m_children) high = std::max(high, c.ROWNO);
    return high < 0 ? 0 : high + 1;
}

std::string TGassanDataCtl::NextFolderNo(const std::string& folder, int step) {
    std::error_code ec;
    // AddChild takes the empty text as a failure.
    if (!fs::is_directory(folder, ec)) return {};
    int high = 0;
    for (const std::string& name : subFolderNames(folder)) high = std::max(high, std::max(0, folderNumber(name)));
    // With "001" and "004" present, step 1 gives "005"; with "999" present it gives 1000, which no
    // longer fits three digits.
    if (high + step >= 1000) throw std::runtime_error("作成できるフォルダ名は[999]までです。");
    return threeDigits(high + step);
}

bool TGassanDataCtl::AddChild(const std::string& code) {
    std::string name;
    // With a branch flag the code is the folder name and is also kept in m_childCode, by which
    // AccDataSyokika chooses the rows that stay. Without one, an empty code takes the next free
    // number.
    if (m_parent.BranchFlag != 0) {
        name = code;
        m_childCode = code;
    } else {
        name = code.empty() ? NextFolderNo(m_folder, 1) : code;
        m_childCode.clear();
    }
    if (name.empty()) return false;
    const std::string target = JoinPath(m_folder, name);
    std::error_code ec;
    if (fs::exists(target, ec)) {
        // An existing folder is no new child: it is someone's data.
        return false;
    }
    // The child is made in a staging folder and moved into its place whole: an add cut short
    // leaves nothing that passes for a split data set (a staging folder that no running add
    // holds goes; one that is held is another add's, and this one stops).
    const std::string staging = JoinPath(m_folder, kAddStagingPrefix + name);
    RemoveAbandonedAdds(m_folder);
    // symlink_status does not follow links, so a dangling link of this name also counts as
    // present.
    if (fs::exists(fs::symlink_status(staging, ec))) return false;
    platform::makeDataFolder(staging, ec);
    StagingHold hold;
    if (ec || !hold.take(staging, false)) return false;
    // FileCopy and AccDataSyokika work on m_childFolder, which names the staging folder until the
    // rename.
    m_childFolder = staging;
    auto removeChild = [&] {
        // AccDataSyokika can throw with the copy still connected, so the database is let go before
        // its folder is deleted.
        if (DM->IBDatabaseDAT.isConnected()) DM->fnAccDatDisconnected(m_childFolder, false, false);
        ShFileOpDelete(m_childFolder, 3, false, true);
        m_childFolder.clear();
        m_childCode.clear();
    };
    if (!FileCopy(JoinPath(m_folder, DataFile), JoinPath(m_childFolder, DataFile))) {
        removeChild();
        return false;
    }
    dataselect::CutPoint("split.copied");
    try {
        AccDataSyokika();
    } catch (...) {
        removeChild();
        return false;
    }
    dataselect::CutPoint("split.made");
    // AccDataSyokika has disconnected the copy by now. Staging folder and target share a parent,
    // so the rename makes the child appear whole under its final name.
    fs::rename(staging, target, ec);
    if (ec) {
        removeChild();
        return false;
    }
    m_childFolder = target;
    hold.release();
    dataselect::CutPoint("split.moved");
    int at = IndexOfFolder(m_childFolder);
    if (at < 0) {
        m_children.push_back({});
        at = static_cast<int>(m_children.size()) - 1;
        m_children[at].ROWNO = 0;
    }
    TGassanChildDataRec& entry = m_children[at];
    // Its own number is set to 0 first so that only the others count: beside rows 1 and 3 the new
    // child gets 4, and with no others it gets 1.
    entry.ROWNO = 0;
    entry.ROWNO = NextChildNo();
    if (entry.ROWNO == 0) entry.ROWNO = 1;
    entry.REC = m_rec;
    entry.Code = m_childCode;
    entry.Folder = m_childFolder;

    TDataListRec row;
    if (m_netDrive == 1) {
        m_list.InitDataListRecord(row, JoinPath(StripTrailingSeparator(m_sharePath), name));
        row.NETDRIVE = m_netDrive;
        row.KYOYULOCK = 1;
    } else {
        m_list.InitDataListRecord(row, m_childFolder);
    }
    row.REC = m_rec;
    row.ROWNO = entry.ROWNO;
    row.GASSAN = GassanChild;
    m_list.SetDataListRecordFromInfo(m_childInfo, row);
    // Set again so that the row is stored as a child whatever the call above put into GASSAN.
    row.GASSAN = GassanChild;
    const bool listed = m_list.UpdateDataListChildRecord(row, 0, true);
    m_childRow = row;
    m_childFolder.clear();
    m_childCode.clear();
    if (!listed) {
        // A child without its list row would be a folder nobody sees: it goes again.
        ShFileOpDelete(JoinPath(m_folder, name), 3, false, true);
        m_children.erase(m_children.begin() + at);
        return false;
    }
    return true;
}

void TGassanDataCtl::RemoveAbandonedAdds(const std::string& folder) {
    std::error_code ec;
    if (folder.empty()) return;
    for (const std::string& name : subFolderNames(folder)) {
        // Other staging folders, such as ".old-" ones, are not touched here.
        if (name.rfind(kAddStagingPrefix, 0) != 0) continue;
        const std::string staging = JoinPath(folder, name);
        StagingHold hold;
        // Held while it goes: an add that starts meanwhile finds it taken and makes its own.
        if (hold.take(staging, true)) fs::remove_all(staging, ec);
    }
}

// Turns the copy in m_childFolder into an empty child: balances and journal rows go, generators
// start again from 0 and the settings mark it as a child. It throws on failure, and on success it
// leaves m_childInfo filled for AddChild.
void TGassanDataCtl::AccDataSyokika() {
    if (m_childFolder.empty()) return;
    if (!DM->fnAccDatConnected(SystemDef.HostName, m_childFolder, true))
        throw std::runtime_error("分散入力用データの初期化に失敗しました。");
    db::Transaction& tr = DM->IBTransactionDAT;
    db::TransactionGuard guard(tr);
    auto run = [&](const std::string& sql, const std::function<void(db::Statement&)>& bind = {}) {
        db::Statement q(tr, sql);
        if (bind) bind(q);
        q.execute();
    };
    try {
        run("UPDATE ACCDEF1\nSET KANSA_FIXDATE=:KANSA_FIXDATE,KANSA_DATE=:KANSA_DATE,KANSA_LOCK=:KANSA_LOCK\nWHERE REC=1",
            [](db::Statement& q) { q.setDate("KANSA_FIXDATE", Date()).setDate("KANSA_DATE", Date()).setInt("KANSA_LOCK", 0); });
        // The null entry is replaced by the KAKOZAN statement.
        for (const char* s : kBalances) run(s ? std::string(s) : kakozanStatement());
        for (const char* s : {"DELETE FROM SIWAKE", "DELETE FROM KAKOSIWAKE1", "DELETE FROM KAKOSIWAKE2", "DELETE FROM KS_SISAN",
                              "SET GENERATOR SIWAKE_REC_GEN TO 0"})
            run(s);
        // One generator for each two-digit number, SIWAKE00_GEN to SIWAKE99_GEN.
        for (int i = 0; i <= 99; ++i) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "SET GENERATOR SIWAKE%.2d_GEN TO 0", i);
            run(buf);
        }
        run("SET GENERATOR KSSISAN_GEN TO 0");
        // Kind 10 is the value of GassanChild; a child has no parts, hence the count of 0.
        funcPutAccReg("基本設定", "合算データ区分", "整数", TRegValue(std::int32_t{10}));
        funcPutAccReg("基本設定", "合算データ数", "整数", TRegValue(std::int32_t{0}));
        // AccInf describes the parent (Load), whose copy the child is.
        if (TDM::CheckIryouHoujin(AccInf.DATATYPE, AccInf.CODETYPE)) {
            // Keeps the row with the blank code and the one of this child's own code.
            run("DELETE FROM SISETUMST\nWHERE (SCODE NOT IN (:SCODE1, :SCODE2))",
                [&](db::Statement& q) { q.setString("SCODE1", " ").setString("SCODE2", m_childCode); });
            if (m_childCode == "00") {
                // The keys are collected and the query closed before the deletes, so that these do
                // not change the rows being read.
                std::vector<std::array<std::string, 3>> keys;
                {
                    // Picks the key combinations that have a single row. One with rows for ' ' and
                    // '01' is kept; one with just the ' ' row loses it below. If the single row
                    // has another code, the delete matches nothing.
                    db::Statement q(tr, "SELECT ' ' AS SCODE,KCODE,HCODE,BCODE FROM KAMOKU_SZ\nGROUP BY KCODE,HCODE,BCODE\nHAVING COUNT(SCODE)=1");
                    q.execute();
                    while (q.fetch())
                        keys.push_back({q.field("KCODE").asString(), q.field("HCODE").asString(), q.field("BCODE").asString()});
                }
                for (const auto& k : keys)
                    run("DELETE FROM KAMOKU_SZ\nWHERE SCODE=:SCODE AND KCODE=:KCODE AND HCODE=:HCODE AND BCODE=:BCODE",
                        [&](db::Statement& q) { q.setString("SCODE", " ").setString("KCODE", k[0]).setString("HCODE", k[1]).setString("BCODE", k[2]); });
            }
        }
        guard.commit();
    } catch (const db::Error& e) {
        // Nothing of a half-emptied child stays: the whole initialisation goes back.
        guard.rollback();
        HandleDbError(e, "TGassanDataCtl.AccDataSyokika", "分散入力用データの初期化に失敗しました。");
        throw;
    } catch (const std::exception& e) {
        guard.rollback();
        // The message is shown here because AddChild turns the exception into a plain false.
        ShowDetailMsg("分散入力用データの初期化に失敗しました。", e.what(), ui::MsgKind::Error);
        throw;
    }
    m_info.ConnectKind = 0;
    dataselect::TDataInfomation::ClearDataInfoRec(m_childInfo);
    // Read while the copy is still connected; AddChild builds the list row from it after the
    // disconnect.
    m_info.GetDataInfoRec(m_childInfo);
    DM->fnAccDatDisconnected(m_childFolder, true, false);
}

void TGassanDataCtl::WriteGassanInfo(int kind, int count) {
    if (m_folder.empty()) return;
    if (!DM->fnAccDatConnected(SystemDef.HostName, m_folder, false)) return;
    // Kinds 0 and 10 have no parts, so the count given is overridden.
    if (kind == 0 || kind == 10) count = 0;
    try {
        funcPutAccReg("基本設定", "合算データ区分", "整数", TRegValue(static_cast<std::int32_t>(kind)));
        funcPutAccReg("基本設定", "合算データ数", "整数", TRegValue(static_cast<std::int32_t>(count)));
    } catch (...) {
        // The disconnect call is made on failure as on success, and also when the caller was
        // already connected, unlike in Load.
        DM->fnAccDatDisconnected(m_folder, true, true);
        throw;
    }
    DM->fnAccDatDisconnected(m_folder, true, true);
}
