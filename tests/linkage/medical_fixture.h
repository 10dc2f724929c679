/*
 * Feeds the medical trial-balance tests without a database. A test fills the public fields of
 * MemoryMbReader, hands it to the load together with a request from mainRoad and the arrays of an
 * MbLines, and then checks both the lines and the queries the reader recorded. MemoryMbNames
 * serves the later step, where a range calculation asks for a total's name by sign. Reader and
 * names draw on one table, parsed from the schema script at first use and shared for the rest of
 * the process.
 */
#pragma once
// The medical corporation's total lines as the company database is created with them, and the
// medical engine's database answers held in memory.
#include "balance_fixture.h"

#include "linkage/medicallayout.h"
#include "linkage/medicalperiodrange.h"
#include "tests/support/testdatabase.h"

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace balancetest {

// mbJigyou is a set of bits, so one row can serve several divisions: 24 (16 + 8) is selected for 8
// and for 16, but not for 4.
struct MbNameRow {
    TotalNameRow row;
    int mbJigyou = 0;
};

// The rows of schema/company-totals-medical.sql.
inline const std::vector<MbNameRow>& medicalTotalNames() {
    // The script is parsed once, on the first call. If the lambda throws, the static stays
    // uninitialised and the next call tries again.
    static const std::vector<MbNameRow> rows = [] {
        std::ifstream in(testsupport::schemaScript("company-totals-medical.sql"));
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        // VALUES (REC, MB_JIGYOU, VERSION, KGROUP, KESKUBUN, ARRAYNUM, KOUMOKU, PLUSNAME, MINUSNAME, MODIFY,
        const std::regex value(R"(VALUES \((\d+), (\d+), \d+, '(\d+)', (\d+), (\d+), '[^']*', '([^']*)', '([^']*)', (\d+),)");
        std::vector<MbNameRow> out;
        // The iterator refers into text and does not copy it, so text has to outlive the loop.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), value); it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            MbNameRow r;
            // VERSION and KOUMOKU are matched without a capture, so the group numbers run behind
            // the columns: m[3] is KGROUP and m[6] is PLUSNAME. m[1], the REC, is not kept.
            r.mbJigyou = std::stoi(m[2]);
            r.row.kGroup = m[3];
            r.row.kesKubun = std::stoi(m[4]);
            r.row.arrayNum = std::stoi(m[5]);
            r.row.plusName = m[6];
            r.row.minusName = m[7];
            r.row.modify = std::stoi(m[8]);
            out.push_back(r);
        }
        // A missing script gives empty text and a row of another shape is skipped silently; the
        // exact count turns both into an error. It has to change together with the number of rows
        // in the script.
        if (out.size() != 53) throw std::runtime_error("the medical total lines were not read");
        return out;
    }();
    return rows;
}

// The rows of a business division as "BIN_AND(MB_JIGYOU, bit) = bit" selects them (bit 0: all).
inline std::vector<TotalNameRow> medicalTotalNamesOf(int bit) {
    std::vector<TotalNameRow> out;
    for (const MbNameRow& r : medicalTotalNames())
        if ((r.mbJigyou & bit) == bit) out.push_back(r.row);
    return out;
}

// A medical account row; debits and credits by period number.
inline linkage::MbTrialBalanceRow mbAccount(const std::string& kCode, const std::string& name, int kind,
                                            long long opening, std::map<int, long long> debits = {},
                                            std::map<int, long long> credits = {}, int hojCnt = 0) {
    linkage::MbTrialBalanceRow r;
    // Only the base part is assigned here. The codes are compared as text, so "3471" becomes a
    // balance sheet account and "4111" a profit and loss one.
    static_cast<TrialBalanceRow&>(r) =
        account(kCode, kCode, name, kCode, kCode, kind, kCode < "4000" ? "B" : "P", opening, debits, credits, hojCnt);
    // The division and closing groups start out equal to the code; a test that needs to tell them
    // apart overwrites them on the returned row.
    r.groupR1 = kCode;
    r.groupR2 = kCode;
    r.groupM3 = kCode;
    return r;
}

// Fills the base part only, the medical fields keep their defaults. The tests place these rows
// directly behind their account, whose hojCnt gives their number.
inline linkage::MbTrialBalanceRow mbSub(const std::string& kCode, const std::string& hCode, const std::string& name,
                                        long long opening, std::map<int, long long> debits = {},
                                        std::map<int, long long> credits = {}) {
    linkage::MbTrialBalanceRow r;
    static_cast<TrialBalanceRow&>(r) = subAccount(kCode, hCode, name, opening, debits, credits);
    return r;
}

