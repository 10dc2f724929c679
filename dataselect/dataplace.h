#pragma once
// Data places: folders under which company data sets are kept, each with its own block of rows
// in the data list. Place 0 is the system data folder (DATALIST); places 1 to 99 are further
// folders listed in DATALIST_EX. The table DATAPLACEMAN always holds 100 rows; a place is in use
// while it has a name. Changes are stored at once, in DM->IBTransactionDEF (started and
// committed here unless the caller's is active).
#include <cstdint>
#include <string>
#include <vector>

struct TDataPlaceRec {
    std::int32_t REC = 0;       // place number 0 .. 99
    std::int32_t State = 0;     // 0 unchanged, 1 named, 2 renamed or moved, 9 deleted
    std::int32_t ORDERKBN = 0;  // display position from 1
    std::string PATH;           // the place's folder
    std::string NAME;           // empty: not in use
    std::string RESERVE;        // always empty
};
using TDataPlaceList = std::vector<TDataPlaceRec>;

inline constexpr std::int32_t DataPlaceCount = 100;

class TDataPlaceStore {
public:
    TDataPlaceList Places;  // the list loaded last

    // Creates the 100 rows when the table is empty, then loads every place or only the named
    // ones in display order. False after an error (the list holds what was read).
    bool Load(bool namedOnly);
    // Stores every entry with a change state above 0 and clears the states. Errors roll back
    // what was started here and are passed on.
    void StoreChanges();

    // The names of the list, each followed by "\r".
    std::string GetPlaceNames() const;
    std::int32_t GetPlaceRec(int index) const;          // -1 outside the list
    std::string GetPlacePathByIndex(int index) const;   // empty outside the list
    int IndexOfPlace(std::int32_t rec) const;           // -1 when none
    std::string GetPlacePath(std::int32_t rec) const;   // empty when none

    // The folder of a place may be created only when it is one safe component below the data
    // root (the folder above the system data folder).
    static bool IsPlaceFolderAllowed(const std::string& folder);
    // The name of place 0 for a system folder: the folder itself when it fits the name column,
    // else "標準の場所".
    static std::string StandardPlaceName(const std::string& sysDir);
};
