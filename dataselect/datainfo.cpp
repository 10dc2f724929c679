/*
 * Gathers what is known about a data set into one record and writes it back to the settings file
 * or the company database. In stand-alone mode (ConnectKind 0) ReadIniFile takes the record from
 * the ini file beside the database; in server modes 1 and 2 it first looks for a lock in the
 * shared list and, without one, connects and lets GetDataInfoRec query the database. The
 * connections belong to DM and are shared, so a method here closes the list database only if it
 * was closed before. Writes to the settings file first pass writesFiles and then change it in one
 * batch.
 */
#include "dataselect/datainfo.h"

#include "core/accrecord.h"
#include "core/appinfo.h"
#include "platform/registry.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/fileutil.h"
#include "core/settingstables.h"
#include "core/textroutines.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/inifile.h"
#include "platform/text.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace dsinfo {

namespace {

// Builds the dotted form the version comparisons take. A record without a version gives "0.0.0",
// which fails the tests for newer columns.
std::string versionText(int a, int b, int c) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", a, b, c);
    return buf;
}

std::string dateText(const Date& d) { return d.isNull() ? std::string() : d.toString(); }

// Missing numbers read as 0, but both status values read as 1, so a settings file without a status
// section describes a free data set. The record must be cleared beforehand, because the version
// numbers are set only when VERSION1 holds text.
void readIni(const std::string& file, TDataInfomationRec& rec) {
    platform::IniFile ini(file);
    auto num = [&](const char* section, const char* key) {
        return static_cast<std::int32_t>(ini.readInteger(section, key, 0));
    };
    rec.Status = static_cast<std::uint8_t>(ini.readInteger("DATASTS", "STATUS", 1));
    rec.OpKey = num("DATASTS", "OPCODE");
    rec.OpName = ini.readString("DATASTS", "OPERATOR");
    rec.ShareStatus = static_cast<std::uint8_t>(ini.readInteger("DATASTS", "SHARE_STATUS", 1));
    rec.ShareOpKey = num("DATASTS", "SHARE_OPCODE");
    rec.ShareOpName = ini.readString("DATASTS", "SHARE_OPERATOR");
    rec.UpdateLock = num("DATASTS", "UPDATE_LOCK");
    rec.ReadOnly = num("DATASTS", "READ_ONLY");
    rec.Code = ini.readString("DATAINFO", "CODE");
    rec.DataKbn = num("DATAINFO", "DATAKBN");
    rec.CodeKbn = num("DATAINFO", "CODEKBN");
    rec.Shougou = ini.readString("DATAINFO", "SHOUGOU");
    rec.DataListName = ini.readString("DATAINFO", "DATALISTNAME");
    // Without a list name of its own the data set is listed under its company name.
    if (rec.DataListName.empty()) rec.DataListName = rec.Shougou;
    rec.Kana = ini.readString("DATAINFO", "KANA");
    rec.Nendo = num("DATAINFO", "NENDO");
    rec.Kishu = ini.readString("DATAINFO", "KISHU");
    rec.Kimatu = ini.readString("DATAINFO", "KIMATU");
    rec.Tanto = num("DATAINFO", "TANTO");
    rec.Siten = num("DATAINFO", "SITEN");
    rec.SitenCnt = num("DATAINFO", "SITENCNT");
    rec.Bumon = num("DATAINFO", "BUMON");
    rec.BumonCnt = num("DATAINFO", "BUMONCNT");
    rec.Siwake = num("DATAINFO", "SIWAKE");
    rec.TotalSiwake = num("DATAINFO", "TOTALSIWAKE");
    const std::string v = ini.readString("DATAINFO", "VERSION1");
    if (!v.empty()) {
        TVersionRec r = ParseVersion(v);
        rec.VerMajor = r.Major;
        rec.VerMinor1 = r.Minor;
        rec.VerMinor2 = r.Release;
    }
    rec.VerText = ini.readString("DATAINFO", "VERSION2");
    rec.GassanKbn = static_cast<std::uint8_t>(num("DATAINFO", "GASSANKBN"));
    rec.UseMyNumber = num("DATAINFO", "USEMYNUMBER");
    rec.CloudShare = static_cast<std::uint8_t>(num("DATAINFO", "CLOUD_SHARE"));
}

}  // namespace

