/*
 * Supplies the trial-balance load with its data from the company database: the names of the total
 * lines, the department settings, and the rows of the balance statements. openRows binds the
 * parameters that the statement lists, counts the chart of accounts, executes the statement and
 * wraps it in a DbRowSource. That object works out from the report kind, the closing flag and the
 * settings which columns must exist, then delivers one row per call of next. It keeps the
 * statement open, so the caller's transaction must last until the reading is done. Database errors
 * are not caught here.
 */
#include "linkage/dbtrialbalance.h"

#include "db/statement.h"
#include "db/transaction.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace linkage {

namespace {

// Writes the number with two digits, so 0 gives ZANM00 and 14 gives ZANP14.
std::string numbered(const char* prefix, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%2.2d", prefix, n);
    return buf;
}

// The rows of an open trial-balance statement. The columns are looked up once; a column the layout
// needs and the result lacks is refused as the access layer refuses an unknown column.
class DbRowSource : public TrialBalanceRowSource {
public:
    DbRowSource(std::unique_ptr<db::Statement> q, const TrialBalanceStatement& st, const BalanceSettings& s,
                std::size_t accounts)
        : m_q(std::move(q)), m_accounts(accounts) {
        // Columns a layout does not read stay "no column" and read as 0 or empty.
        m_zanm.fill(None);
        m_zanp.fill(None);
        // The closing flag takes even a standard report out of the standard layout. With
        // closingFlag set, statementKind 30 and kaisiNo 4, standard is false and the other three
        // are true: MSTREC, SUBREC, KISHU1, the ZANM series, KISHU0 and the ZANP series are then
        // all required. Without the flag neither of the last two groups is looked up.
        const bool standard = st.reportKind == ReportStandard && !st.closingFlag;
        const bool records = !standard;
        const bool priorYear = st.closingFlag && st.statementKind == 30;
        const bool fiscalStart = st.closingFlag && s.kaisiNo > 1;
        m_groupM1 = need("GROUPM1");
        m_groupM2 = need("GROUPM2");
        m_userCode = need("USERCODE");
        m_kCode = need("KCODE");
        m_kName = need("KNAME");
        m_bsPl = need("BSPL");
        m_taishaku = need("TAISHAKU");
        m_kaisizan = need("KAISIZAN");
        for (int p = 1; p <= 16; ++p) {
            m_kar[static_cast<std::size_t>(p - 1)] = need(numbered("KAR", p));
            m_kas[static_cast<std::size_t>(p - 1)] = need(numbered("KAS", p));
        }
        if (standard) {
            m_hojCnt = need("HOJCNT");
            m_hCode = need("HCODE");
            m_hName = need("HNAME");
        }
        if (records) {
            m_mstRec = need("MSTREC");
            m_subRec = need("SUBREC");
        }
        if (priorYear) {
            m_kishu1 = need("KISHU1");
            // This series starts at 0, so number and index agree: ZANM00 is at index 0. The ZANP
            // series below starts at 1 and is shifted, with ZANP01 at index 0.
            for (int k = 0; k <= 15; ++k) m_zanm[static_cast<std::size_t>(k)] = need(numbered("ZANM", k));
        }
        if (fiscalStart) {
            m_kishu0 = need("KISHU0");
            for (int p = 1; p <= 14; ++p) m_zanp[static_cast<std::size_t>(p - 1)] = need(numbered("ZANP", p));
        }
    }

    // False means the end of the rows and leaves r alone. A fetched row starts from an empty
    // record, and fields outside the layout come out as 0 or empty.
    bool next(TrialBalanceRow& r) override {
        if (!m_q->fetch()) return false;
        r = TrialBalanceRow{};
        r.groupM1 = text(m_groupM1);
        r.groupM2 = text(m_groupM2);
        r.userCode = text(m_userCode);
        r.kCode = text(m_kCode);
        r.kName = text(m_kName);
        r.bsPl = text(m_bsPl);
        r.taishaku = integer(m_taishaku);
        r.kaisizan = amount(m_kaisizan);
        for (std::size_t p = 0; p < 16; ++p) {
            r.kar[p] = amount(m_kar[p]);
            r.kas[p] = amount(m_kas[p]);
        }
        r.hojCnt = integer(m_hojCnt);
        r.hCode = text(m_hCode);
        r.hName = text(m_hName);
        r.mstRec = integer(m_mstRec);
        r.subRec = integer(m_subRec);
        r.kishu1 = amount(m_kishu1);
        r.kishu0 = amount(m_kishu0);
        for (std::size_t k = 0; k < r.zanm.size(); ++k) r.zanm[k] = amount(m_zanm[k]);
        for (std::size_t k = 0; k < r.zanp.size(); ++k) r.zanp[k] = amount(m_zanp[k]);
        return true;
    }
    // Only an estimate of how many account lines to expect; next does not depend on it.
    std::size_t accountLinesHint() const override { return m_accounts; }

private:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);

    // Throws while the row source is being built, so a statement with the wrong columns fails
    // before any row is delivered.
    std::size_t need(const std::string& name) const {
        std::optional<std::size_t> i = m_q->findColumn(name);
        if (!i) throw db::Error("column not found: " + name);
        return *i;
    }
    std::string text(std::size_t i) const { return i == None ? std::string() : m_q->field(i).asString(); }
    int integer(std::size_t i) const { return i == None ? 0 : m_q->field(i).asInt(); }
    Currency amount(std::size_t i) const { return i == None ? Currency() : m_q->field(i).asCurrency(); }

