/*
 * Checks whether a restore may replace a data set, and reads and writes the two 合算 settings of a
 * data set. Both verifications first obtain the target's information and pass at once when there
 * is no target database; otherwise they end in CompareDataInfo, which lists the differences and
 * lets the user decide. The settings travel through the run's own connection, which is opened and
 * closed around each access, while ReadKindAndVersion attaches to a given database by itself. The
 * remaining functions turn kinds and versions into text for the user.
 */
#include "comm/tusinchecks.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/datetext.h"
#include "core/dberror.h"
#include "core/messages.h"
#include "core/textroutines.h"
#include "db/statement.h"

#include <cstdio>
#include <exception>

namespace {

constexpr const char* kConnectFailed =
    "ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。";
constexpr const char* kBasicInfoFailed = "基本情報の取得に失敗しました。\r";

// Replaces the first "%s" and leaves later ones for a further call; a pattern without one comes
// back unchanged.
std::string format1(const char* pattern, const std::string& a) {
    std::string out = pattern;
    const auto at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, a);
    return out;
}

// Fills from left to right: "【%s元】：%s" with 復元 and A becomes "【復元元】：%s", then "【復元元】：A". The first
// value must not contain "%s" itself, or the second would land inside it.
std::string format2(const char* pattern, const std::string& a, const std::string& b) {
    return format1(format1(pattern, a).c_str(), b);
}

std::string dateShown(const std::string& stored, bool useEra) {
    if (!useEra) return stored;
    return FormatDateText("yy/mm/dd", EraTextSign, StrToDateFixed(stored), true);
}

bool useEraCalendar() { return SystemDef.Reserve4Bit10 == 1; }

std::string dataKindShown(std::int32_t kind) {
    try {
        // An exception here becomes 不明, so that an unknown kind still gives a readable line
        // instead of breaking off the comparison.
        return TDM::GetDataTypeName(kind);
    } catch (const std::exception&) {
        return "不明";
    }
}

// A version of 0.0.0 is none at all: the relay sends carry that in their information block.
bool hasVersion(const TDataInfomationRec& r) { return r.VerMajor != 0 || r.VerMinor1 != 0 || r.VerMinor2 != 0; }

// The first part that differs decides: 10.9.0 is older than 11.0.0 although its minor number is
// higher. Equal versions are not older.
bool olderVersion(const TDataInfomationRec& a, const TDataInfomationRec& b) {
    if (a.VerMajor != b.VerMajor) return a.VerMajor < b.VerMajor;
    if (a.VerMinor1 != b.VerMinor1) return a.VerMinor1 < b.VerMinor1;
    return a.VerMinor2 < b.VerMinor2;
}

std::string versionShown(const TDataInfomationRec& r) {
    return "Ver" + std::to_string(r.VerMajor) + "." + std::to_string(r.VerMinor1) + "." + std::to_string(r.VerMinor2);
}

void warnYes(const std::string& text) { TusinMessageYes(ui::MsgKind::Warning, text); }

// Stands in when the run has no AskAgreement hook. The detail lines are joined with "\r", and an
// answer other than OK counts as a refusal.
bool askThroughMessages(const TTusinAgreement& a) {
    ui::MessageRequest r;
    r.kind = ui::MsgKind::Warning;
    r.caption = a.Caption;
    r.text = a.MainText;
    for (const auto& line : a.Details) r.details += (r.details.empty() ? "" : "\r") + line;
    r.buttons = ui::MsgButtons::OkCancel;
    r.source = "TMessageBox";
    return ui::showMessage(r) == ui::mrOk;
}

