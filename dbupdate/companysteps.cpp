/*
 * Produces the SQL text that the company-database steps put into their scripts: default rows built
 * from tables, column lists and assignment chains built by loops, and a stored procedure derived
 * from an earlier step's body by counted replacements. The builders share no mutable state and
 * return their text without running it. The column probe is the part that connects to the company
 * database, through the global data module; AddSettingsColumns asks it first and touches the
 * script once every answer is known.
 */
#include "dbupdate/companysteps.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "db/transaction.h"
#include "dbupdate/updatesteps.h"

#include <cstdio>
#include <map>
#include <stdexcept>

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

// The whole statement goes through one buffer, and snprintf cuts anything past 199 characters. The
// fixed text and three ints of full width take about 120, so kcode has to stay short.
std::string AccountRow(const CashAccount& a) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "INSERT INTO CASHFMKU (CF_REC, CM_REC, CF_CAL, CF_KCODE, CF_CTYPE) VALUES (%d, %d, '%c', '%s', %d);",
                  a.cfRec, a.cmRec, a.cal, a.kcode, a.ctype);
    return buf;
}

}  // namespace

// A trailing newline adds no empty entry, but blank lines inside the text are kept. Empty text
// adds nothing.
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
    // Every entry starts as Failed, so the early return below, taken without a data module or a
    // connection, already reports failure for each column.
    std::vector<ColumnState> out(columns.size(), ColumnState::Failed);
    if (!DM || !DM->fnAccDatConnected(SystemDef.HostName, dbupdate::StepDataDir(), false)) return out;
    try {
        db::TransactionGuard guard(DM->IBTransactionDAT);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // Firebird keeps unquoted names in capitals in its system tables and the comparison is
            // exact, so callers must pass table and column names in upper case.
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
        // Answers already obtained are discarded as well: if the second of two questions fails,
        // both come back Failed, so a caller cannot act on a partial result.
        out.assign(columns.size(), ColumnState::Failed);
    }
    DM->fnAccDatDisconnected(dbupdate::StepDataDir(), false, false);
    return out;
}

// Each class contributes one row per listed account plus one with a NULL code: 14 + 7 + 10 + 4 =
// 35. An accGroup other than 1 takes the individual accounts for sale and disposal.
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
            // The six switches fill GSTAISYOU to SETSWK in column order and have no initial
            // values, so each branch must set them all. The account arrays start as null, which is
            // how classes 1 and 2 end up with NULL depreciation and sale accounts.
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
                // With an account code the 3 goes into the first switch, GSTAISYOU; in the NULL
                // row it moves to the third, GSKAHI.
                const int coded[6] = {3, 0, 0, 1, 0, 1}, other[6] = {0, 0, 3, 1, 0, 1};
                std::copy(k ? coded : other, (k ? coded : other) + 6, sw);
                const char* f[4] = {nullptr, "6204", "5606", "1608"};
                std::copy(f, f + 4, four);
                std::copy(three, three + 3, losses);
            } else {
                // The same shift, with the class number as the value: 1501 gives 1,0,0,3,0,0 and
                // the NULL row of class 1 gives 0,0,1,3,0,0.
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
    // The index advances only when withRounding holds, because && skips the i++ otherwise. It then
    // points at the KESSAN_KIKAN answer either way: entry 1 of two, or entry 0 of one.
    std::size_t i = 0;
    if (withRounding && state[i++] == ColumnState::Missing)
        s.Add({"ALTER TABLE ACCDEF1", "ADD SDAI_HASUU3 INTEGER DEFAULT 0;", "UPDATE ACCDEF1 SET SDAI_HASUU3=0 WHERE REC=1;",
               "COMMIT;"});
    // One ALTER adds all three columns. Their default serves rows inserted later, so the UPDATE is
    // what gives the existing settings row its -1.
    if (state[i] == ColumnState::Missing)
        s.Add({"ALTER TABLE ACCDEF1", "ADD KESSAN_KIKAN INTEGER DEFAULT -1,", "ADD CASHFLOW_KIKAN1 INTEGER DEFAULT -1,",
               "ADD CASHFLOW_KIKAN2 INTEGER DEFAULT -1;",
               "UPDATE ACCDEF1 SET KESSAN_KIKAN=-1,CASHFLOW_KIKAN1=-1,CASHFLOW_KIKAN2=-1 WHERE REC=1;", "COMMIT;"});
    return true;
}

