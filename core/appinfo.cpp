/*
 * Reads the product's settings from AppInfo.ini beside the executable and turns them into the
 * constants that the rest of the system uses. LoadAppInfo fills a record, AppInfoConstantsOf
 * converts it, and ApplyAppInfo passes the result to an installed writer, so this code does not
 * assign the shared constants itself. The order matters: the writer must be installed and AppInfo
 * filled before ApplyAppInfo runs. The initial backup file names are expanded from a pattern and
 * kept in InitBackupFiles.
 */
#include "core/appinfo.h"

#include "platform/inifile.h"

#include <climits>

TAppInfoRec AppInfo;
std::array<std::string, 5> InitBackupFiles;

namespace {

// Function-local so that the slot is constructed on first use, even when a writer is installed
// from another file's static initialiser.
AppInfoConstantsWriter& writerSlot() {
    static AppInfoConstantsWriter writer;
    return writer;
}

// Integers are stored as text; a missing, non-numeric or out-of-range value gives the default.
int readInt(const platform::IniFile& ini, const char* section, const char* key, int def) {
    long long v = ini.readInteger(section, key, def);
    // The range is tested before narrowing: 3000000000 gives def, not a wrapped negative number.
    return v < INT_MIN || v > INT_MAX ? def : static_cast<int>(v);
}

// Red goes in the lowest byte, the $00BBGGRR layout of the shared colours: rgb(238, 255, 242) is
// 0xF2FFEE. Each argument must be 0 to 255, or it spills into the next component.
constexpr std::uint32_t rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

}  // namespace

// Stands in for a file whose OEM entry is empty. The data file names and "cb_data" repeat the
// start values in core/accrecord.cpp, so change them together. OEM is not set here, so OemTypeOf
// gives 0 for this record.
TAppInfoRec DefaultAppInfo() {
    TAppInfoRec r;
    r.Zaimu.AppTitle = "ゼルマー財務";
    r.Zaimu.DataDefFile = "vqaccdef.fdb";
    r.Zaimu.DataFile = "vqacc.fdb";
    r.Zaimu.DataBackupFile = "vqacc.fbk";
    r.Zaimu.DataIniFile = "vqacc.ini";
    r.Zaimu.DataListCnt = 120;
    r.Suitocho.DataDir = "cb_data";
    return r;
}

// Returns 1 when the file was read, 0 when it is not found, -1 when OEM is empty and the defaults
// were stored, and -10 when reading threw. With 0 and -10 the caller's info keeps its previous
// content.
int LoadAppInfo(const std::filesystem::path& executablePath, TAppInfoRec& info) {
    const std::filesystem::path file = executablePath.parent_path() / "AppInfo.ini";
    std::error_code ec;
    // The error_code overload does not throw for a path that cannot be examined; it returns false,
    // so that case also ends as 0.
    if (!std::filesystem::exists(file, ec)) return 0;
    try {
        platform::IniFile ini(file);
        // Values are collected in a local record and moved to info only at the end, so an
        // exception halfway cannot leave info partly filled.
        TAppInfoRec r;
        r.Application.OEM = ini.readString("Application", "OEM");
        // OEM decides whether the file counts as filled in. Once it is present, DefaultAppInfo
        // plays no part: the other text entries are taken as readString returns them, without
        // merging in the defaults.
        if (r.Application.OEM.empty()) {
            info = DefaultAppInfo();
            return -1;
        }
        auto str = [&](const char* section, const char* key) { return ini.readString(section, key); };
        auto& a = r.Application;
        a.Since = str("Application", "Since");
        a.RegKey = str("Application", "RegKey");
        a.Ovu = str("Application", "Ovu");
        a.OvuAlias = str("Application", "OvuAlias");
        a.VerMajorDiff = readInt(ini, "Application", "VerMajorDiff", 0);
        a.VerMinorDiff = readInt(ini, "Application", "VerMinorDiff", 0);
        a.VerRevDiff = readInt(ini, "Application", "VerRevDiff", 0);
        a.VerTest = str("Application", "VerTest");
        a.OptionBlind = readInt(ini, "Application", "OptionBlind", 0);
        a.SuitochoBlind = readInt(ini, "Application", "SuitochoBlind", 0);
        a.WebTesmirunServer = str("Application", "WebTesmirunServer");
        a.MorlikaServer = str("Application", "MorlikaServer");

        auto& c = r.Company;
        c.Name = str("Company", "Name");
        c.ZipCode = str("Company", "ZipCode");
        c.Addr = str("Company", "Addr");
        c.TEL = str("Company", "TEL");
        c.FAX = str("Company", "FAX");
        c.Mail = str("Company", "Mail");
        c.URL = str("Company", "URL");

        auto& z = r.Zaimu;
        z.AppName = str("Zaimu", "AppName");
        z.AppTitle = str("Zaimu", "AppTitle");
        z.AppTitle_CL = str("Zaimu", "AppTitle_CL");
        z.RegKey = str("Zaimu", "RegKey");
        z.HomeDir = str("Zaimu", "HomeDir");
        z.ShareDir = str("Zaimu", "ShareDir");
        z.ServerDir = str("Zaimu", "ServerDir");
        z.ServerTempDir = str("Zaimu", "ServerTempDir");
        z.DataDefFile = str("Zaimu", "DataDefFile");
        z.DataFile = str("Zaimu", "DataFile");
        z.DataBackupFile = str("Zaimu", "DataBackupFile");
        z.DataInitFile = str("Zaimu", "DataInitFile");
        z.DataIniFile = str("Zaimu", "DataIniFile");
        // The one number whose fallback is not 0; it matches the count in DefaultAppInfo.
        z.DataListCnt = readInt(ini, "Zaimu", "DataListCnt", 120);

        r.EChobo.AppTitle = str("EChobo", "AppTitle");
        r.EChobo.DataDir = str("EChobo", "DataDir");
        r.EChobo.WriteDirFmt = str("EChobo", "WriteDirFmt");

        r.Tesmiran.AppTitle = str("Tesmiran", "AppTitle");
        r.Tesmiran.RegKey = str("Tesmiran", "RegKey");
        r.Tesmiran.HomeDir = str("Tesmiran", "HomeDir");

        r.Suitocho.AppTitle = str("Suitocho", "AppTitle");
        r.Suitocho.RegKey = str("Suitocho", "RegKey");
        r.Suitocho.DataDir = str("Suitocho", "DataDir");
        r.Suitocho.DataBackupFile = str("Suitocho", "DataBackupFile");

        auto& m = r.Menu;
        m.DataCon = str("Menu", "DataCon");
        m.DataCon01 = str("Menu", "DataCon01");
        m.DataCon02 = str("Menu", "DataCon02");
        m.DataCon03 = str("Menu", "DataCon03");
        m.DataConOvu01 = str("Menu", "DataConOvu01");
        m.DataConOvu02 = str("Menu", "DataConOvu02");

        info = std::move(r);
        return 1;
    } catch (const std::exception&) {
        return -10;
    }
}

