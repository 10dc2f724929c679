/*
 * Builds the list of branches, groups and facilities that an operator may choose, and keeps it in
 * two parallel vectors, Items for the data and Lines for the display. Execute selects the build
 * from the company data, opens a transaction guard and calls build, which follows the ListKinds
 * bits in a fixed order. The add functions query the masters and finish in addEntry. An OpKey of
 * -1 drops the licence conditions from the queries. ListKinds and the other options must be set
 * before Execute, because they shape the SQL and the lines.
 */
#include "core/sitenlist.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/regvalue.h"
#include "platform/text.h"

#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

const char* const kFailed = "支店リストの取得に失敗しました。";

// The 16 spare bytes cover the literal characters of the formats and the terminator: "(%s):%s"
// with texts of 2 and 5 bytes has a buffer of 23 and writes 10, to which the string is then cut. A
// longer format needs a larger reserve.
std::string format2(const char* fmt, const std::string& a, const std::string& b) {
    std::string out;
    out.resize(a.size() + b.size() + 16);
    int n = std::snprintf(out.data(), out.size(), fmt, a.c_str(), b.c_str());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Starts with AND, so it can only follow an existing WHERE condition. The number is an integer
// formatted into the text, which spares the callers a parameter.
std::string jigyouLine(std::int32_t mbJigyou) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "AND (S.MB_JIGYOU=%d)", mbJigyou);
    return buf;
}

std::int32_t colorOf(const std::string& xstr) {
    TRegValue v;
    TDM::GetXStrValue(xstr, "COLOR", v);
    return v.asInt();
}

}  // namespace

// Without a data module the pointer stays null. SetTransaction can bind another transaction, but
// Execute still requires DM for the operator's rights.
TSitenList::TSitenList() {
    if (DM) m_transaction = &DM->IBTransactionDAT;
}

void TSitenList::SetTransaction(db::Transaction& transaction) { m_transaction = &transaction; }

// Leaves ListKinds, MbJigyou, the flags and the transaction as they are, so options set by the
// caller survive the Clear that Execute does itself.
void TSitenList::Clear() {
    Lines.clear();
    Count = 0;
    OpKey = 0;
    Items.clear();
}

// An index out of range gives an empty string, while the whole company and a business kind give a
// single blank, so callers must not trim before telling them apart.
std::string TSitenList::GetCode(int index) const {
    if (index < 0 || index >= Count || index >= static_cast<int>(Items.size())) return {};
    return Items[static_cast<std::size_t>(index)].Code;
}

// An inner double quote becomes a single one so that it cannot end the column early: a"b is
// written as "a'b".
std::string TSitenList::quote(const std::string& s) const {
    std::string out = "\"";
    for (char c : s) out += c == '"' ? '\'' : c;
    return out + "\"";
}

// The only place that appends, which keeps Items and Lines at the same length and index. Callers
// build the line before they move the record in.
void TSitenList::addEntry(TSitenListRec rec, const std::string& line) {
    Items.push_back(std::move(rec));
    Lines.push_back(line);
}

void TSitenList::Execute(std::int32_t opKey) {
    const bool medical = AccInf.IryouHoujin;
    const bool general = !medical && (AccInf.DATATYPE == 1 || AccInf.DATATYPE == 2);
    if (general) UseGroups = true;
    if (!general && !medical) {
        Clear();
        return;
    }
    // Clearing comes before the checks, so an exception leaves an empty list. It also resets
    // OpKey, which is therefore assigned afterwards.
    Clear();
    if (!DM || !m_transaction) throw std::logic_error("the data module does not exist");
    if (DM->IsAllSisetuKengen()) opKey = -1;
    OpKey = opKey;
    db::TransactionGuard guard(*m_transaction);
    try {
        build(medical);
        Count = static_cast<std::int32_t>(Lines.size());
        guard.commit();
    } catch (const db::Error& e) {
        // Entries added before the error stay in the list, so Count is brought into line with them
        // before the exception goes on.
        Count = static_cast<std::int32_t>(Lines.size());
        // General data reports every failure; medical data only one of its own transaction.
        if (!medical || guard.started()) {
            HandleDbError(e, "TSitenList.Execute", kFailed);
            guard.commit();
        }
        throw;
    } catch (const std::exception& e) {
        Count = static_cast<std::int32_t>(Lines.size());
        if (!medical || guard.started()) {
            ShowDetailMsg(kFailed, e.what(), ui::MsgKind::Error);
            guard.commit();
        }
        throw;
    }
}

