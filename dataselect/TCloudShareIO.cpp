/*
 * Reads and writes the cloud-share mark of a company data set. The public methods hand a small
 * piece of SQL to run, which supplies the connection, the transaction, the version check and the
 * error messages. If no connection was open, run makes one and closes it again before returning.
 */
#include "dataselect/TCloudShareIO.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/textroutines.h"
#include "dataselect/datainfo.h"
#include "db/statement.h"

#include <cstdio>

TCloudShareIO::TCloudShareIO() = default;
TCloudShareIO::~TCloudShareIO() = default;

// Returns true when body has finished, or was skipped because of the version, and the work is
// committed. The call that started the transaction also commits it, reports errors and rolls back;
// otherwise all three are left to whoever started it.
template <class Body>
bool TCloudShareIO::run(const std::string& host, const std::string& folder, const char* dbMessage,
                        const char* otherMessage, Body body) {
    const bool wasConnected = DM->IBDatabaseDAT.isConnected();
    bool ok = false;
    if (wasConnected || DM->fnAccDatConnected(host, folder, false)) {
        if (!m_transaction) m_transaction = std::make_unique<db::Transaction>(DM->IBDatabaseDAT);
        db::Transaction& tr = *m_transaction;
        const bool started = !tr.isActive();
        try {
            if (started) tr.start();
            // Stays "0.0.0" when ACCVERSION has no row. The descending order makes the first row
            // the highest version, so 11, 2, 3 becomes "11.2.3".
            std::string version = "0.0.0";
            {
                db::Statement q(tr, "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC");
                q.execute();
                if (q.fetch()) {
                    char buf[48];
                    std::snprintf(buf, sizeof buf, "%d.%d.%d", q.field(0).asInt(), q.field(1).asInt(), q.field(2).asInt());
                    version = buf;
                }
            }
            // For an older data set body is skipped and the call still succeeds, because the
            // column that body uses is not expected there.
            if (IsVersionNewer(version, "11.0.0")) body(tr);
            if (started) tr.commit();
            ok = true;
        } catch (const db::Error& e) {
            // Inside a caller's transaction the caller decides; the error is dropped.
            if (started) {
                HandleDbError(e, "TComCloudShare.ClearSetting", dbMessage);
                if (tr.isActive()) tr.rollback();
            }
        } catch (const std::exception& e) {
            if (started) {
                ShowDetailMsg(otherMessage, e.what(), ui::MsgKind::Error);
                if (tr.isActive()) tr.rollback();
            }
        }
    }
    // Also reached when connecting failed. The transaction is bound to the database, so it is
    // destroyed before the disconnect.
    if (!wasConnected) {
        m_transaction.reset();
        DM->fnAccDatDisconnected(folder, false, false);
    }
    return ok;
}

bool TCloudShareIO::ClearSetting(const std::string& host, const std::string& folder) {
    return SetCloudLine(host, folder, 0);
}

bool TCloudShareIO::SetCloudLine(const std::string& host, const std::string& folder, int value) {
    return run(host, folder, "クラウドシェアの設定に失敗しました。", "クラウドシェアの設定に失敗しました。",
               [&](db::Transaction& tr) {
                   db::Statement q(tr, "UPDATE ACCDEF1 SET CLOUD_LINE=:CLOUD_LINE WHERE REC=1");
                   q.setInt("CLOUD_LINE", value);
                   q.execute();
                   // Stand-alone mode repeats the mark in the folder's settings file as a plain
                   // flag: a value of 5 is stored as 5 in CLOUD_LINE but as "1" here.
                   if (ConnectMode == 0) {
                       dataselect::TDataInfomation info;
                       info.ConnectKind = 0;
                       info.WriteIniValue(folder, "DATAINFO", false, value > 0 ? "1" : "0", "CLOUD_SHARE");
                   }
               });
}

int TCloudShareIO::GetCloudLine(const std::string& host, const std::string& folder) {
    int result = 0;
    const bool ok = run(host, folder, "クラウドシェアの参照に失敗しました。", "クラウドシェアの設定に参照しました。",
                        [&](db::Transaction& tr) {
                            db::Statement q(tr, "SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1");
                            q.execute();
                            while (q.fetch()) result = q.field(0).asInt();
                        });
    // A value read before a later failure, such as in the commit, is discarded and 0 is returned.
    return ok ? result : 0;
}
