#pragma once
// TDataSentakuListCtl: the one class through which the data list of the system database is read
// and written (DATALIST, DATALIST_EX and CHILD_DATALIST; the shared-server mirror only where a
// local operation must keep it in step).
//
// Every operation works in DM->IBTransactionDEF: it starts the transaction when it is inactive
// and commits it at its end; finding it active, it leaves it open (inserts, updates and deletes
// then commit with retaining, so that the caller's transaction goes on). On an error it rolls
// back only a transaction it started. Errors are reported (HandleDbError with the source
// "TDataSentakuListCtl.<operation>", other errors with ShowDetailMsg) or, where an operation takes
// showErrors and it is off, passed on to the caller.
//
//   TDataSentakuListCtl ctl;
//   ctl.ConnectKind = ConnectMode;
//   ctl.SetDataPlace(SystemDef.ServerDataPlace);
//   TDataListRec row;
//   ctl.InitDataListRecord(row, SystemDef.DataDir);
//   ctl.GetDataListRecord(1, row, true);
//   ctl.UpdateDataListRecord(row, 0, true);
#include "dataselect/datainfo.h"
#include "dataselect/datalistrec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {
class Statement;
class TransactionGuard;
}  // namespace db

class TDataSentakuListCtl {
public:
    TDataSentakuListCtl();

    // The writes made while a batch lives share one transaction of the system database (the
    // operations commit nothing of it, not even with retaining): they land together at commit(),
    // or not at all when the batch ends without (an error, a kill before it).
    class Batch {
    public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        void commit();

    private:
        std::unique_ptr<db::TransactionGuard> m_guard;
        bool m_open = true;
    };
    static bool InBatch();

    std::uint8_t ConnectKind = 0;  // the creator copies ConnectMode into it
    std::uint8_t ServerList = 0;   // 1: serves the shared-server list; the local operations do nothing
    std::uint8_t ListFilter = 0;   // 0 all rows, 1 rows with a data name, 2 rows without one
    std::int32_t NendoFilter = 0;  // fiscal year; 0 none
    std::string ShougouFilter;     // company name; empty none

    std::int32_t DataPlace() const { return m_dataPlace; }
    const std::string& ListTable() const { return m_listTable; }
    bool HasCloud() const { return m_hasCloud; }
    bool HasReadOnly() const { return m_hasReadOnly; }

    // The list as last loaded by Execute: the parent rows (each with its children) and every
    // child row of the group.
    const TDataSentakuRecArray& ParentRows() const { return m_parents; }
    const TDataListArray& ChildRows() const { return m_children; }

    // Place 0 selects DATALIST; a place above 0 selects DATALIST_EX limited to that place, in
    // connection kinds 1 and 2 only (stand-alone mode always works on place 0).
    void SetDataPlace(std::int32_t placeNo);

    // Loads the list. excludeTaken 1 leaves out the rows taken to this computer (stand-alone
    // only); sortKind: 0 the caller's order clause, 1 record number, 2 name, 3 fiscal year,
    // 4 fiscal-year start, 5 path, 6 version, 7 data code (2 to 7 list the named rows first).
    void Execute(int excludeTaken, std::uint8_t sortKind, const std::string& order, bool descending);

    // A reset row for a data path.
    void InitDataListRecord(TDataListRec& row, const std::string& path) const;
    // Fills a row from a data set's information, keeping REC, ROWNO, NETDRIVE, PASNAME,
    // KYOYULOCK and GASSAN (children always GASSAN 10).
    void SetDataListRecordFromInfo(const dataselect::TDataInfomationRec& info, TDataListRec& row) const;

