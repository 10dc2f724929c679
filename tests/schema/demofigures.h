#pragma once
// Figures the trial-balance procedures must deliver, computed straight from a demo company's
// opening balances and journal entries: the sum of the lines that fall into a scope, per period,
// with or without their tax parts. Nothing here reads the totals tables.
#include "db/transaction.h"
#include "tools/demo/lib/democompany.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace demotest {

struct Figures {
    std::int64_t opening = 0;
    std::array<std::int64_t, 17> kar{};  // periods 1-16 (slot 0 unused)
    std::array<std::int64_t, 17> kas{};
    bool operator==(const Figures&) const = default;
    Figures& operator+=(const Figures& o);
    // Closing balance after period `upTo` in the direction of the kind.
    std::int64_t closing(int kind, int upTo = 16) const;
    std::int64_t debits() const;
    std::int64_t credits() const;
};

std::string describe(const Figures& f);

struct Scope {
    std::function<bool(const std::string&)> facility = [](const std::string&) { return true; };
    std::function<bool(const std::string&)> department = [](const std::string&) { return true; };
};

Scope facilities(std::vector<std::string> codes);
Scope departments(std::vector<std::string> codes);

class Expect {
public:
    Expect(const demo::Company& company, std::vector<demo::Entry> entries);
    explicit Expect(const demo::Company& company) : Expect(company, company.entries) {}

    // One account (hcode nullopt: with all its sub-accounts; " ": its own line) in the scope.
    // Tax excluded: each line's tax part moves to the provisional tax account of its kind on the
    // same side; the tax parts are kept on the department ' ' (the company keeps tax by
    // department only with BUMON 2).
    Figures account(const std::string& kcode, std::optional<std::string> hcode, const Scope& scope,
                    bool taxExcluded) const;
    // One department of one facility with its share of the common department '00' (factors of
    // the demo's allocations, half up to whole amounts); the '00' keeps its own factor's share.
    Figures allocated(const std::string& kcode, const std::string& facility, const std::string& bcode,
                      bool taxExcluded) const;
    // The sum of the accounts of a print line (form "A4", "A3" or "KS").
    Figures line(const std::string& form, int rec, const Scope& scope, bool taxExcluded) const;
    Figures allocatedLine(const std::string& form, int rec, const std::string& facility, const std::string& bcode,
                          bool taxExcluded) const;

    const demo::Company& company() const { return m_c; }
    const std::vector<demo::Entry>& entries() const { return m_entries; }

private:
    int share(const std::string& kcode, const std::string& bcode) const;
    std::vector<const demo::Account*> lineAccounts(const std::string& form, int rec) const;
    const demo::Company& m_c;
    std::vector<demo::Entry> m_entries;
    std::string m_taxOut, m_taxIn;  // KCODE of 仮受消費税 and 仮払消費税
};

// A row of a trial-balance procedure.
struct Row {
    std::string kcode, hcode, userCode, name;
    int mstrec = 0;
    int taishaku = 0;
    Figures figures;
};

// Runs a SELECT * FROM <procedure>(...) statement (literal arguments) and reads its rows.
std::vector<Row> readRows(db::Transaction& tr, const std::string& sql);

}  // namespace demotest
