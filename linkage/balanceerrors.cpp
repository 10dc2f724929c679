/*
 * Shows a balance engine's database failure, choosing the message form by where the error arose.
 */
#include "linkage/balanceerrors.h"

#include "core/dberror.h"

namespace linkage {

void ShowBalanceDbError(const db::Error& error, const std::string& heading) {
    if (error.fromFirebird())
        ShowFbError(error, heading);
    else
        ShowMsgLines(heading + "," + error.what(), ui::MsgKind::Error);
}

}  // namespace linkage