void TDataInfomation::ClearDataInfoRec(TDataInfomationRec& rec) { rec = TDataInfomationRec{}; }

// The settings file shares the database's name and differs in the extension: a database "abc.fdb"
// would have "abc.ini" in the same folder.
std::string TDataInfomation::SettingsFileOf(const std::string& folder) {
    return (fs::path(folder) / fs::path(DataFile).replace_extension(".ini")).string();
}

// The sources are tried from fixed to general: the trial name for major 0, the built-in names, the
// registry, and last the plain number. With OemType 0, version 2.0 gives names[1], "10版"; 2.1 is
// not in the table and goes on to the registry.
std::string TDataInfomation::GetVersionName(int major, int minor) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d", major, minor);
    if (major == 0 && minor > 0) return "評価版";
    if (OemType == 0 && minor == 0 && major >= 1 && major <= 3) {
        static const char* const names[] = {"09版", "10版", "11版"};
        return names[major - 1];
    }
    // The editions installed on this computer name their versions in the registry.
    platform::Registry registry;
    const std::string key = AppInfo.Application.RegKey;
    if (!key.empty() && registry.keyExists(platform::RegistryRoot::LocalMachine, key)) {
        for (const std::string& sub : registry.subKeyNames(platform::RegistryRoot::LocalMachine, key)) {
            // Only subkeys whose name contains the Zaimu key, in either case, are editions to
            // compare; other products below the same key are skipped.
            if (text::asciiUpper(sub).find(text::asciiUpper(AppInfo.Zaimu.RegKey)) == std::string::npos) continue;
            const std::string path = key + "\\" + sub;
            const TVersionRec v = ParseVersion(registry.readString(platform::RegistryRoot::LocalMachine, path, "Version"));
            if (v.Major == major && v.Minor == minor)
                return registry.readString(platform::RegistryRoot::LocalMachine, path, "Type");
        }
    }
    // No installed edition matched, so the number itself is the name, such as "12.3".
    return buf;
}

