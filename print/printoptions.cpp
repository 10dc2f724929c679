/*
 * Moves the print settings of one report style between a TDefaultPrintRec and the operator's
 * STYLECOLOR row. InitPrintRec has to run first, because GetStyleColorRec overwrites only the
 * colours that the row sets itself and otherwise leaves what the record holds. PutStyleColorRec
 * goes the other way and stores -1 for a colour equal to the general one in SystemDef. The option
 * text travels with the colours in SSTR, and the line functions split, join and search it.
 * SetPrintColorMode works on a writer alone and needs no database.
 */
#include "print/printoptions.h"

#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/accrecord.h"
#include "core/textroutines.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"
#include "print/TKalto512.h"

#include <memory>

void InitPrintRec(TDefaultPrintRec& rec) {
    rec = TDefaultPrintRec{};
    rec.LineColor1 = SystemDef.PLineColor1;
    rec.LineColor2 = SystemDef.PLineColor2;
    rec.NetColor1 = SystemDef.NetColor1;
    rec.NetColor2 = SystemDef.NetColor2;
}

// The cut comes before the trim, so a blank left at the cut edge goes too and the key can be
// shorter than 40 bytes.
std::string StyleKeyOf(const std::string& prefix, const std::string& styleName) {
    return text::trim(FixLeftStr(text::asciiUpper(prefix + styleName), 40));
}

