#pragma once
// Search conditions of the data lists: one row of KENSAKUJYOKEN per operator and list type (0 the
// data list, 1 the shared-data list) with the conditions that narrow the list and its sort, the
// test of a row against them, and the data kinds the search offers.
#include "dataselect/datalistrec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace db { class Transaction; }

struct TDataKensakuRec {
    std::int32_t OPCODE = 0;     // operator key
    std::int32_t LISTTYPE = 0;   // 0 data list, 1 shared-data list
    std::int32_t JYOKENUSE = 0;  // 1: the conditions apply every time the list opens
    std::int32_t DATATYPE = 0;   // data kind (0 none; -13 kinds 1 and 3)
    std::int32_t CODETYPE = 0;   // code kind (0 none)
    std::string DATACODE;        // prefix of the data code
    std::string DATANAME;        // text contained in the data name
    std::int32_t TANTO = 0;      // person in charge (0 none)
    std::string DATAVER;         // "major.minor" (empty none)
    std::string RESERVE_TEXT1;   // not stored
    std::int32_t VERMODE = 0;    // not stored: 0 equal major and minor, 1 equal major, 2 at least
    std::string SEIHINNAME;      // display name of the chosen version
    std::int32_t SORTCOL = 0;    // sort column as a grid column number (0 none)
    std::int32_t SORTTYPE = 0;   // 0 ascending, 1 descending
    std::string RESERVE_TEXT2;
    std::string RESERVE_TEXT3;

    bool operator==(const TDataKensakuRec&) const = default;
};

// The stored SORTCOL and the grid column: 1..5 are the columns 3..7, 6 is column 1, anything
// else no sort column (0).
std::int32_t GridColumnOfStoredSort(std::int32_t stored);
std::int32_t StoredSortOfGridColumn(std::int32_t column);

// The data kinds offered by the search, each with the pair (DATATYPE, CODETYPE) it stands for;
// "選択なし" (0, 0) first. Without the medical kinds when optionBlind is set.
struct TDataKindChoice {
    std::string name;
    std::int32_t dataType;
    std::int32_t codeType;
};
std::vector<TDataKindChoice> DataKindChoices(bool optionBlind);
// The entry of a record's pair: DATATYPE 1 and 3 whatever the code kind, the pairs (2, 1) to
// (2, 4), anything else 0.
int IndexOfDataKind(const std::vector<TDataKindChoice>& choices, std::int32_t dataType, std::int32_t codeType);

// A row passes every condition of the record (an empty or zero condition always passes).
bool PassesConditions(const TDataKensakuRec& conditions, const TDataListRec& row);

// The KENSAKUJYOKEN rows of the signed-on operator, in a transaction of their own on the system
// database (read committed, record versions, no wait). Errors are reported under
// "TDataListKensakuBox.<operation>".
class TDataKensakuStore {
public:
    TDataKensakuStore();
    ~TDataKensakuStore();

    std::int32_t ListType = 0;

    // OPCODE the signed-on operator's key, LISTTYPE this list type, everything else 0 or empty.
    void InitRecord(TDataKensakuRec& rec) const;
    // Reads the row (creating it from a cleared record when missing); false after an error.
    bool SelectRecord(TDataKensakuRec& rec);
    // 1 on success, 0 on failure.
    int UpdateRecord(const TDataKensakuRec& rec);
    int UpdateRecordSortField(const TDataKensakuRec& rec);

private:
    db::Transaction& transaction();
    std::unique_ptr<db::Transaction> m_transaction;
};