// Reads the record from the company database that DM currently points to. On failure it closes the
// connection only if it opened it; on success the connection stays open for the caller to release.
// Status, operator and entry counts are not in these queries and keep their cleared values, so a
// caller that needs a status sets it afterwards. A missing ACCDEF1 row is no error: the result is
// still true.
bool TDataInfomation::GetDataInfoRec(TDataInfomationRec& rec) {
    ClearDataInfoRec(rec);
    // Remembered before connecting, so that a failure does not close a connection some caller is
    // still using.
    const bool wasConnected = DM->IBDatabaseDAT.isConnected();
    try {
        if (!wasConnected) DM->IBDatabaseDAT.connect();
        db::TransactionGuard guard(DM->IBTransactionDAT);
        db::Statement q(DM->IBTransactionDAT,
                        "SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,KISHU,KIMATU,SITEN,BUMON,"
                        "DATALOCK FROM ACCDEF1 WHERE REC=1");
        q.execute();
        if (q.fetch()) {
            rec.DataListName = q.field("ENTTEXT").asString();
            rec.DataKbn = q.field("DATATYPE").asInt();
            rec.CodeKbn = q.field("CODETYPE").asInt();
            rec.Code = q.field("SCODE1").asString();
            rec.Kana = q.field("SKANA").asString();
            rec.Shougou = q.field("SHOUGOU").asString();
            rec.Tanto = q.field("TANTOU").asInt();
            rec.Nendo = q.field("NENDO").asInt();
            rec.Kishu = dateText(q.field("KISHU").asDate());
            rec.Kimatu = dateText(q.field("KIMATU").asDate());
            rec.Siten = q.field("SITEN").asInt();
            rec.Bumon = q.field("BUMON").asInt();
            rec.UpdateLock = q.field("DATALOCK").asInt();
        }
        q.close();
        TRegValue gassan;
        // The "0" is the default for a database in which the value was not stored.
        funcGetAccReg("基本設定", "合算データ区分", "整数", gassan, "0");
        rec.GassanKbn = static_cast<std::uint8_t>(gassan.asInt());
        // The version has to be read before the optional columns below, because it decides which
        // of them may be queried.
        q.setSql("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1 ORDER BY MAJOR,MINOR1,MINOR2");
        q.execute();
        if (q.fetch()) {
            rec.VerMajor = q.field("MAJOR").asInt();
            rec.VerMinor1 = q.field("MINOR1").asInt();
            rec.VerMinor2 = q.field("MINOR2").asInt();
            rec.VerText = GetVersionName(rec.VerMajor, rec.VerMinor1);
        }
        q.close();
        // Branches are counted only when the data set uses them, and rows with a blank code are
        // left out; otherwise the count stays 0. Departments below follow the same rule.
        if (rec.Siten > 0) {
            q.setSql("SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST WHERE SCODE <> ''");
            q.execute();
            if (q.fetch()) rec.SitenCnt = q.field(0).asInt();
            q.close();
        }
        if (rec.Bumon > 0) {
            q.setSql("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST WHERE BCODE <> ''");
            q.execute();
            if (q.fetch()) rec.BumonCnt = q.field(0).asInt();
            q.close();
        }
        TRegValue myNumber;
        funcGetAccReg("基本設定", "＃USE", "整数", myNumber, "0");
        rec.UseMyNumber = myNumber.asInt();
        const std::string version = versionText(rec.VerMajor, rec.VerMinor1, rec.VerMinor2);
        // The column is queried only above 11.0.0, so 11.0.0 itself is left out and 11.0.1 passes.
        // Naming a column the database does not have would fail the statement and with it the
        // whole read.
        if (DM->IsCloudShareUse(false) && IsVersionNewer(version, "11.0.0")) {
            q.setSql("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1");
            q.execute();
            if (q.fetch()) rec.CloudShare = q.field(0).asInt() > 0 ? 1 : 0;
            q.close();
        }
        // Here the limit itself counts: 12.0.0 already has READ_ONLY.
        if (IsVersionAtLeast(version, "12.0.0")) {
            q.setSql("SELECT READ_ONLY FROM ACCDEF1 WHERE REC=1");
            q.execute();
            if (q.fetch()) rec.ReadOnly = q.field(0).asInt();
            q.close();
        }
        guard.commit();
        return true;
    } catch (const db::Error& e) {
        if (!wasConnected) DM->IBDatabaseDAT.disconnect();
        HandleDbError(e, "TDataInfomation.GetDataInfoRec", "基本情報の取得に失敗しました。\r(iniファイル)");
    } catch (const std::exception& e) {
        if (!wasConnected) DM->IBDatabaseDAT.disconnect();
        ShowDetailMsg("基本情報の取得に失敗しました。\r(iniファイル)", e.what(), ui::MsgKind::Error);
    }
    return false;
}

// The file is looked for first, so a folder without a database gives false with no connection
// attempt and rec unchanged. The release runs even after a failed connect.
bool TDataInfomation::GetDataInfoRecByPath(const std::string& folder, TDataInfomationRec& rec) {
    if (!DM->FExist((fs::path(folder) / DataFile).string(), ConnectKind)) return false;
    bool ok = false;
    if (DM->fnAccDatConnected(SystemDef.HostName, folder, false)) ok = GetDataInfoRec(rec);
    DM->fnAccDatDisconnected(folder, false, false);
    return ok;
}

