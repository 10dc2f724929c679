#include "dbupdate/companysteps.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "db/transaction.h"

#include <cstdio>

namespace dbupdate {

namespace {

struct CashItem {
    int rec, kind, group, order, del, mku, margin;
    const char* name;
};
struct CashAccount {
    int cfRec, cmRec;
    char cal;
    const char* kcode;
    int ctype;
};

#include "dbupdate/cashflowdefaults.inc"

std::string ItemRow(const CashItem& i) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "VALUES (%d, %d, %d, %d, %d, %d, %d, '", i.rec, i.kind, i.group, i.order, i.del,
                  i.mku, i.margin);
    return "INSERT INTO CASHFMST (CM_REC, CM_KIND, CM_GROUP, CM_ORDER, CM_DEL, CM_MKU, CM_MARGIN, CM_NAME1, CM_HOSEI) " +
           std::string(buf) + i.name + "', 0);";
}

std::string AccountRow(const CashAccount& a) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "INSERT INTO CASHFMKU (CF_REC, CM_REC, CF_CAL, CF_KCODE, CF_CTYPE) VALUES (%d, %d, '%c', '%s', %d);",
                  a.cfRec, a.cmRec, a.cal, a.kcode, a.ctype);
    return buf;
}

}  // namespace

void AddText(TUpdateScript& s, std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        s.Add(std::string(text.substr(start, end - start)));
        start = end + 1;
    }
}

std::vector<ColumnState> ProbeCompanyColumns(const std::vector<std::pair<std::string, std::string>>& columns) {
    std::vector<ColumnState> out(columns.size(), ColumnState::Failed);
    if (!DM || !DM->fnAccDatConnected(SystemDef.HostName, SystemDef.DataDir, false)) return out;
    try {
        db::TransactionGuard guard(DM->IBTransactionDAT);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            DM->IBQACC1.setSql("SELECT count(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME=:TABLE_NAME) AND "
                               "(RDB$FIELD_NAME=:FIELD_NAME )");
            DM->IBQACC1.setString("TABLE_NAME", columns[i].first).setString("FIELD_NAME", columns[i].second);
            DM->IBQACC1.execute();
            const bool found = DM->IBQACC1.fetch() && DM->IBQACC1.field(0).asInt() > 0;
            DM->IBQACC1.close();
            out[i] = found ? ColumnState::Present : ColumnState::Missing;
        }
        guard.commit();
    } catch (const db::Error& e) {
        DM->IBQACC1.close();
        HandleDbError(e, "TDM.fnExistence_Field", "テーブル項目の存在情報の取得に失敗しました。");
        out.assign(columns.size(), ColumnState::Failed);
    }
    DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
    return out;
}

