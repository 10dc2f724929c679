#pragma once
// What the cash-book processing types compare before they send or receive: a cash-book folder of
// the relay server against the open data set (the cash-book password, the company name, the
// fiscal-year start), which folder a receive takes, and where the difference dialog places the
// lines of the differences found.
#include "comm/relayreply.h"

#include <array>
#include <string>

struct TSlotDifference {
    bool Password = false;
    bool Company = false;
    bool Period = false;
    bool any() const { return Password || Company || Period; }
};

// The folder (0-2) against the open data set (AccInf): the cash-book password against the
// folder's password, SHOUGOU against its data name, the fiscal-year start "yyyy/mm/dd" against
// the first ten characters of its KishuText.
TSlotDifference CompareCashBookFolder(const comm::TRelaySlotInfo& folder);

// "yyyy/mm/dd" of the open data set's fiscal-year start.
std::string OpenFiscalStartText();

// The folder that a receive of the type takes: type 4 folder 0; types 6 and 10 folder 2, else
// folder 1; -1 when that folder (or both) hold nothing.
int CashBookReceiveFolder(int syoriType, const comm::TRelayServerInfo& info);

// Tops (at 96 dpi) of the difference lines Label3 .. Label9 (-1: hidden), of the buttons, and the
// dialog's height.
struct TDifferenceLayout {
    std::array<int, 7> Tops{-1, -1, -1, -1, -1, -1, -1};
    int ButtonTop = 0;
    int Height = 0;
};

// The question before a send (password, company and period lines as found).
TDifferenceLayout SendDifferenceLayout(const TSlotDifference& d);
// The refusal of a receive: company and/or period lines (never the password), with or without
// the second line "データを切り換えて実行して下さい。".
TDifferenceLayout RefusalLayout(bool company, bool period, bool secondLine);
// The receive's question "商号が違いますが、受信を続行しますか？": the company lines.
TDifferenceLayout CompanyQuestionLayout();
