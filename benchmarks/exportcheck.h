// Checks of rendo-bench's outputs: isql's column output read back as rows, the linkage XML
// compared account by account with the raw rows the floor selected, and `ledger bal`'s total.
// Texts stay in the bytes they came in (the XML and isql's output are both CP932); codes and
// amounts are ASCII.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct IsqlTable {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;

    int column(const std::string& name) const {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == name) return static_cast<int>(i);
        return -1;
    }
};

inline std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// isql's output of SELECTs: each result has a heading line, a line of "=" runs giving the
// column widths (in bytes), then rows, the heading repeated every so many rows. A heading with
// other column names starts the next result.
inline std::vector<IsqlTable> readIsqlOutput(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::vector<IsqlTable> tables;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t lastRowLine = 0;
    bool haveRow = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("====", 0) == 0 && i > 0) {
            // The heading just read was taken for a row.
            if (haveRow && lastRowLine == i - 1 && !tables.empty() && !tables.back().rows.empty()) tables.back().rows.pop_back();
            std::vector<std::string> names;
            std::istringstream h(lines[i - 1]);
            for (std::string n; h >> n;) names.push_back(n);
            spans.clear();
            for (std::size_t p = 0; p < l.size();) {
                if (l[p] != '=') {
                    ++p;
                    continue;
                }
                std::size_t e = l.find_first_not_of('=', p);
                if (e == std::string::npos) e = l.size();
                spans.emplace_back(p, e - p);
                p = e;
            }
            if (tables.empty() || tables.back().columns != names) tables.push_back({names, {}});
            haveRow = false;
            continue;
        }
        if (tables.empty() || trimmed(l).empty()) continue;
        std::vector<std::string> row;
        for (auto [p, n] : spans) row.push_back(p < l.size() ? trimmed(l.substr(p, n)) : std::string());
        tables.back().rows.push_back(std::move(row));
        lastRowLine = i;
        haveRow = true;
    }
    return tables;
}

// An amount as isql prints a NUMERIC(18,4), in ten-thousandths; false when it is none.
inline bool parseAmount(const std::string& text, std::int64_t& out) {
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    std::size_t i = 0;
    const bool negative = t[0] == '-';
    if (negative) ++i;
    std::int64_t whole = 0, frac = 0;
    int digits = 0, fracDigits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) whole = whole * 10 + (t[i] - '0');
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            if (fracDigits < 4) frac = frac * 10 + (t[i] - '0'), ++fracDigits;
    if (i != t.size() || digits == 0) return false;
    for (; fracDigits < 4; ++fracDigits) frac *= 10;
    out = (whole * 10000 + frac) * (negative ? -1 : 1);
    return true;
}

