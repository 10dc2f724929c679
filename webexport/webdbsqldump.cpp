/*
 * Writes the company database as a MySQL script: header, table template, one block per table, then
 * the index template. WriteDump drives it through a Writer, which owns the open file and turns
 * each TableBlock into a DELETE and, where rows apply, INSERT statements. Rows flow from a query
 * through the ValueSpecs parsed from the block, then rowText, to the buffered file. The reading
 * runs under one transaction guard, and exceptions raised while writing end in WriteDump as a
 * message and a false result.
 */
#include "webexport/webdbsqldump.h"

#include "comm/tusinbackup.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"
#include "webexport/dumpblocks.h"
#include "webexport/owneronly.h"
#include "webexport/sqlvalue.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace webexport {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kRule = "-- ==============================================";
// Applies to blocks flagged Batched; the others put all their rows in one statement.
constexpr int kBatchSize = 100;

std::string versionText(int a, int b, int c) {
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

// One value of a block's value list, parsed once per block.
struct ValueSpec {
    std::string name;
    std::string kindWord;   // after ':'; empty for a fixed text
    std::string literal;    // after '='
    bool fixed = false;
    ValueKind kind = ValueKind::Other;
    // Holds a usable number only after resolve has run on the first fetched row.
    std::size_t index = 0;  // column of the query
};

// Splits at commas, so a literal cannot contain one. "X=0" writes 0 without reading a column,
// "X:STR" reads column X as Str, and a bare "X" has an empty kind word and becomes Other. The '='
// is looked for first, so a literal may contain a colon.
std::vector<ValueSpec> parseValues(const std::string& list) {
    std::vector<ValueSpec> out;
    std::size_t pos = 0;
    while (pos <= list.size() && !list.empty()) {
        std::size_t comma = list.find(',', pos);
        std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        ValueSpec v;
        if (auto eq = item.find('='); eq != std::string::npos) {
            v.name = item.substr(0, eq);
            v.literal = item.substr(eq + 1);
            v.fixed = true;
        } else {
            auto colon = item.find(':');
            // With no colon found, substr(0, npos) takes the whole item as the name.
            v.name = item.substr(0, colon);
            v.kindWord = colon == std::string::npos ? "" : item.substr(colon + 1);
            v.kind = kindOf(v.kindWord);
        }
        out.push_back(std::move(v));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) {
        if (!s.empty()) s += '\n';
        s += l;
    }
    return s;
}

// The quotes are part of the result, so rowText can append it as a finished literal.
std::string ymdSlash(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "'%04d/%02d/%02d'", d.year(), d.month(), d.day());
    return buf;
}

// Folds the stored types into fewer: 2 and 5 give 2, 3 and 4 give 3, and null or another number
// gives 0.
int mapChartType(const db::Field& f) {
    if (f.isNull()) return 0;
    switch (f.asInt()) {
    case 2: return 2;
    case 3:
    case 4: return 3;
    case 5: return 2;
    default: return 0;
    }
}

