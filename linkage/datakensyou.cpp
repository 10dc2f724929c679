/*
 * Validates a company database through DM and turns the verdict into a return value, a message and
 * marks. LinkageDataKensyou sorts the verdict three ways: sound, not checked, and everything else
 * as damaged. Only the last sets SystemDef.DataDamaged and calls markDamaged; a check that could
 * not run gets its text from NotCheckedMessage. StoreKyoyuData reads the flag later and refuses to
 * store the data set.
 */
#include "linkage/datakensyou.h"

#include "core/accrecord.h"
#include "core/datainfomation.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/messages.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <iostream>

namespace linkage {

namespace {

// The two marks have separate try blocks, so a failure in the data list does not keep the settings
// file from being marked. Without a connected IBDatabaseDEF the list is skipped silently.
void markDamaged(const std::string& folder) {
    try {
        if (DM && DM->IBDatabaseDEF.isConnected()) {
            db::TransactionGuard guard(DM->IBTransactionDEF);
            std::int32_t rec = 0, rowNo = 0;
            DM->GetDataListRec(folder, rec, rowNo);
            // Row number 0 means the main list: rec 7 with rowNo 0 updates DATALIST record 7,
            // while rec 7 with rowNo 2 updates the CHILD_DATALIST row that has both numbers.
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

// The limbo text sends the clerk to the details for the transaction, so the caller must show
// r.Text along with it. It returns early because the closing frame says that no check took place.
std::string NotCheckedMessage(const TValidateResult& r) {
    // Checked and sound, but blocked: the tool cannot tell which end the transaction should have.
    if (r.Cause == validation::Cause::Limbo)
        return "このデータには、完了していないトランザクション（リンボ状態のトランザクション）が残っています。\r"
               "そのトランザクションが書き込んだデータは、確定または取り消しされるまで読み込めません。\r"
               "データベースの管理者に連絡し、詳細情報のトランザクションを、相手側のデータベースでの結果に合わせて"
               "確定（gfix -commit）または取り消し（gfix -rollback）して下さい。\rデータは破損として扱われていません。";
    std::string why;
    switch (r.Cause) {
    case validation::Cause::Owner:
        why = "このデータベースは別のデータベースユーザーの所有のため、データベースユーザー（" + SystemDef.DbUser +
              "）では検証できません。\rデータベースの管理者にご確認下さい。";
        break;
    case validation::Cause::Checking:
        why = "このデータは他のコンピュータまたはプログラムでデータ検証中です。\rしばらくしてから再度実行して下さい。";
        break;
    case validation::Cause::InUse:
        why = "このデータは他のプログラムまたはオペレータが使用中です。\r使用が終わってから再度実行して下さい。";
        break;
    case validation::Cause::Shutdown:
        why = "このデータは復元などの処理中のため停止しています。\rしばらくしてから再度実行して下さい。";
        break;
    case validation::Cause::Missing:
        why = "データベースファイルを開けませんでした。";
        break;
    default:
        why = "検証処理を実行できませんでした。";
        break;
    }
    return "データ検証を行えませんでした。\r" + why + "\rデータは破損として扱われていません。";
}

int LinkageDataKensyou(const std::string& host, const std::string& folder, bool silent) {
    // Reset first, so that a result from an earlier data set does not block the store of this one.
    SystemDef.DataDamaged = 0;
    if (!DM) return 1;
    const std::string file = folder + "/" + DataFile;
    const bool local = host.empty() || host == "127.0.0.1";
    const TValidateResult r = DM->ValidateFDBEx(local ? TProtocol::Local : TProtocol::TCP, local ? std::string() : host, file);
    if (r.Verdict == validation::Verdict::Sound) return 1;
    if (r.Verdict == validation::Verdict::NotChecked) {
        // Nothing is known to be wrong with the data: nothing is marked, and the caller goes on.
        if (!silent) ShowDetailMsg(NotCheckedMessage(r), r.Text, ui::MsgKind::Warning);
        return 1;
    }
    // Set before the message and the marking, so the flag holds even if neither mark can be
    // written.
    SystemDef.DataDamaged = 1;
    if (!silent) ui::showError(kDataDamagedMessage);
    markDamaged(folder);
    return 0;
}

}  // namespace linkage
