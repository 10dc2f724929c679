/*
 * Moves the connection settings between the global SystemDef and the settings file, one section
 * per connection kind. SectionOf gives reader and writer the same section name, and defaultDbLogin
 * fills in a login where none is stored. ReadConnectSettings picks the source by AppType: the file
 * for 0 and 2, fixed folders for 1 and 3. The readers overwrite SystemDef, so changes not yet
 * written with WriteAppIni are lost by a load.
 */
#include "dataselect/appinifile.h"

#include "core/accrecord.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "platform/text.h"

#include <filesystem>

namespace appini {

namespace {

// The writing functions open the file through here; the readers open it directly, as they create
// nothing.
platform::IniFile settingsFile() {
    platform::IniFile ini(SystemDef.SettingsFile);
    ini.setPrivate();  // the file holds the database password
    return ini;
}

// The reader compares with exactly "YES", so these spellings must stay as they are.
const char* yesNo(bool on) { return on ? "YES" : "NO"; }

void writeConnection(platform::IniFile& ini, const std::string& section, const std::string& host, bool goGlobal,
                     bool group, const std::string& sysDir, const std::string& user, const std::string& password) {
    ini.writeString(section, "HOSTNAME", host);
    ini.writeString(section, "GOGLOBAL", yesNo(goGlobal));
    ini.writeString(section, "GROUP", yesNo(group));
    ini.writeString(section, "SYSDIR", sysDir);
    ini.writeString(section, "USER", user);
    ini.writeString(section, "PASSWORD", password);
}

// In the server modes every database is the server's, wherever the server runs. "127.0.0.1" is
// how this system names its own computer's files, which the tool's embedded engine opens (and
// opens exclusively, locking every other clerk out): a server named so is called by its loopback
// name instead, so that the client library goes through the server.
std::string serverHostName(int kind, const std::string& host) {
    if ((kind == 1 || kind == 2) && text::trim(host) == "127.0.0.1") return "localhost";
    return host;
}

}  // namespace

std::string SectionOf(int kind) {
    switch (kind) {
    case 1: return "SERVER";
    case 2: return "SBC";
    default: return "LOCAL";
    }
}

DbLogin defaultDbLogin() {
    const std::filesystem::path dir =
        SystemDef.ProgramDir.empty() ? platform::programDir() : std::filesystem::path(SystemDef.ProgramDir);
    platform::IniFile info(dir / "AppInfo.ini");
    return {info.readString("Zaimu", "DbUser"), info.readString("Zaimu", "DbPassword")};
}

bool WriteAppIni(int mode) {
    platform::IniFile ini = settingsFile();
    platform::IniFile::Batch batch(ini);
    if (mode == 1) {
        // This clears the host in SystemDef itself, not only in the file.
        if (ConnectMode == 0) SystemDef.HostName.clear();
        // A start-up that has no login yet takes the installation's.
        const DbLogin login = defaultDbLogin();
        // User and password fall back separately: a stored user with an empty password keeps the
        // user and takes only the default password.
        const std::string user = SystemDef.DbUser.empty() ? login.user : SystemDef.DbUser;
        const std::string password = SystemDef.DbPassword.empty() ? login.password : SystemDef.DbPassword;
        ini.eraseSection("DATABASE");
        ini.eraseSection("MAINFORM");
        ini.writeString("APPLICATION", "TOP", "0");
        ini.writeString("APPLICATION", "LEFT", "0");
        ini.writeString("APPLICATION", "WIDTH", "1024");
        ini.writeString("APPLICATION", "HEIGHT", "738");
        ini.writeString("APPLICATION", "CONNECT", "0");
        writeConnection(ini, "LOCAL", SystemDef.HostName, SystemDef.GoGlobal != 0, SystemDef.GroupMode != 0,
                        SystemDef.SysDir, user, password);
        // The SERVER section starts without a host or folder but already has the login, so only
        // the location remains to be filled in.
        writeConnection(ini, "SERVER", "", false, false, "", user, password);
    } else {
        // No default login is applied here: empty values in SystemDef are written as empty.
        writeConnection(ini, SectionOf(ConnectMode), SystemDef.HostName, SystemDef.GoGlobal != 0,
                        SystemDef.GroupMode != 0, SystemDef.SysDir, SystemDef.DbUser, SystemDef.DbPassword);
    }
    batch.commit();
    return true;
}

void WriteConnect(int mode) {
    // Only 0, 1 and 2 have a section of their own; any other mode leaves the stored value
    // untouched, without an error.
    if (AppType != 0 || mode < 0 || mode >= 3) return;
    platform::IniFile ini = settingsFile();
    ini.writeString("APPLICATION", "CONNECT", std::to_string(mode));
}

int ReadConnect() {
    if (AppType != 0) return 0;
    platform::IniFile ini(SystemDef.SettingsFile);
    const std::string v = text::trim(ini.readString("APPLICATION", "CONNECT", "0"));
    try {
        std::size_t used = 0;
        int n = std::stoi(v, &used);
        // stoi stops at the first character that is no digit, so the whole text must have been
        // used: "2" gives 2, but "2x" uses 1 of 2 characters and gives 0. Empty or overflowing
        // text throws and also ends as 0. The range is not checked; SectionOf maps unknown numbers
        // to LOCAL.
        return used == v.size() ? n : 0;
    } catch (...) {
        return 0;
    }
}

bool ReadConnectSection(int kind) {
    const std::string section = SectionOf(kind);
    platform::IniFile ini(SystemDef.SettingsFile);
    const DbLogin login = defaultDbLogin();
    SystemDef.HostName = serverHostName(kind, ini.readString(section, "HOSTNAME", ""));
    SystemDef.GoGlobal = ini.readString(section, "GOGLOBAL", "NO") == "YES" ? 1 : 0;
    // Paths here are case-sensitive: the folder is kept as written.
    SystemDef.SysDir = ini.readString(section, "SYSDIR", "");
    // The case change applies to the default login as well, and only in memory; the file keeps its
    // spelling.
    SystemDef.DbUser = text::asciiUpper(ini.readString(section, "USER", login.user));
    SystemDef.DbPassword = text::asciiLower(ini.readString(section, "PASSWORD", login.password));
    SystemDef.GroupMode = 0;
    return true;
}

bool ReadConnectSettings(int kind) {
    // Sets the same fields as ReadConnectSection without opening the settings file, so nothing of
    // an earlier connection remains. The kind plays no part here.
    auto fixed = [](const std::string& sysDir) {
        const DbLogin login = defaultDbLogin();
        SystemDef.HostName.clear();
        SystemDef.GoGlobal = 0;
        SystemDef.SysDir = sysDir;
        SystemDef.DbUser = text::asciiUpper(login.user);
        SystemDef.DbPassword = text::asciiLower(login.password);
        SystemDef.GroupMode = 0;
    };
    switch (AppType) {
    case 0:
    case 2: return ReadConnectSection(kind);
    case 1: fixed(SystemDef.WinTempWorkDir + "/data"); return true;
    case 3: fixed(SystemDef.DataRootDir + "/" + SuitochoDataDir); return true;
    // SystemDef is left unchanged in this case.
    default: return false;
    }
}

}  // namespace appini