// Writes the list name, the update lock and, where the column exists, the read-only flag into the
// company database. rec is changed as well: its name is filled in and shortened and its version is
// replaced by the stored one, so the caller can go on to write the same values to the settings
// file.
void TDataInfomation::UpdateDataInfomation(const std::string& host, const std::string& folder,
                                           TDataInfomationRec& rec) {
    if (!DM->fnAccDatConnected(host, folder, false)) return;
    db::TransactionGuard guard(DM->IBTransactionDAT);
    try {
        db::Statement q(DM->IBTransactionDAT);
        // A blank name is filled from the database first, so that the UPDATE writes the old name
        // back instead of wiping it.
        if (TrimZenSpace(rec.DataListName).empty()) {
            q.setSql("SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1");
            q.execute();
            if (q.fetch()) rec.DataListName = q.field(0).asString();
            q.close();
        }
        // The cut counts bytes and the trim follows it, because cutting can leave a blank at the
        // new end.
        rec.DataListName = TrimZenSpace(text::cutToBytes(rec.DataListName, 40));
        q.setSql("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1");
        q.execute();
        while (q.fetch()) {
            rec.VerMajor = q.field(0).asInt();
            rec.VerMinor1 = q.field(1).asInt();
            rec.VerMinor2 = q.field(2).asInt();
        }
        // One flag decides both the column in the statement and the binding below; they must
        // agree, since a parameter that the text does not contain cannot be bound.
        const bool readOnly = IsVersionAtLeast(versionText(rec.VerMajor, rec.VerMinor1, rec.VerMinor2), "12.0.0");
        q.setSql(std::string("UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,DATALOCK=:DATALOCK") +
                 (readOnly ? ",READ_ONLY=:READ_ONLY" : "") + " WHERE REC=1");
        // The column takes 20 characters, while the cut above allows 40 bytes. A name of 20
        // full-width characters fits both; 30 half-width letters stay whole in rec and reach the
        // column as their first 20.
        q.setString("ENTTEXT", text::leftChars(rec.DataListName, 20)).setInt("DATALOCK", rec.UpdateLock);
        if (readOnly) q.setInt("READ_ONLY", rec.ReadOnly);
        q.execute();
        guard.commit();
    } catch (const db::Error& e) {
        guard.commit();
        HandleDbError(e, "TDM.UpdateDataInfomation", "データ情報の更新に失敗しました。");
    } catch (const std::exception& e) {
        guard.commit();
        ShowDetailMsg("データ情報の更新に失敗しました。", e.what(), ui::MsgKind::Error);
    }
    // The successful and the failed way both arrive here with the transaction ended, which has to
    // happen before the database is released.
    DM->fnAccDatDisconnected(folder, false, false);
}

// The meaning of false depends on the mode: in stand-alone mode neither database nor settings file
// exists, in the server modes the data set is locked and rec names the holder. A database that
// cannot be opened is no false but true with status 0, so callers have to look at rec.Status too.
// An empty folder, or a ConnectKind outside 0 to 2, gives true with a cleared record.
bool TDataInfomation::ReadIniFile(const std::string& host, const std::string& folder, TDataInfomationRec& rec) {
    ClearDataInfoRec(rec);
    if (folder.empty()) return true;
    if (ConnectKind == 0) {
        const std::string database = (fs::path(folder) / DataFile).string();
        const std::string settings = SettingsFileOf(folder);
        const bool hasDb = fs::exists(database), hasIni = fs::exists(settings);
        if (!hasDb && !hasIni) return false;
        // A database without settings is connected and released once before the settings are read.
        // If it cannot be connected the method stops with status 0; reading on would take the
        // missing status as 1, which means free.
        if (hasDb && !hasIni) {
            const bool connected = DM->fnAccDatConnected(host, folder, true);
            DM->fnAccDatDisconnected(folder, connected, false);
            if (!connected) {
                rec.Status = 0;
                return true;
            }
        }
        readIni(settings, rec);
        return true;
    }
    if (ConnectKind != 1 && ConnectKind != 2) return true;

    // The path decides which list is searched: "/srv/data/a" contains "/DATA/" in capitals and is
    // looked up in DATALIST, "/srv/ext/a" in DATALIST_EX.
    const std::string table = text::asciiUpper(folder).find("/DATA/") != std::string::npos ? "DATALIST" : "DATALIST_EX";
    // The list database may already be open for another caller; only a connection opened here is
    // closed at the end.
    const bool defWasConnected = DM->IBDatabaseDEF.isConnected();
    bool result = true;
    try {
        DM->fnAccDefConnected(host, false);
        db::TransactionGuard guard(DM->IBTransactionDEF);
        try {
            // Only locked rows are selected, so an empty result means no lock. The LEFT JOIN keeps
            // a lock whose operator is no longer in OPERATOR; it then counts as locked without a
            // name.
            db::Statement q(DM->IBTransactionDEF,
                            "SELECT D.DATALOCK,O.OPCODE,O.OPNAME,"
                            "D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D.KIMATU,D.TANTOU,"
                            "D.UPDATE_LOCK,D.VER_TEXT,D.VER_MAJOR,D.VER_MINOR1,D.VER_MINOR2,D.CLOUD,D.READ_ONLY FROM " +
                                table +
                                " D LEFT JOIN OPERATOR O ON(D.GROUPID=O.GROUPID AND D.DATALOCK=O.OPCODE) "
                                "WHERE (D.DATALOCK<>0)AND(UPPER(D.PASNAME)=:PASNAME)AND(D.GROUPID=:GROUPID)");
            q.setString("PASNAME", text::asciiUpper(folder)).setInt("GROUPID", SystemDef.GroupID);
            q.execute();
            while (q.fetch()) {
                rec.Status = 3;
                // The key combines group and operator: group 2 and operator 15 give 20015.
                // CheckDataStatus takes the remainder by 20000 to show 15 again.
                rec.OpKey = q.field("OPCODE").asInt() + SystemDef.GroupID * 10000;
                rec.OpName = q.field("OPNAME").asString();
                rec.DataListName = q.field("ENTTEXT").asString();
                rec.Code = q.field("DATACODE").asString();
                rec.DataKbn = q.field("DATATYPE").asInt();
                rec.CodeKbn = q.field("CODETYPE").asInt();
                rec.Shougou = q.field("SHOUGOU").asString();
                rec.Nendo = q.field("NENDO").asInt();
                rec.Tanto = q.field("TANTOU").asInt();
                rec.Kishu = dateText(q.field("KISHU").asDate());
                rec.Kimatu = dateText(q.field("KIMATU").asDate());
                rec.UpdateLock = q.field("UPDATE_LOCK").asInt();
                rec.VerMajor = q.field("VER_MAJOR").asInt();
                rec.VerMinor1 = q.field("VER_MINOR1").asInt();
                rec.VerMinor2 = q.field("VER_MINOR2").asInt();
                rec.VerText = q.field("VER_TEXT").asString();
                rec.CloudShare = static_cast<std::uint8_t>(q.field("CLOUD").asInt());
                rec.ReadOnly = q.field("READ_ONLY").asInt();
            }
            guard.commit();
        } catch (const db::Error& e) {
            if (guard.started()) {
                guard.commit();
                HandleDbError(e, "TDataInfomation.ReadIniFile", "ロック情報の取得に失敗しました。");
            }
        } catch (const std::exception&) {
            guard.commit();
        }
        // A locked data set is described from the list row alone, without connecting to its
        // database.
        if (rec.Status == 3) {
            result = false;
        } else if (!DM->fnAccDatConnected(host, folder, false)) {
            rec.Status = 0;
        } else {
            // GetDataInfoRec clears the whole record, so the status can only be set after it.
            GetDataInfoRec(rec);
            DM->fnAccDatDisconnected(folder, false, false);
            // Asked after the release, so that the connection just used for reading does not make
            // the data set look in use. 2 means others are connected, 1 that it is free.
            rec.Status = DM->AccDatInConnection(1, host, true, folder) ? 2 : 1;
        }
    } catch (const std::exception&) {
        rec.Status = 0;
    }
    if (!defWasConnected) DM->IBDatabaseDEF.disconnect();
    return result;
}

