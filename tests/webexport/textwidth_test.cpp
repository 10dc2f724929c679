// Every text the dump copies arrives whole: each text column of every dumped table is filled with
// the longest values its Firebird column accepts (single-byte letters and half-width kana up to
// the column's bytes, double-byte characters up to half of them), dumped and imported into
// MariaDB, and read back there byte for byte.
#include "tests/webexport/standins.h"
#include "tests/webexport/webtest.h"
#include "webexport/dumpblocks.h"

#include <fstream>
#include <map>
#include <set>

namespace webtest {
namespace {

namespace fs = std::filesystem;

struct FbColumn {
    std::string name;
    int type = 0;      // RDB$FIELD_TYPE
    int chars = 0;     // declared length in characters
    int bytes = 0;     // stored length in bytes
    std::string charset;
    bool notNull = false;
    bool text() const { return type == 14 || type == 37; }
};

std::vector<FbColumn> columnsOf(db::Transaction& tr, const std::string& table) {
    db::Statement q(tr,
                    "SELECT TRIM(RF.RDB$FIELD_NAME) AS NAME, F.RDB$FIELD_TYPE AS FTYPE, "
                    "COALESCE(F.RDB$CHARACTER_LENGTH, 0) AS CHARS, F.RDB$FIELD_LENGTH AS BYTES, "
                    "TRIM(COALESCE(CS.RDB$CHARACTER_SET_NAME, '')) AS CHARSET, "
                    "COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) AS NOTNULL "
                    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                    "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                    "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_POSITION");
    q.setString("T", table);
    q.execute();
    std::vector<FbColumn> out;
    while (q.fetch()) {
        FbColumn c;
        c.name = q.field("NAME").asString();
        c.type = q.field("FTYPE").asInt();
        c.chars = q.field("CHARS").asInt();
        c.bytes = q.field("BYTES").asInt();
        c.charset = q.field("CHARSET").asString();
        c.notNull = q.field("NOTNULL").asInt() != 0;
        out.push_back(std::move(c));
    }
    return out;
}

std::string repeat(const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
}

// The three longest texts of a column: letters, half-width kana and double-byte characters
// (whose second bytes are 0x5C); a single-byte column gets three kinds of letters.
std::string longestText(const FbColumn& c, int row) {
    if (c.charset != "SJIS_0208") return repeat(std::string(1, static_cast<char>('A' + row)), c.chars);
    switch (row) {
    case 0: return repeat("A", c.bytes);
    case 1: return repeat("ｱ", c.bytes);
    default: return repeat(c.bytes % 4 == 0 ? "表ソ" : "表", c.bytes % 4 == 0 ? c.bytes / 4 : c.bytes / 2);
    }
}

// The value names of a block that are copied from the same-named column of its source table.
std::vector<std::string> copiedNames(const webexport::TableBlock& b) {
    std::string query;
    for (const std::string& l : b.query) query += l + "\n";
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= b.values.size()) {
        std::size_t comma = b.values.find(',', pos);
        const std::string item = b.values.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? b.values.size() + 1 : comma + 1;
        if (item.find('=') != std::string::npos) continue;  // a fixed text
        const std::string name = item.substr(0, item.find(':'));
        const std::string kind = item.find(':') == std::string::npos ? "" : item.substr(item.find(':') + 1);
        if (kind == "#" || kind == "ZSTART" || kind == "ZZSTART" || kind == "COLOR" || kind == "CTYPE" || kind == "INTTEXT")
            continue;  // not a copy of the text
        if (query.find(" AS " + name + ",") != std::string::npos || query.find(" AS " + name + "\n") != std::string::npos)
            continue;  // a constant or another column under this name
        out.push_back(name);
    }
    return out;
}

std::string sourceTable(const webexport::TableBlock& b) {
    if (b.special == webexport::BlockSpecial::BudgetRules) return "ZIVRO_YOSAN_KIHONRULE";
    for (const std::string& l : b.query)
        if (l.rfind("FROM ", 0) == 0) return l.substr(5);
    return {};
}

std::string sqlText(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

TEST(WebDumpTextWidth, TheLongestTextOfEveryColumnArrivesWhole) {
    if (!MariaDbStandIn::available()) GTEST_SKIP() << "mariadbd is not installed (scripts/setup)";
    testsupport::TempDir tmp{"rendo-webwidth"};
    testsupport::TestDatabase company =
        testsupport::TestDatabase::fromScripts({testsupport::schemaScript("companydb.sql")});
    db::Attachment att = company.attach();
    {
        // Each table is filled on its own: the references between the masters are not kept.
        db::Transaction tr(att);
        tr.start();
        std::vector<std::pair<std::string, std::string>> keys;
        db::Statement q(tr, "SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                            "WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'");
        q.execute();
        while (q.fetch()) keys.emplace_back(q.field(std::size_t{0}).asString(), q.field(std::size_t{1}).asString());
        q.close();
        for (const auto& [table, key] : keys) exec(tr, "ALTER TABLE " + table + " DROP CONSTRAINT " + key);
        tr.commit();
    }

    auto src = testSource(tmp.path());
    src.dataType = 3;  // every column is read from the data set (no stand-in constants)
    webexport::BlockContext ctx;
    ctx.kind3 = true;
    ctx.gate = true;
    const int jobLevel = 1200;

    // Source table -> the text columns the dump copies from it, with their MySQL table.
    struct Copied {
        std::string webTable;
        FbColumn column;
    };
    std::vector<Copied> copied;
    std::set<std::string> filled;
    {
        db::Transaction tr(att);
        tr.start();
        for (const webexport::TableBlock& b : webexport::tableBlocks(ctx)) {
            const std::string from = sourceTable(b);
            if (from.empty()) continue;
            const std::vector<FbColumn> cols = columnsOf(tr, from);
            ASSERT_FALSE(cols.empty()) << from;
            std::map<std::string, FbColumn> byName;
            for (const FbColumn& c : cols) byName[c.name] = c;
            for (const std::string& n : copiedNames(b))
                if (auto it = byName.find(n); it != byName.end() && it->second.text()) copied.push_back({b.table, it->second});
            if (!filled.insert(from).second) continue;

            // Three rows of the longest texts; numbers are the row number, dates one day.
            exec(tr, "DELETE FROM " + from);
            std::string names, params;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                names += (i ? "," : "") + ("\"" + cols[i].name + "\"");
                params += (i ? ",:P" : ":P") + std::to_string(i);
            }
            db::Statement ins(tr, "INSERT INTO " + from + " (" + names + ") VALUES (" + params + ")");
            for (int row = 0; row < 3; ++row) {
                for (std::size_t i = 0; i < cols.size(); ++i) {
                    const FbColumn& c = cols[i];
                    const std::string p = "P" + std::to_string(i);
                    if (c.text())
                        ins.setString(p, longestText(c, row));
                    else if (c.type == 7 || c.type == 8 || c.type == 16)
                        ins.setInt64(p, from == "JOBCONTROL2" && c.name == "LEVELNO" ? jobLevel : row + 1);
                    else if (c.type == 10 || c.type == 27)
                        ins.setDouble(p, row + 1);
                    else if (c.type == 12 || c.type == 35)
                        ins.setDate(p, *Date::fromYmd(2024, 5, 1 + row));
                    else
                        ins.setNull(p);
                }
                ins.execute();
            }
        }
        tr.commit();
    }
    ASSERT_GT(copied.size(), 150u);

    RecordingPresenter ui;
    db::Transaction tr(att);
    webexport::TWebDbSqlDump w(att, tr, src);
    w.setDatabaseName("tesmir_d_WIDTH_1");
    ASSERT_TRUE(w.WriteDump()) << w.lastError();

    MariaDbStandIn maria;
    std::string error;
    ASSERT_TRUE(maria.runScript(w.DumpPath(), &error)) << error;

    // One line per column: how many of the three texts arrived unchanged, and the longest there.
    std::string checks;
    for (const Copied& c : copied) {
        const std::string col = "`" + c.column.name + "`";
        checks += "SELECT CONCAT(" + sqlText(c.webTable + "." + c.column.name) + ", ' '";
        for (int row = 0; row < 3; ++row)
            checks += ", SUM(BINARY " + col + " = " + sqlText(longestText(c.column, row)) + ")";
        checks += ", ' ', MAX(CHAR_LENGTH(" + col + "))) FROM `tesmir_d_WIDTH_1`.`" + c.webTable + "`;\n";
    }
    const fs::path script = tmp.path() / "checks.sql";
    std::ofstream(script, std::ios::binary) << checks;
    std::istringstream answer(maria.queryScript(script));
    std::string line;
    std::size_t n = 0;
    for (; std::getline(answer, line); ++n) {
        ASSERT_LT(n, copied.size());
        const FbColumn& c = copied[n].column;
        const int longest = c.charset == "SJIS_0208" ? c.bytes : c.chars;
        EXPECT_EQ(line, copied[n].webTable + "." + c.name + " 111 " + std::to_string(longest))
            << c.charset << " VARCHAR(" << c.chars << ")";
    }
    EXPECT_EQ(n, copied.size());
}

}  // namespace
}  // namespace webtest
