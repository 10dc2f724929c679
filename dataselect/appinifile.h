#pragma once
// The application settings file "<AppName>.ini" in the data folder (SystemDef.SettingsFile): per
// connection mode where the system database lives and how to log on to the database server
// (sections LOCAL, SERVER and SBC), and the mode of the last sign-on (APPLICATION/CONNECT).
// These are the file operations of the data-server settings dialog TAppIniCreateBox, usable
// without it.
//
// The file holds the database password, so a file created here is readable by its owner only.
// The database user and password that a new file gets by default are not part of the program:
// they come from the installation, keys DbUser and DbPassword of the section [Zaimu] of the
// application information file AppInfo.ini beside the program (defaultDbLogin).
#include <string>

namespace appini {

// The section of a connection kind: 0 LOCAL, 1 SERVER, 2 SBC, any other LOCAL.
std::string SectionOf(int kind);

struct DbLogin {
    std::string user;
    std::string password;
};
// The installation's default database login (AppInfo.ini [Zaimu] DbUser, DbPassword of the
// program folder SystemDef.ProgramDir, else of platform::programDir()); empty values when the
// installation names none.
DbLogin defaultDbLogin();

// mode 1: the default content (APPLICATION, LOCAL and SERVER; DATABASE and MAINFORM of an older
// file erased; SBC untouched); mode 0: the section of the current ConnectMode from SystemDef.
// True; throws platform::IniError when the file cannot be written.
bool WriteAppIni(int mode);
// APPLICATION/CONNECT, when AppType is 0 and the mode is below 3.
void WriteConnect(int mode);
// APPLICATION/CONNECT as an integer; 0 when missing, not a number, or AppType is not 0.
int ReadConnect();
// Loads the kind's section into SystemDef (host, terminal-service flag, system folder, user
// upper-cased, password lower-cased); clears the group flag. True.
bool ReadConnectSection(int kind);
// The settings of the application kind (AppType): 0 and 2 the section; 1 and 3 fixed local
// folders with the default login; false for any other kind.
bool ReadConnectSettings(int kind);

}  // namespace appini
