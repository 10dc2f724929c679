#pragma once
// How the balance engines report a database failure to the user.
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

// A Firebird error: the heading, "ErrCode<%d>  SQLCODE<%d>", the message and the status text in
// an error box. An error of the access layer itself (a column missing from a result): the heading
// and the message, one comma-separated item per line.
void ShowBalanceDbError(const db::Error& error, const std::string& heading);

// The text of the first form.
std::string FbErrorMessage(const db::Error& error, const std::string& heading);

}  // namespace linkage
