#pragma once
// The profit-and-loss figures with both budgets (analysis and management-analysis service) for the
// budget and actual comparison: per facility or facility group, and per department with the common
// department shared.
#include <string>
#include <string_view>

namespace dbupdate {

// "<verb> PROCEDURE SP_YOJITU_HENDOU_SONEKI ..." (department false) or
// "<verb> PROCEDURE SP_YOJITU_HENDOUSONEKI_BUMON ..." (department true), to its "END^".
std::string BudgetActualProcedure(std::string_view verb, bool department);

}  // namespace dbupdate