// Accepts an optional sign and digits, and gives 0 for everything else: " +12 " is 12, while
// "12a", "-" and an empty text are 0.
int integerOfText(const std::string& s) {
    std::string t = text::trim(s);
    if (t.empty()) return 0;
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return 0;
    for (std::size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return 0;
    try {
        // The text is all digits by now, so what can still be thrown is an overflow: 3000000000
        // does not fit a 32-bit int and gives 0.
        return std::stoi(t);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// Copies the global state into a plain value, so the dump takes its settings from this snapshot
// and not from the globals while it runs.
DumpSource currentDumpSource() {
    DumpSource s;
    const TSystemDef& d = SystemDef;
    s.appName = d.AppTitle;
    s.programVersion = d.AppVersion;
    s.dataVersionText = d.DataVersion.empty() ? versionText(AccInf.DataVerMajor, AccInf.DataVerMinor1, AccInf.DataVerMinor2)
                                              : d.DataVersion;
    s.installDir = d.InstallDir;
    s.tempDir = d.TempDir;
    s.dataType = AccInf.DATATYPE;
    s.verMajor = AccInf.DataVerMajor;
    s.verMinor1 = AccInf.DataVerMinor1;
    s.verMinor2 = AccInf.DataVerMinor2;
    s.kishu = AccInf.KISHU;
    s.zKishu = AccInf.zKISHU;
    s.zzKishu = AccInf.zzKISHU;
    // The operator's current print and display settings, in the order of the ACCREG rows.
    const std::int32_t ints[] = {d.Reserve4Bit1,      d.Reserve4Bit2,     d.Reserve4Bit3,   d.Reserve4Bit4,
                                 d.ZeiCodePrintKbn,   d.Reserve4Bit7,     d.MotochoTitleKbn, d.UramenKeisenKbn,
                                 d.Reserve4Bit8,      d.Reserve4Bit9,     d.SisanSyukeiKbn,  d.SisanKikanKbn,
                                 d.SisanBSKaipageKbn, d.SisanTitleKbn};
    // Position is the only link between a setting and its row: accRegSettings pairs settings[i]
    // with kAccRegSettings[i]. Slots 0 to 13 are numbers, 14 to 20 titles and 21 to 24 numbers
    // again; moving one here without the table files values under the wrong code.
    for (std::size_t i = 0; i < 14; ++i) s.settings[i] = std::to_string(ints[i]);
    s.settings[14] = d.SisanTitle;
    s.settings[15] = d.Sisan2Title;
    s.settings[16] = d.BSTitles[0];
    s.settings[17] = d.AssetTitles[0];
    s.settings[18] = d.LiabilityTitles[0];
    s.settings[19] = d.PLTitles[0];
    s.settings[20] = d.HanbaiTitles[0];
    s.settings[21] = std::to_string(d.SankakuPlus);
    s.settings[22] = std::to_string(d.ZeroPrint);
    s.settings[23] = std::to_string(d.Reserve4Bit10);
    s.settings[24] = std::to_string(d.Reserve4Bit11);
    return s;
}

TWebDbSqlDump::TWebDbSqlDump() : TWebDbSqlDump(DM->IBDatabaseDAT, DM->IBTransactionDAT, currentDumpSource()) {}

// Keeps references to the attachment and the transaction, so both must outlive this object. The
// source is moved into m_source, which is why the body reads the member and not the parameter.
TWebDbSqlDump::TWebDbSqlDump(db::Attachment& attachment, db::Transaction& transaction, DumpSource source)
    : m_attachment(attachment), m_transaction(transaction), m_source(std::move(source)) {
    if (m_source.dataVersionText.empty())
        m_source.dataVersionText = versionText(m_source.verMajor, m_source.verMinor1, m_source.verMinor2);
    m_dataTemplate = m_source.installDir / "init" / "tesmirun_empty_data.sql";
    m_indexTemplate = m_source.installDir / "init" / "tesmirun_empty_index.sql";
    m_dumpPath = m_source.tempDir / kAnalysisWorkFolderName / "vqacc.sql";
    // Bound by rows as the integer parameter of the blocks that name one.
    m_jobLevel = m_source.dataType == 3 ? 1200 : 200;
}

TWebDbSqlDump::~TWebDbSqlDump() = default;

// The file and the block rules, for one WriteDump.
struct TWebDbSqlDump::Writer {
    explicit Writer(TWebDbSqlDump& o) : owner(o) {}
    TWebDbSqlDump& owner;
    std::FILE* file = nullptr;
    // Handed to the stream by setvbuf, so it must live until the file is closed. The destructor
    // body closes the file before the members are destroyed, which keeps that order.
    std::vector<char> buffer = std::vector<char>(1 << 20);
    bool gate = false;
    bool kind3 = false;

    // Closes the file when an exception leaves it open. WriteDump sets file to null wherever it
    // closes the file itself, so it is not closed twice.
    ~Writer() {
        if (file) std::fclose(file);
    }

    // Output is buffered, so a full disk may show up here many rows late, or not before the final
    // flush in WriteDump.
    void put(std::string_view s) {
        if (!s.empty() && std::fwrite(s.data(), 1, s.size(), file) != s.size())
            throw std::system_error(errno, std::generic_category(), "the dump file cannot be written");
    }
    void line(std::string_view s) {
        put(s);
        put(kCrLf);
    }
    // Row texts and statements built from company data: UTF-8 (the output encoding 0).
    static const std::string& ToOutputText(const std::string& s) { return s; }

    void copyTemplate(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("\"" + path.string() + "\" cannot be read");
        std::string l;
        while (std::getline(in, l)) {
            // Dropping the CR lets line() end every line with one CR LF, whichever line ends the
            // template uses.
            if (!l.empty() && l.back() == '\r') l.pop_back();
            line(l);
        }
        // getline also stops at the normal end of the file; bad() singles out a real read error,
        // so a half-read template is not taken for a whole one.
        if (in.bad()) throw std::runtime_error("\"" + path.string() + "\" cannot be read");
        put(kCrLf);
    }

    // The default form names no columns, so the block's values must then follow the column order
    // of the table.
    void head(const TableBlock& b) {
        if (b.head.empty())
            line("INSERT INTO " + b.table + " VALUES");
        else
            for (const std::string& h : b.head) line(h);
    }

    std::string rowText(std::vector<ValueSpec>& values, const db::Statement& q, int n) {
        std::string row = "(";
        for (std::size_t i = 0; i < values.size(); ++i) {
            ValueSpec& v = values[i];
            if (i) row += ',';
            if (v.fixed) {
                // Goes out as written in the block, without quoting or escaping.
                row += v.literal;
            } else if (v.kindWord == "#") {
                row += std::to_string(n);
            } else if (v.kindWord == "ZZSTART" || v.kindWord == "ZSTART") {
                // A serial of 0 counts as not set, and the date is then taken twelve months before
                // the next later one. With kishu 2024-04-01 and the other two unset, ZSTART gives
                // '2023/04/01' and ZZSTART '2022/04/01'.
                Date zk = owner.m_source.zKishu.serial() == 0 ? owner.m_source.kishu.addMonths(-12) : owner.m_source.zKishu;
                Date zzk = owner.m_source.zzKishu.serial() == 0 ? zk.addMonths(-12) : owner.m_source.zzKishu;
                row += ymdSlash(v.kindWord == "ZSTART" ? zk : zzk);
            } else {
                db::Field f = q.field(v.index);
                // Read as 64 bits and cut to 32, because a system colour may be stored as a
                // positive number: 4278190085 becomes 0xFF000005, which ColorToRgbText reads as
                // system colour 5.
                if (v.kindWord == "COLOR")
                    row += f.isNull() ? "NULL" : ColorToRgbText(static_cast<std::int32_t>(f.asInt64()));
                else if (v.kindWord == "CTYPE")
                    row += std::to_string(mapChartType(f));
                else if (v.kindWord == "INTTEXT")
                    row += std::to_string(integerOfText(f.asString()));
                else
                    row += ColumnValueText(f, v.kind);
            }
        }
        row += ')';
        return row;
    }

    // Looks the columns up by name once per query, so rowText can use the index for every row. The
    // kinds skipped here are computed and need no column. A missing column throws, which ends the
    // dump.
    void resolve(std::vector<ValueSpec>& values, const db::Statement& q) {
        for (ValueSpec& v : values) {
            if (v.fixed || v.kindWord == "#" || v.kindWord == "ZZSTART" || v.kindWord == "ZSTART") continue;
            auto i = q.findColumn(v.name);
            if (!i) throw std::runtime_error("column " + v.name + " is missing from the query");
            v.index = *i;
        }
    }

    // Runs the block's query and writes its rows; returns how many. limit 0: all rows.
    // counter continues a running number across queries (block 44).
    int rows(const TableBlock& b, const std::vector<std::string>& query, int* counter = nullptr, int limit = 0) {
        db::Statement q(owner.m_transaction, joinLines(query));
        if (!b.textParam.empty()) q.setString(b.textParam, "経営テスミル");
        if (!b.intParam.empty()) q.setInt(b.intParam, owner.m_jobLevel);
        q.execute();
        std::vector<ValueSpec> values = parseValues(b.values);
        int n = 0;
        while (q.fetch()) {
            // The INSERT head waits for the first row, so an empty result leaves no statement
            // without values.
            if (n == 0) {
                resolve(values, q);
                head(b);
            } else if ((b.flags & Batched) && n % kBatchSize == 0) {
                put(";");
                put(kCrLf);
                head(b);
            } else {
                put(",");
            }
            ++n;
            // Numbers start at 1. With a shared counter the "#" value goes on from the previous
            // query, while n still counts this query alone for the batches and the limit.
            put(ToOutputText(rowText(values, q, counter ? ++*counter : n)));
            if (limit && n == limit) break;
        }
        q.close();
        // Ends the open statement without a line break; callers use the returned count to decide
        // on theirs or on a substitute row.
        if (n) put(";");
        return n;
    }

    void block(const TableBlock& b) {
        // Written before any flag is looked at, so a block whose rows are held back still leaves
        // an empty table on import.
        line("DELETE FROM " + b.table + ";");
        switch (b.special) {
        case BlockSpecial::AccVersion: {
            line("INSERT INTO ACCVERSION(MAJOR,MINOR,REV,MEMO) VALUES");
            const auto& v = owner.m_source.programVerNumbers;
            line("(" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," +
                 DateValueText(ValueKind::DateTime, Date::now()) + ");");
            return;
        }
        case BlockSpecial::BudgetRules: budgetRules(b); return;
        case BlockSpecial::KoseiGroup: {
            put(kCrLf);
            // The DELETE below follows the rows because the import runs statements in order: it
            // takes out the group just inserted.
            if (gate) rows(b, b.query);
            line(ToOutputText("DELETE FROM KAMOKU_KOSEI_GROUP WHERE (FGNAME='未払金／未払費用');"));
            return;
        }
        default: break;
        }
        // With the gate closed the block ends after its DELETE; GateNoNewline only leaves out the
        // blank line.
        if ((b.flags & GatedRows) && !gate) {
            if (!(b.flags & GateNoNewline)) put(kCrLf);
            return;
        }
        if ((b.flags & Kind3Rows) && !kind3) {
            put(kCrLf);
            return;
        }
        int n = rows(b, b.query);
        // An empty chart table gets this one default row, so the imported table is not left
        // without any.
        if (b.special == BlockSpecial::ChartInf && n == 0)
            put("INSERT INTO CHARTINF VALUES(100009999,0,0,0,0,16777215,0,3,2,255,16776960,16711680,65535,20,0,0,0,0,0,0);");
        put(kCrLf);
        // Comes after the queried rows, since the DELETE at the start of the block would otherwise
        // wipe the settings.
        if (b.special == BlockSpecial::AccReg) accRegSettings();
    }

    void accRegSettings() {
        for (std::size_t i = 0; i < 25; ++i) {
            const SettingItem& s = kAccRegSettings[i];
            const std::string& v = owner.m_source.settings[i];
            // A text setting gives ...,'文字','abc',''); and a number ...,'整数',1,'');. Text is
            // escaped, and numbers pass through integerOfText, so a value that is not a number is
            // written as 0 and cannot break the statement.
            std::string stmt = std::string("INSERT INTO ACCREG VALUES('") + s.group + "','" + s.code + "','" +
                               (s.text ? "文字','" + EscapeQuotes(v) + "'" : "整数'," + std::to_string(integerOfText(v))) +
                               ",'');";
            line(ToOutputText(stmt));
        }
    }

    void budgetRules(const TableBlock& b) {
        if (gate) {
            // Has to come first, because the queries below read the table it may fill.
            insertBudgetDefaults();
            // Shared by the three queries: if the first writes 12 rows, the next one starts at 13.
            int counter = 0;
            const std::string select = "SELECT FKOMOKU,FROW,FKBN,FWARIAI,FSITE,FMEMO,FHIZUKE,FKINGAKU";
            const std::string from = "FROM ZIVRO_YOSAN_KIHONRULE";
            if (rows(b, {select, from, "WHERE (FKOMOKU<>'納税')AND(FKOMOKU<>'その他')", "ORDER BY FKOMOKU,FROW"}, &counter))
                put(kCrLf);
            // These run on import after the rows above are in. The rows they remove have already
            // used up their running numbers, so those are not given out again.
            line(ToOutputText("DELETE FROM ZIVRO_YOSAN_KIHONRULE WHERE (FKOMOKU='売上債権') AND (FKBN='設定単位');"));
            line(ToOutputText("DELETE FROM ZIVRO_YOSAN_KIHONRULE WHERE (FKOMOKU='仕入債務') AND (FKBN='設定単位');"));
            line(ToOutputText("DELETE FROM ZIVRO_YOSAN_KIHONRULE WHERE (FKOMOKU='未払金／未払費用');"));
            // The two kinds left out of the first query follow here, at most 10 rows of each,
            // ordered by date before row.
            for (const char* kind : {"納税", "その他"})
                if (rows(b, {select, from, std::string("WHERE FKOMOKU='") + kind + "'", "ORDER BY FKOMOKU,FHIZUKE,FROW"},
                         &counter, 10))
                    put(kCrLf);
        }
        put(kCrLf);
    }

    // A company without budget rules receives the six defaults, committed at once in a
    // transaction of their own.
    void insertBudgetDefaults() {
        {
            // The inner scope ends this statement before the second transaction starts.
            db::Statement count(owner.m_transaction, "SELECT COUNT(FKOMOKU) AS RECCNT\nFROM ZIVRO_YOSAN_KIHONRULE");
            count.execute();
            if (count.fetch() && count.field("RECCNT").asInt64() != 0) return;
        }
        // Unlike the rest of the dump this writes to the company database itself. With a
        // transaction of its own, the commit does not end the one the dump is reading in, and the
        // defaults stay even if the dump fails later.
        db::Transaction own(owner.m_attachment);
        own.start();
        for (const char* sql : kBudgetDefaults) {
            db::Statement ins(own, sql);
            ins.execute();
        }
        own.commit();
    }
};

// There are three ways to fail. Without a database name it returns false at once, with no error
// text and the old file untouched. A file that cannot be created throws DumpFileError to the
// caller. Any std::exception after that is caught, kept in m_lastError, shown and turned into
// false.
bool TWebDbSqlDump::WriteDump() {
    m_lastError.clear();
    if (m_databaseName.empty()) return false;

    std::error_code ec;
    // The error code is ignored on purpose of the flow: a file that cannot be removed and replaced
    // is reported when it is created below.
    fs::remove(m_dumpPath, ec);
    // The dump is a copy of the company data with its password: the owner's alone. A folder
    // that cannot be made is reported by the file's creation below.
    makeOwnerOnlyFolder(m_dumpPath.parent_path());
    Writer w(*this);
    w.file = createOwnerOnlyFile(m_dumpPath);
    if (!w.file)
        throw DumpFileError(std::string(std::strerror(errno)) + "\r\n\"" + m_dumpPath.string() + "\"が使用中です。");
    // Must come before the first write to the stream, as the C library requires.
    std::setvbuf(w.file, w.buffer.data(), _IOFBF, w.buffer.size());
    w.gate = versionGate(m_source.verMajor, m_source.verMinor1, m_source.verMinor2);
    w.kind3 = m_source.dataType == 3;

    // Set up after the file is open, so the DumpFileError above leaves before the guard exists.
    db::TransactionGuard guard(m_transaction);
    try {
        const auto start = std::chrono::system_clock::now();
        const Date startDate = Date::now();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", startDate.year(), startDate.month(),
                      startDate.day(), startDate.hour(), startDate.minute(), startDate.second());
        // The header is in the system code page; only the names and paths may be other than ASCII.
        auto sys = [](const std::string& s) { return text::toCp932(s); };
        w.line("-- ");
        w.line("-- Web Tesmian DataBase Dump");
        w.line(sys("--   Application     : " + m_source.appName + " (" + m_source.programVersion + ")"));
        w.line("--   DataBase Version: " + m_source.dataVersionText);
        w.line(sys("--   Creation File   : " + m_dumpPath.string()));
        w.line(std::string("--   Creation Date   : ") + stamp);
        w.line(sys("--   mysql importline: mysql.exe -u root < \"" + m_dumpPath.string() + "\""));
        w.line("-- ");
        w.line("");
        w.line("DROP DATABASE /*!32312 IF EXISTS*/ `" + m_databaseName + "`;");
        w.line("CREATE DATABASE /*!32312 IF NOT EXISTS*/ `" + m_databaseName +
               "` /*!40100 DEFAULT CHARACTER SET utf8 COLLATE utf8_unicode_ci */;");
        w.line("USE `" + m_databaseName + "`;");
        w.line("");
        w.line(kRule);
        w.line("--  Table Create");
        w.line(kRule);
        w.line("");
        // The tables have to exist before the blocks below delete from them and insert into them.
        w.copyTemplate(m_dataTemplate);
        w.line(kRule);
        w.line("--  ZaimuData Area");
        w.line(kRule);
        w.line("");

        BlockContext ctx;
        ctx.kind3 = w.kind3;
        ctx.gate = w.gate;
        for (const TableBlock& b : tableBlocks(ctx)) w.block(b);
        // The last read from the database is done; what follows uses just the index template and
        // the file.
        guard.commit();

        w.line(kRule);
        w.line("--  Index Create");
        w.line(kRule);
        w.line("");
        w.copyTemplate(m_indexTemplate);
        w.put(kCrLf);
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - start).count();
        char elapsed[16];
        // Hours wrap at 24: 3725 seconds give 01:02:05, and 90000 seconds give 01:00:00.
        std::snprintf(elapsed, sizeof elapsed, "%02d:%02d:%02d", static_cast<int>(secs / 3600 % 24),
                      static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
        w.put(std::string("--   Created Time: ") + elapsed);
        // The pointer leaves the Writer before it is closed, so neither the code after the catch
        // nor the destructor closes it a second time.
        std::FILE* f = w.file;
        w.file = nullptr;
        // Up to 1 MiB may still sit in the buffer, so a write error can surface only here or in
        // fclose; success is returned after both have passed.
        if (std::fflush(f) != 0 || std::ferror(f)) {
            std::fclose(f);
            throw std::system_error(errno, std::generic_category(), "the dump file cannot be written");
        }
        if (std::fclose(f) != 0) throw std::system_error(errno, std::generic_category(), "the dump file cannot be written");
        return true;
    } catch (const std::exception& e) {
        m_lastError = e.what();
    }
    if (w.file) {
        std::fclose(w.file);
        w.file = nullptr;
    }
    guard.rollback();
    // Shown after the file is closed and the transaction rolled back, so neither is held while the
    // operator reads it.
    ShowDetailMsg("SQLDumpファイルの作成に失敗しました。", m_lastError, ui::MsgKind::Error);
    return false;
}

}  // namespace webexport
