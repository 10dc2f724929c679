/*
 * Builds, stores and protects the description of a data set: identity, version, counts, who has it
 * open and who has taken it out of a share. ConnectKind chooses the source: the settings file
 * beside the database in stand-alone mode, or the data list's lock and then the database itself in
 * server modes. Taking out runs ClaimShare and then CopyClaimedShare; putting back runs
 * HoldShareForPutBack, CopyBackToShare and ReleaseShare. The share status in the settings file is
 * the lasting claim, and ShareLock only covers the moments in which it is examined and changed.
 * TDataSetWriteBack renews the file when a data set is opened, fails to open, or is released.
 */
#include "core/datainfomation.h"

#include "core/accrecord.h"
#include "core/cutpoint.h"
#include "core/datalistaccess.h"
#include "core/dberror.h"
#include "core/installationid.h"
#include "core/settingstables.h"
#include "core/shellfileops.h"
#include "core/sitenlist.h"
#include "core/sysfolders.h"
#include "core/sysutils.h"
#include "core/textroutines.h"
#include "platform/inifile.h"
#include "platform/servershare.h"
#include "platform/text.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Turns a missing data module into an exception the callers can report instead of a null
// dereference.
TDM& dm() {
    if (!DM) throw std::logic_error("the data module does not exist");
    return *DM;
}

std::string versionText(std::int32_t a, std::int32_t b, std::int32_t c) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", a, b, c);
    return buf;
}

// The whole trimmed text must be a number that fits: "12a", an empty text and an overflowing one
// all give 0.
std::int32_t toInt(const std::string& s) {
    std::int32_t v = 0;
    const std::string t = text::trim(s);
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size() ? v : 0;
}

std::string databaseFile(const std::string& folder) { return folder + "/" + DataFile; }

// The error_code form reports an unreachable path as absent instead of throwing.
bool localFileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool folderExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// The data set's files: DataFile's name with any extension.
std::string dataFilesPattern(const std::string& folder) {
    // The pattern matches the settings file as well as the database, so copying a data set carries
    // its status and share mark along. The share routines rewrite those keys after each copy for
    // that reason.
    return folder + "/" + fs::path(DataFile).stem().string() + ".*";
}

// The section is erased first so that keys skipped below do not survive from an earlier state. A
// zero operator key leaves out the operator's name too, and the installation is written only
// together with a share holder.
void writeDataSts(platform::IniFile& ini, const TDataInfomationRec& r) {
    ini.eraseSection("DATASTS");
    ini.writeInteger("DATASTS", "STATUS", r.Status);
    if (r.OpKey != 0) {
        ini.writeInteger("DATASTS", "OPCODE", r.OpKey);
        ini.writeString("DATASTS", "OPERATOR", r.OpName);
    }
    ini.writeInteger("DATASTS", "SHARE_STATUS", r.ShareStatus);
    if (r.ShareOpKey != 0) {
        ini.writeInteger("DATASTS", "SHARE_OPCODE", r.ShareOpKey);
        ini.writeString("DATASTS", "SHARE_OPERATOR", r.ShareOpName);
        if (!r.ShareInstallation.empty()) ini.writeString("DATASTS", "SHARE_INSTALLATION", r.ShareInstallation);
    }
    ini.writeInteger("DATASTS", "UPDATE_LOCK", r.UpdateLock);
    ini.writeInteger("DATASTS", "READ_ONLY", r.ReadOnly);
}

void writeDataInfo(platform::IniFile& ini, const TDataInfomationRec& r) {
    const char* s = "DATAINFO";
    ini.eraseSection(s);
    ini.writeString(s, "DATALISTNAME", r.DataListName);
    ini.writeString(s, "CODE", r.Code);
    ini.writeInteger(s, "DATAKBN", r.DataKbn);
    ini.writeInteger(s, "CODEKBN", r.CodeKbn);
    ini.writeString(s, "SHOUGOU", r.Shougou);
    ini.writeString(s, "KANA", r.Kana);
    ini.writeInteger(s, "NENDO", r.Nendo);
    ini.writeString(s, "KISHU", r.Kishu);
    ini.writeString(s, "KIMATU", r.Kimatu);
    ini.writeInteger(s, "TANTO", r.Tanto);
    ini.writeInteger(s, "SITEN", r.Siten);
    ini.writeInteger(s, "SITENCNT", r.SitenCnt);
    ini.writeInteger(s, "BUMON", r.Bumon);
    ini.writeInteger(s, "BUMONCNT", r.BumonCnt);
    ini.writeInteger(s, "SIWAKE", r.Siwake);
    ini.writeInteger(s, "TOTALSIWAKE", r.TotalSiwake);
    // VERSION1 is the dotted number that readIniStandAlone splits again; VERSION2 is the name for
    // display.
    ini.writeString(s, "VERSION1", versionText(r.VerMajor, r.VerMinor1, r.VerMinor2));
    ini.writeString(s, "VERSION2", r.VerText);
    ini.writeInteger(s, "GASSANKBN", r.GassanKbn);
    ini.writeInteger(s, "USEMYNUMBER", r.UseMyNumber);
    ini.writeInteger(s, "CLOUD_SHARE", r.CloudShare);
}

std::int32_t regInt(const char* code) {
    TRegValue v{std::string("0")};
    funcGetAccReg("基本設定", code, "整数", v, "0");
    return v.asInt();
}

// Returns the first column of the first row as a number, or 0 without a row. GetDataInfoRec uses
// it for plain columns such as READ_ONLY as well as for counts.
std::int32_t countOf(db::Transaction& tr, const char* sql) {
    db::Statement q(tr, sql);
    q.execute();
    std::int32_t n = q.fetch() ? q.field(0).asInt() : 0;
    q.close();
    return n;
}

void showMessageLines(controls::TMessage2InfoRec& msg, const char* line1, const char* line2) {
    controls::InitMessage2InfoRec(2, msg);
    msg.Lines[0].Text = line1;
    msg.Lines[1].Text = line2;
    controls::ShowMessageBox2(msg);
}

}  // namespace

// The version list has to be loaded here because GetVersionName looks up its names in it.
TDataInfomation::TDataInfomation() {
    ClearDataInfoRec(DataInfo);
    VersionList.Execute(0);
}

void TDataInfomation::ClearDataInfoRec(TDataInfomationRec& rec) { rec = TDataInfomationRec{}; }

