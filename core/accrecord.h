#pragma once
// The records, constant tables and process-wide variables that the whole system shares, and the
// process's fixed date and time formats. Nothing here touches a database or a file.
//
// Writers of the variables: SystemDef the start-up, the logon, the data module and the
// data-selection screen; AccInf the company-settings load; AppType and OemType the start-up;
// ConnectMode the start-up, the logon and the data-selection screen; FatalDbErrorShown the
// database error reporter. Everyone else only reads them.
#include "core/accinf.h"
#include "core/systemdef.h"
#include "platform/date.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// ---- Process-wide variables (all start as 0 or empty) ----

extern TSystemDef SystemDef;
extern TACCINF AccInf;
// Application of the product family: 0 accounting (this system), 1 e-books, 2 management
// analysis, 3 cash book.
extern std::uint8_t AppType;
// 0 stand-alone, 1 client/server, 2 terminal service.
extern std::uint8_t ConnectMode;
// 0 own edition, 1 partner edition (2 is tested by shared code as a further partner edition).
extern std::uint8_t OemType;
extern bool FatalDbErrorShown;
// Data version text of the error logs; not set in this system.
extern std::string DataVerText;

// ---- Constants ----

inline constexpr std::array<std::string_view, 4> TerminalServiceNames{"", "GO-Global", "RDS", "XenDesktop"};
inline constexpr std::array<std::string_view, 13> FKeyLabels{
    "ESC:", "F1:", "F2:", "F3:", "F4:", "F5:", "F6:", "F7:", "F8:", "F9:", "F10:", "F11:", "F12:"};
inline constexpr std::array<std::string_view, 4> SortMarks{"▲", "▼", "⊿", "▼"};
inline constexpr std::array<std::string_view, 4> PrintFontNames{"ＭＳ 明朝", "ＭＳ ゴシック", "ＭＳ Ｐ明朝", "ＭＳ Ｐゴシック"};
inline constexpr std::array<std::string_view, 6> DataKindNames{
    "法人", "個人(一般)", "個人(不動産)", "医療法人", "個人(クリニック)", "個人(農業)"};
inline constexpr std::array<std::string_view, 3> SitenRootNames{"法人全体", "総体", "法人全体"};
inline constexpr std::array<std::string_view, 5> IryouJigyoNames{
    "法人全体", "病院・診療所", "老人保健施設", "指定訪問看護", "その他の事業"};
// Code length of the individual-cost code for the company setting KobetuGenkaKeta 0-3.
inline constexpr std::array<std::int32_t, 4> KobetuGenkaKetaTable{3, 4, 5, 6};

// A set of connection modes (values of ConnectMode).
struct TConnectModes {
    std::uint8_t bits = 0;
    constexpr bool contains(int mode) const { return mode >= 0 && mode < 8 && ((bits >> mode) & 1) != 0; }
};
inline constexpr TConnectModes AllConnectModes{0b111};     // {0, 1, 2}
inline constexpr TConnectModes ServerConnectModes{0b110};  // {1, 2}

// Colours ($00BBGGRR).
inline constexpr std::int32_t DefColHeaderColor = 0xDBDBDB;
inline constexpr std::int32_t DefColHeaderGradColor1 = 0xFFFFFF;
inline constexpr std::int32_t DefColHeaderGradColor2 = 0xDBDBDB;
inline constexpr std::int32_t DefClientColor = 0xFFFFFF;
inline constexpr std::int32_t DefClientColor1 = 0xFFFFFF;

// Never replaced: the backup file name of a company database.
inline constexpr std::string_view AccBackupFile = "vqacc.fbk";

// Values that the start-up replaces from the application information file; the defaults below
// hold until then. Folder names are joined with "/" by their users.
extern std::string AppShortName;     // the product's short name; names the application settings file
extern std::string HomeDir;          // maker's and product's folder below the common data folder
extern std::string WorkDirName;      // work folder below the temporary folder
extern std::string ShareDir;         // product share folder name
extern std::string ServerDir;        // data folder below the server share
extern std::string ServerTempDir;    // temporary folder below the server share
extern std::string DataDefFile;      // "vqaccdef.fdb"
extern std::string DataFile;         // "vqacc.fdb"
extern std::string DataBackupFile;   // "vqacc.fbk"
extern std::string DataIniFile;      // "vqacc.ini"
extern std::string SuitochoDataDir;  // "cb_data"
extern std::int32_t DefClientColor2;  // $E1F0FF; $F2FFEE in a partner edition
extern std::int32_t DefTotalColor;    // $8EC7FF; $D6FFC8 in a partner edition
extern std::int32_t DefActiveColor;   // $246BFF; $8000 in a partner edition

// ---- Resetting (tests) ----

// Puts every process-wide variable back to its start value: the ones above, those that other
// modules register below, and the names held with platform::acquireNamedLockForProcess.
void resetProcessState();
// Adds a module's own reset to resetProcessState (call it once, e.g. from a static initialiser).
void registerProcessStateReset(void (*reset)());

// ---- Date and time formats ----

// The process's own formats; every date and time text that the system formats or parses without
// an explicit format follows them, whatever the computer's regional settings.
struct TFormatSettings {
    char DateSeparator;
    char TimeSeparator;
    std::string_view ShortDateFormat;
    std::string_view LongDateFormat;
    std::string_view ShortTimeFormat;
    std::string_view LongTimeFormat;
};
inline constexpr TFormatSettings FormatSettings{'/', ':', "yyyy/MM/dd", "yyyy年MM月dd日", "hh:mm", "hh:mm:ss"};

// "2024/04/01" (short date format).
std::string DateToStr(const Date& d);
// "2024年04月01日" (long date format).
std::string DateToLongStr(const Date& d);
// "09:05:07" (long time format) and "09:05" (short time format).
std::string TimeToStr(const Date& d);
std::string TimeToShortStr(const Date& d);
// Short date and long time, "2024/04/01 09:05:07"; the date alone when the time is midnight.
std::string DateTimeToStr(const Date& d);
// Reads "yyyy/m/d" (four-digit year; one- or two-digit month and day; blanks around it allowed).
// nullopt for anything else or a day that does not exist.
std::optional<Date> StrToDate(std::string_view s);
// Reads a date, optionally followed by a blank and "h:m" or "h:m:s".
std::optional<Date> StrToDateTime(std::string_view s);
