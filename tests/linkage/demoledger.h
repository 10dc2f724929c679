#pragma once
// The demo installation of a test suite and what the export tests compare its files with: the
// balances computed here from the demo's own openings and journal entries, and the accounts read
// back from a written file.
#include "tests/support/tempdir.h"
#include "tests/support/testdatabase.h"
#include "tools/demo/lib/demobuild.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <array>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace balancetest {

// A demo installation with the given companies, built once for a suite.
struct DemoData {
    testsupport::TempDir tmp{"rendo-demo-export"};
    demo::Installation inst;
    explicit DemoData(std::vector<demo::Company> companies) {
        demo::Options o;
        o.dir = tmp.path() / "demo";
        o.operators = demo::demoOperators("demo-admin", "demo-user");
        o.companies = std::move(companies);
        o.schemaDir = testsupport::schemaDir();
        inst = demo::createInstallation(o);
    }
    const demo::CompanyPlace& place(int rec) const {
        for (const auto& p : inst.companies)
            if (p.company.rec == rec) return p;
        throw std::logic_error("no such demo company");
    }
};

// Balances of every account and sub-account after period `upTo`, in the direction of the kind,
// from the openings and the entries (tax excluded: each side's tax part goes to the provisional
// tax account of its class on the same side).
class Ledger {
public:
    Ledger(const demo::Company& c, bool taxExcluded, int upTo) : m_c(c) {
        for (const demo::Opening& o : c.openings) {
            m_balance[{o.kcode, ""}] += o.amount;
            m_balance[{o.kcode, o.hcode}] += o.amount;
        }
        std::string taxIn, taxOut;
        for (const auto& [name, kcode] : c.specialAccounts) {
            if (name == "仮払消費税") taxIn = kcode;
            if (name == "仮受消費税") taxOut = kcode;
        }
        c.forEachEntry([&](const demo::Entry& e) {
            if (e.period > upTo) return;
            auto post = [&](const demo::Side& s, bool debit, std::int64_t net, std::int64_t tax) {
                const demo::Account* a = c.accountByUser(s.userCode);
                if (!a) throw std::logic_error("entry on an unknown account " + s.userCode);
                const std::int64_t amount = taxExcluded ? net : net + tax;
                move(a->kcode, s.hcode, debit, amount);
                if (taxExcluded && tax != 0) move(s.taxUh == 1 ? taxOut : taxIn, " ", debit, tax);
            };
            post(e.debit, true, e.debitNet(), e.debitTax());
            post(e.credit, false, e.creditNet(), e.creditTax());
        });
    }
    std::int64_t balance(const std::string& kcode, const std::string& hcode = "") const {
        auto it = m_balance.find({kcode, hcode});
        return it == m_balance.end() ? 0 : it->second;
    }
    // The year's result: credits minus debits of the profit-and-loss accounts.
    std::int64_t profit() const {
        std::int64_t p = 0;
        for (const demo::Account& a : m_c.accounts)
            if (!a.bs() && a.groupM1 != "9900") p += (a.kind == 2 || a.kind == 3) ? balance(a.kcode) : -balance(a.kcode);
        return p;
    }

private:
    void move(const std::string& kcode, const std::string& hcode, bool debit, std::int64_t amount) {
        const demo::Account* a = m_c.accountByKcode(kcode);
        const bool debitSide = a->kind == 1 || a->kind == 4;
        const std::int64_t m = debit == debitSide ? amount : -amount;
        m_balance[{kcode, ""}] += m;
        m_balance[{kcode, hcode}] += m;
    }
    const demo::Company& m_c;
    std::map<std::pair<std::string, std::string>, std::int64_t> m_balance;
};

inline std::string fileText(std::int64_t balance, int kind) {
    if (kind == 2 || kind == 4) balance = -balance;
    return balance == 0 ? std::string() : std::to_string(balance);
}

struct FileAccount {
    std::string code, name, zandaka;
    std::vector<std::array<std::string, 3>> subs;
};

inline std::vector<FileAccount> readAccounts(const std::filesystem::path& file) {
    std::vector<FileAccount> out;
    xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
    if (!doc) return out;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    auto str = [&](const std::string& xpath) {
        xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(("string(" + xpath + ")").c_str()), ctx);
        std::string s = r && r->stringval ? reinterpret_cast<const char*>(r->stringval) : "";
        xmlXPathFreeObject(r);
        return s;
    };
    const int n = std::stoi(str("count(/REPORT/DATA/KANJYOKAMOKU)"));
    for (int i = 1; i <= n; ++i) {
        const std::string k = "/REPORT/DATA/KANJYOKAMOKU[" + std::to_string(i) + "]";
        FileAccount a{str(k + "/KANJYOKAMOKU_CODE"), str(k + "/KANJYOKAMOKU_NAME"), str(k + "/KANJYOKAMOKU_ZANDAKA"), {}};
        const int subs = std::stoi(str("count(" + k + "/HOJYOKAMOKU)"));
        for (int j = 1; j <= subs; ++j) {
            const std::string h = k + "/HOJYOKAMOKU[" + std::to_string(j) + "]";
            a.subs.push_back({str(h + "/HOJYOKAMOKU_CODE"), str(h + "/HOJYOKAMOKU_NAME"), str(h + "/HOJYOKAMOKU_ZANDAKA")});
        }
        out.push_back(std::move(a));
    }
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return out;
}

}  // namespace balancetest
