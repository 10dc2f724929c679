#pragma once
// The rows of the data list: the catalogue of company data sets that the system database keeps
// per operator group (tables DATALIST and DATALIST_EX for the rows, CHILD_DATALIST for the parts
// of a merged data set, SERVERDATALIST and CHILD_SERVERDATALIST for the mirror of a server's
// shared-data area), the rule that names a row's local working folder, the free rows and the
// names of the data-set states. Everything here is plain data and pure functions.
//
// Paths are this computer's ("/" separates); where the product family joins paths with a
// backslash this code joins them with "/". Paths read from a table are kept as stored.
#include "platform/date.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One row of the data list. Fields named in capitals mirror the table column of the same name.
struct TDataListRec {
    std::int32_t REC = 0;        // record number; for the standard data folder also the folder name "%.4d"
    std::int32_t ROWNO = 0;      // 0 a parent row; 1, 2, ... a child row
    std::int32_t GROUPID = 0;    // always the current group of SystemDef
    std::string DATACODE;        // data code (10 ASCII characters in the tables)
    std::string ENTTEXT;         // data name; "空き領域" / "新しい領域" on a free row
    std::string SHOUGOU;         // company name
    std::int32_t NENDO = 0;      // fiscal-year number
    std::string KIKAN;           // period text "start ～ end"
    Date KISHU;                  // first day of the fiscal year
    Date KIMATU;                 // last day of the fiscal year
    std::int32_t NETDRIVE = 0;   // 1: the registered path is in a server's shared-data area
    std::string PASNAME;         // the registered data path
    std::string LOCALPATH;       // the local working folder (LocalPathOf)
    std::int32_t DATATYPE = 0;
    std::int32_t CODETYPE = 0;
    std::int32_t DATALOCK = 0;   // operator code (without the group) holding the data lock; 0 free
    std::int32_t KYOYULOCK = 0;  // 1 while this operator holds the shared data set taken out
    std::int32_t TANTOU = 0;     // person in charge
    std::int32_t VER_MAJOR = 0;
    std::int32_t VER_MINOR1 = 0;
    std::int32_t VER_MINOR2 = 0;
    std::string VER_TEXT;
    std::int32_t UPDATE_LOCK = 0;  // 1: the data update (version upgrade) is forbidden
    std::uint8_t GASSAN = 0;       // 0 ordinary; 1, 2 a merged parent; 10 a child row
    std::string DISPNAME;          // name shown in lists ("%.2d " + ENTTEXT on numbered children)
    std::uint8_t DATA_STATUS = 0;  // 0 sound, 1 damaged
    std::string YOBI1;
    std::string YOBI2;
    std::string YOBI3;
    std::int32_t RESERVE_NO = 0;   // always 0
    std::string RESERVE_TEXT;      // always empty
    std::uint8_t CLOUD = 0;        // 1: the company uses the cloud-share line
    std::int32_t READ_ONLY = 0;    // read-only flag of the data set

    bool operator==(const TDataListRec&) const = default;
};

using TDataListArray = std::vector<TDataListRec>;

// A parent row with its child rows.
struct TDataSentakuRec : TDataListRec {
    std::int32_t CHILDCNT = 0;
    TDataListArray CHILDLIST;  // in the order read

    bool operator==(const TDataSentakuRec&) const = default;
};

using TDataSentakuRecArray = std::vector<TDataSentakuRec>;
// Indexes into a TDataSentakuRecArray: the rows shown, in display order.
using TDataSentakuRecDispArray = std::vector<std::int32_t>;

// The merge kinds of GASSAN.
inline constexpr std::uint8_t GassanNone = 0;
inline constexpr std::uint8_t GassanMerged = 1;
inline constexpr std::uint8_t GassanMergedBranch = 2;
inline constexpr std::uint8_t GassanChild = 10;

inline bool isParentKind(int gassan) { return gassan == 0 || gassan == 1 || gassan == 2; }

// The names of a free row.
inline constexpr std::string_view FreeAreaName = "空き領域";
inline constexpr std::string_view NewAreaName = "新しい領域";
// A name that stands for no data set: empty, "空き領域" or "新しい領域".
bool isFreeName(std::string_view enttext);

// The display name of a data-set state (STATUS of the data folder's settings file).
std::string GetDataStatusName(int status);

// The data-set states.
namespace datastatus {
inline constexpr int NoInfo = 0, Free = 1, InUse = 2, Locked = 3, Saving = 4, Restoring = 5, Copying = 6,
                     Pasting = 7, Deleting = 8, Creating = 9, Damaged = 10;
}

// The local working folder of a row: PASNAME without a trailing separator; for a row in a
// server's shared-data area (NETDRIVE 1, PASNAME not empty) the folder "%.4d" of REC below the
// system folder sysDir, and for a child row the last component of PASNAME below that.
std::string LocalPathOf(const TDataListRec& row, const std::string& sysDir);

// The list table of a data path, for services that start from a path: a path that holds
// "/DATA/" (upper-cased; the standard data folder) is in DATALIST, any other in DATALIST_EX.
std::string ListTableOfPath(std::string_view path);

// Path helpers in this system's form.
std::string StripTrailingSeparator(std::string_view path);
std::string LastPathComponent(std::string_view path);
// The folder and the name of a data set below it: folder + "/" + name.
std::string JoinPath(std::string_view folder, std::string_view name);

// A text cut to what a VARCHAR(20) CHARACTER SET SJIS_0208 column holds: 20 characters and at
// most 40 bytes of Shift_JIS, at a character boundary.
std::string CutToNameColumn(std::string_view text);
// A text cut to n characters and 2n bytes of Shift_JIS (VARCHAR(n) SJIS_0208).
std::string CutToSjisColumn(std::string_view text, std::size_t characters);

// The period text of a row: "start ～ end" of the two dates; a date of day 0 is left blank
// (both: an empty text).
std::string PeriodTextOf(const Date& kishu, const Date& kimatu);