namespace {

// A data set's settings file lies in its data folder, often on a shared drive, and only programs
// write it: one that is not whole settings text is refused, never read in part or rewritten.
platform::IniFile settingsFile(const std::string& path) {
    platform::IniFile ini(path);
    ini.requireSettingsText();
    return ini;
}

}  // namespace

std::string TDataInfomation::IniFilePath(const std::string& folder) {
    return folder + "/" + fs::path(DataFile).replace_extension(".ini").string();
}

// Fills rec from the connected company database and connects first if nothing is connected. On
// success the connection stays open for the caller. After a reported failure only a connection
// opened here is closed, and rec may be partly filled because it is cleared at the start and set
// field by field.
bool TDataInfomation::GetDataInfoRec(TDataInfomationRec& rec) {
    ClearDataInfoRec(rec);
    TDM& d = dm();
    const bool wasConnected = d.IBDatabaseDAT.isConnected();
    const char* message = "基本情報の取得に失敗しました。\r(iniファイル)";
    std::unique_ptr<db::TransactionGuard> guard;
    // Ends the transaction on the error paths. The guard is null when connecting failed, and an
    // error in the commit is swallowed so that the first error is the one reported.
    auto commitStarted = [&] {
        try {
            if (guard) guard->commit();
        } catch (const std::exception&) {
        }
    };
    try {
        if (!wasConnected) d.IBDatabaseDAT.connect();
        guard = std::make_unique<db::TransactionGuard>(d.IBTransactionDAT);
        db::Transaction& tr = d.IBTransactionDAT;
        {
            db::Statement q(tr, "SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,KISHU,KIMATU,SITEN,BUMON,DATALOCK\n"
                                "FROM ACCDEF1\nWHERE REC=1");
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
                rec.Kishu = DateToStr(q.field("KISHU").asDate());
                rec.Kimatu = DateToStr(q.field("KIMATU").asDate());
                rec.Siten = q.field("SITEN").asInt();
                rec.Bumon = q.field("BUMON").asInt();
                rec.UpdateLock = q.field("DATALOCK").asInt();
            }
        }
        rec.GassanKbn = static_cast<std::uint8_t>(regInt("合算データ区分"));
        {
            db::Statement q(tr, "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nWHERE REC=1\nORDER BY MAJOR,MINOR1,MINOR2");
            q.execute();
            if (q.fetch()) {
                rec.VerMajor = q.field("MAJOR").asInt();
                rec.VerMinor1 = q.field("MINOR1").asInt();
                rec.VerMinor2 = q.field("MINOR2").asInt();
                rec.VerText = GetVersionName(rec.VerMajor, rec.VerMinor1);
            }
        }
        // The master tables are counted only when the company uses branches or departments;
        // otherwise the counts stay 0.
        if (rec.Siten > 0) rec.SitenCnt = countOf(tr, "SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST\nWHERE SCODE <> ''");
        if (rec.Bumon > 0) rec.BumonCnt = countOf(tr, "SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\nWHERE BCODE <> ''");
        rec.Siwake = d.GetYukouSiwakeCount("");
        rec.TotalSiwake = d.GetSiwakeTotalCount("");
        rec.UseMyNumber = regInt("＃USE");
        const std::string version = versionText(rec.VerMajor, rec.VerMinor1, rec.VerMinor2);
        // The version read above decides which columns may be queried. CLOUD_LINE needs a version
        // newer than 11.0.0, so 11.0.0 itself is left out, while READ_ONLY is asked from 12.0.0
        // on, that version included.
        if (d.IsCloudShareUse(false) && IsVersionNewer(version, "11.0.0")) {
            rec.CloudShare = countOf(tr, "SELECT CLOUD_LINE\nFROM ACCDEF1\nWHERE REC=1") > 0 ? 1 : 0;
        }
        if (IsVersionAtLeast(version, "12.0.0")) rec.ReadOnly = countOf(tr, "SELECT READ_ONLY\nFROM ACCDEF1\nWHERE REC=1");
        guard->commit();
        return true;
    } catch (const db::Error& e) {
        commitStarted();
        // This kind of error is passed to the caller without a message, after the transaction has
        // been ended.
        if (e.gdsCode() == db::gds::dsqlError) throw;
        HandleDbError(e, "TDataInfomation.GetDataInfoRec", message);
    } catch (const std::exception& e) {
        commitStarted();
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    if (!wasConnected) d.IBDatabaseDAT.disconnect();
    return false;
}

// A missing database gives false without a connection attempt. The disconnect call is made after a
// refused connection too.
bool TDataInfomation::GetDataInfoRecByPath(const std::string& folder, TDataInfomationRec& rec) {
    TDM& d = dm();
    if (!d.FExist(databaseFile(folder), ConnectKind)) return false;
    bool result = false;
    if (d.fnAccDatConnected(SystemDef.HostName, folder, false)) result = GetDataInfoRec(rec);
    d.fnAccDatDisconnected(folder, false, false);
    return result;
}

