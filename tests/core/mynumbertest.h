#pragma once
// Helpers of the My Number and backup tests: a password prompter that answers from a script,
// and reading and writing a company database's My Number settings and log through an attachment
// of the test's own (the data module must not hold the file at that moment).
#include "core/passwordprompt.h"
#include "core/textcipher.h"
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"
#include "tests/support/testdatabase.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace mynumbertest {

class ScriptedPrompter {
public:
    ScriptedPrompter() {
        SetPasswordPrompt([this](const TPasswordPromptRequest& r) { return askPassword(r); });
    }
    ~ScriptedPrompter() { SetPasswordPrompt({}); }
    std::optional<std::string> askPassword(const TPasswordPromptRequest& request) {
        asked.push_back(request);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<TPasswordPromptRequest> asked;
};

inline db::AttachmentOptions userOptions() {
    const auto& u = testsupport::defaultDbUser();
    return db::AttachmentOptions().setUser(u.user).setPassword(u.password);
}

// One statement with text parameters in a transaction of its own.
inline void exec(const std::string& dbFile, const std::string& sql, const std::vector<std::string>& params = {}) {
    db::Attachment a(dbFile, userOptions());
    db::Transaction tr(a);
    tr.start();
    db::Statement s(tr, sql);
    for (std::size_t i = 0; i < params.size(); ++i) s.setString("P" + std::to_string(i + 1), params[i]);
    s.execute();
    tr.commit();
}

// The stored text of an ACCREG setting of the group 基本設定, nullopt when there is no row.
inline std::optional<std::string> accReg(const std::string& dbFile, const std::string& code) {
    db::Attachment a(dbFile, userOptions());
    db::Transaction tr(a);
    tr.start();
    db::Statement s(tr, "SELECT ATEXT FROM ACCREG WHERE AGROUP = '基本設定' AND ACODE = :C");
    s.setString("C", code);
    s.execute();
    std::optional<std::string> v;
    if (s.fetch()) v = s.field(std::size_t{0}).asString();
    s.close();
    tr.commit();
    return v;
}

// The deciphered password of a data set (empty when there is none or it does not decipher).
inline std::string storedPassword(const std::string& dbFile) {
    auto k = accReg(dbFile, "＃KEY");
    return k ? DecipherText(text::trim(*k), "", 8) : std::string();
}

// Marks the data set as managing My Number with this password (and value).
inline void setMyNumber(const std::string& dbFile, const std::string& password, const std::string& value = "V-0001") {
    exec(dbFile, "DELETE FROM ACCREG WHERE AGROUP = '基本設定' AND ACODE IN ('＃USE', '＃KEY', '＃VALUE')");
    exec(dbFile, "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃USE', '整数', '1')");
    exec(dbFile, "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃KEY', '文字', :P1)",
         {EncipherText(password, "", 8)});
    exec(dbFile, "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃VALUE', '文字', :P1)",
         {EncipherText(value, "", static_cast<int>(value.size()))});
}

// The log's states in time order, and its comments.
struct LogRow {
    int state = 0;
    std::string procName;
    std::string comment;
};
inline std::vector<LogRow> logRows(const std::string& dbFile) {
    db::Attachment a(dbFile, userOptions());
    db::Transaction tr(a);
    tr.start();
    db::Statement s(tr, "SELECT FSTATE, FPROCNAME, FCOMMENT FROM MYNUMBER_LOG ORDER BY FHIZUKE, FSTATE");
    s.execute();
    std::vector<LogRow> rows;
    while (s.fetch()) rows.push_back({s.field(std::size_t{0}).asInt(), s.field(1).asString(), s.field(2).asString()});
    tr.commit();
    return rows;
}

inline std::vector<int> logStates(const std::string& dbFile) {
    std::vector<int> v;
    for (const auto& r : logRows(dbFile)) v.push_back(r.state);
    return v;
}

}  // namespace mynumbertest
