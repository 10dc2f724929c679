#pragma once
// Lists of the operators of a group, from the system database: TUserList, the registered
// operators (OPERATOR with the name of their job level), optionally only the approvers, each with
// a display line for a combo box; TLoginUserListOnDef, the operators now signed on (LOGONUSERLIST).
// Passwords are never read: nothing that lists operators needs them.
#include "db/statement.h"
#include "db/transaction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TUseSitenList = std::vector<std::string>;

struct TUserListRec {
    std::int32_t GroupID = 0;
    std::int32_t OpCode = 0;
    std::string OpName;
    std::string Pasword;       // always empty: passwords are not read
    std::int32_t JobLevel = 0;
    std::string LevelName;     // LEVELNAME.NAME of the job level
    bool Jimusho = false;
    bool Okiniiri = false;
    bool Kansa = false;        // always false in this list
    TUseSitenList UseSitenList;  // always empty in this list
    std::string DataPas;       // always empty in this list
    bool MyNumberAdm = false;
    bool Shonin = false;
};

class TUserList {
public:
    // Its own transaction (read committed) on the system database of DM.
    TUserList();
    ~TUserList();

    // which 0 binds the list's system statement to the given transaction, 1 records the company
    // one (the list reads nothing there); -1 returns both to the list's own transaction.
    void SetTransaction(db::Transaction* transaction, int which);
    // The operators of GroupID with codes of 10 and more (after FirstItem when it is set).
    // Failures are reported in a transaction of its own; the list keeps what was read.
    void Execute();
    std::int32_t GetOpCode(int index) const;
    int IndexOfOpCode(std::int32_t opCode) const;
    // The display lines, one per line ("\r\n" after each).
    std::string GetText() const;
    void Clear();

    std::string FirstItem;
    std::int32_t GroupID = 0;
    std::vector<TUserListRec> Items;
    std::vector<std::string> Lines;
    std::int32_t Count = 0;
    bool Quoted = false;
    bool ShoninOnly = false;

private:
    db::Transaction& systemTransaction();
    std::unique_ptr<db::Transaction> m_own;
    db::Transaction* m_system = nullptr;
    db::Transaction* m_company = nullptr;
};

struct TLoginUserListRec {
    std::int32_t OpCode = 0;   // LOGONUSERLIST.OPERATORCODE
    std::string OpName;
    std::string PcName;
};

class TLoginUserList {
public:
    virtual ~TLoginUserList() = default;
    std::int32_t GetOpCode(int index) const;
    std::string GetOpName(int index) const;
    void Clear();

    std::vector<TLoginUserListRec> Items;
    std::vector<std::string> Lines;
    std::int32_t Count = 0;
    std::int32_t GroupID = 0;
    std::int32_t ExceptOpKey = 0;   // the operator key left out unless IncludeSelf
    bool IncludeSelf = false;

protected:
    db::Transaction* m_transaction = nullptr;
};

// The signed-on list on DM->IBTransactionDEF.
class TLoginUserListOnDef : public TLoginUserList {
public:
    TLoginUserListOnDef();
    // Reads the signed-on operators of the group (one entry per operator and computer); failures
    // are reported ("TLoginUserListOnDef.Execute") and re-raised.
    void Execute(std::int32_t groupId, std::int32_t exceptOpKey, bool includeSelf);
};
