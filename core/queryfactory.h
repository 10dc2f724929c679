#pragma once
// The factories of ad-hoc statements: every part of the system makes its statements here, bound
// to the system database for "ACCDEF" and to the company database for any other name (by
// convention "ACCDAT"). The caller owns the statement and sets its SQL text.
#include "db/statement.h"

#include <memory>
#include <string_view>

// A statement on DM->IBTransactionDEF ("ACCDEF") or DM->IBTransactionDAT; on the snapshot
// transaction DM->IBTransactionDATSS for the company database when snapshot is set. nullptr when
// it cannot be made (no data module).
std::unique_ptr<db::Statement> CreateIBQuery(std::string_view dbName, bool snapshot);
// The same; the snapshot transaction only when snapshot is exactly 1.
std::unique_ptr<db::Statement> CreateIBSQL(std::string_view dbName, int snapshot);
