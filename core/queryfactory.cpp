/*
 * Both factories go through one helper, which picks the transaction by an exact, case-sensitive
 * database name.
 */
#include "core/queryfactory.h"

#include "core/datamodule.h"

namespace {

// An exception while the statement is made also ends as nullptr, so callers test for one failure
// value. For "ACCDEF" the snapshot flag has no effect.
std::unique_ptr<db::Statement> make(std::string_view dbName, bool snapshot) {
    if (!DM) return nullptr;
    try {
        if (dbName == "ACCDEF") return std::make_unique<db::Statement>(DM->IBTransactionDEF);
        return std::make_unique<db::Statement>(snapshot ? DM->IBTransactionDATSS : DM->IBTransactionDAT);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<db::Statement> CreateIBQuery(std::string_view dbName, bool snapshot) { return make(dbName, snapshot); }

std::unique_ptr<db::Statement> CreateIBSQL(std::string_view dbName, int snapshot) { return make(dbName, snapshot == 1); }
