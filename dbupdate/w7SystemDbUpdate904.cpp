// System-database update step 9.0.4: only the version row; then each operator's way of opening
// the summary and business-partner fields of journal input is carried over from SYSDEF's
// dictionary columns into eight integer settings.
#include "core/datamodule.h"
#include "core/regvalue.h"
#include "db/statement.h"
#include "dbupdate/systemstep.h"
#include "dbupdate/updatescript.h"
#include "dbupdate/updatesteps.h"

#include <stdexcept>
#include <tuple>
#include <vector>

namespace w7SystemDbUpdate904 {

// Turns two per-operator codes into four 0/1 settings for each of the two fields. UpdateProc runs
// the version step first and only on success starts the post work, which reads the operators from
// SYSDEF, combines each code with an input setting in openFlags and stores the results through DM.
void Describe(TDbUpdateListRec& r) {
    r.Major = 9;
    r.Minor1 = 0;
    r.Minor2 = 4;
    r.UpdateProc = UpdateProc;
    r.BackupFlag = 1;
    r.Title = "仕訳帳、元帳の入力方法の管理項目を変更";
    r.Description = "１）仕訳帳、元帳の入力方法の管理項目を変更しました。";
}

namespace {

struct OpenFlags {
    int dictionary = 0, association = 0, automatic = 0, noInput = 0;
};

// Exactly one of dictionary and association ends up 1, with dictionary as the fallback. Kinds 2
// and 1 give association, automatic and noInput; kinds 0 and 0 give dictionary alone, without
// automatic opening.
OpenFlags openFlags(int autoKind, int inputKind) {
    OpenFlags f;
    if (autoKind == 1) f.dictionary = 1;
    if (autoKind == 2) f.association = 1;
    if (autoKind == 1 || autoKind == 2) f.automatic = 1;
    if (inputKind > 0) f.noInput = 1;
    if (f.dictionary != 1 && f.association != 1) f.dictionary = 1;
    return f;
}

// A failed read throws instead of passing for 0, which openFlags would take as a valid kind.
int intSetting(const std::string& code, int opKey) {
    TRegValue v(std::int32_t{0});
    if (!DM->funcGetSysReg(code, "整数", v, opKey, "0")) throw std::runtime_error("SYSREG " + code);
    return v.asInt();
}

void putSetting(const std::string& code, int opKey, int value) {
    if (!DM->funcPutSysReg(code, "整数", opKey, TRegValue(std::int32_t{value}))) throw std::runtime_error("SYSREG " + code);
}

}  // namespace

int UpdateProc() {
    const int r = dbupdate::RunInlineStep(0, {9, 0, 4}, true, {});
    if (r != kStepOk) return r;
    return dbupdate::RunSystemPostWork([](db::Statement& sql) {
        // The operators are gathered and the query closed before any setting is read or written.
        std::vector<std::tuple<int, int, int>> operators;
        sql.setSql("SELECT OPCODE,DICTEKAUTO,DICTORAUTO FROM SYSDEF\nORDER BY OPCODE");
        sql.execute();
        // A null column counts as 0 and so leads to the dictionary without automatic opening.
        while (sql.fetch())
            operators.emplace_back(sql.field("OPCODE").asInt(), sql.field("DICTEKAUTO").optInt().value_or(0),
                                   sql.field("DICTORAUTO").optInt().value_or(0));
        sql.close();
        for (const auto& [opKey, summaryAuto, partnerAuto] : operators) {
            const OpenFlags s = openFlags(summaryAuto, intSetting("摘要項目の入力区分", opKey));
            const OpenFlags t = openFlags(partnerAuto, intSetting("取引先項目の入力区分", opKey));
            // A failed write throws, so the remaining settings and operators are not processed.
            putSetting("摘要＿辞書開く区分", opKey, s.dictionary);
            putSetting("摘要＿連想開く区分", opKey, s.association);
            putSetting("摘要＿自動開く区分", opKey, s.automatic);
            putSetting("摘要＿入力なし区分", opKey, s.noInput);
            putSetting("取引先＿辞書開く区分", opKey, t.dictionary);
            putSetting("取引先＿連想開く区分", opKey, t.association);
            putSetting("取引先＿自動開く区分", opKey, t.automatic);
            putSetting("取引先＿入力なし区分", opKey, t.noInput);
        }
    });
}

}  // namespace w7SystemDbUpdate904
