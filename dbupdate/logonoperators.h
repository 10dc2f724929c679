#pragma once
// The other operators signed on to the system (every group), as the signed-on operator list
// form shows them: LOGONUSERLIST without the operator's own sign-on, named from OPERATOR.
#include <cstdint>
#include <string>
#include <vector>

struct TLogonOperatorRec {
    std::int32_t OpCode = 0;   // LOGONUSERLIST.OPERATORCODE
    std::int32_t GroupID = 0;
    std::string OpName;        // empty when the OPERATOR row is missing
};

// Reads the list in the data module's system transaction (started when none is active); the list
// grows as rows are read. Database errors are reported ("TfmWebMenuL.fnDBConect_OP") and raised
// again. True when someone else is signed on.
bool LoadLogonOperators(std::vector<TLogonOperatorRec>& list);
