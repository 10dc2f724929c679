#pragma once
// The logic behind the shared-data selection screen (TServerSentakuBox): the drives that carry
// the product's share folder, the list of a drive's data areas (stored in the system database,
// rebuilt from the folders on request), the state test of an area, and the area operations:
// copying one area's data set onto another, adding an empty area and deleting an area's data.
// Nothing here shows a window of its own; messages go through the shared message road.
#include "dataselect/TDataSentakuListCtl.h"
#include "dataselect/datainfo.h"
#include "dataselect/datakensaku.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ServerDrive {
    char letter = 0;
    std::string display;  // "Z: (/mnt/fileserver)"
    std::string root;     // the drive's folder
};

class TServerAreaList {
public:
    TServerAreaList();

    static constexpr int MaxAreas = 2000;

    TDataSentakuListCtl ListCtl;            // ServerList 1
    dataselect::TDataInfomation Info;
    dataselect::TDataInfomationRec LastInfo;  // the information of the last folder tested
    std::string DriveLetter;
    std::string ShareRoot;                  // <drive>/<ShareDir>; empty without a drive
    TDataSentakuRecArray Rows;
    TDataSentakuRecDispArray Shown;
    TDataKensakuRec Conditions;

    // The copy in progress.
    bool CopyPending = false;
    std::string CopyFolder;
    TDataListRec CopyRow;
    int CopyIndex = -1;
    std::string CopyName;
    // A cloud-share copy source is taken from its newest cloud copy: the screen receives it into a
    // folder of its own from the source's local working folder and checks its area, answering
    // that folder (empty: not received). Without it such a source is not taken.
    std::function<std::string(const std::string& localFolder)> ReceiveCloudSource;
    std::string CopyCloudFolder;

    // The mapped drives whose root holds the share folder ShareDir.
    static std::vector<ServerDrive> FindDrives();
    // Takes the drive (letter as given, root from the map); empty letter clears both.
    void SetDrive(const std::string& letter);

    // Loads the drive's rows (rebuild 1 walks the area folders first) and filters them.
    // sortKey as for ServerExecute.
    void Load(int rebuild, bool descending, std::uint8_t sortKey);
    void Filter();

    // The state test: without DataFile 1 (with warn: the warning and 0); otherwise the folder's
    // STATUS, shown in the box "選択データの状態" when show is set and it is neither 1 nor 10.
    int StateTest(const std::string& folder, bool warn, bool show);
    // A row from the information of its folder (LastInfo); an empty area row.
    void RowFromInfo(TDataListRec& row) const;
    static void EmptyAreaRow(TDataListRec& row);
    // Stores the row: an area with DataFile as it is, otherwise as an empty area row with its
    // name; then DATALISTNAME, UPDATE_LOCK and READ_ONLY go into the area's settings file.
    bool WriteBackRow(TDataListRec& row);
    // Share status of a data folder: true when it changed.
    bool SetShareState(const std::string& folder, int state);
    // 2 when the folder's share status is 2, else 1.
    int ShareStateOf(const std::string& folder);

    // ---- Area operations (each reports its own failures) ----
    // 1 taken as copy source, 0 not.
    int TakeCopySource(int index);
    void CancelCopy();
    // Pastes the pending copy onto the row; true when it was copied.
    bool Paste(int index);
    // The comparison check before a paste: 1 go on, 0 stop.
    int CompareCheck(const std::string& operation, const std::string& source, const std::string& target);
    // Checks and creates the area named (typed by the operator): the new folder, or empty after a
    // warning.
    std::string AddArea(const std::string& typed);
    // Deletes the area's folder after the agreement; true when it was deleted.
    bool DeleteArea(int index);

    // An area name typed by an operator: [0-9A-Za-z_-], at most 10 characters.
    static bool IsValidAreaName(const std::string& name);
    std::string NewAreaName();

private:
    void setStatus(const std::string& folder, int status);
};