    std::unique_ptr<db::Statement> m_q;
    std::size_t m_groupM1 = None, m_groupM2 = None, m_userCode = None, m_kCode = None, m_kName = None,
                m_bsPl = None, m_taishaku = None, m_kaisizan = None, m_hojCnt = None, m_hCode = None,
                m_hName = None, m_mstRec = None, m_subRec = None, m_kishu1 = None, m_kishu0 = None;
    // The braces set these positions to 0, a valid column. That does no harm for m_kar and m_kas,
    // whose sixteen entries the constructor always sets, but m_zanm and m_zanp are read in each
    // layout and so must be filled with None first.
    std::array<std::size_t, 16> m_kar{}, m_kas{}, m_zanm{};
    std::array<std::size_t, 14> m_zanp{};
    std::size_t m_accounts = 0;
};

}  // namespace

DbTrialBalanceReader::DbTrialBalanceReader(db::Transaction& transaction, const BalanceSettings& settings)
    : m_tr(transaction), m_settings(settings) {}

std::vector<TotalNameRow> DbTrialBalanceReader::totalNames() {
    db::Statement q(m_tr, "SELECT * FROM ACCTOTALNAME ORDER BY KGROUP ");
    q.execute();
    // The query takes whatever columns the table has, and the two KESSAN fields are read only if
    // both exist. The test is whether a position was found, so a column at position 0 counts as
    // present.
    const bool hasKessan = q.findColumn("KESSAN_USE") && q.findColumn("KESSAN_TEXT");
    std::vector<TotalNameRow> rows;
    while (q.fetch()) {
        TotalNameRow r;
        r.arrayNum = q.field("ARRAYNUM").asInt();
        r.kGroup = q.field("KGROUP").asStringTrimmed();
        r.plusName = q.field("PLUSNAME").asString();
        r.minusName = q.field("MINUSNAME").asString();
        r.modify = q.field("MODIFY").asInt();
        r.kesKubun = q.field("KESKUBUN").asInt();
        if (hasKessan) {
            r.kessanUse = q.field("KESSAN_USE").asInt();
            r.kessanText = q.field("KESSAN_TEXT").asString();
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

int DbTrialBalanceReader::departmentMode() {
    db::Statement q(m_tr, "SELECT BUMON FROM ACCDEF1 WHERE REC=1");
    q.execute();
    // A missing settings row counts as mode 0.
    return q.fetch() ? q.field("BUMON").asInt() : 0;
}

std::vector<std::string> DbTrialBalanceReader::groupDepartments(const std::string& groupCode) {
    db::Statement q(m_tr, "SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE");
    q.setString("GCODE", groupCode);
    q.execute();
    std::vector<std::string> codes;
    while (q.fetch()) codes.push_back(q.field("BCODE").asString());
    return codes;
}

// Executes the text as given, with no parameters bound, and does not commit. The change stands or
// falls with the caller's transaction.
void DbTrialBalanceReader::runUpdate(const std::string& sql) {
    db::Statement q(m_tr, sql);
    q.execute();
}

std::unique_ptr<TrialBalanceRowSource> DbTrialBalanceReader::openRows(const TrialBalanceStatement& statement,
                                                                      const TrialBalanceParams& params) {
    auto q = std::make_unique<db::Statement>(m_tr, statement.sql);
    // The statement's own list decides what is bound. A name that matches none of the branches is
    // passed over without a value.
    for (const std::string& name : statement.params) {
        if (name == "TAX") q->setInt(name, params.tax);
        else if (name == "BCODE") q->setString(name, params.bCode);
        else if (name == "SCODE") q->setString(name, params.sCode);
        else if (name == "SITENGROUP") q->setString(name, params.sitenGroup);
        else if (name == "HAIBUN") q->setInt(name, params.haibun);
        else if (name == "ZENTAX") q->setInt(name, params.zenTax);
    }
    // Each account of the chart makes at most one line of a statement.
    std::size_t accounts = 0;
    {
        db::Statement count(m_tr, "SELECT COUNT(*) FROM KAMOKUMST");
        count.execute();
        // The lower bound of 0 matters for the cast: a negative count turned into size_t would
        // become an enormous number of lines.
        if (count.fetch()) accounts = static_cast<std::size_t>(std::max<std::int64_t>(0, count.field(0).asInt64()));
    }
    // The counting statement is gone by now, as its block has ended. Execution has to come before
    // the row source, which looks up the result's columns.
    q->execute();
    return std::make_unique<DbRowSource>(std::move(q), statement, m_settings, accounts);
}

// No value means that the account does not exist or its USE is not above 0; a value of 0 is a real
// answer from EXT1_KS.
std::optional<int> DbTrialBalanceReader::noteMasterRec(const std::string& accountCode) {
    db::Statement q(m_tr, "SELECT EXT1_KS FROM KAMOKUMST WHERE KCODE=:TOKUTEI AND USE>0 ");
    q.setString("TOKUTEI", accountCode);
    q.execute();
    if (!q.fetch()) return std::nullopt;
    return q.field("EXT1_KS").asInt();
}

// Fills the group code, both names and modify; the other fields keep their defaults. Unlike the
// medical source it lets a database error through to the caller, so an empty result here means
// only that the group has no row.
std::optional<TotalNameRow> DbTotalNameSource::find(const std::string& kGroup) {
    // The group code is bound, never put into the text.
    db::Statement q(m_tr, "SELECT PLUSNAME,MINUSNAME,MODIFY FROM ACCTOTALNAME WHERE (KGROUP=:KGROUP)");
    q.setString("KGROUP", kGroup);
    q.execute();
    if (!q.fetch()) return std::nullopt;
    TotalNameRow r;
    r.kGroup = kGroup;
    r.plusName = q.field("PLUSNAME").asString();
    r.minusName = q.field("MINUSNAME").asString();
    r.modify = q.field("MODIFY").asInt();
    q.close();
    return r;
}

}  // namespace linkage