// The text of <tag>...</tag> or "" for <tag/> within [from, to); npos when neither is there.
inline std::size_t xmlElement(const std::string& xml, const std::string& tag, std::size_t from, std::size_t to,
                              std::string& text) {
    const std::string open = "<" + tag + ">", empty = "<" + tag + "/>", close = "</" + tag + ">";
    // Searched within the range only: a search to the end of a large file for every element
    // made the check of a 4,000-account export take minutes.
    if (from >= xml.size() || to <= from) return std::string::npos;
    const std::string_view range(xml.data() + from, std::min(to, xml.size()) - from);
    const std::size_t ra = range.find(open), rb = range.find(empty);
    if (rb != std::string_view::npos && rb < ra) {
        text.clear();
        return from + rb;
    }
    if (ra == std::string_view::npos) return std::string::npos;
    const std::size_t re = range.find(close, ra);
    if (re == std::string_view::npos) return std::string::npos;
    const std::size_t a = from + ra, e = from + re;
    text = xml.substr(a + open.size(), e - a - open.size());
    for (auto [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
        for (std::size_t p; (p = text.find(entity)) != std::string::npos;) text.replace(p, std::string(entity).size(), c);
    return a;
}

// Leading and trailing blanks, half-width and full-width (CP932 0x81 0x40), as the export trims names.
inline std::string trimmedName(std::string s) {
    for (bool again = true; again;) {
        again = false;
        s = trimmed(s);
        if (s.size() >= 2 && s.compare(0, 2, "\x81\x40") == 0) s.erase(0, 2), again = true;
        if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\x81\x40") == 0) s.erase(s.size() - 2), again = true;
    }
    return s;
}

// The XML against the floor's rows (chart, sub-accounts, openings, period totals, in that order):
// every used account of the chart once, with its name and exactly its sub-accounts, and every
// balance equal to the opening plus the period movements by the account's kind (DAC: kinds 1
// and 4 debit minus credit, the others credit minus debit; kinds 2 and 4 written negated; 0 as
// an empty element). Accounts of the retained-earnings group (GROUPM2 3340) are checked for
// presence only: the export takes their balance from the statement's scheme, not from their
// rows. Returns the faults found (at most a few of them spelled out), empty when it matches.
inline std::vector<std::string> checkExportXml(const std::string& xml, const std::vector<IsqlTable>& floor,
                                               std::size_t* accountsChecked = nullptr, std::size_t* subsChecked = nullptr) {
    std::vector<std::string> faults;
    auto fault = [&](const std::string& f) {
        if (faults.size() < 10) faults.push_back(f);
        else if (faults.size() == 10) faults.push_back("(more)");
    };
    if (floor.size() != 4) return {"the floor's output holds " + std::to_string(floor.size()) + " results, not 4"};
    const IsqlTable &chart = floor[0], &subs = floor[1], &openings = floor[2], &periods = floor[3];
    struct Account {
        std::string kcode, name, group;
        int kind = 0;
        bool used = false;
    };
    std::map<std::string, Account> byUserCode;
    std::map<std::string, std::string> userCodeOf;
    const int cK = chart.column("KCODE"), cU = chart.column("USERCODE"), cG = chart.column("GROUPM2"),
              cN = chart.column("KNAME"), cD = chart.column("DAC"), cUse = chart.column("USE");
    const int sK = subs.column("KCODE"), sH = subs.column("HCODE"), sN = subs.column("HNAME");
    const int oK = openings.column("KCODE"), oH = openings.column("HCODE"), oV = openings.column("KAISIZAN");
    const int pK = periods.column("KCODE"), pH = periods.column("HCODE");
    const int pDr = periods.column("KAR_NUK"), pDt = periods.column("KAR_TAX"), pCr = periods.column("KAS_NUK"),
              pCt = periods.column("KAS_TAX");
    if (std::min({cK, cU, cG, cN, cD, cUse, sK, sH, sN, oK, oH, oV, pK, pH, pDr, pDt, pCr, pCt}) < 0)
        return {"the floor's output lacks a column the check needs"};
    for (const auto& r : chart.rows) {
        Account a{r[cK], r[cN], r[cG], std::atoi(r[cD].c_str()), std::atoi(r[cUse].c_str()) > 0};
        byUserCode[r[cU]] = a;
        userCodeOf[r[cK]] = r[cU];
    }
    // Sums per (account, sub-account); "" is the account as a whole.
    struct Sums {
        std::int64_t opening = 0, debit = 0, credit = 0;
    };
    std::map<std::pair<std::string, std::string>, Sums> sums;
    std::map<std::string, std::map<std::string, std::string>> subNames;
    // The chart keeps a row with an empty code for the account itself: not a sub-account.
    for (const auto& r : subs.rows)
        if (!r[sH].empty()) subNames[r[sK]][r[sH]] = r[sN];
    auto add = [&](const std::string& k, const std::string& h, auto&& apply) {
        apply(sums[{k, ""}]);
        if (!h.empty()) apply(sums[{k, h}]);
    };
    for (const auto& r : openings.rows) {
        std::int64_t v = 0;
        if (!parseAmount(r[oV], v)) fault("an opening that is no amount: " + r[oV]);
        add(r[oK], r[oH], [&](Sums& s) { s.opening += v; });
    }
    for (const auto& r : periods.rows) {
        std::int64_t dn = 0, dt = 0, cn = 0, ct = 0;
        if (!parseAmount(r[pDr], dn) || !parseAmount(r[pDt], dt) || !parseAmount(r[pCr], cn) || !parseAmount(r[pCt], ct))
            fault("a period total that is no amount (account " + r[pK] + ")");
        add(r[pK], r[pH], [&](Sums& s) {
            s.debit += dn + dt;
            s.credit += cn + ct;
        });
    }
    auto expected = [&](int kind, const Sums& s) {
        std::int64_t v = (kind == 1 || kind == 4) ? s.opening + s.debit - s.credit : s.opening + s.credit - s.debit;
        if (kind == 2 || kind == 4) v = -v;
        // Whole currency units, as the export writes them.
        const std::int64_t units = (v >= 0 ? v + 5000 : v - 5000) / 10000;
        return units == 0 ? std::string() : std::to_string(units);
    };

    std::set<std::string> seen;
    std::size_t accounts = 0, subCount = 0;
    const std::string open = "<KANJYOKAMOKU Count=\"", close = "</KANJYOKAMOKU>";
    for (std::size_t p = xml.find(open); p != std::string::npos; p = xml.find(open, p + 1)) {
        const std::size_t end = xml.find(close, p);
        if (end == std::string::npos) {
            fault("an account element is not closed");
            break;
        }
        std::string code, name, balance;
        if (xmlElement(xml, "KANJYOKAMOKU_CODE", p, end, code) == std::string::npos) {
            fault("an account without a code");
            continue;
        }
        const auto it = byUserCode.find(trimmed(code));
        if (it == byUserCode.end()) {
            fault("account " + code + " is not in the chart");
            continue;
        }
        const Account& a = it->second;
        if (!seen.insert(a.kcode).second) fault("account " + code + " is written twice");
        ++accounts;
        const std::size_t firstSub = std::min(xml.find("<HOJYOKAMOKU ", p), end);
        xmlElement(xml, "KANJYOKAMOKU_NAME", p, firstSub, name);
        if (name != trimmedName(a.name)) fault("account " + code + ": name differs from the chart");
        if (xmlElement(xml, "KANJYOKAMOKU_ZANDAKA", p, firstSub, balance) == std::string::npos)
            fault("account " + code + " has no balance element");
        const bool fromScheme = a.group == "3340";
        if (!fromScheme && balance != expected(a.kind, sums[{a.kcode, ""}]))
            fault("account " + code + ": balance " + balance + ", the rows give " + expected(a.kind, sums[{a.kcode, ""}]));
        std::set<std::string> subsSeen;
        const std::string subOpen = "<HOJYOKAMOKU Count=\"", subClose = "</HOJYOKAMOKU>";
        for (std::size_t q = xml.find(subOpen, p); q < end; q = xml.find(subOpen, q + 1)) {
            const std::size_t qe = xml.find(subClose, q);
            std::string hcode, hname, hbalance;
            if (qe > end || xmlElement(xml, "HOJYOKAMOKU_CODE", q, qe, hcode) == std::string::npos) {
                fault("account " + code + ": a sub-account without a code");
                continue;
            }
            ++subCount;
            subsSeen.insert(hcode);
            const auto& names = subNames[a.kcode];
            const auto n = names.find(hcode);
            xmlElement(xml, "HOJYOKAMOKU_NAME", q, qe, hname);
            if (n == names.end()) fault("account " + code + ": sub-account " + hcode + " is not in the chart");
            else if (hname != trimmedName(n->second)) fault("account " + code + "-" + hcode + ": name differs");
            if (xmlElement(xml, "HOJYOKAMOKU_ZANDAKA", q, qe, hbalance) == std::string::npos)
                fault("account " + code + "-" + hcode + " has no balance element");
            else if (!fromScheme && hbalance != expected(a.kind, sums[{a.kcode, hcode}]))
                fault("account " + code + "-" + hcode + ": balance " + hbalance + ", the rows give " +
                      expected(a.kind, sums[{a.kcode, hcode}]));
        }
        if (subsSeen.size() != subNames[a.kcode].size())
            fault("account " + code + ": " + std::to_string(subsSeen.size()) + " sub-accounts, the chart has " +
                  std::to_string(subNames[a.kcode].size()));
    }
    for (const auto& [user, a] : byUserCode)
        if (a.used && !seen.count(a.kcode)) fault("account " + user + " of the chart is missing");
    if (accounts == 0) fault("no account in the file");
    if (accountsChecked) *accountsChecked = accounts;
    if (subsChecked) *subsChecked = subCount;
    return faults;
}

// `ledger bal`'s last line is the grand total: 0 (shown as "0") for a journal in balance; the
// lines above name the accounts ("K" and the account code; sub-accounts indented below them),
// at least as many as the journal's accounts (a zero balance would be left out: a journal of
// random amounts has none). Returns the faults, empty when the balance is sound.
inline std::vector<std::string> checkLedgerBalance(const std::string& text, std::size_t minAccounts) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!trimmed(l).empty()) lines.push_back(l);
    if (lines.size() < 2) return {"ledger printed no balance"};
    std::vector<std::string> faults;
    if (trimmed(lines.back()) != "0") faults.push_back("ledger's grand total is " + trimmed(lines.back()) + ", not 0");
    std::size_t accounts = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].find(" K") != std::string::npos) ++accounts;
    if (accounts < minAccounts)
        faults.push_back("ledger names " + std::to_string(accounts) + " accounts, the journal has " + std::to_string(minAccounts));
    return faults;
}

}  // namespace bench
