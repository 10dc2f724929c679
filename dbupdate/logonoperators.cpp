/*
 * Fills the list in two passes inside one transaction: sign-on rows first, then a name for each
 * from OPERATOR. A transaction that was already active is used and left open; one started here is
 * ended on the error paths as well.
 */
#include "dbupdate/logonoperators.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "db/statement.h"
#include "db/transaction.h"

bool LoadLogonOperators(std::vector<TLogonOperatorRec>& list) {
    // A missing data module gives false with an empty list. After an exception the list may hold
    // rows already read, some still without a name.
    list.clear();
    if (!DM) return false;
    db::Transaction& tr = DM->IBTransactionDEF;
    const bool own = !tr.isActive();
    try {
        if (own) tr.start();
        {
            db::Statement q(tr, "SELECT * FROM LOGONUSERLIST ");
            q.execute();
            while (q.fetch()) {
                if (q.field("OPCODE").asInt() == SystemDef.OpKey) continue;  // the own sign-on
                TLogonOperatorRec r;
                r.OpCode = q.field("OPERATORCODE").asInt();
                r.GroupID = q.field("GROUPID").asInt();
                list.push_back(std::move(r));
            }
            q.close();
        }
        db::Statement op(tr, "SELECT * FROM OPERATOR WHERE GROUPID =:GROUPID and OPCODE =:OPCODE ");
        for (auto& r : list) {
            op.setInt("GROUPID", r.GroupID).setInt("OPCODE", r.OpCode);
            op.execute();
            if (op.fetch()) r.OpName = op.field("OPNAME").asStringTrimmed();
            op.close();
        }
        if (own) tr.commit();
    } catch (const db::Error& e) {
        HandleDbError(e, "TfmWebMenuL.fnDBConect_OP", "");
        if (own && tr.isActive()) tr.commit();
        throw;
    } catch (...) {
        if (own && tr.isActive()) tr.commit();
        throw;
    }
    return !list.empty();
}
