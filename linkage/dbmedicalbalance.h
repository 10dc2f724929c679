#pragma once
// The company database as the medical-corporation engine reads it: the total lines of a business
// division, the facility counts, the statements of the medical procedures, the corporation's form
// (MSD_HOUKOKU), the names of the profit lines and the prior-year and budget rows.
#include "linkage/dbpriorbudget.h"
#include "linkage/medicallayout.h"
#include "linkage/medicalperiodrange.h"
#include "linkage/medicalpriorbudget.h"

namespace db {
class Transaction;
}

namespace linkage {

class DbMbTrialBalanceReader : public MbTrialBalanceReader {
public:
    explicit DbMbTrialBalanceReader(db::Transaction& transaction) : m_tr(transaction) {}

    std::vector<TotalNameRow> totalLines(const std::string& sql) override;
    int facilityCount(int division, const std::optional<std::string>& facilityGroup) override;
    int facilityDivision(const std::string& facilityCode) override;
    std::vector<std::string> facilityGroupDepartments(const std::string& groupCode,
                                                      const std::string& facilityCode) override;
    // Read only: a missing setting counts as its default ("" and "無") and is not written here.
    MbCorporationForm corporationForm() override;
    std::unique_ptr<MbTrialBalanceRowSource> openRows(const MbTrialBalanceStatement& statement,
                                                      const MbTrialBalanceParams& params) override;

private:
    db::Transaction& m_tr;
};

class DbMbPriorBudgetReader : public MbPriorBudgetReader {
public:
    explicit DbMbPriorBudgetReader(db::Transaction& transaction) : m_tr(transaction), m_rows(transaction) {}

    int kurikosi1() override { return m_rows.kurikosi1(); }
    std::vector<std::pair<std::string, std::string>> expenseClasses() override { return m_rows.expenseClasses(); }
    std::vector<std::string> groupDepartments(const std::string& groupCode) override {
        return m_rows.groupDepartments(groupCode);
    }
    std::vector<PriorYearRow> priorYearRows(const PriorBudgetStatement& statement,
                                            const PriorBudgetParams& params) override {
        return m_rows.priorYearRows(statement, params);
    }
    std::vector<BudgetRow> budgetRows(const PriorBudgetStatement& statement, const PriorBudgetParams& params) override {
        return m_rows.budgetRows(statement, params);
    }
    std::vector<std::string> facilityGroupDepartments(const std::string& groupCode,
                                                      const std::string& facilityCode) override;

private:
    db::Transaction& m_tr;
    DbPriorBudgetReader m_rows;
};

// The names of the profit lines by sign, one query per line. A database failure is shown
// ("合計名称読込"), the name stays, and no further line is asked for in this computation.
class DbMbTotalNameSource : public MbTotalNameSource {
public:
    explicit DbMbTotalNameSource(db::Transaction& transaction) : m_tr(transaction) {}
    std::optional<TotalNameRow> find(const std::string& kGroup, int businessDivision) override;
    // True after a failure: the transaction of the names is to be rolled back.
    bool failed() const { return m_failed; }

private:
    db::Transaction& m_tr;
    bool m_failed = false;
};

}  // namespace linkage
