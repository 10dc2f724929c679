#pragma once
// TSystemDef: the running installation, its database connection, the signed-on operator and the
// operator's display and print settings. One instance, SystemDef (core/accrecord.h), filled by
// the start-up, the logon, the data module (SYSDEF and SYSREG) and the data-selection screen.
// Texts are UTF-8; integers are 32-bit and "byte" fields 8-bit as the settings tables hold them;
// colours are colour values $00BBGGRR. Every field starts as 0 or empty.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QFont;
class QObject;

struct TSystemDef {
    std::int32_t GroupID = 0;          // operator group; 10000 in stand-alone mode
    std::string SettingsFile;          // application settings file in the data folder
    std::string WinUserName;           // the signed-on user's name
    std::string SystemFolder;
    std::string DocumentsDir;          // documents folder + HomeDir
    std::string DataRootDir;           // common application-data folder + HomeDir
    std::string ProgramDir;
    std::string InstallDir;            // parent of ProgramDir
    std::string PrintDir, HelpDir, SqlDir;  // InstallDir + print, help, sql
    std::string IniDir, LogDir, TempDir;    // DataRootDir + ini, log, temp
    std::string WinTempDir;            // the temporary folder
    std::string WinTempWorkDir;        // WinTempDir + the product's work folder name
    std::string SysDir;                // system data folder (settings SYSDIR)
    std::string DataDir;               // current data folder (the chosen data set)
    std::string HostName;              // database server; empty in stand-alone mode
    std::uint8_t GoGlobal = 0;         // settings GOGLOBAL = "YES"
    std::uint8_t GroupMode = 0;        // settings GROUP = "YES"
    std::string DbUser;                // upper-cased
    std::string DbPassword;            // lower-cased
    std::string InstallID;             // installation identifier of the error logs; not set here
    std::string PCName;                // computer name
    std::int32_t OpKey = 0;            // GroupID * 10000 + OpCode: OPCODE of the settings tables
    std::int32_t OpCode = 0;
    std::string OpName;
    std::int32_t JobLevel = 0;         // 9 is the administrator level
    std::uint8_t AllSisetuLogon = 0;   // the logon permitted all facilities
    std::string SisetuCode;            // current facility (branch) code
    std::uint8_t MyNumberAdm = 0;      // operator column MYNUMBER_ADM
    std::uint8_t Shonin = 0;           // operator column SHONIN
    std::int32_t SisetuJigyoKbn = 0;   // business kind of the default facility
    std::string DefSisetuCode;         // the operator's default facility

    // SYSDEF columns of the same names.
    std::string FontName;
    std::int32_t FontSize = 0, FontStyle = 0, FontCharSet = 0, FontHeight = 0;
    std::int32_t GridResize = 0, ShowHint = 0, GridMaxRow = 0, GridRsiz = 0;
    std::int32_t PanelColor = 0, PanelBackColor = 0, MenuPrintSw = 0;
    std::int32_t ColHeaderColor = 0, FixedTopColor = 0, RowHeaderColor = 0, FixedLeftColor = 0;
    std::int32_t ActiveColor = 0, ClientColor = 0, ClientColor1 = 0, ClientColor2 = 0, ClientColor3 = 0;
    std::int32_t TotalColor = 0, ColHeaderGradColor1 = 0, ColHeaderGradColor2 = 0;
    std::int32_t ForeColor = 0, BorderColor = 0, ThruBorderColor = 0;
    std::string PrinterName;
    std::int32_t PreviewZOOM = 0;
    std::int32_t NetColor1 = 0, NetColor2 = 0, PLineColor1 = 0, PLineColor2 = 0;
    std::int32_t HojWait = 0;
    std::int32_t DicSwitch = 0, DicTekAuto = 0, DicTorAuto = 0, DicUsednt = 0, DicType = 0;
    std::int32_t DicNum1 = 0, DicNum2 = 0, DicSortType = 0;
    std::int32_t TEK_AUTOUP = 0, TOR_AUTOUP = 0;
    std::int32_t UserPrint = 0, SwkTotal = 0, SwkLine = 0;
    std::int32_t Reserve3 = 0, Reserve1 = 0;
    std::int32_t KingakuPlus = 0, ZeroPrint = 0, SankakuPlus = 0;

    std::int32_t Reserve2Bit1 = 0, Reserve2Bit2 = 0;  // bits 1 and 2 of Reserve2
    std::int32_t Reserve2 = 0, Reserve4 = 0, Reserve5 = 0;
    std::string SSTR;

