#pragma once
// The default budget groups and budget/actual evaluation rules that steps 8.0.2, 8.0.3 and 9.0.2
// write after their scripts: one statement each, in the order they are run.
#include <string>
#include <vector>

namespace dbupdate {

// Corporation data (step 8.0.2): groups of the edition, the twelve rules, four account thresholds.
std::vector<std::string> CorporationSeeds(int oemType);
// Individual data (step 8.0.3): groups of the edition and code system, ten rules, two thresholds.
std::vector<std::string> IndividualSeeds(int oemType, int codeType);
// Medical data (step 9.0.2): twelve rules and four thresholds, no groups.
std::vector<std::string> MedicalSeeds();

// The seeds of a data set for a step: corporation rows for 8.0.2, individual rows for 8.0.3,
// medical rows for 9.0.2; nothing for any other data type.
std::vector<std::string> SeedsOf(int step, int dataType, int codeType, int oemType);

}  // namespace dbupdate