bool TDataInfomation::GetDataInfo(const std::string& folder, TDataInfomationRec& rec) {
    return ReadIniFile(SystemDef.HostName, folder, rec);
}

// Status 1 means free and has no holder, so the operator keys are deleted; with any other status
// the current operator is entered as the one responsible. Status and holder change in the same
// batch, because a reader that finds one without the other would name the wrong operator.
void TDataInfomation::SetDataStatus(const std::string& folder, int status) {
    if (!writesFiles(folder)) return;
    platform::IniFile ini(SettingsFileOf(folder));
    platform::IniFile::Batch batch(ini);
    ini.writeInteger("DATASTS", "STATUS", status);
    if (status == 1) {
        ini.deleteKey("DATASTS", "OPCODE");
        ini.deleteKey("DATASTS", "OPERATOR");
    } else {
        ini.writeInteger("DATASTS", "OPCODE", SystemDef.OpKey);
        ini.writeString("DATASTS", "OPERATOR", SystemDef.OpName);
    }
    batch.commit();
}

// Follows the same rule as SetDataStatus but with keys of its own, so sharing a data set leaves
// its main status and holder as they are.
void TDataInfomation::SetShareStatus(const std::string& folder, int status) {
    if (!writesFiles(folder)) return;
    platform::IniFile ini(SettingsFileOf(folder));
    platform::IniFile::Batch batch(ini);
    ini.writeInteger("DATASTS", "SHARE_STATUS", status);
    if (status == 1) {
        ini.deleteKey("DATASTS", "SHARE_OPCODE");
        ini.deleteKey("DATASTS", "SHARE_OPERATOR");
    } else {
        ini.writeInteger("DATASTS", "SHARE_OPCODE", SystemDef.OpKey);
        ini.writeString("DATASTS", "SHARE_OPERATOR", SystemDef.OpName);
    }
    batch.commit();
}

