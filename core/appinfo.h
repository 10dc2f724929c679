#pragma once
// The application information file "AppInfo.ini" beside the program: which edition this program
// belongs to, where its folders and files lie and under which registry keys its family of
// programs is installed. The start-up reads it once into AppInfo (LoadAppInfo) and copies the
// values the shared code uses into the shared constants (ApplyAppInfo).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

struct TAppInfoRec {
    struct ApplicationSection {
        std::string OEM;       // edition; "VeltrusData" names the partner edition
        std::string Since;     // years of issue
        std::string RegKey;    // registry key of the product family
        std::string Ovu;       // data-storage service name
        std::string OvuAlias;  // its short alias
        int VerMajorDiff = 0;
        int VerMinorDiff = 0;
        int VerRevDiff = 0;
        std::string VerTest;
        int OptionBlind = 0;    // 1 hides the medical kinds
        int SuitochoBlind = 0;  // cash-book switch
        std::string WebTesmirunServer;
        std::string MorlikaServer;
    } Application;
    struct CompanySection {  // the supplier
        std::string Name, ZipCode, Addr, TEL, FAX, Mail, URL;
    } Company;
    struct ZaimuSection {  // the accounting program
        std::string AppName;  // names the application settings file
        std::string AppTitle;
        std::string AppTitle_CL;
        std::string RegKey;
        std::string HomeDir;
        std::string ShareDir;
        std::string ServerDir;
        std::string ServerTempDir;
        std::string DataDefFile;
        std::string DataFile;
        std::string DataBackupFile;
        std::string DataInitFile;  // pattern of the initial backup files, one %d
        std::string DataIniFile;
        int DataListCnt = 120;
    } Zaimu;
    struct EChoboSection {  // the electronic-books program
        std::string AppTitle, DataDir, WriteDirFmt;
    } EChobo;
    struct TesmiranSection {  // the management-analysis program
        std::string AppTitle, RegKey, HomeDir;
    } Tesmiran;
    struct SuitochoSection {  // the cash-book program
        std::string AppTitle, RegKey, DataDir, DataBackupFile;
    } Suitocho;
    struct MenuSection {  // menu captions of the data communication
        std::string DataCon, DataCon01, DataCon02, DataCon03, DataConOvu01, DataConOvu02;
    } Menu;
};

// The values of the application information file for the life of the process.
extern TAppInfoRec AppInfo;

// The five initial backup files: DataInitFile with 11, 21, 22, 23 and 31. Set by ApplyAppInfo.
extern std::array<std::string, 5> InitBackupFiles;

// Reads "AppInfo.ini" in the folder of executablePath: 1 read; 0 no file (record untouched);
// -1 OEM missing (record filled with the built-in defaults); -10 any error while reading.
int LoadAppInfo(const std::filesystem::path& executablePath, TAppInfoRec& info);

// The built-in values of the record (they take effect only when OEM is missing, and the
// program then stops).
TAppInfoRec DefaultAppInfo();

// 1 for the partner edition (OEM exactly "VeltrusData"), else 0: the start-up's OemType.
int OemTypeOf(const TAppInfoRec& info);

class AppInfoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The initial backup file names from a DataInitFile pattern. The pattern takes one integer
// through a single "%d" ("%%" stands for "%"); a pattern with any other conversion or more than
// one "%d" throws AppInfoError. A pattern without "%d" gives the pattern itself five times.
std::array<std::string, 5> MakeInitBackupFiles(const std::string& pattern);

// The shared constants that the start-up overwrites from AppInfo, ready to be assigned.
struct TAppInfoConstants {
    std::string SupplierName, SupplierURL;  // [Company] Name, URL
    std::string SinceText;                  // [Application] Since
    std::string ZaimuAppName;               // [Zaimu] AppName: AppShortName of the shared constants
    std::string HomeDir, ShareDir, ServerDir, ServerTempDir;
    std::string DataDefFile, DataFile, DataBackupFile, DataIniFile;
    std::array<std::string, 5> InitBackupFiles;
    std::string EChoboDataDir;
    std::string TesmiranHomeDir;
    std::string SuitochoDataDir, SuitochoBackupFile;
    bool OptionBlind = false;  // [Application] OptionBlind is 1
    int DataListCnt = 120;
    // Only for the partner edition (colour values $00BBGGRR); the defaults stay otherwise.
    std::optional<std::uint32_t> DefClientColor2, DefTotalColor, DefActiveColor;
};

// The constants for a record and its edition. Throws AppInfoError for a DataInitFile pattern
// that MakeInitBackupFiles refuses.
TAppInfoConstants AppInfoConstantsOf(const TAppInfoRec& info, int oemType);

// The assignment of TAppInfoConstants to the shared constants (AppShortName, HomeDir, ShareDir,
// ServerDir, ServerTempDir, DataDefFile, DataFile, DataBackupFile, DataIniFile, SuitochoDataDir,
// DefClientColor2, DefTotalColor, DefActiveColor, and the texts the shared records keep for
// other applications). The module that owns those constants installs it at start.
using AppInfoConstantsWriter = std::function<void(const TAppInfoConstants&)>;
void SetAppInfoConstantsWriter(AppInfoConstantsWriter writer);

// Copies AppInfo into InitBackupFiles and, through the installed writer, into the shared
// constants; the edition is OemTypeOf(AppInfo). Throws AppInfoError for a bad DataInitFile
// pattern (nothing is assigned then) and std::logic_error when no writer is installed.
void ApplyAppInfo();
