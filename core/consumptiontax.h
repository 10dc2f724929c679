#pragma once
// Japanese consumption tax on journal entries: the tax-code table, the rules that pair tax codes
// with the tax accounts, the adjustment of codes to simplified taxation, the rounding of
// amounts, the list of tax rates, and the net amount, tax and rate of both sides of an entry.
// All amounts are Currency and every computation is exact integer arithmetic.
#include "platform/currency.h"
#include "platform/date.h"

#include <cstdint>
#include <string>
#include <vector>

// The company settings these routines read. The caller fills it from AccInf:
// TAXKANNI, TAXJIGYOU, TAXU_HASUU, TAXH_HASUU, KaribaraiZeiCode, KariukeZeiCode, ShokuchiCode,
// DataVerMajor, DataVerMinor1, DataVerMinor2.
struct TaxSettings {
    int TAXKANNI = 0;            // 1 simplified taxation
    int TAXJIGYOU = 0;           // simplified-tax business class 1-6
    int TAXU_HASUU = 0;          // rounding mode of output tax
    int TAXH_HASUU = 0;          // rounding mode of input tax
    std::string KaribaraiZeiCode;  // account 仮払消費税
    std::string KariukeZeiCode;    // account 仮受消費税
    std::string ShokuchiCode;      // account 諸口
    int DataVerMajor = 0;
    int DataVerMinor1 = 0;
    int DataVerMinor2 = 0;
};

// --- tax codes --------------------------------------------------------------------------------

// True and the row of the code table for a known code: category, name (blank-padded to 24 bytes
// of Shift_JIS), TAXUH (1 taxable sale, 2 taxable purchase, 0 neither), TAXDC (1 debit, 3 credit,
// 0 none). For any other code false, category "Error" and 15 blanks, name one blank, 0 and 0.
bool TaxCodeInfo(int code, std::string& category, std::string& name, int& taxUH, int& taxDC);

// Adjusts the code to the company's taxation and returns it.
int NormalizeTaxCode(int& code, const TaxSettings& s);

// The pairing rules of accounts and tax codes. Each returns false with the reason in message;
// a pass may still leave a warning in message (CheckTaxCodeForAccount), which callers show.
bool CheckTaxCodeForAccount(std::string& message, const std::string& accountCode, int code, const TaxSettings& s);
bool CheckCounterTaxCode(std::string& message, const std::string& accountCode, int& counterCode, const TaxSettings& s);
bool CheckShokuchiTaxCode(std::string& message, const std::string& accountCode, int& code, const TaxSettings& s);

// The specific-purchase (reverse charge) codes 551-553 and 581-583.
bool IsTokuteiShiireCode(int code);
// Such a code needs an entry date from 2015/10/01 and a rate other than 3 %, 5 % and reduced 8 %.
// useEra is the operator's era-calendar switch (the date in the message follows it).
bool CheckTokuteiShiire(std::string& message, int& code, int rateNo, Date date, bool useEra);

// --- rounding ---------------------------------------------------------------------------------

// A whole amount: mode 0 truncates toward zero; mode 1 rounds the magnitude up (1.5 -> 2,
// -1.5 -> -2); any other mode rounds half away from zero.
Currency HasuRound(int mode, Currency amount);

// --- rates ------------------------------------------------------------------------------------

struct TZeiRituRec {
    std::string Caption;    // "10%", "8*%", "8%", "5%", "3%"
    Currency Rate;          // percent
    std::int32_t RateNo = 0;    // number stored with entries (OLDRATE)
    std::int32_t RateKind = 0;  // 0 3 %, 1 5 %, 2 8 %, 3 reduced 8 %, 4 10 %
    std::string StartDate;  // first day, "yyyy/mm/dd"
    std::uint8_t Standard = 1;  // 0 the reduced rate, 1 a standard rate
};

// Newest rate first.
using TZeiRituList = std::vector<TZeiRituRec>;

// The rate list of the process: built on first use, rebuilt when the company settings load.
extern TZeiRituList ZeiRituList;

// The five-rate list for company data of version 11.1.0 or newer, else the three-rate list.
// The date (the company settings load passes the fiscal-year end) does not change the result.
void BuildZeiRituList(Date date, const TaxSettings& s);
// The rate in percent of a rate number (the newest rate for an unknown number).
Currency ZeiRituOf(int rateNo, Date date, const TaxSettings& s);
// The rate number that applies to an entry of that date: an older rate already in force on the
// date is kept (transitional entries), otherwise the newest rate in force; the reduced rate stays.
int ZeiRituNoForDate(int rateNo, Date date, const TaxSettings& s);

// --- journal entries --------------------------------------------------------------------------

// The fields of one side of a journal entry that the tax computation reads and writes
// (columns L_... for the debit side, R_... for the credit side).
struct TSiwakeZeiSide {
    std::string KCODE;   // account code
    int TAXCODE = 910;
    int TAXUH = 0;
    int TAXDC = 0;
    Currency NUK;        // net amount
    Currency ZEI;        // tax
    Currency RIT;        // rate in percent
    int RateNo = 0;      // the side's rate number (not a column)
};

// The fields of a journal entry that the tax computation reads and writes. The journal-entry
// record carries the same fields; it hands them over and takes them back.
struct TSiwakeZeiRec {
    Date HIZUKE;
    Currency KINGAKU;
    Currency ZEIGAKU;
    int AUTCALCU = 0;    // 0 tax entered by hand, otherwise computed
    int TAXCALCU = 0;    // 0 tax included, 1 tax excluded, other no tax
    int OLDRATE = 0;     // the entry's rate number
    TSiwakeZeiSide L;    // debit side
    TSiwakeZeiSide R;    // credit side
};

// One side of CalcSiwakeZei. Shows "仕訳の消費税額が計算できません。" and answers false when the
// amounts cannot be computed (out of the range of Currency).
bool CalcSideTax(TSiwakeZeiRec& entry, TSiwakeZeiSide& side, const TaxSettings& s);
// Both sides and the entry's tax amount.
bool CalcSiwakeZei(TSiwakeZeiRec& entry, const TaxSettings& s);
