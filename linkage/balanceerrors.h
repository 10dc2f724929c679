#pragma once
// How the balance engines report a database failure.
#include "db/error.h"

#include <stdexcept>
#include <string>

namespace linkage {

// A failure of the trial-balance load after it has been shown: the load does not return as if it
// had succeeded, so the export stops instead of writing the figures read so far.
class TrialBalanceLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A Firebird error through ShowFbError with the heading; an error of the access layer itself (a
// column missing from a result) as the heading and its message, one comma-separated item a line.
void ShowBalanceDbError(const db::Error& error, const std::string& heading);

}  // namespace linkage
