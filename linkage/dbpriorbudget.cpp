/*
 * Reads what the prior-year and budget load needs from the company database, in a transaction
 * owned by the caller. The two row methods work alike: they bind the codes, execute the statement,
 * look up the column positions once and then copy each row into a vector. statement.standard
 * selects the layout, with account and sub-account codes as keys or with group and SUBREC. Errors,
 * a missing column among them, are thrown to the caller.
 */
#include "linkage/dbpriorbudget.h"

#include "db/statement.h"
#include "db/transaction.h"

#include <cstdio>

namespace linkage {

namespace {

// Pads the number to two digits: ZAN and 1 give ZAN01, YOSAN2 and 3 give YOSAN203.
std::string numbered(const char* prefix, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%2.2d", prefix, n);
    return buf;
}

// Column positions, looked up once; a column the layout needs and the result lacks is refused
// as the access layer refuses an unknown column.
std::size_t column(const db::Statement& q, const std::string& name) {
    std::optional<std::size_t> i = q.findColumn(name);
    if (!i) throw db::Error("column not found: " + name);
    return *i;
}

// Holds the positions of the two key columns of one layout. The other two stay 0, which is a valid
// column position, so read must be given the same standard flag as the constructor; otherwise it
// would silently take its keys from the first column.
struct KeyColumns {
    std::size_t kCode = 0, hCode = 0, kGroup = 0, subRec = 0;
    KeyColumns(const db::Statement& q, bool standard) {
        if (standard) {
            kCode = column(q, "KCODE");
            hCode = column(q, "HCODE");
        } else {
            kGroup = column(q, "KGROUP");
            subRec = column(q, "SUBREC");
        }
    }
    template <class Row>
    void read(const db::Statement& q, bool standard, Row& r) const {
        if (standard) {
            r.kCode = q.field(kCode).asString();
            r.hCode = q.field(hCode).asString();
        } else {
            r.kGroup = q.field(kGroup).asString();
            r.subRec = q.field(subRec).asInt();
        }
    }
};

}  // namespace

// A name that the text does not contain is skipped, so one set of values serves statements with
// different parameters.
void BindPriorBudgetParams(db::Statement& q, const PriorBudgetParams& p) {
    if (q.hasParam("TAX")) q.setInt("TAX", p.tax);
    if (q.hasParam("SCODE")) q.setString("SCODE", p.sCode);
    if (q.hasParam("BCODE")) q.setString("BCODE", p.bCode);
    if (q.hasParam("GCODE")) q.setString("GCODE", p.gCode);
    if (q.hasParam("HAIBUN")) q.setInt("HAIBUN", p.haibun);
    if (q.hasParam("JIGYOU")) q.setInt("JIGYOU", p.jigyou);
}

int DbPriorBudgetReader::kurikosi1() {
    db::Statement q(m_tr, "SELECT KURIKOSI1 FROM ACCDEF1 WHERE REC=1");
    q.execute();
    // Without the settings row the answer is 0, the same as a stored 0.
    return q.fetch() ? q.field("KURIKOSI1").asInt() : 0;
}

// Pairs each account marked P with its expense class, in no promised order.
std::vector<std::pair<std::string, std::string>> DbPriorBudgetReader::expenseClasses() {
    db::Statement q(m_tr, "SELECT KCODE,KEIHKUBU FROM KAMOKUMST WHERE BPFLG='P' ");
    q.execute();
    std::vector<std::pair<std::string, std::string>> out;
    while (q.fetch()) out.emplace_back(q.field("KCODE").asString(), q.field("KEIHKUBU").asString());
    return out;
}

std::vector<std::string> DbPriorBudgetReader::groupDepartments(const std::string& groupCode) {
    db::Statement q(m_tr, "SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE");
    q.setString("GCODE", groupCode);
    q.execute();
    std::vector<std::string> codes;
    while (q.fetch()) codes.push_back(q.field("BCODE").asString());
    return codes;
}

std::vector<PriorYearRow> DbPriorBudgetReader::priorYearRows(const PriorBudgetStatement& statement,
                                                             const PriorBudgetParams& params) {
    db::Statement q(m_tr, statement.sql);
    BindPriorBudgetParams(q, params);
    q.execute();
    // The positions are looked up before the first fetch, so a wrong layout is refused even when
    // the result has no rows.
    const KeyColumns keys(q, statement.standard);
    const std::size_t nendo = column(q, "NENDO"), kishu = column(q, "KISHU");
    std::array<std::size_t, 16> zan{};
    // Columns count from 1 and the array from 0: ZAN01 goes to index 0 and ZAN16 to index 15.
    for (int p = 1; p <= 16; ++p) zan[static_cast<std::size_t>(p - 1)] = column(q, numbered("ZAN", p));
    std::vector<PriorYearRow> rows;
    while (q.fetch()) {
        PriorYearRow r;
        keys.read(q, statement.standard, r);
        r.nendo = q.field(nendo).asInt();
        r.kishu = q.field(kishu).asCurrency();
        for (std::size_t p = 0; p < 16; ++p) r.zan[p] = q.field(zan[p]).asCurrency();
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<BudgetRow> DbPriorBudgetReader::budgetRows(const PriorBudgetStatement& statement,
                                                       const PriorBudgetParams& params) {
    db::Statement q(m_tr, statement.sql);
    BindPriorBudgetParams(q, params);
    q.execute();
    // Both layouts carry the fifteen YOSAN columns; the second and third budget and the JISSEKI
    // and JKUBUN columns are demanded only in the standard one. For j = 3 that means YOSAN03,
    // YOSAN203 and YOSAN303, all at index 2.
    const bool standard = statement.standard;
    const KeyColumns keys(q, standard);
    std::array<std::size_t, 15> y1{}, y2{}, y3{};
    std::array<std::size_t, 16> js{}, jk{};
    for (int j = 1; j <= 15; ++j) {
        const auto i = static_cast<std::size_t>(j - 1);
        y1[i] = column(q, numbered("YOSAN", j));
        if (standard) {
            y2[i] = column(q, numbered("YOSAN2", j));
            y3[i] = column(q, numbered("YOSAN3", j));
        }
    }
    // These two series have sixteen columns against fifteen for the budgets, hence the separate
    // loop.
    if (standard) {
        for (int j = 1; j <= 16; ++j) {
            js[static_cast<std::size_t>(j - 1)] = column(q, numbered("JISSEKI", j));
            jk[static_cast<std::size_t>(j - 1)] = column(q, numbered("JKUBUN", j));
        }
    }
    std::vector<BudgetRow> rows;
    while (q.fetch()) {
        BudgetRow r;
        keys.read(q, standard, r);
        for (std::size_t i = 0; i < 15; ++i) r.yosan[i] = q.field(y1[i]).asCurrency();
        // In the other layout y2, y3, js and jk still hold 0, so reading through them would fetch
        // the first column. The row's fields are left untouched instead.
        if (standard) {
            for (std::size_t i = 0; i < 15; ++i) {
                r.yosan2[i] = q.field(y2[i]).asCurrency();
                r.yosan3[i] = q.field(y3[i]).asCurrency();
            }
            for (std::size_t i = 0; i < 16; ++i) {
                r.jisseki[i] = q.field(js[i]).asCurrency();
                r.jkubun[i] = q.field(jk[i]).asInt();
            }
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace linkage