class MemoryMbReader : public linkage::MbTrialBalanceReader {
public:
    std::array<int, 4> counts{1, 1, 1, 0};  // facilities of the divisions 8, 4, 2, 1
    std::map<std::string, int> divisions;   // facility -> MB_JIGYOU
    std::vector<std::string> departments;
    linkage::MbCorporationForm form;
    std::vector<linkage::MbTrialBalanceRow> rows;
    // Rows by bound department code; a code without an entry here gets the common rows.
    std::map<std::string, std::vector<linkage::MbTrialBalanceRow>> rowsByDepartment;

    std::vector<std::string> totalQueries;
    std::vector<std::optional<std::string>> countGroups;
    std::vector<std::pair<std::string, std::string>> departmentQueries;
    std::vector<std::string> statements;
    std::vector<linkage::MbTrialBalanceParams> params;

    std::vector<TotalNameRow> totalLines(const std::string& sql) override {
        totalQueries.push_back(sql);
        // The division is recognised by comparing the statement's text. Any other text, such as
        // the query for division 0, is answered with the rows of bit 16.
        for (int bit : {1, 2, 4, 8})
            if (sql == linkage::MbTotalLinesQuery(bit)) return medicalTotalNamesOf(bit);
        return medicalTotalNamesOf(16);
    }
    int facilityCount(int division, const std::optional<std::string>& group) override {
        countGroups.push_back(group);
        switch (division) {
        case 8: return counts[0];
        case 4: return counts[1];
        case 2: return counts[2];
        default: return counts[3];
        }
    }
    int facilityDivision(const std::string& code) override {
        auto it = divisions.find(code);
        // A facility that is not listed has division 0.
        return it == divisions.end() ? 0 : it->second;
    }
    std::vector<std::string> facilityGroupDepartments(const std::string& group, const std::string& facility) override {
        departmentQueries.emplace_back(group, facility);
        return departments;
    }
    linkage::MbCorporationForm corporationForm() override { return form; }
    std::unique_ptr<linkage::MbTrialBalanceRowSource> openRows(const linkage::MbTrialBalanceStatement& st,
                                                               const linkage::MbTrialBalanceParams& p) override {
        statements.push_back(st.sql);
        params.push_back(p);
        auto it = rowsByDepartment.find(p.bCode);
        return std::make_unique<linkage::VectorMbRowSource>(it != rowsByDepartment.end() ? it->second : rows);
    }
};

// The names by sign from the same rows, as the database answers "BIN_AND(MB_JIGYOU, d) = d".
class MemoryMbNames : public linkage::MbTotalNameSource {
public:
    // The first row in script order wins. Division 0 matches any mask, while 255 needs all eight
    // bits set.
    std::optional<TotalNameRow> find(const std::string& kGroup, int division) override {
        ++lookups;
        for (const MbNameRow& r : medicalTotalNames())
            if (r.row.kGroup == kGroup && (r.mbJigyou & division) == division) return r.row;
        return std::nullopt;
    }
    // Counted on failed lookups too, so a test can prove that a name was kept without asking.
    int lookups = 0;
};

// The main road's request: the whole corporation, standard layout, closing kind 2, division 16.
inline linkage::TrialBalanceRequest mainRoad(int tax = 0) {
    linkage::TrialBalanceRequest r;
    r.taxMode = tax;
    r.businessDivision = 16;
    return r;
}

// Fresh arrays of the medical capacity.
struct MbLines {
    linkage::BalanceLines lines = linkage::BalanceLines(linkage::MedicalLineCapacity);
    linkage::SortKeys keys = linkage::SortKeys(linkage::MedicalLineCapacity);
    const linkage::TBALANCE& operator[](int n) const { return lines[static_cast<std::size_t>(n)]; }
    const linkage::TBALANCE& of(const std::string& kCode) const { return lineOf(lines, kCode); }
    // Searches by LineNo because sorting moves the entries; a line without an entry counts as
    // hidden.
    bool shown(int line) const {
        for (const TQSORT& k : keys)
            if (k.LineNo == line) return k.Key != linkage::HiddenKey;
        return false;
    }
};

}  // namespace balancetest
