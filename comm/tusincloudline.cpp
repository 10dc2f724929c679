/*
 * Runs the small database steps around the cloud-share line, plus an upload and a settings check
 * that use no connection of their own. The database steps hand a lambda to inOwnTransaction, which
 * opens the run's own connection, runs the lambda in a transaction, then commits or rolls back and
 * disconnects. The steps that may write ACCDEF1 read ACCVERSION first in that same transaction and
 * leave an older data set untouched. The upload goes through a factory kept for the whole process,
 * which has to be installed beforehand.
 */
#include "comm/tusincloudline.h"

#include "comm/tusinchecks.h"
#include "core/accrecord.h"
#include "core/dberror.h"
#include "core/messages.h"
#include "core/textroutines.h"
#include "db/statement.h"

#include <exception>

namespace {

// A function-local static is built on first use, so a factory can be installed even during another
// file's static initialization.
AnalysisUploaderFactory& uploaderFactory() {
    static AnalysisUploaderFactory factory;
    return factory;
}

struct Version {
    std::int32_t major = 0, minor1 = 0, minor2 = 0;
};

// A missing row or a NULL column leaves 0, so an unreadable version ends as 0.0.0 and does not
// count as newer than 11.0.0.
Version readVersion(TTusinRun& run) {
    db::Statement q(run.IBTransaction1, "SELECT * FROM ACCVERSION\nWHERE REC=:REC");
    q.setInt("REC", 1);
    q.execute();
    Version v;
    if (q.fetch()) {
        v.major = q.field("MAJOR").optInt().value_or(0);
        v.minor1 = q.field("MINOR1").optInt().value_or(0);
        v.minor2 = q.field("MINOR2").optInt().value_or(0);
    }
    q.close();
    return v;
}

// Runs body in the own connection's transaction: commit and true, or the failure reported under
// source, rolled back and false.
template <class Body>
bool inOwnTransaction(TTusinRun& run, const char* source, const char* message, Body body) {
    if (!OpenOwnConnection(run)) return false;
    try {
        if (!run.IBTransaction1.isActive()) run.IBTransaction1.start();
        body();
        // Stays inside the try: an exception from the commit is reported like one from body, and
        // true is returned only after this call came back.
        CloseOwnConnection(run, true);
        return true;
    } catch (const db::Error& e) {
        HandleDbError(e, source, message);
    } catch (const std::exception& e) {
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    CloseOwnConnection(run, false);
    return false;
}

}  // namespace

void SetAnalysisUploaderFactory(AnalysisUploaderFactory factory) { uploaderFactory() = std::move(factory); }

bool UploadAnalysisData(TTusinRun& run) {
    // These defaults stand when no factory is installed or it returns null. An exception replaces
    // only the text, so the status decides: if UploadData gave "000" and GetStatusMessage then
    // threw, the upload still counts as done.
    std::string status = AnalysisUploadUnavailable;
    std::string text = "この環境では経営テスミルクラウドへの送信を利用できません。";
    try {
        if (auto& factory = uploaderFactory()) {
            std::unique_ptr<IAnalysisUploader> dump = factory();
            if (dump) {
                status = dump->UploadData(AccInf.WEB_HOLDER, run.CurrentRow + 1);
                text = dump->GetStatusMessage(status);
            }
        }
    } catch (const std::exception& e) {
        text = e.what();
    }
    if (status == "000") return true;
    TusinMessageYes(ui::MsgKind::Error, "経営テスミルクラウドデータを送信できません。 エラー : " + status + " " + text +
                                            "\r\n" + "経営テスミルクラウドサーバーメンテナンス中の可能性もあります。");
    return false;
}

bool HasApprovedJournals(TTusinRun& run) {
    constexpr const char* message = "基本情報の取得に失敗しました。\r";
    bool approved = true;  // blocks unless the count was read
    inOwnTransaction(run, "SIWAKE_VIEW", message, [&] {
        db::Statement q(run.IBTransaction1, "SELECT COUNT(*) FROM SIWAKE_VIEW WHERE (SHONIN_OPCODE <> 0) ");
        q.execute();
        approved = q.fetch() && q.field(0).asInt64() > 0;
        q.close();
    });
    return approved;
}

bool ReadVersionOrClearCloudLine(TTusinRun& run, int flag) {
    return inOwnTransaction(run, "Cloud_Crear", "クラウドシェア", [&] {
        const Version v = readVersion(run);
        if (flag == 1) {
            run.CloudDataVersion = {v.major, v.minor1, v.minor2};
        } else if (flag == 0 && NewerThan11(v.major, v.minor1, v.minor2)) {
            // The CLOUD_LINE<> condition skips a row that is already 0, and no row touched still
            // counts as success. A flag other than 0 or 1 only reads the version.
            db::Statement u(run.IBTransaction1,
                            "UPDATE ACCDEF1 SET CLOUD_LINE=:CLOUD_LINE WHERE (REC=:REC) and (CLOUD_LINE<>:CLOUD_LINE) ");
            u.setInt("CLOUD_LINE", 0).setInt("REC", 1);
            u.execute();
        }
    });
}

bool WriteCloudTime(TTusinRun& run, Date time) {
    return inOwnTransaction(run, "Cloud_Time", "クラウドシェア", [&] {
        const Version v = readVersion(run);
        // Leaves only the lambda: the transaction is still committed and WriteCloudTime returns
        // true for an older data set.
        if (!NewerThan11(v.major, v.minor1, v.minor2)) return;
        db::Statement u(run.IBTransaction1, "UPDATE ACCDEF1 SET CLOUD_TIME=:CLOUD_TIME WHERE REC=:REC ");
        u.setDate("CLOUD_TIME", time).setInt("REC", 1);
        u.execute();
    });
}

bool CheckCommSettings() {
    if (TrimZenSpace(AccInf.WEB_HOLDER).empty()) {
        TusinMessageOk(ui::MsgKind::Warning, "　\r\n通信IDが設定されてません。クラウドシェア設定で設定して下さい。\r\n ");
        return false;
    }
    if (TrimZenSpace(AccInf.PASWORD).empty()) {
        TusinMessageOk(ui::MsgKind::Warning, "　\r\nパスワードが設定されてません。クラウドシェア設定で設定して下さい。\r\n ");
        return false;
    }
    return true;
}