    std::int32_t GetRecOfPath(const std::string& path);
    bool ConvLocalPathToSharePath(const std::string& path, std::string& registered, std::int32_t& kyoyulock,
                                  std::int32_t& netdrive);
    bool GetLocalPathToData(const std::string& path, TDataListRec& row);
    // mode 0 by REC (and ROWNO for a child), 1 by path; the row's GASSAN chooses the table.
    void GetDataListRecord(int mode, TDataListRec& row, bool showErrors);
    // Whether the last GetDataListRecord found a row.
    bool LastFound() const { return m_lastFound; }
    bool InsertDataListRecord(TDataListRec& row, bool showErrors);
    bool UpdateDataListRecord(const TDataListRec& row, int withNames, bool showErrors);
    bool DeleteDataListRecord(const TDataListRec& row, bool showErrors);
    void RenumberDataList();
    void GetDataListChildRecord(TDataSentakuRec& parent, bool showErrors);
    bool UpdateDataListChildRecord(const TDataListRec& child, int flag, bool showErrors);
    // The child rows of a parent row, or the one child row of a child (GASSAN 10), go from
    // CHILD_DATALIST (and from the shared list for a shared row) in every connection kind.
    bool DeleteDataListChildRecord(const TDataListRec& row, bool showErrors);
    std::int32_t GetDataFolderName(std::int32_t offset);
    bool IsDataPathToroku(const std::string& path);
    static void NumberChildNames(TDataSentakuRec& parent);
    static void RemoveChild(TDataSentakuRec& parent, int index);
    // 1 registered (row and children filled), 0 not (a reset row).
    int GetDataListRecordByFolder(const std::string& folder, TDataSentakuRec& row);
    std::int32_t FindRecByPasname(const std::string& path);

    static std::string GetDataStatusName(int status) { return ::GetDataStatusName(status); }

    // ---- The mirror of a shared server's data areas (ServerList 1; TDataSentakuListCtlServer.cpp) ----
    // mode 0 loads the stored rows of the root's drive, 1 deletes them and lists the area folders
    // as free rows (nothing inserted); sortKind as for Execute (5 the folder).
    void ServerExecute(int mode, const std::string& root, int unused, bool descending, std::uint8_t sortKind);
    bool UpdateServerDataListRecord(TDataListRec& row, int withNames, bool showErrors);
    bool UpdateServerDataListChildRecord(TDataListRec& child, int withNames, bool showErrors);
    bool DeleteServerDataListChildRecord(const TDataListRec& row, bool showErrors);
    // The next free area name "sv%.4d" of the root: the highest stored "sv" + four digits plus
    // offset; "sv0001" on any error.
    std::string GetNewServerFolderName(const std::string& root, int offset);
    // Names of the root's sub-folders, without the backup folders.
    static std::vector<std::string> GetServerAreaFolders(const std::string& root);
    static std::vector<std::string> GetRowSubFolders(const TDataListRec& row);
    static std::vector<std::string> GetLocalSubFolders(const TDataListRec& row);
    // The local working folder of the shared data set registered at path; empty when none.
    std::string GetServerLocalPath(const std::string& path, std::uint8_t gassan);
    // The drive letter a shared path is keyed by (the drive map's letter of the folder).
    static std::string DriveLetterOf(const std::string& root);

    // ---- Taking a shared data set out and putting it back (kyoyudata.cpp) ----
    // 1 taken out, -1 damaged or in use, 0 not possible.
    int GetKyoyuData(TDataSentakuRec& row, int silent);
    // 1 put back, -1 in use, 0 not possible.
    int PutKyoyuData(TDataSentakuRec& row, int silent);

    // The record and folder parts of a data path: the first and second components after a "DATA"
    // or "CB_DATA" folder (any letter case); empty when absent.
    static void SplitDataPath(const std::string& path, std::string& placePart, std::string& folderPart);

private:
    std::string columns(const char* rowNo) const;
    std::string placeCondition() const;
    void bindPlace(db::Statement& q) const;
    void readRow(db::Statement& q, TDataListRec& row) const;
    void bindRowValues(db::Statement& q, const TDataListRec& row) const;
    std::string setList() const;
    std::string serverColumns(const char* rowNo) const;
    std::string serverSetList(int withNames) const;
    std::string serverInsertColumns(bool child) const;

    std::int32_t m_dataPlace = 0;
    std::string m_listTable = "DATALIST";
    bool m_hasCloud = false;
    bool m_hasReadOnly = false;
    bool m_lastFound = false;
    TDataSentakuRecArray m_parents;
    TDataListArray m_children;
};

