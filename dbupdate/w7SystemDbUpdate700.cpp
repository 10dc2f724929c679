// System-database update step 7.0.0: the office information of settings row 10 is refreshed first;
// the optional file 700/sysup01.sql follows the version row.
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/datamodule.h"
#include "core/systemini.h"
#include "dbupdate/systemstep.h"
#include "dbupdate/updatesteps.h"

namespace w7SystemDbUpdate700 {

void Describe(TDbUpdateListRec& r) {
    r.Major = 7;
    r.Minor1 = 0;
    r.Minor2 = 0;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 0;
    if (OemType == 1 || OemType == 2) {
        r.Title = "個別原価管理機能の追加";
        r.Description = "１）個別原価管理機能を追加する。";
    } else {
        r.Title = AppInfo.Zaimu.AppTitle + "１５のデータ形式に変換";
        r.Description = "１）" + AppInfo.Zaimu.AppTitle + "１５のデータ形式に変換する。";
    }
}

namespace {

// Settings row 10 into SystemDef; a row whose first reserve value is 1 is written back with the
// third set to 1, the last two cleared and its lines in the current form.
void refreshOfficeInformation() {
    TSystemDef& s = SystemDef;
    s.CompanyName.clear();
    s.CompanyAddress.clear();
    s.CompanyTel.clear();
    s.SysIni10Reserve1 = s.SysIni10Reserve2 = s.SysIni10Reserve3 = 0;
    TSystemIniRec row;
    row.REC = 10;
    if (!DM->GetSysIni(row)) return;
    s.CompanyName = TDM::GetTextValue(row.SSTR, "NAME");
    s.CompanyAddress = TDM::GetTextValue(row.SSTR, "JYUSHO");
    s.CompanyTel = TDM::GetTextValue(row.SSTR, "TEL");
    s.SysIni10Reserve1 = row.RESERVE1;
    s.SysIni10Reserve2 = row.RESERVE2;
    if (row.RESERVE1 != 1) return;
    s.SysIni10Reserve3 = 1;
    row.RESERVE3 = 1;
    row.RESERVE4 = 0;
    row.RESERVE5 = 0;
    row.SSTR = "NAME=" + s.CompanyName + "\r" + "JYUSHO=" + s.CompanyAddress + "\r" + "TEL=" + s.CompanyTel + "\r";
    DM->SetSysIni(row);
}

}  // namespace

int UpdateProc() {
    if (DM) {
        struct Disconnect {
            ~Disconnect() {
                if (DM && DM->IBDatabaseDEF.isConnected()) DM->IBDatabaseDEF.disconnect();
            }
        } disconnect;
        if (DM->fnAccDefConnected(SystemDef.HostName, true)) refreshOfficeInformation();
    }
    return dbupdate::RunSystemFileStep({7, 0, 0}, {"sysup01.sql"}, false, dbupdate::SystemMemo::Time);
}

}  // namespace w7SystemDbUpdate700