// The search resumes behind the inserted text, so the replacement may contain the pattern without
// being matched again; DepartmentTrialBalance relies on this when it puts a call in front of lines
// it repeats. The pattern must not be empty, since that would match at each position and the loop
// would not end.
std::string ReplaceCounted(std::string text, std::string_view from, std::string_view to, int expected) {
    int count = 0;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
        ++count;
    }
    if (count != expected)
        throw std::logic_error("step text: " + std::to_string(count) + " of '" + std::string(from) + "', expected " +
                               std::to_string(expected));
    return text;
}

namespace {

std::string ZanName(int period) {
    char buf[8];
    if (period <= 0)
        std::snprintf(buf, sizeof buf, "ZANM%02d", -period);
    else
        std::snprintf(buf, sizeof buf, "ZANP%02d", period);
    return buf;
}

}  // namespace

// Gives 48 ZAN columns and 15 YOSAN columns. The last line ends without comma or newline, so the
// caller's text follows it directly.
std::string ZanOutputColumns(std::string_view indent) {
    std::string out;
    for (int m = -32; m <= 15; ++m) out += std::string(indent) + ZanName(m) + " NUMERIC(16, 4),\n";
    char buf[16];
    for (int m = 1; m <= 15; ++m) {
        std::snprintf(buf, sizeof buf, "YOSAN%02d", m);
        out += std::string(indent) + buf + " NUMERIC(16, 4)" + (m < 15 ? ",\n" : "");
    }
    return out;
}

// The branches form one chain of 48, the first without ELSE, so at most one column is assigned and
// a period outside -32 to 15 assigns none. Period and value are pasted in as SQL text, the value
// once per branch.
std::string ZanAssignment(std::string_view indent, std::string_view period, std::string_view value) {
    std::string out;
    for (int m = -32; m <= 15; ++m)
        out += std::string(indent) + (m > -32 ? "ELSE " : "") + "IF (" + std::string(period) + " = " + std::to_string(m) +
               ") THEN " + ZanName(m) + " = " + std::string(value) + ";\n";
    return out;
}

