#pragma once
// How the balance engines report a database failure.
#include "db/error.h"
#include "platform/currency.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace linkage {

// A failure of the trial-balance load after it has been shown: the load does not return as if it
// had succeeded, so the export stops instead of writing the figures read so far.
class TrialBalanceLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An amount of a line that 64 bits cannot hold (CurrencyOverflow), with the line it happened on:
// the account (user code and name) or, for a total line, its name. The export fails with it
// instead of writing a wrapped figure.
class BalanceOverflowError : public std::overflow_error {
public:
    BalanceOverflowError(std::string userCode, std::string name)
        : std::overflow_error("amount out of range: " + userCode + " " + name),
          m_userCode(std::move(userCode)), m_name(std::move(name)) {}
    const std::string& userCode() const { return m_userCode; }
    const std::string& name() const { return m_name; }

private:
    std::string m_userCode;
    std::string m_name;
};

// Runs f, a computation of the given line; an overflow in it is reported as one of that line.
// An overflow already attributed to a line keeps its line.
template <class Line, class F>
void OnLine(const Line& line, F&& f) {
    try {
        f();
    } catch (const BalanceOverflowError&) {
        throw;
    } catch (const CurrencyOverflow&) {
        throw BalanceOverflowError(line.Account.UserCode, line.Account.Name);
    }
}

// A Firebird error through ShowFbError with the heading; an error of the access layer itself (a
// column missing from a result) as the heading and its message, one comma-separated item a line.
void ShowBalanceDbError(const db::Error& error, const std::string& heading);

}  // namespace linkage
