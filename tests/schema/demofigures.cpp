/*
 * Works out from the demo company's openings and entries which balances and period movements an
 * account should show, and reads such figures from a query into rows of the same form. The
 * calculation for a single account is the base: the allocated figures add a percentage of the
 * common department "00" to it, and the line figures add up the accounts assigned to a report
 * line. A Scope decides by two predicates, facility and department, what is counted. Amounts are
 * whole numbers throughout, and periods run from 1 to 16.
 */
#include "tests/schema/demofigures.h"

#include "db/statement.h"

#include <sstream>
#include <stdexcept>

namespace demotest {

// Adds period by period, which is what lets the line totals be built up from an empty Figures.
// Index 0 of the arrays is not used.
Figures& Figures::operator+=(const Figures& o) {
    opening += o.opening;
    for (int p = 1; p <= 16; ++p) {
        kar[p] += o.kar[p];
        kas[p] += o.kas[p];
    }
    return *this;
}

// Kinds 1 and 4 grow with debits, the others with credits. With opening 100, debit 30 and credit
// 10, kind 1 closes at 120 and kind 2 at 80. With upTo 0 the result is the opening; more than 16
// would run past the last period.
std::int64_t Figures::closing(int kind, int upTo) const {
    std::int64_t z = opening;
    for (int p = 1; p <= upTo; ++p) z += kind == 1 || kind == 4 ? kar[p] - kas[p] : kas[p] - kar[p];
    return z;
}

// Movements only: the opening balance is not part of the sum.
std::int64_t Figures::debits() const {
    std::int64_t s = 0;
    for (int p = 1; p <= 16; ++p) s += kar[p];
    return s;
}

std::int64_t Figures::credits() const {
    std::int64_t s = 0;
    for (int p = 1; p <= 16; ++p) s += kas[p];
    return s;
}

// Puts the figures on one line in period order, so two of them can be compared by eye.
std::string describe(const Figures& f) {
    std::ostringstream s;
    s << "opening " << f.opening << "; debit";
    for (int p = 1; p <= 16; ++p) s << ' ' << f.kar[p];
    s << "; credit";
    for (int p = 1; p <= 16; ++p) s << ' ' << f.kas[p];
    return s.str();
}

namespace {
// The returned function owns the list, so it may outlive the caller's vector. An empty list
// accepts nothing.
std::function<bool(const std::string&)> oneOf(std::vector<std::string> codes) {
    return [codes = std::move(codes)](const std::string& c) {
        for (const auto& x : codes)
            if (x == c) return true;
        return false;
    };
}

// FLOOR(0.5 + amount x percent / 100) in whole amounts.
std::int64_t shareOf(std::int64_t amount, int percent) {
    // Both sides are multiplied by 200 to stay in integers. For 5 at 50 percent this is (500 +
    // 100) / 200 = 3.
    std::int64_t num = 2 * amount * percent + 100, den = 200;
    std::int64_t q = num / den;
    // C++ division cuts towards zero, so an inexact negative quotient has to go down by one. For
    // -7 at 30 percent, -320 / 200 gives -1 and becomes -2, the floor of -1.6.
    if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
    return q;
}
}  // namespace

// Restricts the facility and leaves the department predicate as a new Scope has it.
Scope facilities(std::vector<std::string> codes) {
    Scope s;
    s.facility = oneOf(std::move(codes));
    return s;
}

Scope departments(std::vector<std::string> codes) {
    Scope s;
    s.department = oneOf(std::move(codes));
    return s;
}

Expect::Expect(const demo::Company& company, std::vector<demo::Entry> entries)
    : m_c(company), m_entries(std::move(entries)) {
    // The two consumption tax accounts are found by their names, since the tax-excluded figures
    // need their codes.
    for (const auto& [name, kcode] : company.specialAccounts) {
        if (name == "仮受消費税") m_taxOut = kcode;
        if (name == "仮払消費税") m_taxIn = kcode;
    }
}

// Without hcode the sub-accounts are counted together; a single blank stands for the account's own
// line. With taxExcluded the net amounts are used and the tax moves to the tax accounts.
Figures Expect::account(const std::string& kcode, std::optional<std::string> hcode, const Scope& scope,
                        bool taxExcluded) const {
    Figures f;
    auto inScope = [&](const std::string& fac, const std::string& h, const std::string& b) {
        return scope.facility(fac) && scope.department(b) && (!hcode || *hcode == h);
    };
    for (const demo::Opening& o : m_c.openings)
        if (o.kcode == kcode && inScope(o.facility, o.hcode, o.bcode)) f.opening += o.amount;
    // Moved tax carries no sub-account, so it belongs to the own line or to the total over
    // sub-accounts.
    const bool ownLine = !hcode || *hcode == " ";
    for (const demo::Entry& e : m_entries) {
        const demo::Account* d = m_c.accountByUser(e.debit.userCode);
        const demo::Account* c = m_c.accountByUser(e.credit.userCode);
        // An entry that names an unknown account would distort the expected figures, so it stops
        // the calculation.
        if (!d || !c) throw std::logic_error("entry with an unknown account");
        // Debit and credit are tested independently: an entry with the same account on both sides
        // counts on both.
        if (d->kcode == kcode && inScope(e.facility, e.debit.hcode, e.debit.bcode))
            f.kar[e.period] += taxExcluded ? e.debitNet() : e.amount;
        if (c->kcode == kcode && inScope(e.facility, e.credit.hcode, e.credit.bcode))
            f.kas[e.period] += taxExcluded ? e.creditNet() : e.amount;
        // Moved tax has no department either and is filed under a blank one. A scope limited to
        // department "10" therefore leaves it out, while the facility of the entry still applies.
        if (taxExcluded && ownLine && scope.facility(e.facility) && scope.department(" ")) {
            auto moved = [&](const demo::Side& s) {
                return (s.taxUh == 1 && kcode == m_taxOut) || (s.taxUh == 2 && kcode == m_taxIn);
            };
            // The tax stays on the side it came from. If debitNet() is 100 and debitTax() 10, the
            // debited account gets 100 and the tax account a debit of 10.
            if (moved(e.debit)) f.kar[e.period] += e.debitTax();
            if (moved(e.credit)) f.kas[e.period] += e.creditTax();
        }
    }
    return f;
}

// The percentage of the first matching allocation, or 0 without one, so that nothing is allocated.
int Expect::share(const std::string& kcode, const std::string& bcode) const {
    for (const demo::Allocation& a : m_c.allocations)
        if (a.kcode == kcode && a.bcode == bcode) return a.percent;
    return 0;
}

Figures Expect::allocated(const std::string& kcode, const std::string& facility, const std::string& bcode,
                          bool taxExcluded) const {
    Scope own = departments({bcode});
    own.facility = [facility](const std::string& f) { return f == facility; };
    Figures f = account(kcode, std::nullopt, own, taxExcluded);
    const int pct = share(kcode, bcode);
    // The common department itself shows just the share assigned to it, not its full figures.
    if (bcode == "00") {
        Figures r;
        r.opening = shareOf(f.opening, pct);
        // Every period is rounded by itself, as is the opening. Two periods of 1 at 50 percent
        // give 1 + 1 = 2, although half of their sum is 1.
        for (int p = 1; p <= 16; ++p) {
            r.kar[p] = shareOf(f.kar[p], pct);
            r.kas[p] = shareOf(f.kas[p], pct);
        }
        return r;
    }
    Scope common = departments({"00"});
    common.facility = own.facility;
    Figures c = account(kcode, std::nullopt, common, taxExcluded);
    // The department keeps its own figures in full and receives its share of the common ones from
    // the same facility.
    f.opening += shareOf(c.opening, pct);
    for (int p = 1; p <= 16; ++p) {
        f.kar[p] += shareOf(c.kar[p], pct);
        f.kas[p] += shareOf(c.kas[p], pct);
    }
    return f;
}

// The line lists run parallel to the accounts: entry i belongs to account i. A form other than A4
// or A3 uses the KS list. The pointers refer to elements of m_c.accounts and are valid as long as
// those are.
std::vector<const demo::Account*> Expect::lineAccounts(const std::string& form, int rec) const {
    const std::vector<int>& lines =
        form == "A4" ? m_c.accountLineA4 : form == "A3" ? m_c.accountLineA3 : m_c.accountLineKS;
    std::vector<const demo::Account*> r;
    for (std::size_t i = 0; i < m_c.accounts.size(); ++i)
        if (lines[i] == rec) r.push_back(&m_c.accounts[i]);
    return r;
}

Figures Expect::line(const std::string& form, int rec, const Scope& scope, bool taxExcluded) const {
    Figures f;
    for (const demo::Account* a : lineAccounts(form, rec)) f += account(a->kcode, std::nullopt, scope, taxExcluded);
    return f;
}

Figures Expect::allocatedLine(const std::string& form, int rec, const std::string& facility, const std::string& bcode,
                              bool taxExcluded) const {
    Figures f;
    // Shares are rounded per account before they are added; rounding the line total could give
    // another result.
    for (const demo::Account* a : lineAccounts(form, rec)) f += allocated(a->kcode, facility, bcode, taxExcluded);
    return f;
}

namespace {
// A fraction raises an error instead of being dropped, since it would otherwise pass as a matching
// whole amount.
std::int64_t whole(const db::Statement& q, const std::string& column) {
    Currency c = q.field(column).asCurrency();
    if (c.raw() % Currency::Scale != 0) throw std::runtime_error(column + " is not a whole amount");
    return c.units();
}
// Column names have two-digit periods, so 1 becomes "01" for KAR01.
std::string two(int p) { return (p < 10 ? "0" : "") + std::to_string(p); }
}  // namespace

std::vector<Row> readRows(db::Transaction& tr, const std::string& sql) {
    db::Statement q(tr, sql);
    q.execute();
    std::vector<Row> rows;
    // These two columns are optional and looked up once before fetching; the others must be in the
    // query.
    const bool hasHcode = q.findColumn("HCODE").has_value();
    const bool hasMstrec = q.findColumn("MSTREC").has_value();
    while (q.fetch()) {
        Row r;
        r.kcode = q.field("KCODE").asStringTrimmed();
        r.userCode = q.field("USERCODE").asStringTrimmed();
        r.name = q.field("KNAME").asStringTrimmed();
        if (hasHcode) {
            // Not trimmed, unlike the codes above, because a single blank is a value of its own:
            // the account's own line.
            r.hcode = q.field("HCODE").asString();
        }
        if (hasMstrec) r.mstrec = q.field("MSTREC").asInt();
        r.taishaku = q.field("TAISHAKU").asInt();
        r.figures.opening = whole(q, "KAISIZAN");
        for (int p = 1; p <= 16; ++p) {
            r.figures.kar[p] = whole(q, "KAR" + two(p));
            r.figures.kas[p] = whole(q, "KAS" + two(p));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace demotest