// The order of these blocks is the order of the list.
void TSitenList::build(bool medical) {
    const bool facilities = AccInf.SITEN == 1;
    if (ListKinds & WholeCompany) {
        bool add = OpKey == -1 || AccInf.SITEN == 0;
        if (!add) {
            // Each facility counts as 1 when licensed and 0 when not, and MIN is 1 only if all are
            // licensed. Flags 1, 1, 0 give 0, so the whole company is not offered. With no
            // facility MIN is NULL and the ELSE branch gives 0.
            db::Statement q(*m_transaction,
                            "SELECT\n"
                            "CASE WHEN MIN(CASE WHEN S.SCODE IN (SELECT SCODE FROM OPLICENSE WHERE OPCODE=:OPCODE) THEN 1\n"
                            "ELSE 0\n"
                            "END)=1 THEN 1\n"
                            "       ELSE 0 END AS PERMIT\n"
                            "FROM SISETUMST S\n"
                            "WHERE S.SCODE <> ''");
            q.setInt("OPCODE", OpKey);
            q.execute();
            add = q.fetch() && q.field("PERMIT").asInt() == 1;
            q.close();
        }
        if (add) addWholeCompany(medical, 0);
    }
    if ((ListKinds & Groups) && facilities) {
        if (!medical) {
            addGroups(1);
        } else {
            addKinds();
            if (UseGroups) addGroups(5);
        }
    }
    if (ListKinds & Facilities) addFacilities(medical, false);
    if (ListKinds & FacilitiesWithDepartments) addFacilities(medical, true);
}

void TSitenList::addWholeCompany(bool medical, std::int32_t bumex) {
    TSitenListRec r;
    r.Code = " ";
    // DATATYPE 1 to 3 maps to index 0 to 2 of SitenRootNames; the range test protects that access.
    if (AccInf.SITEN != 0 && AccInf.DATATYPE >= 1 && AccInf.DATATYPE <= 3)
        r.Name = std::string(SitenRootNames[static_cast<std::size_t>(AccInf.DATATYPE - 1)]);
    else
        r.Name = AccInf.SHOUGOU;
    r.Kind = 0;
    r.Jigyou = medical ? 0 : 1;
    r.Bumex = bumex;
    const std::string line = Quoted ? quote(r.Name) + "\t\"\"\t\"\"" : r.Name;
    addEntry(std::move(r), line);
}

// A group is offered only if the operator is licensed for every facility in it, by the same MIN
// test as for the whole company. For all operators PERMIT is the constant 1, so the loop below
// serves both queries.
void TSitenList::addGroups(std::int32_t kind) {
    const std::string sql =
        OpKey == -1 ? "SELECT G.GCODE,G.GNAME, 1 AS PERMIT\n"
                      "FROM SISETUGROUPLIST S\n"
                      "INNER JOIN SISETUGROUP G ON (S.GCODE=G.GCODE)\n"
                      "WHERE S.SCODE <> ''\n"
                      "GROUP BY G.GCODE,G.GNAME\n"
                      "ORDER BY G.GCODE"
                    : "SELECT G.GCODE,G.GNAME,\n"
                      "CASE WHEN MIN(CASE WHEN S.SCODE IN (SELECT SCODE FROM OPLICENSE WHERE OPCODE=:OPCODE) THEN 1\n" +
                          std::string(86, ' ') +
                          "ELSE 0\n"
                          "          END)=1 THEN 1\n"
                          "                 ELSE 0\n"
                          "END AS PERMIT\n"
                          "FROM SISETUGROUPLIST S\n"
                          "INNER JOIN SISETUGROUP G ON (S.GCODE=G.GCODE)\n"
                          "WHERE S.SCODE <> ''\n"
                          "GROUP BY G.GCODE,G.GNAME\n"
                          "ORDER BY G.GCODE";
    db::Statement q(*m_transaction, sql);
    // The parameter exists only in the query with the licence condition.
    if (OpKey != -1) q.setInt("OPCODE", OpKey);
    q.execute();
    while (q.fetch()) {
        if (q.field("PERMIT").asInt() != 1) continue;
        TSitenListRec r;
        r.Code = q.field("GCODE").asString();
        r.Name = q.field("GNAME").asString();
        r.Kind = kind;
        r.Jigyou = kind == 1 ? 1 : 0;
        const std::string line = Quoted ? quote("(" + r.Code + ")") + "\t" + quote(r.Code) + "\t" + quote(r.Name)
                                        : format2("(%s):%s", r.Code, r.Name);
        addEntry(std::move(r), line);
    }
}