// The target's information after its settings file was refreshed (steps 2 to 4 of both
// verifications). False with nothing to compare (no target yet): the caller answers true.
bool targetInformation(TTusinRun& run, const std::string& target, TDataInfomationRec& info) {
    // A missing target folder is created here, so a verification that passes for want of a target
    // has still prepared the folder.
    if (!DM->DExist(target, ConnectMode)) {
        DM->MkDir(target, ConnectMode);
        return false;
    }
    if (!DM->FExist(target + "/" + DataFile, ConnectMode)) return false;
    // The settings file is rewritten whenever the data set is released. Only when it does not
    // tell the company is the database itself read: every attach writes the database's header,
    // and a restore the user then declines must leave the data set exactly as it was.
    TDataInfomation::ClearDataInfoRec(info);
    run.DataInfo.GetDataInfo(target, info);
    // One filled field is enough to trust the settings file; just when company, start and end of
    // the period are all empty is it refreshed from the database and read again.
    if (info.Shougou.empty() && info.Kishu.empty() && info.Kimatu.empty()) {
        run.DataInfo.RefreshIniFile(target, "");
        TDataInfomation::ClearDataInfoRec(info);
        run.DataInfo.GetDataInfo(target, info);
    }
    // Leaves the shared data connection closed, whoever had opened it. Callers must not count on
    // it after a verification.
    if (DM->IBDatabaseDAT.isConnected()) DM->IBDatabaseDAT.disconnect();
    return true;
}

// One ATEXT of ACCREG 基本設定.
std::string readAccReg(TTusinRun& run, const char* code) {
    // Needs an active transaction on the run's connection. A missing row gives an empty string,
    // the same as an empty value.
    db::Statement q(run.IBTransaction1, "SELECT * FROM ACCREG\nWHERE AGROUP=:AGROUP and ACODE=:ACODE");
    q.setString("AGROUP", "基本設定").setString("ACODE", code);
    q.execute();
    std::string value = q.fetch() ? q.field("ATEXT").asStringTrimmed() : std::string();
    q.close();
    return value;
}

}  // namespace

// Drops an existing connection first, so the run's current target folder is the one opened. With
// ConnectMode other than 0 the name gets the host in front, as in "host:folder/file". A failure
// has shown its message when false comes back.
bool OpenOwnConnection(TTusinRun& run) {
    run.IBDatabaseDAT.disconnect();
    const std::string folder = run.TargetFolder();
    const std::string file = folder + "/" + DataFile;
    const std::string name = ConnectMode != 0 ? SystemDef.HostName + ":" + file : file;
    try {
        run.IBDatabaseDAT.connect(name, db::AttachmentOptions()
                                            .setUser(SystemDef.DbUser)
                                            .setPassword(SystemDef.DbPassword)
                                            .setCharset("SJIS_0208")
                                            .setDialect(3));
        return true;
    } catch (const db::Error& e) {
        HandleDbError(e, "Bunsan DatConnected", kConnectFailed);
    } catch (const std::exception& e) {
        ShowDetailMsg(kConnectFailed, e.what(), ui::MsgKind::Error);
    }
    return false;
}

void CloseOwnConnection(TTusinRun& run, bool commit) {
    try {
        // The transaction is ended before the disconnect, because commit decides here whether the
        // changes are kept.
        if (run.IBTransaction1.isActive()) {
            if (commit)
                run.IBTransaction1.commit();
            else
                run.IBTransaction1.rollback();
        }
    } catch (const std::exception&) {
        // The disconnect below rolls back what could not be ended.
    }
    run.IBDatabaseDAT.disconnect();
}

// Returns display lines, and an empty list means nothing to object to. Each finding adds a heading
// and then a source and a target line, with word naming the operation in both.
std::vector<std::string> DataInfoDifferences(const std::string& word, const TDataInfomationRec& source,
                                             const TDataInfomationRec& target, bool useEra) {
    std::vector<std::string> lines;
    auto pair = [&](const std::string& a, const std::string& b) {
        lines.push_back(format2("　【%s元】：%s", word, a));
        lines.push_back(format2("　【%s先】：%s", word, b));
    };
    if (source.Shougou != target.Shougou) {
        lines.push_back("会社名に違いがありました。");
        pair(source.Shougou, target.Shougou);
    }
    if (source.Kishu != target.Kishu) {
        lines.push_back("期首に違いがありました。");
        pair(dateShown(source.Kishu, useEra), dateShown(target.Kishu, useEra));
    }
    if (source.Kimatu != target.Kimatu) {
        lines.push_back("期末に違いがありました。");
        pair(dateShown(source.Kimatu, useEra), dateShown(target.Kimatu, useEra));
    }
    // Just a loss is reported: 120 entries replacing 150 give a line, 150 replacing 120 give none.
    if (source.TotalSiwake < target.TotalSiwake) {
        lines.push_back("仕訳件数(修正・削除仕訳含む)が減っています。");
        lines.push_back(format2("　【%s元】：%s 件", word, FormatAmount(source.TotalSiwake)));
        lines.push_back(format2("　【%s先】：%s 件", word, FormatAmount(target.TotalSiwake)));
    }
    // A kind or a version that one side does not tell (0) is not compared.
    if (source.DataKbn != 0 && target.DataKbn != 0 && source.DataKbn != target.DataKbn) {
        lines.push_back("データ種別に違いがありました。");
        pair(dataKindShown(source.DataKbn), dataKindShown(target.DataKbn));
    }
    // Again one direction: 10.0.0 over 11.1.0 is reported, 11.1.0 over 10.0.0 is not, and a side
    // at 0.0.0 skips the check.
    if (hasVersion(source) && hasVersion(target) && olderVersion(source, target)) {
        lines.push_back("データバージョンが古くなっています。");
        pair(versionShown(source), versionShown(target));
    }
    return lines;
}

