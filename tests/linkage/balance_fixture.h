#pragma once
// Hand-built trial-balance rows and total names for the balance tests, and a message presenter
// that records what would have been shown.
#include "core/messages.h"
#include "linkage/balanceengine.h"
#include "linkage/balancetypes.h"
#include "linkage/periodrange.h"
#include "linkage/trialbalance.h"

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace balancetest {

using linkage::TotalNameRow;
using linkage::TrialBalanceRow;

inline Currency yen(long long v) { return Currency::fromUnits(v); }

// An account row; debits and credits by period number 1-16.
inline TrialBalanceRow account(const std::string& kCode, const std::string& userCode, const std::string& name,
                               const std::string& groupM1, const std::string& groupM2, int kind, const std::string& bsPl,
                               long long opening, std::map<int, long long> debits = {},
                               std::map<int, long long> credits = {}, int hojCnt = 0) {
    TrialBalanceRow r;
    r.kCode = kCode;
    r.userCode = userCode;
    r.kName = name;
    r.groupM1 = groupM1;
    r.groupM2 = groupM2;
    r.taishaku = kind;
    r.bsPl = bsPl;
    r.kaisizan = yen(opening);
    for (auto [p, v] : debits) r.kar[static_cast<std::size_t>(p - 1)] = yen(v);
    for (auto [p, v] : credits) r.kas[static_cast<std::size_t>(p - 1)] = yen(v);
    r.hojCnt = hojCnt;
    return r;
}

// A sub-account row of the account kCode.
inline TrialBalanceRow subAccount(const std::string& kCode, const std::string& hCode, const std::string& hName,
                                  long long opening = 0, std::map<int, long long> debits = {},
                                  std::map<int, long long> credits = {}) {
    TrialBalanceRow r;
    r.kCode = kCode;
    r.hCode = hCode;
    r.hName = hName;
    r.kaisizan = yen(opening);
    for (auto [p, v] : debits) r.kar[static_cast<std::size_t>(p - 1)] = yen(v);
    for (auto [p, v] : credits) r.kas[static_cast<std::size_t>(p - 1)] = yen(v);
    return r;
}

// The default total names of a corporation (ACCTOTALNAME as the company database is created).
inline std::vector<TotalNameRow> corporationTotalNames() {
    struct R {
        const char* g;
        int kes;
        int n;
        const char* plus;
        const char* minus;
        int modify;
    };
    static const R rows[] = {
        {"1180", 2, 2, "当座資産合計", "", 0},         {"1280", 2, 3, "棚卸資産合計", "", 0},
        {"1380", 2, 4, "その他流動資産合計", "", 0},   {"1390", 0, 5, "流動資産合計", "", 0},
        {"1580", 0, 6, "有形固定資産合計", "", 0},     {"1680", 0, 7, "無形固定資産合計", "", 0},
        {"1780", 0, 8, "投資その他の資産合計", "", 0}, {"1790", 0, 9, "固定資産合計", "", 0},
        {"1880", 0, 10, "繰延資産合計", "", 0},        {"1900", 0, 11, "資産の部合計", "", 0},
        {"2180", 0, 12, "流動負債合計", "", 0},        {"2280", 0, 13, "固定負債合計", "", 0},
        {"2380", 0, 14, "引当金合計", "", 0},          {"2800", 0, 15, "負債の部合計", "", 0},
        {"3280", 0, 19, "資本剰余金合計", "", 0},      {"3380", 0, 22, "利益剰余金合計", "", 0},
        {"3480", 0, 23, "株主資本合計", "", 0},        {"3580", 0, 24, "評価・換算差額等合計", "", 0},
        {"3680", 1, 25, "新株予約権合計", "", 0},      {"3800", 0, 26, "純資産の部合計", "", 0},
        {"3900", 0, 27, "負債純資産の部合計", "", 0},  {"4800", 0, 28, "純売上高", "", 0},
        {"5250", 0, 29, "当期製造原価", "", 0},        {"5400", 0, 30, "売上原価", "", 0},
        {"5580", 0, 31, "材料費計", "", 0},            {"5680", 0, 32, "労務費計", "", 0},
        {"5780", 0, 33, "製造経費計", "", 0},          {"5880", 0, 35, "当期製造原価", "", 0},
        {"5900", 0, 36, "売上総利益", "売上総損失", 1}, {"6180", 0, 37, "販売費・一般管理費", "", 0},
        {"6200", 0, 38, "営業利益", "営業損失", 1},    {"7180", 0, 39, "営業外収益", "", 0},
        {"7280", 0, 40, "営業外費用", "", 0},          {"7300", 0, 41, "経常利益", "経常損失", 1},
        {"8180", 0, 42, "特別利益", "", 0},            {"8280", 0, 43, "特別損失", "", 0},
        {"8290", 0, 44, "税引前当期純利益", "税引前当期純損失", 1},
        {"8400", 0, 45, "当期純利益", "当期純損失", 1},
    };
    std::vector<TotalNameRow> out;
    for (const R& r : rows) {
        TotalNameRow t;
        t.kGroup = r.g;
        t.kesKubun = r.kes;
        t.arrayNum = r.n;
        t.plusName = r.plus;
        t.minusName = r.minus;
        t.modify = r.modify;
        out.push_back(t);
    }
    return out;
}

// Total names looked up from the same rows, as the company database answers them.
class RowsNameSource : public linkage::TotalNameSource {
public:
    RowsNameSource() : m_rows(corporationTotalNames()) {}
    explicit RowsNameSource(std::vector<TotalNameRow> rows) : m_rows(std::move(rows)) {}
    std::optional<TotalNameRow> find(const std::string& kGroup) override {
        ++lookups;
        for (const TotalNameRow& r : m_rows)
            if (r.kGroup == kGroup) return r;
        return std::nullopt;
    }
    int lookups = 0;

private:
    std::vector<TotalNameRow> m_rows;
};

// A small corporation whose books balance. The year: capital 1000 paid in cash at the opening;
// period 1 cash sales 500; period 2 expenses 200 paid in cash; period 3 an allowance of 200
// charged to expenses; period 5 50 of it released; period 6 further capital of 300 paid into the
// bank (sub-accounts A 100 and B 200).
inline std::vector<TrialBalanceRow> smallCorporationRows() {
    return {
        account("K111", "111", "現金", "1100", "1110", 1, "B", 1000, {{1, 500}}, {{2, 200}}),
        account("K131", "131", "普通預金", "1100", "1110", 1, "B", 0, {{6, 300}}, {}, 2),
        subAccount("K131", "1", "Ａ銀行", 0, {{6, 100}}),
        subAccount("K131", "2", "Ｂ銀行", 0, {{6, 200}}),
        account("K115", "115", "貸倒引当金", "1100", "1150", 2, "B", 0, {{5, 50}}, {{3, 200}}),
        account("K125", "125", "仮払金", "1200", "1250", 1, "B", 0),
        account("K319", "311", "資本金", "3100", "3190", 3, "B", 1000, {}, {{6, 300}}),
        account("K334", "334", "繰越利益剰余金", "3300", "3340", 3, "B", 0),
        account("K411", "411", "売上高", "4100", "4110", 3, "P", 0, {}, {{1, 500}}),
        account("K535", "535", "支払手数料", "5300", "5350", 1, "P", 0, {{2, 200}, {3, 200}}, {{5, 50}}),
        account("K9900", "990", "仮勘定", "9900", "9900", 1, "B", 7),
    };
}

// Makes s the settings of the open company and operator (AccInf, SystemDef).
void setCompany(const linkage::BalanceSettings& s);

inline linkage::BalanceSettings corporationSettings() {
    linkage::BalanceSettings s;
    s.dataType = 1;
    s.codeType = 1;
    s.kaisiNo = 1;
    return s;
}

// Loads rows and total names into fresh arrays of the general capacity, as the engine does.
struct LoadedLines {
    linkage::BalanceLines lines;
    linkage::SortKeys keys;
    int last = 0;
};
LoadedLines loadRows(const std::vector<TrialBalanceRow>& rows,
                     const linkage::BalanceSettings& settings = corporationSettings(),
                     std::size_t capacity = linkage::GeneralLineCapacity);

// The line of an account by its code (after loading; before sorting the keys).
const linkage::TBALANCE& lineOf(const linkage::BalanceLines& lines, const std::string& kCode);

// The company database's answers held in memory: total names, statements' rows.
class MemoryReader : public linkage::TrialBalanceReader {
public:
    std::vector<TotalNameRow> names = corporationTotalNames();
    std::vector<TrialBalanceRow> rows;
    std::map<std::string, std::vector<TrialBalanceRow>> rowsByDepartment;
    std::vector<std::string> departments;
    int bumon = 0;
    std::vector<std::string> statements;  // what was run, in order
    std::vector<linkage::TrialBalanceParams> params;

    std::vector<TotalNameRow> totalNames() override { return names; }
    int departmentMode() override { return bumon; }
    std::vector<std::string> groupDepartments(const std::string&) override { return departments; }
    void runUpdate(const std::string& sql) override { statements.push_back(sql); }
    std::unique_ptr<linkage::TrialBalanceRowSource> openRows(const linkage::TrialBalanceStatement& st,
                                                             const linkage::TrialBalanceParams& p) override {
        statements.push_back(st.sql);
        params.push_back(p);
        auto it = rowsByDepartment.find(p.bCode);
        return std::make_unique<linkage::VectorRowSource>(it != rowsByDepartment.end() ? it->second : rows);
    }
    std::optional<int> noteMasterRec(const std::string&) override { return std::nullopt; }
};

// A balance engine over a MemoryReader, recording the requests it serves; failLoad makes the
// trial-balance load fail as a database error would.
class MemoryEngine : public linkage::BalanceEngine {
public:
    MemoryReader reader;
    linkage::BalanceSettings settings = corporationSettings();
    bool failLoad = false;
    std::vector<linkage::TrialBalanceRequest> loads;
    std::vector<linkage::PeriodRangeRequest> ranges;

    void loadTrialBalance(linkage::BalanceLines& lines, linkage::SortKeys& keys,
                          const linkage::TrialBalanceRequest& r) override {
        loads.push_back(r);
        if (failLoad) throw std::runtime_error("the trial balance could not be read");
        linkage::LoadTrialBalanceFrom(reader, lines, keys, r, settings);
    }
    void calcPeriodRange(linkage::BalanceLines& lines, const linkage::PeriodRangeRequest& r) override {
        ranges.push_back(r);
        RowsNameSource names(reader.names);
        linkage::CalcPeriodRange(lines, r.openingFlag, r.presetRange, r.startPeriod, r.endPeriod, settings, names);
    }
    void loadPriorYearAndBudget(linkage::BalanceLines&, linkage::SortKeys&, const linkage::TrialBalanceRequest&,
                                int) override {}
};

// Installs engines for the front and the settings they are chosen by; restores the defaults.
struct EngineScope {
    MemoryEngine general;
    MemoryEngine medical;
    EngineScope();
    ~EngineScope();
    void setSettings(const linkage::BalanceSettings& s);
};

class RecordingPresenter : public ui::MessagePresenter {
public:
    RecordingPresenter() { ui::setMessagePresenter(this); }
    ~RecordingPresenter() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& r) override {
        shown.push_back(r);
        return r.defaultResult != ui::mrNone ? r.defaultResult : ui::mrOk;
    }
    std::vector<ui::MessageRequest> shown;
};

struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
};

std::string slurp(const std::filesystem::path& p);

}  // namespace balancetest
