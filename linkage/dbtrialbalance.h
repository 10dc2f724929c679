#pragma once
// The company database as the general balance engine reads it: the trial-balance statements, the
// total names and the few lookups of the load, on the transaction the engine gives.
#include "linkage/periodrange.h"
#include "linkage/trialbalance.h"

#include <memory>

namespace db {
class Transaction;
}

namespace linkage {

class DbTrialBalanceReader : public TrialBalanceReader {
public:
    // settings decide which columns of the rows are read (KAISINO for the closing statements).
    DbTrialBalanceReader(db::Transaction& transaction, const BalanceSettings& settings);

    std::vector<TotalNameRow> totalNames() override;
    int departmentMode() override;
    std::vector<std::string> groupDepartments(const std::string& groupCode) override;
    void runUpdate(const std::string& sql) override;
    std::unique_ptr<TrialBalanceRowSource> openRows(const TrialBalanceStatement& statement,
                                                    const TrialBalanceParams& params) override;
    std::optional<int> noteMasterRec(const std::string& accountCode) override;

private:
    db::Transaction& m_tr;
    BalanceSettings m_settings;
};

// The names of the profit lines by sign, one query per line.
class DbTotalNameSource : public TotalNameSource {
public:
    explicit DbTotalNameSource(db::Transaction& transaction) : m_tr(transaction) {}
    std::optional<TotalNameRow> find(const std::string& kGroup) override;

private:
    db::Transaction& m_tr;
};

}  // namespace linkage