// Works on an attachment of its own, so the run's connection is left alone. A missing row leaves
// its fields in rec as they were. On false, rec may already hold the new kind if the failure came
// after the first query, so the caller should not rely on it being untouched.
bool ReadKindAndVersion(const std::string& database, TDataInfomationRec& rec) {
    try {
        db::Attachment a(database, db::AttachmentOptions()
                                       .setUser(SystemDef.DbUser)
                                       .setPassword(SystemDef.DbPassword)
                                       .setCharset("SJIS_0208")
                                       .setDialect(3));
        db::Transaction tr(a);
        tr.start();
        {
            // The inner block ends this statement before the next one starts and before the
            // commit.
            db::Statement q(tr, "SELECT DATATYPE FROM ACCDEF1\nWHERE REC=1");
            q.execute();
            if (q.fetch()) rec.DataKbn = q.field("DATATYPE").asInt();
        }
        {
            db::Statement q(tr, "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\nWHERE REC=1\nORDER BY MAJOR,MINOR1,MINOR2");
            q.execute();
            if (q.fetch()) {
                rec.VerMajor = q.field("MAJOR").asInt();
                rec.VerMinor1 = q.field("MINOR1").asInt();
                rec.VerMinor2 = q.field("MINOR2").asInt();
            }
        }
        tr.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Information with company and both period dates empty is refused with a warning, since nothing
// could be compared. Without differences the answer is true and the user is not asked; otherwise
// the user's reply is the result.
bool CompareDataInfo(TTusinRun& run, const std::string& word, const TDataInfomationRec& source,
                     const TDataInfomationRec& target) {
    auto blank = [](const TDataInfomationRec& r) { return r.Shougou.empty() && r.Kishu.empty() && r.Kimatu.empty(); };
    if (blank(source)) {
        warnYes(format1("%s処理元のデータ情報が不正です。", word) + "\r");
        return false;
    }
    if (blank(target)) {
        warnYes(format1("%s処理先のデータ情報が不正です。", word) + "\r");
        return false;
    }
    TTusinAgreement a;
    a.Details = DataInfoDifferences(word, source, target, useEraCalendar());
    if (a.Details.empty()) return true;
    a.Caption = "データ照合チェックの結果";
    a.MainText = "以下の項目に違いが検出されました。";
    a.AgreeCaption = format1("データ%s処理の続行に同意します。", word);
    a.CentreOnScreen = run.SyoriType >= 20;
    return run.AskAgreement ? run.AskAgreement(a) : askThroughMessages(a);
}

bool VerifyRestoreByFolder(TTusinRun& run, const std::string& word, const std::string& sourceHost,
                           const std::string& targetFolder, const std::string& sourceFolder) {
    if (sourceFolder.empty()) {
        warnYes(format1("%s処理元のデータパスが不正です。", word) + "\r");
        return false;
    }
    if (targetFolder.empty()) {
        warnYes(format1("%s処理先のデータパスが不正です。", word) + "\r");
        return false;
    }
    TDataInfomationRec target;
    // No target database means nothing can be overwritten by mistake, so the restore may go on
    // without a question.
    if (!targetInformation(run, targetFolder, target)) return true;
    TDataInfomationRec source;
    TDataInfomation::ClearDataInfoRec(source);
    // The source is taken from its settings file alone. If that yields nothing, the cleared record
    // stays blank and CompareDataInfo refuses it.
    run.DataInfo.ReadIniFile(sourceHost, sourceFolder, source);
    return CompareDataInfo(run, word, source, target);
}

bool VerifyRestoreByInfo(TTusinRun& run, const std::string& word, const TDataInfomationRec& source,
                         const std::string& targetFolder) {
    if (targetFolder.empty()) {
        warnYes(format1("%s処理先のデータパスが不正です。", word) + "\r");
        return false;
    }
    TDataInfomationRec target;
    if (!targetInformation(run, targetFolder, target)) return true;
    return CompareDataInfo(run, word, source, target);
}

// An empty result means no objection. Current kind 1 with received kind 0 gives the refusal text;
// 1 with 1 gives none, and neither does a current kind of 0 or 10, whatever was received.
std::string GassanRefusalText(int currentKind, int receivedKind) {
    auto name = [](int kind) -> const char* {
        switch (kind) {
        case 0: return "通常データ";
        case 1: return "合算データ";
        case 2: return "合算本支店データ";
        case 10: return "分散データ";
        default: return nullptr;
        }
    };
    if ((currentKind != 1 && currentKind != 2) || receivedKind == currentKind) return {};
    const char* received = name(receivedKind);
    // A received kind outside the four known ones cannot be named, so it raises no refusal here.
    // The current kind is 1 or 2 by now, so its name is never null below.
    if (!received) return {};
    return std::string("現在の処理データは、") + name(currentKind) + "ですが、受信したデータは、" + received +
           "なので、復元出来ません。";
}

// True on each path: a failure has shown its message and does not stop the caller. A value that
// could not be read keeps what the run held before, so GassanKind can be new while GassanCount is
// still the old one.
bool ReadGassanSettings(TTusinRun& run) {
    if (!OpenOwnConnection(run)) return true;
    try {
        if (!run.IBTransaction1.isActive()) run.IBTransaction1.start();
        run.GassanKind = readAccReg(run, "合算データ区分");
        run.GassanCount = readAccReg(run, "合算データ数");
    } catch (const db::Error& e) {
        HandleDbError(e, "ACCREG", kBasicInfoFailed);
    } catch (const std::exception& e) {
        ShowDetailMsg(kBasicInfoFailed, e.what(), ui::MsgKind::Error);
    }
    // Nothing was written, so the commit merely ends the reading transaction.
    CloseOwnConnection(run, true);
    return true;
}

// Both values go in one transaction, and ok turns true after the second update, so they are stored
// together or not at all. As with reading, the result is true even after a failure that was shown.
bool WriteGassanSettings(TTusinRun& run) {
    if (!OpenOwnConnection(run)) return true;
    bool ok = false;
    try {
        if (!run.IBTransaction1.isActive()) run.IBTransaction1.start();
        // One statement serves both updates, with its parameters set afresh each time. An update
        // that finds no row changes nothing and raises no error, so a setting missing from ACCREG
        // is not created.
        db::Statement u(run.IBTransaction1, "UPDATE ACCREG SET ATEXT=:ATEXT\nWHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)");
        u.setString("ATEXT", run.GassanKind).setString("AGROUP", "基本設定").setString("ACODE", "合算データ区分");
        u.execute();
        u.setString("ATEXT", run.GassanCount).setString("AGROUP", "基本設定").setString("ACODE", "合算データ数");
        u.execute();
        ok = true;
    } catch (const db::Error& e) {
        HandleDbError(e, "ACCREG", kBasicInfoFailed);
    } catch (const std::exception& e) {
        ShowDetailMsg(kBasicInfoFailed, e.what(), ui::MsgKind::Error);
    }
    // A write that failed half-way keeps neither value.
    CloseOwnConnection(run, ok);
    return true;
}

// The two named versions must be tested first, or 11.1 would come out as "11.1" instead of 19消改版.
// Other versions with a minor number show as "major.minor"; the rest add 8 to the major number, so
// 11.0 gives 19版 and 3.0 gives 11版. Major 1 is written out for its leading zero, 09版.
std::string GetVersionLabel(int major, int minor) {
    if (major == 11 && minor == 1) return "19消改版";
    if (major == 6 && minor == 1) return "14消改版";
    if (minor != 0) return std::to_string(major) + "." + std::to_string(minor);
    if (major == 1) return "09版";
    if (major == 2) return "10版";
    return std::to_string(major + 8) + "版";
}
