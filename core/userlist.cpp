/*
 * Loads the operators of one group, or those logged on, into two parallel lists: Items holds the
 * records and Lines the display texts, with Count taken from Lines. Both Execute methods clear the
 * old list, query under a transaction guard, and after an error show a message and commit if the
 * guard had started. TUserList::Execute then returns normally with the rows it has, while
 * TLoginUserListOnDef::Execute throws the error on. GroupID and the other options of TUserList
 * must be set before its Execute; the login list takes them as arguments.
 */
#include "core/userlist.h"

#include "core/datamodule.h"
#include "core/dberror.h"

#include <cstdio>
#include <stdexcept>

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string codeLine(std::int32_t code, const std::string& name) {
    // The longest result, "-2147483648:", needs 12 characters and the terminator.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d:", code);
    return buf + name;
}

}  // namespace

TUserList::TUserList() {
    // Without the data module there is no own transaction; m_system stays null until
    // SetTransaction supplies one.
    if (DM) m_own = std::make_unique<db::Transaction>(DM->IBDatabaseDEF);
    m_system = m_own.get();
}

TUserList::~TUserList() = default;

// The pointers are borrowed: a transaction passed in must live until it is replaced or the list is
// no longer executed. -1 goes back to the list's own transaction, and other values of which change
// nothing.
void TUserList::SetTransaction(db::Transaction* transaction, int which) {
    if (which == 0) m_system = transaction;
    else if (which == 1) m_company = transaction;
    else if (which == -1) {
        m_system = m_own.get();
        m_company = nullptr;
    }
}

db::Transaction& TUserList::systemTransaction() {
    if (!m_system) throw std::logic_error("the user list has no transaction");
    return *m_system;
}

void TUserList::Clear() {
    Items.clear();
    Lines.clear();
    Count = 0;
}

void TUserList::Execute() {
    Clear();
    // The extra entry takes index 0 and moves the operators to 1 and up. In quoted form it gets an
    // empty second column, so it has the same two columns as the other lines.
    if (!FirstItem.empty()) {
        TUserListRec first;
        first.GroupID = GroupID;
        first.OpName = FirstItem;
        first.JobLevel = 9;
        Items.push_back(first);
        Lines.push_back(Quoted ? quoted(FirstItem) + "\t\"\"" : FirstItem);
    }
    const char* message = "ユーザーリストの取得に失敗しました。";
    // Declared outside the try block so that the handlers can still ask whether the transaction
    // was started and commit it.
    std::unique_ptr<db::TransactionGuard> guard;
    try {
        db::Transaction& tr = systemTransaction();
        guard = std::make_unique<db::TransactionGuard>(tr);
        const std::string approvers = ShoninOnly ? "\nAND (SHONIN>0)" : "";
        std::int32_t count = 0;
        {
            db::Statement c(tr, "SELECT COUNT(O.GROUPID) AS RECCNT FROM OPERATOR O\n"
                                "INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)\n"
                                "WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)" + approvers);
            c.setInt("GROUPID", GroupID);
            c.execute();
            if (c.fetch()) count = c.field("RECCNT").asInt();
        }
        // With no matching operators the list query is skipped, and the list holds at most the
        // first item.
        if (count > 0) {
            Items.reserve(Items.size() + static_cast<std::size_t>(count));
            // The operator's password columns are left out on purpose.
            const std::string full =
                "SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.JIMUSHO,O.OKINIIRI,O.KANSA,O.MYNUMBER_ADM,O.SHONIN\n"
                "FROM OPERATOR O\n"
                "INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)\n"
                "WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)" + approvers + "\nORDER BY O.OPCODE";
            // The constants take the names of the absent columns, so the reading loop below works
            // for both queries and finds both flags false.
            const std::string older =
                "SELECT O.GROUPID,O.OPCODE,O.OPNAME,O.JOBLEVEL,L.NAME,O.JIMUSHO,O.OKINIIRI,O.KANSA,0 AS MYNUMBER_ADM,0 AS SHONIN\n"
                "FROM OPERATOR O\n"
                "INNER JOIN LEVELNAME L ON (O.JOBLEVEL=L.LEVELNO)\n"
                "WHERE (O.GROUPID=:GROUPID) AND (O.OPCODE>=10)\n"
                "ORDER BY O.OPCODE";
            db::Statement q(tr);
            bool open = false;
            for (int attempt = 1; attempt <= 4 && !open; ++attempt) {
                try {
                    // An older OPERATOR table lacks MYNUMBER_ADM and SHONIN.
                    q.setSql(attempt == 1 ? full : older);
                    q.setInt("GROUPID", GroupID);
                    q.execute();
                    open = true;
                } catch (const db::Error&) {
                    // The fourth failure leaves as a runtime_error, so it reaches the general
                    // handler below and is shown with this text instead of going through
                    // HandleDbError.
                    if (attempt == 4) throw std::runtime_error("OPERATORテーブル参照クエリーの作成エラー");
                }
            }
            while (q.fetch()) {
                TUserListRec r;
                r.GroupID = q.field("GROUPID").asInt();
                r.OpCode = q.field("OPCODE").asInt();
                r.OpName = q.field("OPNAME").asString();
                r.JobLevel = q.field("JOBLEVEL").asInt();
                r.LevelName = q.field("NAME").asString();
                r.Jimusho = q.field("JIMUSHO").asInt() != 0;
                r.Okiniiri = q.field("OKINIIRI").asInt() != 0;
                r.MyNumberAdm = q.field("MYNUMBER_ADM").asInt() != 0;
                r.Shonin = q.field("SHONIN").asInt() != 0;
                // Built before the record is moved into Items, since r.OpName can no longer be
                // relied on after the move.
                Lines.push_back(Quoted ? quoted(std::to_string(r.OpCode)) + "\t" + quoted(r.OpName)
                                       : codeLine(r.OpCode, r.OpName));
                Items.push_back(std::move(r));
            }
        }
        guard->commit();
    } catch (const db::Error& e) {
        // A failure before the transaction starts, such as a missing transaction, shows no message
        // and leaves the list without operators.
        if (guard && guard->started()) {
            HandleDbError(e, "TUserList.Execute", message);
            guard->commit();
        }
    } catch (const std::exception& e) {
        if (guard && guard->started()) {
            ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
            guard->commit();
        }
    }
    // Set after the handlers, so it also counts the first item and the rows read before an error.
    Count = static_cast<std::int32_t>(Lines.size());
}

