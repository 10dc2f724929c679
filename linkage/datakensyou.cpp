#include "linkage/datakensyou.h"

#include "core/accrecord.h"
#include "core/datainfomation.h"
#include "core/datamodule.h"
#include "core/messages.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <iostream>

namespace linkage {

namespace {

void markDamaged(const std::string& folder) {
    try {
        if (DM && DM->IBDatabaseDEF.isConnected()) {
            db::TransactionGuard guard(DM->IBTransactionDEF);
            std::int32_t rec = 0, rowNo = 0;
            DM->GetDataListRec(folder, rec, rowNo);
            if (rowNo == 0) {
                db::Statement q(DM->IBTransactionDEF, "UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=:REC");
                q.setInt("REC", rec);
                q.execute();
            } else {
                db::Statement q(DM->IBTransactionDEF,
                                "UPDATE CHILD_DATALIST SET DATA_STATUS=1 WHERE REC=:REC AND ROWNO=:ROWNO");
                q.setInt("REC", rec).setInt("ROWNO", rowNo);
                q.execute();
            }
            guard.commit();
        }
    } catch (const std::exception& e) {
        std::cerr << "DataKensyouProc: the data list could not be marked: " << e.what() << '\n';
    }
    try {
        TDataInfomation info;
        info.ConnectKind = ConnectMode;
        info.SetDataStatus(folder, dsDamaged);
    } catch (const std::exception& e) {
        std::cerr << "DataKensyouProc: the settings file could not be marked: " << e.what() << '\n';
    }
}

}  // namespace

int LinkageDataKensyou(const std::string& host, const std::string& folder, bool silent) {
    SystemDef.DataDamaged = 0;
    if (!DM) return 1;
    const std::string file = folder + "/" + DataFile;
    const bool local = host.empty() || host == "127.0.0.1";
    const bool sound = DM->ValidateFDB(local ? TProtocol::Local : TProtocol::TCP, local ? std::string() : host, file);
    if (sound) return 1;
    SystemDef.DataDamaged = 1;
    if (!silent) ui::showError(kDataDamagedMessage);
    markDamaged(folder);
    return 0;
}

}  // namespace linkage
