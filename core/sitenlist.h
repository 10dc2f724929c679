#pragma once
// TSitenList: what an operator may choose among the branches or facilities of the open company
// data set (SISETUMST, the facility groups SISETUGROUP/SISETUGROUPLIST, the operator's rights in
// OPLICENSE): optionally the whole company, the facility groups (for a medical corporation also
// its business kinds), the facilities, and the facilities that keep departments, each with a
// display line for a combo box or a grid.
#include "db/statement.h"
#include "db/transaction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TSitenListRec {
    std::string Code;        // SCODE, GCODE, or a single blank (whole company, business kind)
    std::string Name;
    std::int32_t Kind = 0;   // 0 whole company, 1 group (general) or business kind (medical),
                             // 2 facility, 3 facility with departments, 5 group (medical)
    std::int32_t Jigyou = 0; // medical: the business-kind bit (8, 4, 2, 1), 0 whole company and
                             // groups; general: 1
    std::int32_t Bumex = 0;  // the facility keeps departments
    std::int32_t Color = 0;  // the facility's colour (COLOR of its XSTR); 0 for the others
    std::string Text1, Text2;  // not used by this list
};

class TSitenList {
public:
    // Bits of ListKinds.
    static constexpr std::uint8_t WholeCompany = 1;
    static constexpr std::uint8_t Groups = 2;
    static constexpr std::uint8_t Facilities = 4;
    static constexpr std::uint8_t FacilitiesWithDepartments = 8;

    // Works in DM->IBTransactionDAT on the company database.
    TSitenList();

    // Binds the list to another transaction of the company database (not owned).
    void SetTransaction(db::Transaction& transaction);
    // Builds the list for an operator key (-1: all operators; an operator who may use every
    // facility counts as -1): the general build for data types 1 and 2, the medical build for a
    // medical corporation, nothing for anything else. Database errors are reported
    // ("TSitenList.Execute") and re-raised.
    void Execute(std::int32_t opKey);
    std::string GetCode(int index) const;
    void Clear();

    std::vector<TSitenListRec> Items;
    std::vector<std::string> Lines;
    std::int32_t Count = 0;
    std::uint8_t ListKinds = 0;   // every caller sets it
    std::int32_t OpKey = 0;
    std::int32_t MbJigyou = 0;    // medical: > 0 lists only facilities of this business kind
    bool UseGroups = true;        // medical: list the facility groups
    bool Quoted = false;          // display lines as quoted, tab-separated columns
    bool WithCode00 = true;       // medical: list the facility "00"

private:
    void build(bool medical);
    void addWholeCompany(bool medical, std::int32_t bumex);
    void addGroups(std::int32_t kind);
    void addKinds();
    void addFacilities(bool medical, bool departmentsOnly);
    void addEntry(TSitenListRec rec, const std::string& line);
    std::string quote(const std::string& s) const;

    db::Transaction* m_transaction = nullptr;
};