std::int32_t TUserList::GetOpCode(int index) const {
    // The query lists codes from 10 up, so the 0 for a bad index cannot be mistaken for a listed
    // operator.
    if (index < 0 || index >= Count || index >= static_cast<int>(Items.size())) return 0;
    return Items[static_cast<std::size_t>(index)].OpCode;
}

// The position includes the first item, so it fits GetOpCode and Lines directly; -1 when the code
// is not listed.
int TUserList::IndexOfOpCode(std::int32_t opCode) const {
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].OpCode == opCode) return static_cast<int>(i);
    return -1;
}

std::string TUserList::GetText() const {
    std::string out;
    // The last line gets its line break too; an empty list gives an empty text.
    for (const auto& l : Lines) out += l + "\r\n";
    return out;
}

std::int32_t TLoginUserList::GetOpCode(int index) const {
    if (index < 0 || index >= Count || index >= static_cast<int>(Items.size())) return 0;
    return Items[static_cast<std::size_t>(index)].OpCode;
}

std::string TLoginUserList::GetOpName(int index) const {
    if (index < 0 || index >= Count || index >= static_cast<int>(Items.size())) return {};
    return Items[static_cast<std::size_t>(index)].OpName;
}

void TLoginUserList::Clear() {
    Items.clear();
    Lines.clear();
    Count = 0;
    ExceptOpKey = 0;
}

TLoginUserListOnDef::TLoginUserListOnDef() {
    // This is the data module's own transaction, not a private one as in TUserList, so the list
    // must not be executed after the module is gone.
    if (DM) m_transaction = &DM->IBTransactionDEF;
}

void TLoginUserListOnDef::Execute(std::int32_t groupId, std::int32_t exceptOpKey, bool includeSelf) {
    // Must come before the arguments are stored, because Clear sets ExceptOpKey back to 0.
    Clear();
    GroupID = groupId;
    ExceptOpKey = exceptOpKey;
    IncludeSelf = includeSelf;
    const char* message = "ログインユーザーリストの取得に失敗しました。";
    std::unique_ptr<db::TransactionGuard> guard;
    try {
        if (!m_transaction) throw std::logic_error("the data module does not exist");
        guard = std::make_unique<db::TransactionGuard>(*m_transaction);
        std::string sql = "SELECT L.OPERATORCODE,L.PCNAME,O.OPNAME FROM LOGONUSERLIST L\n"
                          "INNER JOIN OPERATOR O ON(L.GROUPID=O.GROUPID AND L.OPERATORCODE=O.OPCODE)\n"
                          "WHERE L.GROUPID=:GROUPID";
        // This condition and the OPCODE parameter set below depend on the same flag and must stay
        // in step.
        if (!IncludeSelf) sql += "\nAND L.OPCODE<>:OPCODE";
        // Grouping folds repeated logons of one operator on one computer into a single row. An
        // operator on two computers still gets two rows, whose Lines look alike because the
        // computer name is only in Items.
        sql += "\nGROUP BY L.OPERATORCODE,L.PCNAME,O.OPNAME\nORDER BY L.OPERATORCODE";
        db::Statement q(*m_transaction, sql);
        q.setInt("GROUPID", GroupID);
        if (!IncludeSelf) q.setInt("OPCODE", ExceptOpKey);
        q.execute();
        while (q.fetch()) {
            TLoginUserListRec r;
            r.OpCode = q.field("OPERATORCODE").asInt();
            r.OpName = q.field("OPNAME").asString();
            r.PcName = q.field("PCNAME").asString();
            Lines.push_back(codeLine(r.OpCode, r.OpName));
            Items.push_back(std::move(r));
        }
        Count = static_cast<std::int32_t>(Lines.size());
        guard->commit();
    } catch (const db::Error& e) {
        // Set here as well, because the rethrow leaves the method; rows read before the error stay
        // usable.
        Count = static_cast<std::int32_t>(Lines.size());
        if (guard && guard->started()) {
            HandleDbError(e, "TLoginUserListOnDef.Execute", message);
            guard->commit();
        }
        throw;
    } catch (const std::exception& e) {
        Count = static_cast<std::int32_t>(Lines.size());
        if (guard && guard->started()) {
            ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
            guard->commit();
        }
        throw;
    }
}
