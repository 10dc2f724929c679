/*
 * Loads and saves one settings text per operator and form. Both operations build StyleName first,
 * then hand their database work to guarded, which supplies DM's transaction, commits after the
 * work and catches the standard exceptions it throws, so the caller gets no failure result. A load
 * clears Value and gives its text back through the argument alone; a save leaves its text in
 * Value.
 */
#include "core/gamenkeyvalue.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/textroutines.h"
#include "platform/text.h"

#include <memory>

namespace {

// Cut to n CP932 bytes (a double-byte character broken at the cut becomes a blank), then the
// blanks at both ends dropped.
std::string cutAndTrim(const std::string& s, int n) { return text::trim(FixLeftStr(s, n)); }

// Reports a failure only when the transaction was this operation's own, and commits it.
template <class F>
void guarded(const char* source, const char* message, F&& body) {
    if (!DM) return;
    // Declared outside the try so that the handlers can ask it; still null when its own
    // construction threw.
    std::unique_ptr<db::TransactionGuard> guard;
    try {
        guard = std::make_unique<db::TransactionGuard>(DM->IBTransactionDEF);
        body(DM->IBTransactionDEF);
        guard->commit();
    } catch (const db::Error& e) {
        if (guard && guard->started()) {
            HandleDbError(e, source, message);
            try {
                guard->commit();
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception& e) {
        if (guard && guard->started()) {
            ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
            try {
                guard->commit();
            } catch (const std::exception&) {
            }
        }
    }
}

}  // namespace

TGamenKeyValue::TGamenKeyValue() : OpKey(SystemDef.OpKey) {}

void TGamenKeyValue::SetStyleName(const std::string& formName) {
    // Prefix counts toward the 40 bytes: "020-" leaves 36 for the form name.
    StyleName = cutAndTrim(Prefix + text::asciiUpper(formName), 40);
}

void TGamenKeyValue::FukugenValue(const std::string& formName, std::string& value) {
    ClearValue();
    if (OpKey == 0 || formName.empty()) return;
    SetStyleName(formName);
    guarded("TGamenValue.FukugenValue", "前回の画面値の取得に失敗しました。", [&](db::Transaction& tr) {
        db::Statement q(tr, "SELECT SSTR FROM STYLECOLOR\nWHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME");
        q.setInt("OPCODE", OpKey).setString("STYLENAME", StyleName);
        q.execute();
        while (q.fetch()) value = q.field("SSTR").asString();
    });
}

void TGamenKeyValue::HozonValue(const std::string& formName, const std::string& value) {
    if (OpKey == 0 || formName.empty()) return;
    SetStyleName(formName);
    // Value is set before the write, so it holds the new text even when the write fails.
    Value = TrimZenSpace(value);
    // The cut can leave blanks at the new end, hence the second trim.
    if (text::byteLength(Value) > 1024) Value = cutAndTrim(Value, 1024);
    guarded("TGamenValue.HozonValue", "画面値の保存に失敗しました。",
            [&](db::Transaction& tr) { TDM::WriteStyleColorRow(tr, OpKey, StyleName, Value); });
}
