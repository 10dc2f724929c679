#pragma once
// What the balance engines read of the open company's settings (AccInf) and of the operator's
// settings (SystemDef). The engines take this record instead of reading the globals, so that
// computing a report stays a function of its inputs; currentBalanceSettings() builds it from the
// process-wide state at the moment a request is made.
#include "platform/date.h"

#include <string>

namespace linkage {

struct BalanceSettings {
    // Company (AccInf)
    int dataType = 0;        // DATATYPE: 1 corporation, 2 sole proprietor, 3 medical corporation
    int codeType = 0;        // CODETYPE
    int kaisiNo = 1;         // KAISINO: fiscal month (1-12) at which the data starts
    int genkaUse = 0;        // GENKA_USE: manufacturing-cost report used
    std::string genkaHword3; // GENKA_HWORD3..6: headings of the cost sections
    std::string genkaHword4;
    std::string genkaHword5;
    std::string genkaHword6;
    std::string uketoriTegataCode;   // account codes of notes receivable, discounted, endorsed
    std::string waribikiTegataCode;
    std::string uragakiTegataCode;
    std::string plusName5580;        // names the company gives the total groups
    std::string plusName5680;
    std::string plusName5688;
    std::string plusName5780;
    bool iryouHoujin = false;        // medical-corporation layout
    int sime = 0;                    // SIME: closing day 1-28, or 99 for the month's end
    Date kishu;                      // KISHU: first day of the fiscal year
    Date kimatu;                     // KIMATU: last day of the fiscal year
    Date zKishu;                     // zKISHU: start of the last year (day 0 when not kept)
    Date zzKishu;                    // zzKISHU: start of the year before it
    std::string kurikosiCode;        // account code of the retained earnings carried forward
    // Operator (SystemDef)
    int tegataSousaiKbn = 0;  // 決算書手形相殺区分: discounted and endorsed notes shown apart
    int kingakuPlus = 0;      // append "金額" to the names of the profit lines

    bool isCorporation() const { return dataType == 1; }
    bool isSoleProprietor() const { return dataType == 2; }
};

// The settings of the open company (AccInf) and the signed-on operator (SystemDef) now.
BalanceSettings currentBalanceSettings();

}  // namespace linkage
