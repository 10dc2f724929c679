/*
 * Answers the medical-corporation engine's questions from the company database, inside a
 * transaction that the caller supplies and that is not started, committed or rolled back here. The
 * lookups read their result at once and return plain values. openRows instead binds and executes a
 * statement and hands it to a DbMbRowSource, which keeps it open and reads one row per call of
 * next, so the transaction must stay active until the last row is read. Database errors go to the
 * caller, except in DbMbTotalNameSource, which shows the first one and remembers it in m_failed.
 */
#include "linkage/dbmedicalbalance.h"

#include "db/statement.h"
#include "db/transaction.h"
#include "linkage/balanceerrors.h"
#include "platform/text.h"

#include <array>
#include <cstdio>

namespace linkage {

namespace {

// Builds a numbered column name with at least two digits: KAR and 1 give KAR01, KAS and 16 give
// KAS16. The buffer holds 15 characters, and a longer name would be cut.
std::string numbered(const char* prefix, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%2.2d", prefix, n);
    return buf;
}

// Gives the departments that belong to both the group and the facility: a group of 10, 20 and 30
// and a facility of 20, 30 and 40 give 20 and 30. The query sets no order, so callers cannot count
// on one. Both readers share it.
std::vector<std::string> departmentsOf(db::Transaction& tr, const std::string& groupCode, const std::string& facilityCode) {
    db::Statement q(tr, "SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE AND ( BCODE IN (SELECT BCODE FROM SISETUBUM "
                        "WHERE SCODE=:SCODE)) ");
    q.setString("GCODE", groupCode).setString("SCODE", facilityCode);
    q.execute();
    std::vector<std::string> codes;
    while (q.fetch()) codes.push_back(q.field("BCODE").asString());
    return codes;
}

// The rows of an open medical trial-balance statement; the columns a layout needs are looked up
// once and a missing one is refused as the access layer refuses an unknown column.
class DbMbRowSource : public MbTrialBalanceRowSource {
public:
    // Expects a statement that is already executed. The lookups go through m_q, so q has to be
    // moved there before the first of them runs.
    DbMbRowSource(std::unique_ptr<db::Statement> q, int reportKind) : m_q(std::move(q)) {
        const bool standard = reportKind == MbReportStandard;
        m_groupM1 = need("GROUPM1");
        m_groupM2 = need("GROUPM2");
        m_groupR1 = optional("GROUPR1");
        m_groupR2 = optional("GROUPR2");
        // GROUPM3 is compulsory in the closing and comparison reports only; elsewhere a result
        // without it is accepted and the field reads as empty.
        m_groupM3 = reportKind == MbReportClosing || reportKind == MbReportComparison ? need("GROUPM3") : optional("GROUPM3");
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
        } else {
            m_mstRec = need("MSTREC");
            m_subRec = need("SUBREC");
        }
    }

    // At the end of the rows r keeps its old content. Otherwise it is cleared first, so nothing of
    // the previous row survives in it.
    bool next(MbTrialBalanceRow& r) override {
        if (!m_q->fetch()) return false;
        r = MbTrialBalanceRow{};
        r.groupM1 = text(m_groupM1);
        r.groupM2 = text(m_groupM2);
        r.groupR1 = text(m_groupR1);
        r.groupR2 = text(m_groupR2);
        r.groupM3 = text(m_groupM3);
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
        return true;
    }

private:
    // Marks a column the layout does not have. The largest size_t cannot be mistaken for a
    // position, whereas 0 is the first column. text, integer and amount turn it into an empty
    // string, 0 or an empty amount.
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::size_t need(const std::string& name) const {
        std::optional<std::size_t> i = m_q->findColumn(name);
        if (!i) throw db::Error("column not found: " + name);
        return *i;
    }
    std::size_t optional(const std::string& name) const { return m_q->findColumn(name).value_or(None); }
    std::string text(std::size_t i) const { return i == None ? std::string() : m_q->field(i).asString(); }
    int integer(std::size_t i) const { return i == None ? 0 : m_q->field(i).asInt(); }
    Currency amount(std::size_t i) const { return i == None ? Currency() : m_q->field(i).asCurrency(); }

    std::unique_ptr<db::Statement> m_q;
    std::size_t m_groupM1 = None, m_groupM2 = None, m_groupR1 = None, m_groupR2 = None, m_groupM3 = None,
                m_userCode = None, m_kCode = None, m_kName = None, m_bsPl = None, m_taishaku = None,
                m_kaisizan = None, m_hojCnt = None, m_hCode = None, m_hName = None, m_mstRec = None, m_subRec = None;
    std::array<std::size_t, 16> m_kar{}, m_kas{};
};

// The default stands in for a missing row only. A row whose text is blank gives an empty string
// after trimming, not the default.
std::string msdText(db::Transaction& tr, const char* code, const char* defaultText) {
    db::Statement q(tr, "SELECT MDTEXT1 FROM MSD_HOUKOKU WHERE MDGROUP=:MDGROUP AND MDCODE=:MDCODE ");
    q.setString("MDGROUP", "法人概要").setString("MDCODE", code);
    q.execute();
    if (!q.fetch()) return defaultText;
    std::string t = text::trim(q.field("MDTEXT1").asString());
    q.close();
    return t;
}

}  // namespace

