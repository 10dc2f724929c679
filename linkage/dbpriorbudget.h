#pragma once
// The company database as the prior-year load reads it: the tax setting of the past figures, the
// expense classes, a group's departments and the rows of the SP_KANENDO and SP_YOSAN procedures,
// each statement with its codes bound as parameters.
#include "linkage/priorbudget.h"

namespace db {
class Statement;
class Transaction;
}  // namespace db

namespace linkage {

class DbPriorBudgetReader : public PriorBudgetReader {
public:
    explicit DbPriorBudgetReader(db::Transaction& transaction) : m_tr(transaction) {}

    int kurikosi1() override;
    std::vector<std::pair<std::string, std::string>> expenseClasses() override;
    std::vector<std::string> groupDepartments(const std::string& groupCode) override;
    std::vector<PriorYearRow> priorYearRows(const PriorBudgetStatement& statement,
                                            const PriorBudgetParams& params) override;
    std::vector<BudgetRow> budgetRows(const PriorBudgetStatement& statement, const PriorBudgetParams& params) override;

protected:
    db::Transaction& m_tr;
};

// Binds the values a statement's text names (TAX, SCODE, BCODE, GCODE, HAIBUN, JIGYOU).
void BindPriorBudgetParams(db::Statement& q, const PriorBudgetParams& params);

}  // namespace linkage