// Rewrites one section, or both when section is empty, from the record. The section is erased
// first, so the record must be complete: a field left at its default replaces the stored value,
// and a key not written here disappears. Another section name writes no values but still replaces
// DataInfo.
void TDataInfomation::WriteIniFile(const std::string& folder, const std::string& section,
                                   const TDataInfomationRec& rec) {
    if (!writesFiles(folder)) return;
    // Kept only after the writesFiles test, so DataInfo does not change when the folder's file is
    // not written.
    DataInfo = rec;
    platform::IniFile ini(SettingsFileOf(folder));
    platform::IniFile::Batch batch(ini);
    if (section.empty() || section == "DATASTS") {
        ini.eraseSection("DATASTS");
        ini.writeInteger("DATASTS", "STATUS", rec.Status);
        // With no holder the two keys stay out, as the erased section has already removed the old
        // ones; readIni then reads 0 and an empty name.
        if (rec.OpKey != 0) {
            ini.writeInteger("DATASTS", "OPCODE", rec.OpKey);
            ini.writeString("DATASTS", "OPERATOR", rec.OpName);
        }
        ini.writeInteger("DATASTS", "SHARE_STATUS", rec.ShareStatus);
        if (rec.ShareOpKey != 0) {
            ini.writeInteger("DATASTS", "SHARE_OPCODE", rec.ShareOpKey);
            ini.writeString("DATASTS", "SHARE_OPERATOR", rec.ShareOpName);
        }
        ini.writeInteger("DATASTS", "UPDATE_LOCK", rec.UpdateLock);
        ini.writeInteger("DATASTS", "READ_ONLY", rec.ReadOnly);
    }
    if (section.empty() || section == "DATAINFO") {
        ini.eraseSection("DATAINFO");
        ini.writeString("DATAINFO", "DATALISTNAME", rec.DataListName);
        ini.writeString("DATAINFO", "CODE", rec.Code);
        ini.writeInteger("DATAINFO", "DATAKBN", rec.DataKbn);
        ini.writeInteger("DATAINFO", "CODEKBN", rec.CodeKbn);
        ini.writeString("DATAINFO", "SHOUGOU", rec.Shougou);
        ini.writeString("DATAINFO", "KANA", rec.Kana);
        ini.writeInteger("DATAINFO", "NENDO", rec.Nendo);
        ini.writeString("DATAINFO", "KISHU", rec.Kishu);
        ini.writeString("DATAINFO", "KIMATU", rec.Kimatu);
        ini.writeInteger("DATAINFO", "TANTO", rec.Tanto);
        ini.writeInteger("DATAINFO", "SITEN", rec.Siten);
        ini.writeInteger("DATAINFO", "SITENCNT", rec.SitenCnt);
        ini.writeInteger("DATAINFO", "BUMON", rec.Bumon);
        ini.writeInteger("DATAINFO", "BUMONCNT", rec.BumonCnt);
        ini.writeInteger("DATAINFO", "SIWAKE", rec.Siwake);
        ini.writeInteger("DATAINFO", "TOTALSIWAKE", rec.TotalSiwake);
        // Stored as one text such as "12.0.3", which readIni splits into its three numbers again.
        ini.writeString("DATAINFO", "VERSION1", versionText(rec.VerMajor, rec.VerMinor1, rec.VerMinor2));
        ini.writeString("DATAINFO", "VERSION2", rec.VerText);
        ini.writeInteger("DATAINFO", "GASSANKBN", rec.GassanKbn);
        ini.writeInteger("DATAINFO", "USEMYNUMBER", rec.UseMyNumber);
        ini.writeInteger("DATAINFO", "CLOUD_SHARE", rec.CloudShare);
    }
    batch.commit();
}

// Changes a single key and leaves the rest of its section alone, unlike WriteIniFile; DataInfo is
// not brought up to date with it.
void TDataInfomation::WriteIniValue(const std::string& folder, const std::string& section, bool del,
                                    const std::string& value, const std::string& key) {
    if (!writesFiles(folder)) return;
    WriteIniString(SettingsFileOf(folder), section, key, del, value);
}

}  // namespace dsinfo