std::vector<std::string> KsSetswkInitRows(int accGroup) {
    struct Class {
        int kgroup;
        std::vector<const char*> accounts;
    };
    const std::vector<Class> classes = {
        {0, {"1401", "1402", "1403", "1404", "1405", "1406", "1407", "1408", "1409", "1410", "1411", "1412", "1416"}},
        {1, {"1501", "1502", "1503", "1504", "1505", "1506"}},
        {2, {"1601", "1602", "1603", "1604", "1605", "1606", "1607", "1608", "1620"}},
        {3, {"1701", "1702", "1703"}},
    };
    auto q = [](const char* v) { return v ? "'" + std::string(v) + "'" : std::string("NULL"); };
    const char* sale[3] = {"8201", "8202", "8101"};
    const char* saleIndividual[3] = {"1608", "1608", "2205"};
    const char** three = accGroup == 1 ? sale : saleIndividual;
    std::vector<std::string> rows;
    for (const auto& c : classes) {
        std::vector<const char*> accounts = c.accounts;
        accounts.push_back(nullptr);  // the class's row for accounts without a row of their own
        for (const char* k : accounts) {
            int sw[6];
            const char* four[4] = {nullptr, nullptr, nullptr, nullptr};
            const char* losses[3] = {nullptr, nullptr, nullptr};
            if (c.kgroup == 0) {
                const int v[6] = {0, 1, 0, 1, 0, 1};
                std::copy(v, v + 6, sw);
                const char* f[4] = {"1416", "6204", "5606", "1608"};
                std::copy(f, f + 4, four);
                std::copy(three, three + 3, losses);
            } else if (c.kgroup == 3) {
                const int coded[6] = {3, 0, 0, 1, 0, 1}, other[6] = {0, 0, 3, 1, 0, 1};
                std::copy(k ? coded : other, (k ? coded : other) + 6, sw);
                const char* f[4] = {nullptr, "6204", "5606", "1608"};
                std::copy(f, f + 4, four);
                std::copy(three, three + 3, losses);
            } else {
                const int coded[6] = {c.kgroup, 0, 0, 3, 0, 0}, other[6] = {0, 0, c.kgroup, 3, 0, 0};
                std::copy(k ? coded : other, (k ? coded : other) + 6, sw);
            }
            char head[64];
            std::snprintf(head, sizeof head, "VALUES (0, %d, %d, ", accGroup, c.kgroup);
            std::string row =
                "INSERT INTO KS_SETSWK_INIT (REC, ACCGROUP, KGROUP, KCODE, NOTLIST, TEKIYO, GSTAISYOU, GSKEIJYO, GSKAHI, "
                "GSHOUHOU, GSSISANZEI, SETSWK, RUIKEIKCODE, SYOKYAKU1_KCODE, SYOKYAKU2_KCODE, JIGYOUNUSI_KCODE, "
                "SYOKYAKUTEKIYO, BAISONKCODE, BAISONTEKIYO, JYOSONKCODE, JYOSONTEKIYO, BAIEKIKCODE, BAIEKITEKIYO) " +
                std::string(head) + q(k) + ", 1, '購入'";
            for (int v : sw) row += ", " + std::to_string(v);
            for (const char* f : four) row += ", " + q(f);
            row += ", '償却', " + q(losses[0]) + ", '売却', " + q(losses[1]) + ", '除却', " + q(losses[2]) + ", '売却');";
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<std::string> CashFlowRows() {
    std::vector<std::string> rows;
    for (const auto& i : kIndirectItems) rows.push_back(ItemRow(i));
    for (const auto& a : kIndirectAccounts) rows.push_back(AccountRow(a));
    for (const auto& i : kDirectItems) rows.push_back(ItemRow(i));
    for (const auto& a : kDirectAccounts) rows.push_back(AccountRow(a));
    return rows;
}

bool AddSettingsColumns(TUpdateScript& s, bool withRounding) {
    std::vector<std::pair<std::string, std::string>> asked;
    if (withRounding) asked.emplace_back("ACCDEF1", "SDAI_HASUU3");
    asked.emplace_back("ACCDEF1", "KESSAN_KIKAN");
    const auto state = ProbeCompanyColumns(asked);
    for (auto c : state)
        if (c == ColumnState::Failed) return false;
    std::size_t i = 0;
    if (withRounding && state[i++] == ColumnState::Missing)
        s.Add({"ALTER TABLE ACCDEF1", "ADD SDAI_HASUU3 INTEGER DEFAULT 0;", "UPDATE ACCDEF1 SET SDAI_HASUU3=0 WHERE REC=1;",
               "COMMIT;"});
    if (state[i] == ColumnState::Missing)
        s.Add({"ALTER TABLE ACCDEF1", "ADD KESSAN_KIKAN INTEGER DEFAULT -1,", "ADD CASHFLOW_KIKAN1 INTEGER DEFAULT -1,",
               "ADD CASHFLOW_KIKAN2 INTEGER DEFAULT -1;",
               "UPDATE ACCDEF1 SET KESSAN_KIKAN=-1,CASHFLOW_KIKAN1=-1,CASHFLOW_KIKAN2=-1 WHERE REC=1;", "COMMIT;"});
    return true;
}

}  // namespace dbupdate