    std::string AppTitle;              // application title ("%s" of the start-up messages)
    std::string AppVersion;            // program version for logs and the logon; not set here
    std::int32_t AppVerNo = 0;
    std::int32_t MFTop = 0, MFLeft = 0, MFWidth = 0, MFHeight = 0;  // main window placement
    std::string DataVersion;           // version text of the open company database
    std::int32_t OSVersion = 0;
    std::shared_ptr<QFont> DefaultFont;  // the main window's font
    std::shared_ptr<QFont> UserFont;     // the operator's font
    std::int32_t MenuHeight = 0, FrameHeight = 0, CaptionHeight = 0;  // system metrics
    // Extra frame allowance of the dialogs: 2 * (FrameHeight - 4) when FrameHeight is above 4.
    std::int32_t FrameAllowance = 0;
    std::int32_t ShowDataSentaku = 0;
    std::string ZenkaiDrive;
    std::int32_t LastMenu = 0;
    std::uint8_t MenuCallResult = 0;     // answer of the hosting menu; cleared by the load
    std::uint8_t ProcRirekiWritten = 0;  // an operation-history row was written

    // SYSTEMINI row 10.
    std::string CompanyName, CompanyAddress, CompanyTel;
    std::int32_t SysIni10Reserve1 = 0, SysIni10Reserve2 = 0, SysIni10Reserve3 = 0;

    std::int32_t Reserve4Bit1 = 0, Reserve4Bit2 = 0, Reserve4Bit3 = 0, Reserve4Bit4 = 0;
    std::int32_t Reserve4Bit56 = 0;    // 1 bit 5 set, else 2 bit 6 set, else 0
    std::int32_t Reserve4Bit7 = 0;     // bit 7, then SYSREG 元帳最終行残高出力区
    std::int32_t Reserve4Bit8 = 0;
    std::int32_t AllSisetuSwitch = 0;  // SYSTEMINI row 20 RESERVE1
    std::int32_t Reserve4Bit9 = 0, Reserve4Bit10 = 0, Reserve4Bit11 = 0;
    std::int32_t NextItemMove = 0;
    std::uint8_t KamokuKeta = 0, HojoKeta = 0, BumonKeta = 0;  // code lengths
    std::uint8_t SiwakeDateFocus = 0;
    std::int32_t DataDamaged = 0;      // 1 after the data check found damage
    std::int32_t DataCheckMode = 0;
    std::int32_t SisanSyukeiKbn = 0;
    std::int32_t MotochoTitleKbn = 0, SisanBSKaipageKbn = 0, SisanTitleKbn = 0;
    std::string SisanTitle;
    // Report titles by form: 0 full-account report, 1 fixed A4 form, 2 fixed A3 form.
    std::array<std::string, 3> BSTitles, AssetTitles, LiabilityTitles, PLTitles, HanbaiTitles;
    std::int32_t ServerDataPlace = 0;  // data place number of the server data list
    std::int32_t TekiyoEditMode = 0;
    std::int32_t Motocho1LineKbn = 0, MotochoFusenKbn = 0, RensoChushutsuKbn = 0;
    std::string DataListText;          // kept by the data-selection screen
    std::int32_t TekiyoInputKbn = 0, TorihikisakiInputKbn = 0, UramenKeisenKbn = 0, ZeiCodePrintKbn = 0;
    std::int32_t TegataSousaiKbn = 0, HanbaihiKumiireKbn = 0, SisanGyosuKbn = 0;
    std::int32_t SisetuColor = 0;      // colour of the default facility
    std::int32_t RensoCodeInputKbn = 0, RensoListOrder = 0;
    std::string ServerDataDir;         // server work folder in the server connection kinds
    std::int32_t SysDbVerMajor = 0, SysDbVerMinor1 = 0, SysDbVerMinor2 = 0;
    std::int32_t SisanKikanKbn = 0;
    std::string Sisan2Title;
    std::int32_t TekiyoDicOpen = 0, TorihikiDicOpen = 0, TekiyoRensoOpen = 0, TorihikiRensoOpen = 0;
    std::int32_t TekiyoAutoOpen = 0, TorihikiAutoOpen = 0, TekiyoNoInput = 0, TorihikiNoInput = 0;
    QObject* DataListProgress = nullptr;  // kept by the data-list controller, not owned
};