// The comparison is exact and case-sensitive; any other text, including none, gives 0.
int OemTypeOf(const TAppInfoRec& info) { return info.Application.OEM == "VeltrusData" ? 1 : 0; }

// Builds five names from one pattern: "init%d.fbk" gives "init11.fbk", "init21.fbk", "init22.fbk",
// "init23.fbk" and "init31.fbk". Without a %d all five names are the same, and an empty pattern
// gives five empty names.
std::array<std::string, 5> MakeInitBackupFiles(const std::string& pattern) {
    // The pattern comes from a file: it is never handed to a printf-style routine. One "%d" is
    // substituted here, and anything else after a "%" is refused.
    std::string before, after;
    int placeholders = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Chosen anew for each character, so text moves to the second half as soon as the
        // placeholder has been counted.
        std::string& out = placeholders == 0 ? before : after;
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        // A "%" at the very end yields '\0' here and so ends in the refusal below.
        char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (next == '%') {
            out += '%';
            // Skips the second "%", so that "%%" yields one literal sign and is not read as the
            // start of another conversion.
            ++i;
        } else if (next == 'd') {
            if (++placeholders > 1) throw AppInfoError("DataInitFile \"" + pattern + "\" holds more than one %d");
            ++i;
        } else {
            throw AppInfoError("DataInitFile \"" + pattern + "\" holds a conversion other than %d");
        }
    }
    std::array<std::string, 5> names;
    const int numbers[5] = {11, 21, 22, 23, 31};
    for (int k = 0; k < 5; ++k)
        names[k] = placeholders == 0 ? before : before + std::to_string(numbers[k]) + after;
    return names;
}

// Throws AppInfoError through MakeInitBackupFiles when the DataInitFile pattern is refused.
TAppInfoConstants AppInfoConstantsOf(const TAppInfoRec& info, int oemType) {
    TAppInfoConstants c;
    c.SupplierName = info.Company.Name;
    c.SupplierURL = info.Company.URL;
    c.SinceText = info.Application.Since;
    c.ZaimuAppName = info.Zaimu.AppName;
    c.HomeDir = info.Zaimu.HomeDir;
    c.ShareDir = info.Zaimu.ShareDir;
    c.ServerDir = info.Zaimu.ServerDir;
    c.ServerTempDir = info.Zaimu.ServerTempDir;
    c.DataDefFile = info.Zaimu.DataDefFile;
    c.DataFile = info.Zaimu.DataFile;
    c.DataBackupFile = info.Zaimu.DataBackupFile;
    c.DataIniFile = info.Zaimu.DataIniFile;
    c.InitBackupFiles = MakeInitBackupFiles(info.Zaimu.DataInitFile);
    c.EChoboDataDir = info.EChobo.DataDir;
    c.TesmiranHomeDir = info.Tesmiran.HomeDir;
    c.SuitochoDataDir = info.Suitocho.DataDir;
    c.SuitochoBackupFile = info.Suitocho.DataBackupFile;
    // Only the value 1 turns this on; 2 or -1 counts as off.
    c.OptionBlind = info.Application.OptionBlind == 1;
    c.DataListCnt = info.Zaimu.DataListCnt;
    // For other types the three colours stay as TAppInfoConstants initialises them.
    if (oemType == 1) {
        c.DefClientColor2 = rgb(238, 255, 242);
        c.DefTotalColor = rgb(200, 255, 214);
        c.DefActiveColor = rgb(0, 128, 0);
    }
    return c;
}

// There is one slot, so a later writer replaces the earlier one.
void SetAppInfoConstantsWriter(AppInfoConstantsWriter writer) { writerSlot() = std::move(writer); }

void ApplyAppInfo() {
    if (!writerSlot()) throw std::logic_error("ApplyAppInfo: no writer of the shared constants is installed");
    // Conversion comes before any assignment: a refused pattern throws here, with InitBackupFiles
    // unchanged and the writer not called.
    TAppInfoConstants c = AppInfoConstantsOf(AppInfo, OemTypeOf(AppInfo));
    // Set before the call, so the writer already sees the new names in the global.
    InitBackupFiles = c.InitBackupFiles;
    writerSlot()(c);
}