// Writes the list name, the update lock and, where the version has it, the read-only flag into the
// database. The rec is changed as well: afterwards it holds the name as stored and the version
// found.
void TDataInfomation::UpdateDataInfomation(const std::string& host, const std::string& folder, TDataInfomationRec& rec) {
    TDM& d = dm();
    const char* message = "データ情報の更新に失敗しました。";
    if (!d.fnAccDatConnected(host, folder, false)) {
        d.fnAccDatDisconnected(folder, false, false);
        return;
    }
    std::unique_ptr<db::TransactionGuard> guard;
    try {
        guard = std::make_unique<db::TransactionGuard>(d.IBTransactionDAT);
        db::Transaction& tr = d.IBTransactionDAT;
        // A blank name is filled from the database first, as the UPDATE below would otherwise
        // erase the stored one.
        if (TrimZenSpace(rec.DataListName).empty()) {
            db::Statement q(tr, "SELECT ENTTEXT FROM ACCDEF1\nWHERE REC=1");
            q.execute();
            if (q.fetch()) rec.DataListName = q.field("ENTTEXT").asString();
        }
        // Cut first and trimmed afterwards, so that blanks left at the end by the cut go too.
        rec.DataListName = TrimZenSpace(FixLeftStr(rec.DataListName, 40));
        {
            db::Statement q(tr, "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nWHERE REC=1");
            q.execute();
            while (q.fetch()) {
                rec.VerMajor = q.field("MAJOR").asInt();
                rec.VerMinor1 = q.field("MINOR1").asInt();
                rec.VerMinor2 = q.field("MINOR2").asInt();
            }
        }
        // The version just read decides whether the statement may name READ_ONLY. The text and the
        // parameter list must follow the same test, or a parameter would be missing or unknown.
        const bool readOnly = IsVersionAtLeast(versionText(rec.VerMajor, rec.VerMinor1, rec.VerMinor2), "12.0.0");
        std::string sql = "UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,DATALOCK=:DATALOCK";
        if (readOnly) sql += "\n,READ_ONLY=:READ_ONLY";
        sql += "\nWHERE REC=1";
        db::Statement u(tr, sql);
        u.setString("ENTTEXT", rec.DataListName).setInt("DATALOCK", rec.UpdateLock);
        if (readOnly) u.setInt("READ_ONLY", rec.ReadOnly);
        u.execute();
        guard->commit();
    } catch (const db::Error& e) {
        // A failed UPDATE leaves nothing half-written: the statement is undone by the engine and
        // the transaction holds no other change.
        if (guard) guard->commit();
        HandleDbError(e, "TDM.UpdateDataInfomation", message);
    } catch (const std::exception& e) {
        if (guard) guard->commit();
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    // The guard belongs to a transaction of this connection, so it has to be gone before the
    // connection is closed.
    guard.reset();
    d.fnAccDatDisconnected(folder, false, false);
}

// An empty folder or another ConnectKind gives true with a cleared record, so true alone does not
// mean that anything was read.
bool TDataInfomation::ReadIniFile(const std::string& host, const std::string& folder, TDataInfomationRec& rec) {
    ClearDataInfoRec(rec);
    ConnectRefusal = validation::Cause::None;
    if (folder.empty()) return true;
    if (ConnectKind == 0) return readIniStandAlone(host, folder, rec);
    if (ConnectKind == 1 || ConnectKind == 2) return readIniServer(host, folder, rec);
    return true;
}

// False means that neither the database nor the settings file exists. A refused connection returns
// true with status dsNoInfo and the cause in ConnectRefusal, so callers have to look at the
// status. A file that is not settings text raises an exception.
bool TDataInfomation::readIniStandAlone(const std::string& host, const std::string& folder, TDataInfomationRec& rec) {
    const std::string dbFile = databaseFile(folder);
    const std::string iniFile = IniFilePath(folder);
    const bool hasDb = localFileExists(dbFile);
    const bool hasIni = localFileExists(iniFile);
    if (!hasDb && !hasIni) return false;
    // A database without a settings file is opened and released once with the write option, which
    // creates the file through the write-back. This is done only where GetUncPath leaves the
    // folder's path unchanged.
    if (hasDb && !hasIni && GetUncPath(folder) == folder) {
        // The release with the write-information option writes the settings file.
        TDM& d = dm();
        if (!d.fnAccDatConnected(host, folder, true)) {
            ConnectRefusal = d.DatConnectRefusal();
            d.fnAccDatDisconnected(folder, false, false);
            rec.Status = dsNoInfo;
            return true;
        }
        d.fnAccDatDisconnected(folder, true, false);
    }
    platform::IniFile ini = settingsFile(iniFile);
    auto i = [&](const char* s, const char* k, long long def) { return static_cast<std::int32_t>(ini.readInteger(s, k, def)); };
    auto t = [&](const char* s, const char* k) { return ini.readString(s, k); };
    rec.Status = static_cast<std::uint8_t>(i("DATASTS", "STATUS", 1));
    rec.OpKey = i("DATASTS", "OPCODE", 0);
    rec.OpName = t("DATASTS", "OPERATOR");
    // A missing share status reads 1, the value ReleaseShare writes, so a file without any mark
    // counts as not taken out.
    rec.ShareStatus = static_cast<std::uint8_t>(i("DATASTS", "SHARE_STATUS", 1));
    rec.ShareOpKey = i("DATASTS", "SHARE_OPCODE", 0);
    rec.ShareOpName = t("DATASTS", "SHARE_OPERATOR");
    rec.ShareInstallation = t("DATASTS", "SHARE_INSTALLATION");
    rec.UpdateLock = i("DATASTS", "UPDATE_LOCK", 0);
    rec.ReadOnly = i("DATASTS", "READ_ONLY", 0);
    rec.DataListName = t("DATAINFO", "DATALISTNAME");
    rec.Code = t("DATAINFO", "CODE");
    rec.DataKbn = i("DATAINFO", "DATAKBN", 0);
    rec.CodeKbn = i("DATAINFO", "CODEKBN", 0);
    rec.Shougou = t("DATAINFO", "SHOUGOU");
    // A file without a list name shows the company name instead.
    if (rec.DataListName.empty()) rec.DataListName = rec.Shougou;
    rec.Kana = t("DATAINFO", "KANA");
    rec.Nendo = i("DATAINFO", "NENDO", 0);
    rec.Kishu = t("DATAINFO", "KISHU");
    rec.Kimatu = t("DATAINFO", "KIMATU");
    rec.Tanto = i("DATAINFO", "TANTO", 0);
    rec.Siten = i("DATAINFO", "SITEN", 0);
    rec.SitenCnt = i("DATAINFO", "SITENCNT", 0);
    rec.Bumon = i("DATAINFO", "BUMON", 0);
    rec.BumonCnt = i("DATAINFO", "BUMONCNT", 0);
    rec.Siwake = i("DATAINFO", "SIWAKE", 0);
    rec.TotalSiwake = i("DATAINFO", "TOTALSIWAKE", 0);
    const std::string version = t("DATAINFO", "VERSION1");
    if (!version.empty()) {
        // Parts that are missing read 0.
        std::int32_t* parts[3] = {&rec.VerMajor, &rec.VerMinor1, &rec.VerMinor2};
        std::size_t start = 0;
        // "11.1" fills the first two parts and leaves the third at 0. Allowing start to equal the
        // length covers a trailing dot: "11." yields an empty second part, which toInt reads as 0.
        for (int k = 0; k < 3 && start <= version.size(); ++k) {
            std::size_t dot = version.find('.', start);
            *parts[k] = toInt(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
    }
    rec.VerText = t("DATAINFO", "VERSION2");
    rec.GassanKbn = static_cast<std::uint8_t>(i("DATAINFO", "GASSANKBN", 0));
    rec.UseMyNumber = i("DATAINFO", "USEMYNUMBER", 0);
    rec.CloudShare = static_cast<std::uint8_t>(i("DATAINFO", "CLOUD_SHARE", 0));
    return true;
}

// Asks the data list who holds the data set before opening it. A lock, or a lock that cannot be
// determined, returns false; a refused connection returns true with dsNoInfo. Here too the status
// tells the cases apart.
bool TDataInfomation::readIniServer(const std::string& host, const std::string& folder, TDataInfomationRec& rec) {
    TDM& d = dm();
    const char* message = "ロック情報の取得に失敗しました。";
    {
        // The block limits the connection to the data list to the lock query, so it is given up
        // before the company database is opened.
        TDM::ScopedDefConnection def(d);
        if (!def.connected()) {
            // The lock cannot be told without the data list: the data set is refused.
            rec.Status = dsNoInfo;
            return false;
        }
        TDataListLock lock;
        try {
            lock = QueryDataListLock(folder);
        } catch (const db::Error& e) {
            HandleDbError(e, "TDataInfomation.ReadIniFile", message);
            rec.Status = dsNoInfo;
            return false;
        } catch (const std::exception& e) {
            ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
            rec.Status = dsNoInfo;
            return false;
        }
        if (lock.Locked) {
            // A locked data set is not opened. What can be shown about it comes from its row in
            // the list, so fields the row does not supply stay cleared.
            const TDataListRow& r = lock.Row;
            rec.Status = dsLocked;
            // Operator codes are made distinct between groups by adding 10000 per group: code 15
            // in group 2 becomes 20015.
            rec.OpKey = lock.HolderOpCode + SystemDef.GroupID * 10000;
            rec.OpName = lock.HolderName;
            rec.DataListName = r.ENTTEXT;
            rec.Code = r.DATACODE;
            rec.DataKbn = r.DATATYPE;
            rec.CodeKbn = r.CODETYPE;
            rec.Shougou = r.SHOUGOU;
            rec.Nendo = r.NENDO;
            rec.Tanto = r.TANTOU;
            rec.Kishu = DateToStr(r.KISHU);
            rec.Kimatu = DateToStr(r.KIMATU);
            rec.UpdateLock = r.UPDATE_LOCK;
            rec.VerMajor = r.VER_MAJOR;
            rec.VerMinor1 = r.VER_MINOR1;
            rec.VerMinor2 = r.VER_MINOR2;
            rec.VerText = r.VER_TEXT;
            rec.CloudShare = r.CLOUD;
            rec.ReadOnly = r.READ_ONLY;
            rec.LockHolder = r.YOBI1;
            return false;
        }
    }
    if (!d.fnAccDatConnected(host, folder, false)) {
        ConnectRefusal = d.DatConnectRefusal();
        d.fnAccDatDisconnected(folder, false, false);
        rec.Status = dsNoInfo;
        return true;
    }
    GetDataInfoRec(rec);
    d.fnAccDatDisconnected(folder, false, false);
    // Set last for two reasons: GetDataInfoRec clears the record, and this process has released
    // its own connection before it asks whether the data set is in use.
    rec.Status = d.AccDatInConnection(1, host, false, folder) ? dsInUse : dsFree;
    return true;
}

bool TDataInfomation::GetDataInfo(const std::string& folder, TDataInfomationRec& rec) {
    return ReadIniFile(SystemDef.HostName, folder, rec);
}

// Status marks in the settings file exist only outside the two server modes. The writers below
// treat a false answer as nothing to do and return true.
bool TDataInfomation::stateOpsAllowed(const std::string& folder) const {
    return !folder.empty() && ConnectKind != 1 && ConnectKind != 2;
}

// An empty section writes both sections. The batch is committed after both are complete, and an
// error before that is logged and answered with false. DataInfo takes over rec before the attempt,
// so it changes even when the write fails.
bool TDataInfomation::WriteIniFile(const std::string& folder, const std::string& section, const TDataInfomationRec& rec) {
    if (!stateOpsAllowed(folder)) return true;
    DataInfo = rec;
    try {
        platform::IniFile ini = settingsFile(IniFilePath(folder));
        platform::IniFile::Batch batch(ini);
        if (section == "DATASTS" || section.empty()) writeDataSts(ini, rec);
        if (section == "DATAINFO" || section.empty()) writeDataInfo(ini, rec);
        batch.commit();
        return true;
    } catch (const std::exception& e) {
        std::cerr << "TDataInfomation.WriteIniFile: " << e.what() << '\n';
        return false;
    }
}

bool TDataInfomation::WriteIniValue(const std::string& folder, const std::string& section, bool remove,
                                    const std::string& value, const std::string& key) {
    if (!stateOpsAllowed(folder)) return true;
    try {
        platform::IniFile ini = settingsFile(IniFilePath(folder));
        if (remove)
            ini.deleteKey(section, key);
        else
            ini.writeString(section, key, value);
        return true;
    } catch (const std::exception& e) {
        std::cerr << "TDataInfomation.WriteIniValue: " << e.what() << '\n';
        return false;
    }
}

// Shared by the two status setters. Any status but dsFree records the current operator beside it,
// and dsFree removes the operator, so status and holder change together in one batch. A null
// installationKey means that this kind of mark does not name an installation.
bool TDataInfomation::writeStatusKeys(const std::string& folder, const char* statusKey, const char* opKey,
                                      const char* opName, const char* installationKey, std::uint8_t status) {
    if (!stateOpsAllowed(folder)) return true;
    try {
        // Fetched before the file is opened, so that a failure here leaves the settings file as it
        // was.
        const std::string identity = installationKey && status != dsFree ? installation::Identity() : std::string();
        platform::IniFile ini = settingsFile(IniFilePath(folder));
        platform::IniFile::Batch batch(ini);
        ini.writeInteger("DATASTS", statusKey, status);
        if (status == dsFree) {
            ini.deleteKey("DATASTS", opKey);
            ini.deleteKey("DATASTS", opName);
        } else {
            ini.writeInteger("DATASTS", opKey, SystemDef.OpKey);
            ini.writeString("DATASTS", opName, SystemDef.OpName);
        }
        if (installationKey) {
            // Without an identity the old key is removed, or the mark would keep naming the
            // previous holder's installation.
            if (identity.empty()) ini.deleteKey("DATASTS", installationKey);
            else ini.writeString("DATASTS", installationKey, identity);
        }
        batch.commit();
        return true;
    } catch (const std::exception& e) {
        std::cerr << "TDataInfomation.SetDataStatus: " << e.what() << '\n';
        return false;
    }
}

bool TDataInfomation::SetDataStatus(const std::string& folder, std::uint8_t status) {
    return writeStatusKeys(folder, "STATUS", "OPCODE", "OPERATOR", nullptr, status);
}

bool TDataInfomation::SetShareStatus(const std::string& folder, std::uint8_t status) {
    return writeStatusKeys(folder, "SHARE_STATUS", "SHARE_OPCODE", "SHARE_OPERATOR", "SHARE_INSTALLATION", status);
}

// A named section is written from a fresh record: DATASTS gets cleared values, which drops
// operator and share holder, and DATAINFO is read anew from the database. An empty section instead
// opens and releases the data set with the write option and lets the write-back do the work.
void TDataInfomation::RefreshIniFile(const std::string& folder, const std::string& section) {
    if (!stateOpsAllowed(folder)) return;
    if (!section.empty()) {
        ClearDataInfoRec(DataInfo);
        TDataInfomationRec rec = DataInfo;
        if (section == "DATAINFO") {
            TDM& d = dm();
            if (d.fnAccDatConnected(SystemDef.HostName, folder, false)) GetDataInfoRec(rec);
            d.fnAccDatDisconnected(folder, false, false);
        }
        WriteIniFile(folder, section, rec);
        return;
    }
    if (GetUncPath(folder) == folder) {
        TDM& d = dm();
        if (d.fnAccDatConnected(SystemDef.HostName, folder, true))
            d.fnAccDatDisconnected(folder, true, false);
        else
            d.fnAccDatDisconnected(folder, false, false);
    }
}

// Answers 1 when the mark differed and was to be changed, and 0 when it already had that state or
// status is neither 1 nor 2.
int TDataInfomation::ChangeShareStatus(const std::string& folder, std::uint8_t status) {
    GetDataInfo(folder, DataInfo);
    if (status == 2 && DataInfo.ShareStatus != 2) {
        SetShareStatus(folder, 2);
        return 1;
    }
    if (status == 1 && DataInfo.ShareStatus != 1) {
        SetShareStatus(folder, 1);
        return 1;
    }
    return 0;
}

namespace {

// The lock of a shared folder: an open-file-description write lock on a file of its own there,
// which the kernel (or the file server) drops when its holder ends in any way, so that a killed
// take-out never leaves it behind. It is held only while the share's mark is read and written;
// a second installation waits for it a moment. Every user who works on the share takes it, so
// the file is shared as the folder's data files are (0660 in a folder shared with the group);
// one that is no file of its own (a folder, a link, a device put in its place) is refused.
class ShareLock {
public:
    explicit ShareLock(const std::string& folder) : m_file(folder + "/" + TDataInfomation::ShareLockFile) {
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging on a pipe
        // put in the file's place. O_CLOEXEC matters for the lock itself: a program started
        // meanwhile would inherit the descriptor and keep the lock alive after this object is
        // gone.
        m_fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (m_fd < 0) {
            fail(std::strerror(errno));
            return;
        }
        struct stat st {};
        // Examines the opened descriptor and not the path, so the file tested is the one that gets
        // locked.
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            fail(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
            return;
        }
        // Made by this user (now or by a version that made it 0600): it takes the folder's sharing.
        if (st.st_uid == ::geteuid()) platform::settleDataModes(m_file);
        // Zero start and length cover the whole file, and the process id must be 0 for this kind
        // of lock, so the structure has to be zero-initialised.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        int err = 0;
        // The request does not block; a lock held elsewhere is tried again every 10 ms, 500 times.
        // Any error other than contention or an interrupting signal ends the loop at once, because
        // waiting would not cure it.
        for (int i = 0; i < 500; ++i) {  // at most 5 s
            if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0) {
                m_held = true;
                return;
            }
            err = errno;
            if (err != EAGAIN && err != EACCES && err != EINTR) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fail(std::strerror(err));
    }
    // Closing the descriptor drops the lock. The file stays in the folder for the next user;
    // deleting it would let two holders lock different files of the same name.
    ~ShareLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;
    bool held() const { return m_held; }
    // The lock file and why it could not be had; empty when it is held.
    const std::string& failure() const { return m_failure; }

private:
    void fail(const std::string& reason) { m_failure = m_file + "（" + reason + "）"; }

    std::string m_file;
    std::string m_failure;
    int m_fd = -1;
    bool m_held = false;
};

const char* const kUnreachable = "共有サーバーが起動していない、接続が切断されている \r"
                                 "または 共有サーバー上のデータ領域が削除された可能性があります。\r"
                                 "処理を中止します。";

}  // namespace

// Operator key, operator name and installation must all agree, since the same operator may work on
// several computers.
bool TDataInfomation::IsMarkOfThisInstallation(const TDataInfomationRec& share) {
    return share.ShareStatus == 2 && share.ShareOpKey == SystemDef.OpKey && share.ShareOpName == SystemDef.OpName &&
           share.ShareInstallation == installation::Identity();
}

// A mark without an installation can be judged only by its operator key.
bool TDataInfomation::IsOwnShareMark(const TDataInfomationRec& share) {
    if (share.ShareStatus != 2) return false;
    return share.ShareInstallation.empty() ? share.ShareOpKey == SystemDef.OpKey : IsMarkOfThisInstallation(share);
}

// Marks the share as taken out by this installation. Returns 1 when claimed, 0 when that was not
// possible, and -1 when the share is already taken out or damaged. With silent set, messages and
// the exceptions raised here are left out and the number alone tells the outcome.
int TDataInfomation::ClaimShare(const std::string& shareFolder, const std::string& workFolder, bool silent) {
    ShareLockFailure.clear();
    if (shareFolder.empty() || workFolder.empty()) return 0;
    // This read comes before the lock and serves only the test for damage. The share status is
    // read again below once the lock is held, because another installation may have set its mark
    // in between.
    GetDataInfo(shareFolder, DataInfo);
    if (DataInfo.Status == dsDamaged) {
        if (silent) return -1;
        throw EDataInfomationError("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                   "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
    }
    if (!folderExists(shareFolder)) {
        if (!silent) throw EDataInfomationError(kUnreachable);
        return 0;
    }
    if (!stateOpsAllowed(shareFolder)) return 1;  // no marks outside stand-alone mode
    // The common way out when no mark can be set. It returns 0 and adds the lock's reason to the
    // warning if there is one.
    auto unmarkable = [&] {
        if (!silent)
            ui::showWarning("共有サーバー上のデータの状態を書き込めないため、共有データの取得を中止します。\r" + shareFolder +
                            (ShareLockFailure.empty() ? std::string() : "\r" + ShareLockFailure));
        return 0;
    };
    // Held until the function returns, so that the test, the new mark and its reading back form
    // one step for everyone who takes this lock.
    ShareLock lock(shareFolder);
    if (!lock.held()) {
        ShareLockFailure = lock.failure();
        return unmarkable();
    }
    GetDataInfo(shareFolder, DataInfo);
    // Applies to this installation's own mark as well: a share it has already taken out cannot be
    // claimed again.
    if (DataInfo.ShareStatus == 2) return -1;  // nothing copied for the one who comes second
    // The working folder is made before the share is marked, so a failure here leaves nothing to
    // undo.
    if (!ForceFolder(workFolder)) {
        if (!silent) {
            ui::MessageRequest r;
            r.kind = ui::MsgKind::Warning;
            r.text = "\"" + workFolder + "\"の作成に失敗しました。";
            r.buttons = ui::MsgButtons::Custom;
            r.customButtons = {{"はい", ui::mrYes}};
            r.source = "TDataInfomation.GetShareData";
            ui::showMessage(r);
        }
        return 0;
    }
    if (!SetShareStatus(shareFolder, 2)) return unmarkable();
    TDataInfomationRec back;
    GetDataInfo(shareFolder, back);
    if (!IsMarkOfThisInstallation(back)) {
        // Another writer's mark came in between (one that takes no lock): it is the holder's.
        DataInfo = back;
        return back.ShareStatus == 2 ? -1 : unmarkable();
    }
    // The share's mark names this installation: a take-out cut before the working copy carries
    // it too is found again as this installation's.
    cut::Point("kyoyu.share-marked");
    // The working copy carries the mark from now on: a take-out cut short is found again as ours.
    if (!SetShareStatus(workFolder, 2)) {
        // The two marks stand or fall together: without one in the working folder the share's mark
        // is taken back.
        SetShareStatus(shareFolder, 1);
        return unmarkable();
    }
    DataInfo = back;
    return 1;
}

// Expects a successful ClaimShare. The lock is no longer held during the copy, which may take
// long; the mark on the share keeps others away. Returns 1 for a complete copy and 0 after giving
// the share back.
int TDataInfomation::CopyClaimedShare(const std::string& shareFolder, const std::string& workFolder) {
    SetDataStatus(shareFolder, dsPasting);
    const bool copied = ShFileOpCopy(dataFilesPattern(shareFolder), workFolder, FO_COPY);
    WaitWithMessages(300);
    // The copied settings file still carries the share's dsPasting status, so the working copy has
    // to be set free separately.
    SetDataStatus(workFolder, dsFree);
    SetDataStatus(shareFolder, dsFree);
    if (!copied) {
        // Nothing is taken out unless the copy arrived whole.
        ReleaseShare(shareFolder, workFolder);
        return 0;
    }
    // Written again because the copy has replaced the working folder's settings file.
    SetShareStatus(workFolder, 2);
    return 1;
}

int TDataInfomation::GetShareData(const std::string& shareFolder, const std::string& workFolder, bool silent) {
    const int claimed = ClaimShare(shareFolder, workFolder, silent);
    if (claimed != 1) return claimed;
    return CopyClaimedShare(shareFolder, workFolder);
}

// Besides answering, this leaves the share's record in DataInfo, and HoldShareForPutBack reads it
// right after the call.
bool TDataInfomation::IsTakenByAnother(const std::string& shareFolder, const std::string& workFolder) {
    TDataInfomationRec work;
    GetDataInfo(workFolder, work);
    GetDataInfo(shareFolder, DataInfo);
    if (DataInfo.ShareStatus != 2) return false;
    // A mark that names its installation says itself whose it is, whatever a working copy says
    // (one copied from another computer carries that computer's mark).
    if (!DataInfo.ShareInstallation.empty()) return !IsMarkOfThisInstallation(DataInfo);
    // The working copy taken out carries the holder the share names.
    return work.ShareStatus != 2 || work.ShareOpKey != DataInfo.ShareOpKey || work.ShareOpName != DataInfo.ShareOpName;
}

// Makes sure the share is marked for this working copy before anything is overwritten. Returns 1
// when the mark was already there or marks do not apply, 2 when it was set now or the folder is
// gone, -1 when another holds the share, and 0 on failure. PutShareData needs the difference
// between 1 and 2 to undo the right amount.
int TDataInfomation::HoldShareForPutBack(const std::string& shareFolder, const std::string& workFolder) {
    ShareLockFailure.clear();
    if (shareFolder.empty() || workFolder.empty()) return 0;
    if (!stateOpsAllowed(shareFolder)) return 1;
    // A shared folder removed meanwhile has no mark to hold: the copy makes it again.
    if (!folderExists(shareFolder)) return 2;
    ShareLock lock(shareFolder);
    if (!lock.held()) {
        ShareLockFailure = lock.failure();
        return 0;
    }
    // Another installation's copy is out: ours must not overwrite the share.
    if (IsTakenByAnother(shareFolder, workFolder)) return -1;
    // DataInfo was filled by IsTakenByAnother just above. A mark still standing here belongs to
    // this working copy.
    if (DataInfo.ShareStatus == 2) return 1;
    // A share at home is held for the whole put-back as well: no take-out starts in between.
    if (!SetShareStatus(shareFolder, 2)) return 0;
    TDataInfomationRec back;
    GetDataInfo(shareFolder, back);
    if (!IsMarkOfThisInstallation(back)) {
        DataInfo = back;
        return back.ShareStatus == 2 ? -1 : 0;
    }
    // If the working copy cannot carry the mark, the share's mark is withdrawn, so no share stays
    // held without its counterpart.
    if (!SetShareStatus(workFolder, 2)) {
        SetShareStatus(shareFolder, 1);
        return 0;
    }
    return 2;
}

bool TDataInfomation::CopyBackToShare(const std::string& shareFolder, const std::string& workFolder, bool silent) {
    // A failure to mark the share is taken as a sign that the folder is gone. It is only
    // announced, and the copy goes on.
    if (!SetDataStatus(shareFolder, dsPasting) && !silent) {
        ui::MessageRequest r;
        r.kind = ui::MsgKind::Information;
        r.text = "共有サーバー上のデータ領域が削除された可能性があります。\r現在の領域設定情報でデータ領域を作成します。";
        r.source = "TDataInfomation.PutShareData";
        ui::showMessage(r);
    }
    // The working copy's settings file goes along: it says taken out by this copy, so the share
    // stays held until it is given back.
    SetShareStatus(workFolder, 2);
    const bool copied = ShFileOpCopy(dataFilesPattern(workFolder), shareFolder, FO_COPY);
    // Both folders are set free whether or not the copy succeeded, as neither is being copied into
    // any longer. The share mark is left for the caller to settle.
    SetDataStatus(shareFolder, dsFree);
    SetDataStatus(workFolder, dsFree);
    return copied;
}

// Gives up the claim on both folders. The working copy's mark is cleared in either case, while the
// share's is cleared only if nobody else holds it. The answer is false when another holds the
// share or its mark cannot be read.
bool TDataInfomation::ReleaseShare(const std::string& shareFolder, const std::string& workFolder) {
    bool freed = true;
    if (stateOpsAllowed(shareFolder)) {
        ShareLock lock(shareFolder);
        ShareLockFailure = lock.failure();
        // Whoever holds the share now is asked first: a release that comes late (a copy of
        // another computer's working folder, a put-back cut short) never frees another's claim.
        TDataInfomationRec now;
        try {
            GetDataInfo(shareFolder, now);
            freed = now.ShareStatus != 2 || IsOwnShareMark(now);
        } catch (const std::exception&) {
            freed = false;  // a settings file that cannot be read says nothing of its holder
        }
        if (freed) SetShareStatus(shareFolder, 1);
    }
    SetShareStatus(workFolder, 1);
    return freed;
}

// Returns 1 when the data is back, -1 when another holds the share, and 0 when the put-back could
// not be done.
int TDataInfomation::PutShareData(const std::string& shareFolder, const std::string& workFolder, bool silent) {
    if (shareFolder.empty() || workFolder.empty()) return 0;
    const int held = HoldShareForPutBack(shareFolder, workFolder);
    if (held == -1 || held == 0) return held;
    if (CopyBackToShare(shareFolder, workFolder, silent)) {
        ReleaseShare(shareFolder, workFolder);
        return 1;
    }
    // The copy stays taken out; a share it did not hold before goes back home.
    SetShareStatus(workFolder, 2);
    // With 1 the share was held before the attempt and stays held for the next one. With 2 the
    // hold was made only for this attempt, so it is withdrawn.
    if (held == 2) SetShareStatus(shareFolder, 1);
    return 0;
}

// A data set without a database file and an operator with rights to all facilities pass at once.
// Otherwise the operator must be registered in the data set and hold every facility: with three
// facilities and rights to two the answer is false. A failed connection or query also counts as no
// permission.
bool TDataInfomation::IsDataSiyouKengen(const std::string& folder) {
    if (folder.empty()) return false;
    TDM& d = dm();
    if (!d.FExist(databaseFile(folder), ConnectKind) || d.IsAllSisetuKengen()) return true;
    bool result = false;
    const char* message = "データ使用権限の問い合わせに失敗しました。";
    if (d.fnAccDatConnected(SystemDef.HostName, folder, false)) {
        std::unique_ptr<db::TransactionGuard> guard;
        try {
            guard = std::make_unique<db::TransactionGuard>(d.IBTransactionDAT);
            result = d.fnGetExistsOpeDefSisetu();
            if (result) {
                d.fnGetAccInfo();
                TSitenList all;
                // Both lists use the running transaction and the same kind filter, because
                // comparing their counts makes sense only over the same rows.
                all.SetTransaction(d.IBTransactionDAT);
                all.ListKinds = TSitenList::Facilities;
                all.Execute(-1);
                TSitenList own;
                own.SetTransaction(d.IBTransactionDAT);
                own.ListKinds = TSitenList::Facilities;
                own.Execute(SystemDef.OpKey);
                result = all.Count == own.Count;
            }
            guard->commit();
        } catch (const db::Error& e) {
            // The error is shown only if the transaction had started, as only then is there
            // something to end.
            if (guard && guard->started()) {
                HandleDbError(e, "TDataInfomation.IsDataSiyouKengen", message);
                guard->commit();
            }
        } catch (const std::exception& e) {
            if (guard && guard->started()) {
                ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
                guard->commit();
            }
        }
    }
    d.fnAccDatDisconnected(folder, false, false);
    if (!result)
        showMessageLines(MsgInfo, "このデータを扱う権限がありません、他のデータを選択して下さい。",
                         "権限を付与するには管理者でログインし、「オペレータ登録」より[選択中のデータを処理します]にチェックを入れて下さい。");
    return result;
}

// A data set without a database file needs no password and passes. The company information must
// load before the password is checked; if it does not, the answer is false without the mismatch
// message.
bool TDataInfomation::IsDataPasswordAuth(const std::string& folder) {
    if (folder.empty()) return false;
    TDM& d = dm();
    if (!d.FExist(databaseFile(folder), ConnectKind)) return true;
    bool result = false;
    const char* message = "データのパスワード認証に失敗しました。";
    if (d.fnAccDatConnected(SystemDef.HostName, folder, false)) {
        std::unique_ptr<db::TransactionGuard> guard;
        try {
            guard = std::make_unique<db::TransactionGuard>(d.IBTransactionDAT);
            if (d.fnGetAccInfo()) {
                result = d.CheckDataPassword();
                if (!result)
                    showMessageLines(MsgInfo, "このデータに設定されている「パスワード」と一致しませんでした。",
                                     "他のデータを選択して下さい。");
            }
            guard->commit();
        } catch (const db::Error& e) {
            if (guard && guard->started()) {
                HandleDbError(e, "TDataInfomation.IsDataPasswordAuth", message);
                guard->commit();
            }
        } catch (const std::exception& e) {
            if (guard && guard->started()) {
                ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
                guard->commit();
            }
        }
    }
    d.fnAccDatDisconnected(folder, false, false);
    return result;
}

// Looks for the text "major.minor" in the version list, so the third version part plays no role.
// Major 0 with a minor above 0 is the trial edition, and a version not in the list is shown as its
// number.
std::string TDataInfomation::GetVersionName(std::int32_t major, std::int32_t minor) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%d", major, minor);
    if (major == 0 && minor > 0) return "評価版";
    for (int i = 0; i < VersionList.Count; ++i)
        if (VersionList.GetVersionText(i) == buf) return VersionList.GetName(i);
    return buf;
}

// ---- The write-back of the data module ----

namespace {

// The record the write-back writes starts cleared; a working copy taken out of a share keeps what
// says so (its share status and holder), or it could never be stored back.
// Read from the file itself: the full reader would connect a data set that has no file yet.
void keepShareState(const std::string& folder, TDataInfomationRec& rec) {
    const std::string file = TDataInfomation::IniFilePath(folder);
    std::error_code ec;
    if (folder.empty() || !fs::exists(file, ec)) return;
    platform::IniFile ini = settingsFile(file);
    // Only the share fields are taken over. Status and operator are set by the callers, which know
    // whether the data set is being opened or released.
    rec.ShareStatus = static_cast<std::uint8_t>(ini.readInteger("DATASTS", "SHARE_STATUS", 1));
    rec.ShareOpKey = static_cast<std::int32_t>(ini.readInteger("DATASTS", "SHARE_OPCODE", 0));
    rec.ShareOpName = ini.readString("DATASTS", "SHARE_OPERATOR");
    rec.ShareInstallation = ini.readString("DATASTS", "SHARE_INSTALLATION");
}

}  // namespace

// Runs after a data set has been opened and marks its settings file as in use by the current
// operator. With writeSettingsFile it first remembers the old status section, so that
// dataSetConnectFailed can put it back.
void TDataSetWriteBack::dataSetConnected(const std::string& folder, bool writeSettingsFile) {
    // The status before this opening, for an opening that fails after all. A data set that this
    // opening marked already (connected again on its way) keeps what the first mark found.
    if (writeSettingsFile && !(m_found && m_found->folder == folder)) {
        m_found.reset();
        try {
            Found found{folder, {}};
            const std::string file = TDataInfomation::IniFilePath(folder);
            std::error_code ec;
            if (!folder.empty() && fs::exists(file, ec)) found.status = settingsFile(file).readSectionValues("DATASTS");
            // Assigned only after the file was read without error; until then m_found is empty,
            // and a failed opening restores nothing.
            m_found = std::move(found);
        } catch (const std::exception& e) {
            // A file that cannot be read is rewritten by the mark below, as before.
            std::cerr << "TDataSetWriteBack: the status before the opening is unknown: " << e.what() << '\n';
        }
    }
    TDataInfomation info;
    info.ConnectKind = ConnectMode;
    TDataInfomationRec rec;
    TDataInfomation::ClearDataInfoRec(rec);
    // A failed fill (reported) keeps the file's information and only marks the state.
    const bool filled = info.GetDataInfoRec(rec);
    // Has to follow GetDataInfoRec, which clears the record including the share fields.
    keepShareState(folder, rec);
    rec.Status = dsInUse;
    rec.OpKey = SystemDef.OpKey;
    rec.OpName = SystemDef.OpName;
    if (writeSettingsFile) info.WriteIniFile(folder, filled ? "" : "DATASTS", rec);
}

// Puts back the status section remembered for this folder and does nothing if none was. Errors in
// reading or writing the file are passed on to the caller.
void TDataSetWriteBack::dataSetConnectFailed(const std::string& folder, bool writeSettingsFile) {
    if (!m_found || m_found->folder != folder) return;
    // Taken out and reset before the file is touched, so that a second report of the same failure
    // does not write again.
    const Found found = std::move(*m_found);
    m_found.reset();
    if (!writeSettingsFile || folder.empty()) return;
    platform::IniFile ini = settingsFile(TDataInfomation::IniFilePath(folder));
    platform::IniFile::Batch batch(ini);
    // Erased first so that operator keys set by the failed opening do not remain beside the old
    // values.
    ini.eraseSection("DATASTS");
    for (const auto& [key, value] : found.status) ini.writeString("DATASTS", key, value);
    batch.commit();
}

// Runs while the data set is being given up: it renews the settings file as free and, if asked,
// the row in the data list. The remembered status is dropped because the opening it belonged to
// did succeed.
void TDataSetWriteBack::dataSetReleasing(const std::string& folder, bool writeSettingsFile, bool updateDataList) {
    if (m_found && m_found->folder == folder) m_found.reset();
    TDM& d = dm();
    // Nothing to describe when no company database was ever connected.
    if (!d.IBDatabaseDAT.isConnected() && d.IBDatabaseDAT.databaseName().empty()) return;
    TDataInfomation info;
    info.ConnectKind = ConnectMode;
    TDataInfomationRec rec;
    TDataInfomation::ClearDataInfoRec(rec);
    const bool filled = info.GetDataInfoRec(rec);
    keepShareState(folder, rec);
    // The operator key stays 0 from the cleared record, so writing the section also removes the
    // operator's entries.
    rec.Status = dsFree;
    if (writeSettingsFile) info.WriteIniFile(folder, filled ? "" : "DATASTS", rec);

    IDataListAccess* list = d.dataListAccess();
    // Without a successful read the row is left alone, as cleared values would overwrite the good
    // ones in the list.
    if (!updateDataList || !list || !filled) return;
    TDataListPlace place;
    place.ConnectKind = ConnectMode;
    place.DataPlace = SystemDef.ServerDataPlace;
    TDataListRow row = NewDataListRow(folder);
    // Set before the lookup and again after it: the row passed in carries the value, and the later
    // assignment makes the current one win over what was read.
    row.GASSAN = rec.GassanKbn;
    const bool found = list->readRowByPath(place, row);
    row.GROUPID = SystemDef.GroupID;
    row.DATACODE = rec.Code;
    row.SHOUGOU = rec.Shougou;
    row.NENDO = rec.Nendo;
    // A date text that cannot be read back becomes the default Date instead of stopping the
    // release.
    row.KISHU = StrToDate(rec.Kishu).value_or(Date());
    row.KIMATU = StrToDate(rec.Kimatu).value_or(Date());
    row.DATATYPE = rec.DataKbn;
    row.CODETYPE = rec.CodeKbn;
    row.TANTOU = rec.Tanto;
    row.VER_MAJOR = rec.VerMajor;
    row.VER_MINOR1 = rec.VerMinor1;
    row.VER_MINOR2 = rec.VerMinor2;
    row.VER_TEXT = rec.VerText;
    row.GASSAN = rec.GassanKbn;
    row.CLOUD = rec.CloudShare;
    // A folder without a row in the list has nothing to rewrite (the update refuses REC 0).
    if (found || row.REC != 0) list->updateRow(place, row);
}
