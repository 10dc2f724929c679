#pragma once
// TGassanDataCtl: the split-input data sets of a merged data set. A child lives in a sub-folder
// of its parent ("001", "002", ... or the branch code when the parent manages branches), is a copy
// of the parent's company database emptied of the parent's own bookkeeping (audit marks,
// balances, journals and their numbering) and marked as kind 10, and is a CHILD_DATALIST row under
// the parent's REC. The controller works on local data folders (stand-alone connection) only.
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/datainfo.h"

#include <cstdint>
#include <string>
#include <vector>

struct TGassanDataRec {
    std::int32_t REC = 0;
    std::int32_t Reserved = 0;
    std::string Folder;
    std::int32_t BranchFlag = 0;  // the parent's SITEN
    std::int32_t Count = 0;       // 基本設定/合算データ数
};

struct TGassanChildDataRec {
    std::int32_t REC = 0;
    std::int32_t ROWNO = 0;
    std::string Code;    // branch or facility code; empty for numbered children
    std::string Folder;
};
using TGassanChildDataArray = std::vector<TGassanChildDataRec>;

class TGassanDataCtl {
public:
    TGassanDataCtl();

    void SetDataFolder(const std::string& folder);
    void SetParentRec(std::int32_t rec);
    // Loads the parent and its children when flag is set (stand-alone only).
    void Load(int flag);
    // Makes one child in a new sub-folder; an empty code numbers it. True when made; a failed
    // child leaves no folder and no list row.
    bool AddChild(const std::string& code);
    // Records the parent's kind and child count (0 for the kinds 0 and 10) in its database.
    void WriteGassanInfo(int kind, int count);
    // Empties the new child's database in one transaction; an error rolls it back and passes on.
    void AccDataSyokika();

    int IndexOfFolder(const std::string& folder) const;
    std::int32_t NextChildNo() const;
    // The highest numeric sub-folder name of folder plus step as "%.3d"; empty for a missing
    // folder. Throws "作成できるフォルダ名は[999]までです。" beyond 999.
    static std::string NextFolderNo(const std::string& folder, int step);
    // Removes the staging folders of adds (".add-" and the folder name) in folder that no running
    // add holds: an add killed before its move leaves a whole copy of the data set there. An add
    // holds its staging folder (a lock on the folder) from its making to its move.
    static void RemoveAbandonedAdds(const std::string& folder);

    const TGassanDataRec& Parent() const { return m_parent; }
    const TGassanChildDataArray& Children() const { return m_children; }
    bool Loaded() const { return m_loaded; }
    // The data-list row of the child made last.
    const TDataListRec& LastChildRow() const { return m_childRow; }

private:
    std::string m_folder;
    std::int32_t m_rec = 0;
    bool m_loaded = false;
    std::int32_t m_netDrive = 0;
    std::string m_sharePath;
    TGassanDataRec m_parent;
    TGassanChildDataArray m_children;
    std::string m_childFolder, m_childCode;
    TDataListRec m_childRow;
    dataselect::TDataInfomationRec m_childInfo;
    TDataSentakuListCtl m_list;
    dataselect::TDataInfomation m_info;
};