namespace {

struct CodeRange {
    int from, to;
};

// Account codes of the three sets; each pair is a range, both ends included.
const std::vector<CodeRange> kCommonHead = {{1101, 1105}, {1112, 1116}, {1122, 1125}, {1127, 1130}, {1132, 1132},
                                            {1141, 1143}, {1145, 1147}, {1201, 1206}, {1301, 1311}, {1320, 1320},
                                            {1401, 1412}, {1416, 1416}, {1501, 1506}, {1601, 1608}, {1620, 1620},
                                            {1701, 1703}, {2101, 2121}, {2201, 2207}, {2301, 2302}, {3101, 3101}};
const std::vector<CodeRange> kCorporationTail = {
    {3111, 3111}, {3201, 3203}, {3301, 3306}, {3309, 3317}, {3401, 3402}, {3501, 3501}, {4101, 4110}, {4115, 4115},
    {5101, 5101}, {5201, 5210}, {5215, 5215}, {5301, 5301}, {5401, 5405}, {5411, 5411}, {5501, 5508}, {5601, 5619},
    {5621, 5621}, {5701, 5701}, {5801, 5801}, {6101, 6109}, {6200, 6225}, {6231, 6231}, {7101, 7106}, {7201, 7206},
    {8101, 8105}, {8201, 8205}, {8301, 8304}, {9999, 9999}};
// Unlike the corporation set, this one has no codes in the 8000s, and it runs from 6201 to 6226
// instead of 6200 to 6225.
const std::vector<CodeRange> kGeneralTail = {
    {3201, 3203}, {3301, 3305}, {4101, 4110}, {4115, 4115}, {5101, 5101}, {5201, 5210}, {5215, 5215},
    {5301, 5301}, {5401, 5405}, {5411, 5411}, {5501, 5508}, {5601, 5619}, {5621, 5621}, {5701, 5701},
    {5801, 5801}, {6101, 6109}, {6201, 6226}, {6231, 6231}, {7101, 7106}, {7201, 7206}, {9999, 9999}};
const std::vector<CodeRange> kRealEstateTail = {{3201, 3203}, {3301, 3305}, {4101, 4110}, {4115, 4115},
                                                {6101, 6109}, {6201, 6226}, {6231, 6231}, {7202, 7202},
                                                {9999, 9999}};

// Search keys of the standard accounts (romanised reading, at most five letters).
const std::map<int, const char*> kKeys = {{1101, "genki"}, {1102, "touza"}, {1112, "futsu"}, {1141, "uketo"},
                                          {1401, "tatem"}, {2101, "shiha"}, {9999, "syoku"}};
const std::map<int, const char*> kRealEstateKeys = {{4101, "chint"}, {4102, "reiki"}, {4103, "kenri"}, {4104, "koush"}};

// Rising is good below 2000, 3000-4999, 7101-7106 and 8101-8105; falling is good otherwise.
bool RisingIsGood(int code) {
    // So 1101, 3101 and 7101 count as rising, while 2101, 5101 and 7201 do not. Code 9999 would
    // not either, which is why the caller tests for it first.
    return code < 2000 || (code >= 3000 && code < 5000) || (code >= 7101 && code <= 7106) ||
           (code >= 8101 && code <= 8105);
}

}  // namespace

// Data type 1 decides alone; the code type matters only for other data types. The common accounts
// come first, then the tail: code type 2 gives 105 common and 57 tail rows, 162 in all.
std::vector<std::string> TesmiranAccountRows(int dataType, int codeType) {
    const std::vector<CodeRange>* tail = nullptr;
    if (dataType == 1)
        tail = &kCorporationTail;
    else if (codeType == 1)
        tail = &kGeneralTail;
    else if (codeType == 2)
        tail = &kRealEstateTail;
    else
        return {};
    const bool realEstate = dataType != 1 && codeType == 2;
    std::vector<std::string> rows;
    for (const auto* list : {&kCommonHead, tail}) {
        for (const auto& r : *list) {
            for (int code = r.from; code <= r.to; ++code) {
                // A code without an entry leaves the key empty, and the UPDATE then clears KKANA
                // for that account instead of leaving it alone.
                std::string key;
                if (auto it = kKeys.find(code); it != kKeys.end()) key = it->second;
                if (realEstate)
                    if (auto it = kRealEstateKeys.find(code); it != kRealEstateKeys.end()) key = it->second;
                // The text begins with the bad rate because its column name stands in the
                // statement below. Code 1101 gets bad 0.95 with kind 0 and good 1.05 with kind 1;
                // 2101 gets the reverse.
                const char* values = code == 9999      ? "0, Tesmiran_BadKind=0, Tesmiran_GoodRate=0, Tesmiran_GoodKind=0"
                                     : RisingIsGood(code) ? "0.95, Tesmiran_BadKind=0, Tesmiran_GoodRate=1.05, Tesmiran_GoodKind=1"
                                                          : "1.05, Tesmiran_BadKind=1, Tesmiran_GoodRate=0.95, Tesmiran_GoodKind=0";
                rows.push_back("UPDATE KAMOKUMST SET KKANA='" + key + "', Tesmiran_BadRate=" + values + " WHERE KCODE='" +
                               std::to_string(code) + "';");
            }
        }
    }
    return rows;
}