// A business kind stands for all its facilities, so it is listed only when the licensed count
// equals the total. With 5 facilities of kind 4, a licence for 5 lists it and a licence for 4 does
// not.
void TSitenList::addKinds() {
    const std::string optional = MbJigyou > 0 ? "\n" + jigyouLine(MbJigyou) : std::string();
    auto counts = [&](bool permitted) {
        std::map<std::int32_t, std::int32_t> n;
        std::string sql = permitted ? "SELECT S.MB_JIGYOU,COUNT(S.SCODE) AS RECCNT FROM SISETUMST S\n"
                                      "INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)\n"
                                      "WHERE (S.SCODE NOT IN ('','00')) AND (O.OPCODE=:OPCODE)"
                                    : "SELECT S.MB_JIGYOU,COUNT(S.SCODE) AS RECCNT FROM SISETUMST S\n"
                                      "WHERE (S.SCODE NOT IN ('','00'))";
        sql += optional + "\nGROUP BY S.MB_JIGYOU\nORDER BY S.MB_JIGYOU DESC";
        db::Statement q(*m_transaction, sql);
        if (permitted) q.setInt("OPCODE", OpKey);
        q.execute();
        while (q.fetch()) {
            const std::int32_t kind = q.field("MB_JIGYOU").asInt();
            if (kind == 1 || kind == 2 || kind == 4 || kind == 8) n[kind] = q.field("RECCNT").asInt();
        }
        return n;
    };
    const auto totals = counts(false);
    // For all operators the totals are compared with themselves, so every kind that has facilities
    // passes.
    const auto permitted = OpKey == -1 ? totals : counts(true);
    // Pairs of kind bit and index into IryouJigyoNames, in display order.
    const std::array<std::pair<std::int32_t, std::size_t>, 4> kinds{{{8, 1}, {4, 2}, {2, 3}, {1, 4}}};
    for (const auto& [bit, nameIndex] : kinds) {
        const auto t = totals.find(bit);
        if (t == totals.end() || t->second <= 0) continue;
        const auto p = permitted.find(bit);
        if (p == permitted.end() || p->second != t->second) continue;
        TSitenListRec r;
        r.Code = " ";
        r.Name = std::string(IryouJigyoNames[nameIndex]);
        r.Kind = 1;
        r.Jigyou = bit;
        const std::string line = Quoted ? quote(r.Name) + "\t\"\"\t\"\"" : r.Name;
        addEntry(std::move(r), line);
    }
}

void TSitenList::addFacilities(bool medical, bool departmentsOnly) {
    if (AccInf.SITEN != 1) {
        // Without facilities the whole company stands in for them, unless it is listed already.
        if (!(ListKinds & WholeCompany)) addWholeCompany(medical, medical ? 0 : AccInf.BUMON);
        return;
    }
    std::string select;
    if (!departmentsOnly)
        select = medical ? "SELECT S.SCODE,S.SNAME,S.MB_JIGYOU,S.BUMEX,S.XSTR FROM SISETUMST S"
                         : "SELECT S.SCODE,S.SNAME,S.BUMEX,S.XSTR FROM SISETUMST S";
    else
        select = medical ? "SELECT S.SCODE,S.SNAME,S.MB_JIGYOU,S.XSTR FROM SISETUMST S"
                         : "SELECT S.SCODE,S.SNAME,S.XSTR FROM SISETUMST S";
    const std::string bumex = departmentsOnly ? " AND (S.BUMEX=1)" : "";
    std::string sql = select + "\n";
    if (OpKey == -1)
        sql += "WHERE (S.SCODE<>'')" + bumex;
    else
        sql += "INNER JOIN OPLICENSE O ON (O.SCODE=S.SCODE)\nWHERE (S.SCODE<>'')" + bumex + " AND (O.OPCODE=:OPCODE)";
    if (medical && MbJigyou > 0) sql += "\n" + jigyouLine(MbJigyou);
    sql += "\nORDER BY S.SCODE";
    db::Statement q(*m_transaction, sql);
    if (OpKey != -1) q.setInt("OPCODE", OpKey);
    q.execute();
    while (q.fetch()) {
        const std::string code = q.field("SCODE").asString();
        if (text::trim(code).empty()) continue;
        if (medical && !WithCode00 && code == "00") continue;
        TSitenListRec r;
        r.Code = code;
        r.Name = q.field("SNAME").asString();
        r.Kind = departmentsOnly ? 3 : 2;
        r.Jigyou = medical ? q.field("MB_JIGYOU").asInt() : 1;
        // The departments query does not select BUMEX, since its condition already fixes the value
        // at 1; reading the field there would ask for a column that is not in the result.
        r.Bumex = departmentsOnly ? 1 : q.field("BUMEX").asInt();
        r.Color = colorOf(q.field("XSTR").asString());
        const std::string line = Quoted ? quote(r.Code) + "\t\"\"\t" + quote(r.Name) : format2("%s:%s", r.Code, r.Name);
        addEntry(std::move(r), line);
    }
}
