/*
 * Keeps the DATAPLACEMAN table in step with an in-memory list, Places. Load fills the list, the
 * caller changes entries and their State in it, and StoreChanges writes those whose State is above
 * 0 and sets the states back. Both work in DM->IBTransactionDEF under a guard. The lookups read
 * the list alone, so they answer from the last Load.
 */
#include "dataselect/dataplace.h"

#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "dataselect/datalistrec.h"
#include "dataselect/folderrules.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"

#include <cstdio>
#include <filesystem>

// The path is compared with its own cut form: one over 20 characters or 40 bytes of Shift_JIS
// comes back changed, and the fixed name is used instead of a truncated path.
std::string TDataPlaceStore::StandardPlaceName(const std::string& sysDir) {
    return CutToNameColumn(sysDir) == sysDir ? sysDir : std::string("標準の場所");
}

bool TDataPlaceStore::IsPlaceFolderAllowed(const std::string& folder) {
    // The separator goes first because parent_path() of "/srv/DATA/" is "/srv/DATA", not the
    // "/srv" wanted as root.
    const std::string root = std::filesystem::path(StripTrailingSeparator(SystemDef.SysDir)).parent_path().string();
    return IsSafeFolderName(LastPathComponent(folder)) && ResolvesBelow(root, folder);
}

bool TDataPlaceStore::Load(bool namedOnly) {
    Places.clear();
    db::TransactionGuard guard(DM->IBTransactionDEF);
    try {
        db::Statement q(DM->IBTransactionDEF, "SELECT COUNT(REC) AS RECCNT FROM DATAPLACEMAN");
        q.execute();
        const bool empty = !q.fetch() || q.field(0).asInt64() == 0;
        q.close();
        if (empty) {
            // Filling and reading share one transaction. Rows left by a half-done filling would
            // make the count non-zero, and the next Load would not add the rest.
            q.setSql("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH) VALUES(:REC,:ORDERKBN,:NAME,:PATH)");
            for (int i = 0; i < DataPlaceCount; ++i) {
                char suffix[8];
                std::snprintf(suffix, sizeof suffix, "%.2d", i);
                q.setInt("REC", i).setInt("ORDERKBN", i + 1);
                q.setString("NAME", i == 0 ? StandardPlaceName(SystemDef.SysDir) : std::string());
                // No separator is put in: with a SysDir of "/srv/DATA", row 7 gets "/srv/DATA07",
                // a sibling of the system folder.
                q.setString("PATH", i == 0 ? SystemDef.SysDir : SystemDef.SysDir + suffix);
                q.execute();
            }
        }
        // REC settles the order of places that have the same ORDERKBN.
        q.setSql(std::string("SELECT REC,ORDERKBN,NAME,PATH FROM DATAPLACEMAN") + (namedOnly ? " WHERE NAME<>''" : "") +
                 " ORDER BY ORDERKBN,REC");
        q.execute();
        while (q.fetch()) {
            TDataPlaceRec r;
            r.REC = q.field("REC").asInt();
            r.ORDERKBN = q.field("ORDERKBN").asInt();
            r.NAME = q.field("NAME").asString();
            r.PATH = q.field("PATH").asString();
            Places.push_back(std::move(r));
        }
        guard.commit();
        return true;
    } catch (const std::exception&) {
        guard.rollback();
        return false;
    }
}

void TDataPlaceStore::StoreChanges() {
    db::TransactionGuard guard(DM->IBTransactionDEF);
    db::Statement u(DM->IBTransactionDEF, "UPDATE DATAPLACEMAN SET ORDERKBN=:ORDERKBN,NAME=:NAME WHERE REC=:REC");
    for (const TDataPlaceRec& p : Places) {
        if (p.State <= 0) continue;
        u.setInt("ORDERKBN", p.ORDERKBN).setString("NAME", CutToNameColumn(p.NAME)).setInt("REC", p.REC);
        u.execute();
        if (p.State == 1) {
            // A selectable procedure runs on as its rows are fetched, so the empty loop below
            // matters: stopping early could leave part of its work undone.
            db::Statement s(DM->IBTransactionDEF, "SELECT REC FROM SP_DATALIST_INSERT(:REC,:PATH,:MAXCNT)");
            s.setInt("REC", p.REC).setString("PATH", p.PATH).setInt("MAXCNT", AppInfo.Zaimu.DataListCnt);
            s.execute();
            while (s.fetch()) {
            }
        } else if (p.State == 9) {
            // Only the data rows of the place go. Its row in DATAPLACEMAN stays with the name
            // stored above, so the caller must have emptied NAME for the place to count as unused.
            db::Statement d(DM->IBTransactionDEF, "DELETE FROM DATALIST_EX WHERE DATAPLACEREC=:REC");
            d.setInt("REC", p.REC);
            d.execute();
        }
    }
    guard.commit();
    // Cleared after the commit: when a statement throws, the states stay set and the changes can
    // be stored again.
    for (TDataPlaceRec& p : Places) p.State = 0;
}

std::string TDataPlaceStore::GetPlaceNames() const {
    std::string s;
    for (const TDataPlaceRec& p : Places) s += p.NAME + "\r";
    return s;
}

std::int32_t TDataPlaceStore::GetPlaceRec(int index) const {
    return index >= 0 && index < static_cast<int>(Places.size()) ? Places[index].REC : -1;
}

std::string TDataPlaceStore::GetPlacePathByIndex(int index) const {
    return index >= 0 && index < static_cast<int>(Places.size()) ? Places[index].PATH : std::string();
}

// Searches by place number, since display order and the namedOnly filter make an entry's position
// differ from its REC.
int TDataPlaceStore::IndexOfPlace(std::int32_t rec) const {
    for (std::size_t i = 0; i < Places.size(); ++i)
        if (Places[i].REC == rec) return static_cast<int>(i);
    return -1;
}

std::string TDataPlaceStore::GetPlacePath(std::int32_t rec) const {
    const int i = IndexOfPlace(rec);
    return i >= 0 ? Places[i].PATH : std::string();
}