std::string DepartmentTrialBalance(int step) {
    std::string t = w7UserDbUpdate022::ProcedureText("SP_SISANHYO_BUMON");
    // Drops the test on dvKAISI, so the opening balance is multiplied by the rate when dvKAISI is
    // 1 too, and looks the rate up by dvPS in place of dvPB.
    t = ReplaceCounted(t, "IF (dvKAISI > 1) THEN\n              KAISIZAN = FLOOR(0.5 + KAISIZAN * CAST(DECODE(dvPB,",
                       "KAISIZAN = FLOOR(0.5 + KAISIZAN * CAST(DECODE(dvPS,", 1);
    t = ReplaceCounted(t,
                       "IF (dvKAISI > 1) THEN\n              KAISIZAN = COALESCE(KAISIZAN, 0) + FLOOR(0.5 + "
                       "COALESCE(dvCOM, 0) * CAST(DECODE(dvPB,",
                       "KAISIZAN = COALESCE(KAISIZAN, 0) + FLOOR(0.5 + COALESCE(dvCOM, 0) * CAST(DECODE(dvPS,", 1);
    if (step < 103) return t;
    // The 32 variables serve twice in the inserted call, as inputs and under RETURNING_VALUES, so
    // the results overwrite them in place.
    const std::string amounts =
        ":KAR01, :KAR02, :KAR03, :KAR04, :KAR05, :KAR06, :KAR07, :KAR08, :KAR09, :KAR10,\n"
        "          :KAR11, :KAR12, :KAR13, :KAR14, :KAR15, :KAR16, :KAS01, :KAS02, :KAS03, :KAS04,\n"
        "          :KAS05, :KAS06, :KAS07, :KAS08, :KAS09, :KAS10, :KAS11, :KAS12, :KAS13, :KAS14,\n"
        "          :KAS15, :KAS16";
    // SP_ZEIGAKU_ADD takes the factors as fractions (HAIBUN x 0.01), not as percentages.
    t = ReplaceCounted(t, ":dvH01, :dvH02, :dvH03, :dvH04, :dvH05, :dvH06, :dvH07, :dvH08, :dvH09, :dvH10, :dvH11, :dvH12, :dvH13, :dvH14, :dvH15, :dvH16)",
                       "dvH01 * 0.01, dvH02 * 0.01, dvH03 * 0.01, dvH04 * 0.01, dvH05 * 0.01, dvH06 * 0.01, dvH07 * 0.01, "
                       "dvH08 * 0.01, dvH09 * 0.01, dvH10 * 0.01, dvH11 * 0.01, dvH12 * 0.01, dvH13 * 0.01, dvH14 * 0.01, "
                       "dvH15 * 0.01, dvH16 * 0.01)", 1);
    // Has to run before the next replacement: the call inserted there contains this very search
    // text, with :PBCODE, so the other order would find two matches and throw.
    t = ReplaceCounted(t, "EXECUTE PROCEDURE SP_ZEIGAKU_ADD(:PSCODE, :PBCODE, IIF(KCODE = dvKARIUKE, 1, 2),\n          :KAR01",
                       "EXECUTE PROCEDURE SP_ZEIGAKU_ADD(:PSCODE, '00', IIF(KCODE = dvKARIUKE, 1, 2),\n          :KAR01", 1);
    // The inserted call passes sixteen factors of 1, so the department's own tax is added in full
    // before the PHIBUN block shares anything. The searched lines are put back at the end, which
    // keeps that block in place.
    t = ReplaceCounted(t, "    IF (PHIBUN = 1) THEN\n    BEGIN\n      IF (PBCODE = '00') THEN\n",
                       "    IF (PTAX = 1 AND (KCODE = dvKARIUKE OR KCODE = dvKARIBARAI)) THEN\n"
                       "      EXECUTE PROCEDURE SP_ZEIGAKU_ADD(:PSCODE, :PBCODE, IIF(KCODE = dvKARIUKE, 1, 2),\n          " +
                           amounts +
                           ",\n          1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)\n"
                           "        RETURNING_VALUES\n          " +
                           amounts +
                           ";\n"
                           "    IF (PHIBUN = 1) THEN\n    BEGIN\n      IF (PBCODE = '00') THEN\n",
                       1);
    return t;
}

}  // namespace dbupdate