// CR LF, a lone CR and a lone LF each end one line, and empty lines are kept: "a", CR LF, CR LF,
// "b" gives "a", "" and "b".
std::vector<std::string> OptionLines(const std::string& t) {
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // A last line without a line end still counts, while text that ends with one gets no extra
    // empty line. So text from OptionTextOf splits back into the same list, as long as no line
    // holds a break itself.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string OptionTextOf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// The first line with the key wins, in any letter case. The value starts after the first "=", so
// "C010=a=b" gives "a=b". A key with an empty value and a missing key look the same to the caller.
std::string OptionValue(const std::vector<std::string>& lines, const std::string& key) {
    for (const auto& l : lines) {
        auto eq = l.find('=');
        if (eq != std::string::npos && text::equalsNoCase(l.substr(0, eq), key)) return l.substr(eq + 1);
    }
    return {};
}

void GetStyleColorRec(const std::string& styleKey, TDefaultPrintRec& rec) {
    if (!DM) return;
    const char* source = "TPrintDlgBox.GetStyleColorRec";
    const char* message = "ユーザー別帳票色情報の取得に失敗しました。";
    std::unique_ptr<db::TransactionGuard> guard;
    try {
        guard = std::make_unique<db::TransactionGuard>(DM->IBTransactionDEF);
        db::Statement q(DM->IBTransactionDEF,
                        "SELECT LINECOLOR1,LINECOLOR2,NETCOLOR1,NETCOLOR2,SSTR FROM STYLECOLOR\n"
                        "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME");
        q.setInt("OPCODE", SystemDef.OpKey).setString("STYLENAME", styleKey);
        q.execute();
        // The row is read into a copy that replaces the caller's record only after the commit, so
        // a failure halfway leaves the record as it came in.
        TDefaultPrintRec r = rec;
        while (q.fetch()) {
            auto take = [&](const char* col, std::int32_t& into) {
                std::int32_t v = q.field(col).asInt();
                // -1 means that the style has no colour of its own here, so the value already in
                // the record stays.
                if (v != -1) into = v;
            };
            take("LINECOLOR1", r.LineColor1);
            take("LINECOLOR2", r.LineColor2);
            take("NETCOLOR1", r.NetColor1);
            take("NETCOLOR2", r.NetColor2);
            // Unlike the colours, the option text is taken even when it is empty. Without a row
            // the loop body never runs and the old text stays.
            r.OptionText = q.field("SSTR").asString();
        }
        guard->commit();
        rec = r;
    } catch (const db::Error& e) {
        HandleDbError(e, source, message);
        // Only a read was under way, so a commit is enough to end the transaction. The guard is
        // null when creating it was what failed.
        if (guard) guard->commit();
    } catch (const std::exception& e) {
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
        if (guard) guard->commit();
    }
}

void PutStyleColorRec(const std::string& styleKey, const TDefaultPrintRec& rec) {
    if (!DM) return;
    const char* source = "TPrintDlgBox.PutStyleColorRec";
    const char* message = "ユーザー別帳票色情報の更新に失敗しました。";
    // Declared outside the try block so that the handlers can still roll back.
    std::unique_ptr<db::TransactionGuard> guard;
    try {
        guard = std::make_unique<db::TransactionGuard>(DM->IBTransactionDEF);
        db::Transaction& tr = DM->IBTransactionDEF;
        bool exists = false;
        {
            db::Statement c(tr, "SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR\nWHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME");
            c.setInt("OPCODE", SystemDef.OpKey).setString("STYLENAME", styleKey);
            c.execute();
            // Decides between UPDATE and INSERT. The count runs in the same transaction as the
            // write, and its statement is gone before the write is prepared.
            exists = c.fetch() && c.field("RECCNT").asInt() != 0;
        }
        db::Statement p(
            tr, exists ? "UPDATE STYLECOLOR SET OPCODE=:OPCODE,STYLENAME=:STYLENAME,LINECOLOR1=:LINECOLOR1,LINECOLOR2=:LINECOLOR2,"
                         "LINECOLOR3=:LINECOLOR3,LINECOLOR4=:LINECOLOR4,LINECOLOR5=:LINECOLOR5,NETCOLOR1=:NETCOLOR1,"
                         "NETCOLOR2=:NETCOLOR2,SSTR=:SSTR\nWHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"
                       : "INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,LINECOLOR4,LINECOLOR5,"
                         "NETCOLOR1,NETCOLOR2,SSTR)\nVALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,"
                         ":LINECOLOR4,:LINECOLOR5,:NETCOLOR1,:NETCOLOR2,:SSTR)");
        // With a general colour of 255, a record colour of 255 is stored as -1 and one of 128 as
        // 128. A style stored with -1 therefore follows a later change of the general colour.
        auto own = [](std::int32_t v, std::int32_t general) { return v != general ? v : -1; };
        p.setInt("OPCODE", SystemDef.OpKey).setString("STYLENAME", styleKey).setString("SSTR", rec.OptionText);
        p.setInt("LINECOLOR1", own(rec.LineColor1, SystemDef.PLineColor1));
        p.setInt("LINECOLOR2", own(rec.LineColor2, SystemDef.PLineColor2));
        p.setInt("NETCOLOR1", own(rec.NetColor1, SystemDef.NetColor1));
        p.setInt("NETCOLOR2", own(rec.NetColor2, SystemDef.NetColor2));
        // The record has no fields for these three columns, but both statements name them as
        // parameters, so they are bound to -1.
        for (const char* c : {"LINECOLOR3", "LINECOLOR4", "LINECOLOR5"}) p.setInt(c, -1);
        p.execute();
        guard->commit();
    } catch (const db::Error& e) {
        if (guard) guard->rollback();
        HandleDbError(e, source, message);
    } catch (const std::exception& e) {
        if (guard) guard->rollback();
        ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
}

void SetPrintColorMode(int colorMode, TKalto512& w) {
    if (colorMode != 0) return;
    w.setUserColor1(0);
    w.setUserColor2(0);
    w.setOcrGreen(0);
    w.setOcrBlue(0);
    w.setOcrBrown(0);
    w.setOcrPink(0);
    w.setOcrOrange(0);
    w.setOcrViolet(0);
    w.setOcrPurple(0);
    // The greys are worked out from the colours the writer holds now, so its net colours must be
    // set before this call.
    w.setNetColor1(GrayColor(w.NetColor1()));
    w.setNetColor2(GrayColor(w.NetColor2()));
}