// The statement comes from the caller and must deliver the six columns read below. The group code
// is trimmed, the two names are taken as they are.
std::vector<TotalNameRow> DbMbTrialBalanceReader::totalLines(const std::string& sql) {
    db::Statement q(m_tr, sql);
    q.execute();
    std::vector<TotalNameRow> rows;
    while (q.fetch()) {
        TotalNameRow r;
        r.arrayNum = q.field("ARRAYNUM").asInt();
        r.kGroup = q.field("KGROUP").asStringTrimmed();
        r.plusName = q.field("PLUSNAME").asString();
        r.minusName = q.field("MINUSNAME").asString();
        r.modify = q.field("MODIFY").asInt();
        r.kesKubun = q.field("KESKUBUN").asInt();
        rows.push_back(std::move(r));
    }
    return rows;
}

// An empty optional counts the facilities of the whole division. An optional that holds an empty
// string still selects the group form, with that string bound as the code.
int DbMbTrialBalanceReader::facilityCount(int division, const std::optional<std::string>& facilityGroup) {
    db::Statement q(m_tr, facilityGroup
                              ? "SELECT COUNT(*) FROM SISETUMST WHERE MB_JIGYOU=:JIGYOU AND (SCODE IN ( SELECT G.SCODE "
                                "FROM SISETUGROUPLIST G WHERE G.GCODE=:GCODE )) "
                              : "SELECT COUNT(*) FROM SISETUMST WHERE MB_JIGYOU=:JIGYOU");
    q.setInt("JIGYOU", division);
    // GCODE occurs only in the longer text, so the binding has to follow the same condition as the
    // choice of text.
    if (facilityGroup) q.setString("GCODE", *facilityGroup);
    q.execute();
    return q.fetch() ? q.field(std::size_t{0}).asInt() : 0;
}

int DbMbTrialBalanceReader::facilityDivision(const std::string& facilityCode) {
    db::Statement q(m_tr, "SELECT MB_JIGYOU FROM SISETUMST WHERE SCODE=:SCODE ");
    q.setString("SCODE", facilityCode);
    q.execute();
    // An unknown facility gives 0, which the caller cannot tell from a stored division of 0.
    if (!q.fetch()) return 0;
    int v = q.field("MB_JIGYOU").asInt();
    q.close();
    return v;
}

std::vector<std::string> DbMbTrialBalanceReader::facilityGroupDepartments(const std::string& groupCode,
                                                                          const std::string& facilityCode) {
    return departmentsOf(m_tr, groupCode, facilityCode);
}

MbCorporationForm DbMbTrialBalanceReader::corporationForm() {
    MbCorporationForm f;
    const std::string kind = msdText(m_tr, "医療法人", "");
    // Either source is enough: 財団 in the first setting, or 社会 or 特定 in the second. A missing row
    // yields an empty string and matches none of them.
    f.zaidanTokutei = msdText(m_tr, "財団社団", "") == "財団" || kind == "社会" || kind == "特定";
    f.kikinAri = msdText(m_tr, "基金", "無") == "有";
    return f;
}

std::unique_ptr<MbTrialBalanceRowSource> DbMbTrialBalanceReader::openRows(const MbTrialBalanceStatement& statement,
                                                                          const MbTrialBalanceParams& p) {
    auto q = std::make_unique<db::Statement>(m_tr, statement.sql);
    // Which parameters occur depends on the statement's text, so each value is bound only where
    // its name is present.
    if (q->hasParam("TAX")) q->setInt("TAX", p.tax);
    if (q->hasParam("SCODE")) q->setString("SCODE", p.sCode);
    if (q->hasParam("BCODE")) q->setString("BCODE", p.bCode);
    if (q->hasParam("GCODE")) q->setString("GCODE", p.gCode);
    if (q->hasParam("HAIBUN")) q->setInt("HAIBUN", p.haibun);
    if (q->hasParam("JIGYOU")) q->setInt("JIGYOU", p.jigyou);
    q->execute();
    return std::make_unique<DbMbRowSource>(std::move(q), statement.reportKind);
}

std::vector<std::string> DbMbPriorBudgetReader::facilityGroupDepartments(const std::string& groupCode,
                                                                         const std::string& facilityCode) {
    return departmentsOf(m_tr, groupCode, facilityCode);
}

std::optional<TotalNameRow> DbMbTotalNameSource::find(const std::string& kGroup, int businessDivision) {
    // Nothing resets the flag, so after a failure this object answers each request with no name
    // and sends no further query. A new computation needs a new source.
    if (m_failed) return std::nullopt;
    try {
        // MB_JIGYOU is compared as a set of bits, and all bits of the division asked for must be
        // set. A stored 6 matches 2, 4 and 6 but not 1; a division of 0 matches any stored number.
        db::Statement q(m_tr, "SELECT PLUSNAME,MINUSNAME,MODIFY FROM ACCTOTALNAME WHERE (BIN_AND( MB_JIGYOU,:JIGYOU)="
                              ":JIGYOU ) AND (KGROUP=:KGROUP)");
        q.setInt("JIGYOU", businessDivision).setString("KGROUP", kGroup);
        q.execute();
        if (!q.fetch()) return std::nullopt;
        TotalNameRow r;
        r.kGroup = kGroup;
        r.plusName = q.field("PLUSNAME").asString();
        r.minusName = q.field("MINUSNAME").asString();
        r.modify = q.field("MODIFY").asInt();
        q.close();
        return r;
    } catch (const db::Error& e) {
        m_failed = true;
        ShowBalanceDbError(e, "合計名称読込");
        // The result looks the same as for a line without a row; failed() tells the two apart.
        return std::nullopt;
    }
}

}  // namespace linkage
