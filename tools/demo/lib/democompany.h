#pragma once
// The contents of a demo company data set as plain data: its settings, chart of accounts,
// sub-accounts, opening balances, print lines and journal entries. The demo builder writes them
// into a company database; tests read the same data to compute the figures they expect.
//
// Codes are the database's: KCODE is the internal account code, UserCode the code users see
// (journal entries name accounts by it). A single blank is "none" for facility, sub-account and
// department. Amounts are whole yen.
#include "platform/date.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace demo {

enum class CompanyKind { Corporation, SoleProprietor, Medical };

struct Facility {
    std::string code;
    std::string name;
    int jigyou = 0;  // business division of medical data: 1, 2, 4 or 8 (0 head office)
};

struct Department {
    std::string code;
    std::string name;
};

struct CodeGroup {  // a facility group or a department group
    std::string code;
    std::string name;
    std::vector<std::string> members;
};

struct Account {
    std::string kcode;
    std::string userCode;
    std::string groupM0, groupM1, groupM2;
    std::string name;
    int kind = 1;            // TAISHAKU/DAC: 1 debit, 2 contra credit, 3 credit, 4 contra debit
    std::string printLine;   // accounts with the same non-empty text share one print line of that name
    bool departments = false;  // kept per department (profit and loss accounts of department data)
    bool bs() const { return groupM1 < "4000"; }
};

struct SubAccount {
    std::string kcode;
    std::string hcode;
    std::string name;
};

struct Opening {
    std::string facility;
    std::string kcode;
    std::string hcode;
    std::string bcode;
    std::int64_t amount = 0;  // in the direction of the account's kind
};

// Share (percent, every period) of the common department '00' that a department takes.
struct Allocation {
    std::string kcode;
    std::string bcode;
    int percent = 0;
};

struct PrintLine {
    int rec = 0;
    std::string kgroup;
    int subrec = 0;
    std::string name;
};

// One side of an entry: the account by its user code, sub-account, department and tax class.
struct Side {
    std::string userCode;
    std::string hcode = " ";
    std::string bcode = " ";
    int taxCode = 910;  // TAXMST code
    int taxUh = 0;      // 1 output tax, 2 input tax, 0 none
    int taxDc = 0;      // side of the tax code (1 debit, 3 credit)
};

// A journal entry. amount includes the tax; the side whose taxUh is 1 or 2 carries tax as its
// tax part (its amount without tax is amount - tax), the other side carries the whole amount.
struct Entry {
    Date date;
    int period = 0;       // 1-16
    int kessan = 0;       // 1 for closing entries
    std::string facility = " ";
    Side debit;
    Side credit;
    std::int64_t amount = 0;
    std::int64_t tax = 0;
    int rate = 0;         // tax rate in percent (10, 8)
    std::string text;     // description
    // The amounts each side carries (without tax, tax part).
    std::int64_t debitNet() const { return debit.taxUh == 1 || debit.taxUh == 2 ? amount - tax : amount; }
    std::int64_t debitTax() const { return debit.taxUh == 1 || debit.taxUh == 2 ? tax : 0; }
    std::int64_t creditNet() const { return credit.taxUh == 1 || credit.taxUh == 2 ? amount - tax : amount; }
    std::int64_t creditTax() const { return credit.taxUh == 1 || credit.taxUh == 2 ? tax : 0; }
};

struct Company {
    CompanyKind kind = CompanyKind::Corporation;
    int rec = 0;                 // data-list record; its folder is the four-digit number
    std::string buildKind;       // the kind of schema/build-databases
    std::string code;            // company code (ACCDEF1.SCODE1, data-list DATACODE)
    std::string listName;        // name in the data list (ENTTEXT)
    std::string name;            // company name (SHOUGOU)
    std::string kana;            // its reading
    int dataType = 1, codeType = 1;
    int nendo = 1;               // fiscal-year number
    Date kishu, kimatu;          // first and last day of the fiscal year
    int bumon = 0;               // ACCDEF1.BUMON: 0 none, 1 profit and loss accounts, 2 all
    int siten = 0;               // ACCDEF1.SITEN: 1 when facilities are kept
    std::vector<Facility> facilities;      // besides the whole-company facility ' '
    std::vector<Department> departments;   // besides ' '
    std::vector<CodeGroup> facilityGroups;
    std::vector<CodeGroup> departmentGroups;
    // Departments a facility keeps (medical data: per facility); empty: every department.
    std::vector<std::pair<std::string, std::string>> facilityDepartments;
    std::vector<Account> accounts;
    std::vector<SubAccount> subAccounts;
    std::vector<std::pair<std::string, std::string>> specialAccounts;  // ACCDEF2: name, KCODE
    std::vector<Opening> openings;
    std::vector<Allocation> allocations;
    std::vector<PrintLine> linesA4, linesA3, linesKS;
    std::vector<int> accountLineA4, accountLineA3, accountLineKS;  // per account: its print line
    std::vector<Entry> entries;
    // Entries produced one at a time instead (the benchmark company keeps none in memory).
    std::function<void(const std::function<void(const Entry&)>&)> entrySource;
    bool bulkLoad = false;       // load the journal with the triggers inactive, then repair

    // Every entry, from entries or entrySource.
    void forEachEntry(const std::function<void(const Entry&)>& f) const;

    const Account* accountByUser(const std::string& userCode) const;
    const Account* accountByKcode(const std::string& kcode) const;
    // Facilities that hold figures: the listed ones when facilities are kept, else ' '.
    std::vector<std::string> figureFacilities() const;
};

// The demo companies. Each call builds the same data.
Company corporationCompany();     // 株式会社 with departments, fiscal year from 1 April 2024
Company soleProprietorCompany();  // 個人事業, calendar year 2024
Company medicalCompany();         // 医療法人 with four facilities, fiscal year from 1 April 2024
// The benchmark company: accounts, sub-accounts per account and journal entries.
Company largeCompany(int accounts = 2000, int subAccountsPerAccount = 10, int entries = 500000);

// Period number of a date in a fiscal year that starts on kishu (months 1-3, 5-7, 9-11, 13-15).
int periodOf(const Date& kishu, const Date& date);

}  // namespace demo
