/*
 * Exchanges two dictionaries, the tables TEKDICTI/TEKDIC and TORDICTI/TORDIC, with a CP932 text
 * file of header, title and entry lines. Export queries the tables into Lines and then writes the
 * file. Import reads the file into Lines and checks header, line count and line shape before it
 * touches the database; then it deletes old entries, reuses the title rows and inserts the new
 * entries. TitleMap carries title numbers of the file over to those of the database, and
 * AccountTable, cached per facility, turns account codes of the file into stored ones.
 */
#include "cashbook/jisyoloader.h"

#include "core/accinf.h"
#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/datetext.h"
#include "core/mojibunkatu.h"
#include "core/textroutines.h"
#include "db/statement.h"
#include "platform/atomicfile.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Cuts spaces and control characters from both ends. The cast to unsigned keeps bytes of multibyte
// text, negative where char is signed, from counting as blanks.
std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// The whole trimmed text must be a number that fits 32 bits: " 12 " gives 12, while "", "12a" and
// "3000000000" give no value.
std::optional<std::int32_t> toInt(std::string_view s) {
    std::string t = trimmed(s);
    if (t.empty()) return std::nullopt;
    std::int32_t v = 0;
    const char* b = t.data();
    // from_chars takes a minus sign but no plus sign, so a leading plus is stepped over.
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

std::int32_t intDef(std::string_view s, std::int32_t def) { return toInt(s).value_or(def); }

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// CheckHeader looks for this label plus FileKind as one exact line, so changing even a space here
// makes import refuse files already exported.
const std::string KindLabel = "// ファイル種別: ";
const std::string VersionLabel = "// ファイルVer : ";

// Major of a "major.minor" text; 0 unless it has exactly two parts.
int majorOf(const std::string& version) {
    // "1.1" gives 1; "1" and "1.2.3" give 0, and so does a major that is not a number.
    auto dot = version.find('.');
    if (dot == std::string::npos || version.find('.', dot + 1) != std::string::npos) return 0;
    return intDef(version.substr(0, dot), 0);
}

// A code field: the value, or NULL when cleared.
void setCode(db::Statement& q, const char* name, const std::string& code) {
    if (code.empty())
        q.setNull(name);
    else
        q.setString(name, code);
}

}  // namespace

// ---- TBaseLoader

TBaseLoader::TBaseLoader() {}

db::Transaction& TBaseLoader::Transaction() const {
    // A transaction set on the loader takes precedence over the one of the data module.
    if (m_transaction) return *m_transaction;
    if (!DM) throw std::runtime_error("no company connection for the dictionary exchange");
    return DM->IBTransactionDAT;
}

// A double quote becomes two apostrophes, so a"b is written as a''b and no double quote is left
// inside the text.
std::string TBaseLoader::EscapeText(std::string_view text, bool remove) {
    std::string s = remove ? RemoveTabCrLf(text) : std::string(text);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '"')
            out += "''";
        else
            out += c;
    }
    return out;
}

// Reverses EscapeText from left to right, taking apostrophes in pairs: a''b becomes a"b, a lone
// apostrophe stays, and three in a row give a double quote and one apostrophe.
std::string TBaseLoader::UnescapeText(std::string_view text, bool remove) {
    std::string s = remove ? RemoveTabCrLf(text) : std::string(text);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') {
            out += '"';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

void TBaseLoader::WriteHeader() {
    const char* kind = "不明";
    if (AccInf.DATATYPE == 1)
        kind = "法人";
    else if (AccInf.DATATYPE == 2)
        kind = "個人";
    else if (AccInf.DATATYPE == 3)
        kind = "医療法人";
    // Header lines start with //, which is how the import loops tell them from data. CheckHeader
    // reads back the kind and the version; the lines after these are information.
    Lines.push_back(KindLabel + FileKind);
    Lines.push_back(VersionLabel + FileVersion);
    Lines.push_back("// データ名    : " + AccInf.SHOUGOU);
    Lines.push_back(std::string("// データ種別  : ") + kind);
    // The framework's data-version text is empty in this system.
    Lines.push_back("// データVer   : ");
    Lines.push_back("// 作成日      : " + DateToStr(Date::today()));
}

bool TBaseLoader::CheckHeader() const {
    const std::string kindLine = KindLabel + FileKind;
    if (std::find(Lines.begin(), Lines.end(), kindLine) == Lines.end()) return false;
    std::string fileVersion;
    bool present = false;
    // A file without a version line passes the version test; if there are several, the last one
    // counts.
    for (const auto& l : Lines) {
        auto at = l.find(VersionLabel);
        if (at == std::string::npos) continue;
        std::string rest = l;
        rest.erase(at, VersionLabel.size());
        fileVersion = trimmed(rest);
        present = true;
    }
    // Minor versions may differ: with FileVersion 1.1 a 1.0 file is accepted and a 2.0 file
    // refused.
    if (CheckVersion && present && majorOf(FileVersion) != majorOf(fileVersion)) return false;
    return true;
}

// The delimiter follows the last field of a line too, and wholeFieldCount depends on that.
void TBaseLoader::addText(std::string& line, std::string_view text) {
    line += Quote;
    line += EscapeText(text, true);
    line += Quote;
    line += Delimiter;
}

void TBaseLoader::addNumber(std::string& line, std::int64_t n) {
    line += std::to_string(n);
    line += Delimiter;
}

std::vector<std::string> TBaseLoader::readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("ファイルが開けません: " + path);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = text::fromCp932(s.str());
    std::vector<std::string> lines;
    std::string cur;
    // CR LF, a lone CR and a lone LF each end a line. Empty lines are kept, so an index in Lines
    // plus one is the line number in the file, which checkDataLines reports.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    // A last line without a line break is still taken, and a file ending in a break gets no extra
    // empty line.
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

void TBaseLoader::saveLines(const std::string& path) const {
    // The content is converted and joined in memory first, so an exception during conversion
    // leaves the target file as it was.
    std::string out;
    for (const auto& l : Lines) {
        out += text::toCp932(l);
        out += "\r\n";
    }
    platform::writeFileAtomically(path, out, 0600);
}

// ---- TJisyoLoader

TJisyoLoader::TJisyoLoader() {
    FileKind = "摘要・取引先辞書設定";
    FileVersion = "1.1";
    Reset();
}

void TJisyoLoader::SetVersion(const std::string& version) {
    FileVersion = version;
    TekTitleCode = "200";
    TorTitleCode = "300";
    // The entry code tells which account code a line carries: 202 and 302 go with USERCODE, 201
    // and 301 with KCODE. exportDictionary chooses its columns by it and ResolveAccount its
    // comparison.
    if (version == "1.1") {
        TekEntryCode = "202";
        TorEntryCode = "302";
    } else {
        TekEntryCode = "201";
        TorEntryCode = "301";
    }
}

void TJisyoLoader::Reset() {
    Lines.clear();
    TitleMap.clear();
    // A placeholder that must differ from real facility codes, so that the first LoadAccountTable
    // call after a reset queries the database.
    m_cachedFacility = "**";
    AccountTable.clear();
}

bool TJisyoLoader::ExportToFile(const std::string& path) {
    Reset();
    if (trimmed(path).empty()) return false;
    db::Transaction& tr = Transaction();
    // A transaction that is already active belongs to the caller, who commits it or rolls it back.
    const bool started = !tr.isActive();
    if (started) tr.start();
    try {
        WriteHeader();
        // DictKind 0 means both dictionaries, 1 the TEK one alone and 2 the TOR one alone.
        if (DictKind == 0 || DictKind == 1) exportDictionary(false);
        if (DictKind == 0 || DictKind == 2) exportDictionary(true);
        if (started) tr.commit();
    } catch (...) {
        // The export runs nothing but SELECTs, so this commit merely ends the transaction. Its own
        // error is swallowed so that the original one is rethrown.
        if (started && tr.isActive()) {
            try {
                tr.commit();
            } catch (...) {
            }
        }
        throw;
    }
    // Written after the queries have succeeded, so a database error leaves an existing file
    // untouched.
    saveLines(path);
    return true;
}

void TJisyoLoader::exportDictionary(bool supplier) {
    db::Transaction& tr = Transaction();
    const std::string head = supplier ? "TORDICTI" : "TEKDICTI";
    const std::string& titleCode = supplier ? TorTitleCode : TekTitleCode;
    const std::string& entryCode = supplier ? TorEntryCode : TekEntryCode;
    const bool userCodes = entryCode == (supplier ? "302" : "202");
    const bool oneFacility = !AllFacilities;

    std::string sql = "SELECT CREC,SCODE,SORTCODE,TEXT,MOVEMENT FROM " + head + "\n";
    if (oneFacility) sql += "WHERE SCODE=:SCODE\n";
    sql += "ORDER BY SCODE,SORTCODE";
    db::Statement titles(tr, sql);
    if (oneFacility) titles.setString("SCODE", Facility);
    titles.execute();
    std::string lastFacility;
    bool first = true;
    int position = 0;
    while (titles.fetch()) {
        std::string scode = titles.field("SCODE").asString();
        if (first || scode != lastFacility) position = 0;
        first = false;
        lastFacility = scode;
        // Titles are numbered without gaps within each facility: SORTCODE 2, 5, 9 is written as 1,
        // 2, 3.
        ++position;
        std::string line;
        addText(line, titleCode);
        addNumber(line, titles.field("CREC").asInt());
        // An empty facility code is written as one space; importDictionary likewise turns an empty
        // one into a space.
        addText(line, scode.empty() ? " " : scode);
        addNumber(line, position);
        addText(line, titles.field("TEXT").asString());
        addNumber(line, titles.field("MOVEMENT").asInt());
        Lines.push_back(line);
    }

    if (supplier)
        sql = "SELECT T.CREC,T.KANA,T.TEXT,T.TEKTEXT,T.SCODE,\n";
    else
        sql = "SELECT T.CREC,T.KANA,T.TEXT,T.SCODE,\n";
    sql += "T.KAR_KCODE,T.KAR_HCODE,T.KAR_BCODE,T.KAR_TAXCODE,K1.USERCODE AS KAR_UC_KCODE,\n"
           "T.KAS_KCODE,T.KAS_HCODE,T.KAS_BCODE,T.KAS_TAXCODE,K2.USERCODE AS KAS_UC_KCODE,\n";
    // The constant 0 AS HAIBUN gives both queries that column name, so one loop can read either
    // result.
    if (supplier)
        sql += "T.WAITFLG,T.TAXOLD,T.TAXNUM,T.MOVEMENT,0 AS HAIBUN,T.RTIME FROM TORDIC T\n"
               "INNER JOIN TORDICTI H ON (H.CREC=T.CREC)\n";
    else
        sql += "T.WAITFLG,T.TAXOLD,T.TAXNUM,T.MOVEMENT,T.HAIBUN,T.RTIME FROM TEKDIC T\n"
               "INNER JOIN TEKDICTI H ON (H.CREC=T.CREC)\n";
    // The left joins keep entries whose account is unset or absent from KAMOKUMST, while the inner
    // join above drops entries without a title.
    sql += "LEFT  JOIN KAMOKUMST K1 ON (T.KAR_KCODE=K1.KCODE)\n"
           "LEFT  JOIN KAMOKUMST K2 ON (T.KAS_KCODE=K2.KCODE)\n";
    if (oneFacility) sql += "WHERE H.SCODE=:SCODE\n";
    sql += "ORDER BY H.SCODE,H.SORTCODE,T.KANA";
    // TORDICTI is keyed by facility and title number: an entry belongs to the title of its own
    // facility.
    if (supplier) {
        // The searched text must equal the join appended above character for character; otherwise
        // find gives npos and replace throws.
        auto at = sql.find("INNER JOIN TORDICTI H ON (H.CREC=T.CREC)");
        sql.replace(at, std::string("INNER JOIN TORDICTI H ON (H.CREC=T.CREC)").size(),
                    "INNER JOIN TORDICTI H ON (H.CREC=T.CREC AND H.SCODE=T.SCODE)");
    }
    db::Statement entries(tr, sql);
    if (oneFacility) entries.setString("SCODE", Facility);
    entries.execute();
    while (entries.fetch()) {
        std::string line;
        auto str = [&](const char* n) { return entries.field(n).asString(); };
        // The order of these calls fixes the indexes importDictionary reads: KAR codes at 6 to 8
        // and their tax code at 9, KAS codes at 10 to 12 and theirs at 13, RTIME at 19. A change
        // here must be matched there and in the field count of checkDataLines.
        addText(line, entryCode);
        addNumber(line, entries.field("CREC").asInt());
        std::string scode = str("SCODE");
        addText(line, scode.empty() ? " " : scode);
        addText(line, str("KANA"));
        addText(line, str("TEXT"));
        // The empty field keeps both kinds of entry at 20 fields, so the later indexes agree.
        addText(line, supplier ? str("TEKTEXT") : std::string());
        addText(line, userCodes ? str("KAR_UC_KCODE") : str("KAR_KCODE"));
        addText(line, str("KAR_HCODE"));
        addText(line, str("KAR_BCODE"));
        addText(line, std::to_string(entries.field("KAR_TAXCODE").asInt()));
        addText(line, userCodes ? str("KAS_UC_KCODE") : str("KAS_KCODE"));
        addText(line, str("KAS_HCODE"));
        addText(line, str("KAS_BCODE"));
        addText(line, std::to_string(entries.field("KAS_TAXCODE").asInt()));
        addNumber(line, entries.field("WAITFLG").asInt());
        addNumber(line, entries.field("TAXOLD").asInt());
        addNumber(line, entries.field("TAXNUM").asInt());
        addNumber(line, entries.field("MOVEMENT").asInt());
        addNumber(line, entries.field("HAIBUN").asInt());
        std::string rtime;
        // The time is written when both dictionaries are exported together; otherwise the field
        // stays empty and import stores NULL.
        if (DictKind == 0 && !entries.field("RTIME").isNull())
            rtime = formatDateTime("yyyy/mm/dd hh:nn:ss", entries.field("RTIME").asDate());
        addText(line, rtime);
        Lines.push_back(line);
    }
}

int TJisyoLoader::DataLineCount() const {
    // An exception while splitting counts as no data, which makes ImportFromFile refuse the file.
    // Title lines count as well as entries.
    try {
        std::vector<std::string> codes;
        const bool v10 = FileVersion == "1.0";
        if (DictKind == 0 || DictKind == 1) {
            codes.push_back("200");
            codes.push_back(v10 ? "201" : "202");
        }
        if (DictKind == 0 || DictKind == 2) {
            codes.push_back("300");
            codes.push_back(v10 ? "301" : "302");
        }
        TMojiBunkatu split;
        int n = 0;
        for (const auto& l : Lines) {
            if (startsWith(l, "//")) continue;
            split.Execute(l);
            std::string code = trimmed(split.GetItem(0));
            if (code.empty()) continue;
            if (std::find(codes.begin(), codes.end(), code) != codes.end()) ++n;
        }
        return n;
    } catch (...) {
        return 0;
    }
}

bool TJisyoLoader::ImportFromFile(const std::string& path) {
    Reset();
    if (trimmed(path).empty()) return false;
    Lines = readLines(path);
    // These tests precede the delete in importDictionary, so a file of another kind or without
    // data returns false and the stored dictionaries stay. A malformed data line throws instead.
    if (Lines.empty()) return false;
    if (!CheckHeader()) return false;
    if (DataLineCount() == 0) return false;
    checkDataLines();
    db::Transaction& tr = Transaction();
    const bool started = !tr.isActive();
    if (started) tr.start();
    try {
        // Both dictionaries share one transaction, so when it was started here, a failure in the
        // second also undoes the first.
        if (DictKind == 0 || DictKind == 1) importDictionary(false);
        if (DictKind == 0 || DictKind == 2) importDictionary(true);
        if (started) tr.commit();
    } catch (...) {
        if (started && tr.isActive()) {
            try {
                tr.rollback();
            } catch (...) {
            }
        }
        throw;
    }
    return true;
}

namespace {

// The number of fields of a data line when each is whole: quoted from end to end or without a
// quote, each followed by the delimiter. -1 for a line cut inside a field or with a stray quote.
int wholeFieldCount(std::string_view line, char quote, char delimiter) {
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
    // With a comma as delimiter, "200",5, counts 2: the first field closes at index 4 with its
    // comma at 5, and the second ends at the comma at 7. Without that last comma the result is -1.
    int count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == quote) {
            const std::size_t close = line.find(quote, i + 1);
            if (close == std::string_view::npos) return -1;
            i = close + 1;
            while (i < line.size() && line[i] == ' ') ++i;
            // Apart from spaces, nothing may stand between the closing quote and the delimiter.
            if (i >= line.size() || line[i] != delimiter) return -1;
        } else {
            const std::size_t end = line.find(delimiter, i);
            if (end == std::string_view::npos) return -1;
            if (line.substr(i, end - i).find(quote) != std::string_view::npos) return -1;
            i = end;
        }
        ++count;
        ++i;
    }
    return count;
}

}  // namespace

void TJisyoLoader::checkDataLines() const {
    // A shifted field would store an account code as a tax code, so the file is taken whole or
    // not at all.
    struct Shape {
        std::string code;
        int fields;
    };
    std::vector<Shape> shapes;
    // The counts are those exportDictionary writes: 6 fields for a title, 20 for an entry. Both
    // entry codes are listed because importDictionary takes either.
    if (DictKind == 0 || DictKind == 1) shapes.insert(shapes.end(), {{TekTitleCode, 6}, {"201", 20}, {"202", 20}});
    if (DictKind == 0 || DictKind == 2) shapes.insert(shapes.end(), {{TorTitleCode, 6}, {"301", 20}, {"302", 20}});
    TMojiBunkatu split;
    for (std::size_t n = 0; n < Lines.size(); ++n) {
        const std::string& l = Lines[n];
        if (startsWith(l, "//")) continue;
        split.Execute(l);
        const std::string code = trimmed(split.GetItem(0));
        const auto shape = std::find_if(shapes.begin(), shapes.end(), [&](const Shape& s) { return s.code == code; });
        // Lines with other codes are passed over, so a file holding both dictionaries can be
        // imported for just one.
        if (shape == shapes.end()) continue;
        if (wholeFieldCount(l, Quote, Delimiter) != shape->fields)
            throw std::runtime_error("辞書ファイルの" + std::to_string(n + 1) + "行目の項目が正しくありません。");
    }
}

std::string TJisyoLoader::titleMapValue(const std::string& key) const {
    // With the "=" in the prefix and the match tied to the start of the line, key 1-A finds
    // neither 1-AB=7 nor 11-A=7. An unknown key gives an empty text, which the caller reads as 0.
    const std::string prefix = key + "=";
    for (const auto& l : TitleMap)
        if (startsWith(l, prefix)) return l.substr(prefix.size());
    return {};
}

void TJisyoLoader::importDictionary(bool supplier) {
    db::Transaction& tr = Transaction();
    const std::string head = supplier ? "TORDICTI" : "TEKDICTI";
    const std::string body = supplier ? "TORDIC" : "TEKDIC";
    const std::string& titleCode = supplier ? TorTitleCode : TekTitleCode;
    const bool oneFacility = !AllFacilities;

    {
        // Entries are deleted, but title rows stay: they are renumbered and given new texts, and
        // no title row is inserted.
        db::Statement del(tr, "DELETE FROM " + body + (oneFacility ? "\nWHERE SCODE=:SCODE" : ""));
        if (oneFacility) del.setString("SCODE", Facility);
        del.execute();
        // Clears the texts first, so a title row that gets no line from the file ends up empty.
        if (AllFacilities) db::Statement(tr, "UPDATE " + head + " SET TEXT=''").execute();
    }
    {
        std::string sql = "SELECT CREC,SCODE FROM " + head + "\n";
        if (oneFacility) sql += "WHERE SCODE=:SCODE\n";
        sql += "ORDER BY SCODE,SORTCODE";
        db::Statement rows(tr, sql);
        if (oneFacility) rows.setString("SCODE", Facility);
        rows.execute();
        // The rows are collected before the updates, which change SORTCODE, the very column the
        // query sorts by.
        std::vector<std::pair<std::int32_t, std::string>> found;
        while (rows.fetch()) found.emplace_back(rows.field("CREC").asInt(), rows.field("SCODE").asString());
        // TORDICTI's title numbers repeat per facility: the update names the facility too.
        db::Statement upd(tr, "UPDATE " + head + " SET SORTCODE=:SORTCODE\n" +
                                  (supplier ? "WHERE CREC=:CREC AND SCODE=:SCODE" : "WHERE CREC=:CREC"));
        std::string last;
        int position = 0;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (i == 0 || found[i].second != last) position = 0;
            last = found[i].second;
            // SORTCODE 2, 5, 9 becomes 1, 2, 3, so the third title of a facility in the file finds
            // its third row by position below.
            upd.setInt("SORTCODE", ++position).setInt("CREC", found[i].first);
            if (supplier) upd.setString("SCODE", found[i].second);
            upd.execute();
        }
    }

    TitleMap.clear();
    db::Statement setTitle(tr, "UPDATE " + head + " SET TEXT=:TEXT\nWHERE SCODE=:SCODE AND SORTCODE=:SORTCODE");
    db::Statement findTitle(tr, "SELECT CREC FROM " + head + "\nWHERE SCODE=:SCODE AND SORTCODE=:SORTCODE");
    std::string insertSql;
    if (supplier)
        insertSql =
            "INSERT INTO TORDIC(TEKCODE,CREC,KANA,MCODE,TEXT,TEKTEXT,SCODE,ROW,COL,KAR_KCODE,KAR_HCODE,KAR_BCODE,"
            "KAR_TAXCODE,KAS_KCODE,KAS_HCODE,KAS_BCODE,KAS_TAXCODE,WAITFLG,TAXOLD,TAXNUM,MOVEMENT,RTIME)\n"
            "VALUES(0,:CREC,:KANA,0,:TEXT,:TEKTEXT,:SCODE,0,0,:KAR_KCODE,:KAR_HCODE,:KAR_BCODE,:KAR_TAXCODE,"
            ":KAS_KCODE,:KAS_HCODE,:KAS_BCODE,:KAS_TAXCODE,:WAITFLG,:TAXOLD,:TAXNUM,:MOVEMENT,:RTIME)";
    else
        insertSql =
            "INSERT INTO TEKDIC(TEKCODE,CREC,KANA,FNUM,TEXT,SCODE,ROW,COL,KAR_KCODE,KAR_HCODE,KAR_BCODE,KAR_TAXCODE,"
            "KAS_KCODE,KAS_HCODE,KAS_BCODE,KAS_TAXCODE,WAITFLG,TAXOLD,TAXNUM,MOVEMENT,HAIBUN,RTIME)\n"
            "VALUES(0,:CREC,:KANA,0,:TEXT,:SCODE,0,0,:KAR_KCODE,:KAR_HCODE,:KAR_BCODE,:KAR_TAXCODE,"
            ":KAS_KCODE,:KAS_HCODE,:KAS_BCODE,:KAS_TAXCODE,:WAITFLG,:TAXOLD,:TAXNUM,:MOVEMENT,:HAIBUN,:RTIME)";
    // "ROW" is a reserved word of the engine: the column is quoted in the statement sent.
    {
        // The pattern with both commas must stay in each INSERT text, or replace throws; 5 is its
        // length.
        auto at = insertSql.find(",ROW,");
        insertSql.replace(at, 5, ",\"ROW\",");
    }
    db::Statement insert(tr, insertSql);

    TMojiBunkatu split;
    std::string lastTitleFacility;
    bool firstTitle = true;
    int position = 1;
    for (const auto& l : Lines) {
        if (startsWith(l, "//")) continue;
        split.Execute(l);
        const std::string code = trimmed(split.GetItem(0));
        auto field = [&](int i) { return UnescapeText(split.GetItem(i), true); };
        if (code == titleCode) {
            // For all facilities, Facility follows each line. For a single one the chosen facility
            // stays and the code in the line is ignored, so entries exported from another facility
            // land in the chosen one.
            if (AllFacilities) Facility = field(2);
            if (Facility.empty()) Facility = " ";
            // The position comes from the order of the lines, not from field 3. It restarts when
            // the facility changes, so the titles of a facility must stand together.
            if (firstTitle || Facility != lastTitleFacility) position = 1;
            firstTitle = false;
            lastTitleFacility = Facility;
            setTitle.setString("TEXT", field(4)).setString("SCODE", Facility).setInt("SORTCODE", position);
            setTitle.execute();
            findTitle.setString("SCODE", Facility).setInt("SORTCODE", position);
            findTitle.execute();
            std::int32_t crec = findTitle.fetch() ? findTitle.field("CREC").asInt() : 0;
            findTitle.close();
            // Title 5 of facility A in the file, placed on the row with CREC 12, is kept as
            // 5-A=12. Without a row at that position the value is 0.
            TitleMap.push_back(trimmed(split.GetItem(1)) + "-" + Facility + "=" + std::to_string(crec));
            ++position;
        } else if (code == (supplier ? "301" : "201") || code == (supplier ? "302" : "202")) {
            if (AllFacilities) Facility = field(2);
            if (Facility.empty()) Facility = " ";
            std::int32_t crec = intDef(titleMapValue(trimmed(split.GetItem(1)) + "-" + Facility), 0);
            // Zero means that no earlier title line matches or that its title got no row, so the
            // entry is skipped. Titles must therefore come before their entries.
            if (crec < 1) continue;
            // Must run after Facility is set and before ResolveAccount, which searches the table
            // loaded here.
            LoadAccountTable();
            std::string k = field(6), h = field(7), b = field(8);
            ResolveAccount(code, k, h, b);
            std::string rk = field(10), rh = field(11), rb = field(12);
            ResolveAccount(code, rk, rh, rb);
            insert.clearParams();
            insert.setInt("CREC", crec).setString("KANA", field(3)).setString("TEXT", field(4));
            if (supplier) insert.setString("TEKTEXT", field(5));
            insert.setString("SCODE", Facility);
            setCode(insert, "KAR_KCODE", k);
            setCode(insert, "KAR_HCODE", h);
            setCode(insert, "KAR_BCODE", b);
            // An empty or non-numeric tax code is stored as 910, here and for the KAS side.
            insert.setInt("KAR_TAXCODE", intDef(field(9), 910));
            setCode(insert, "KAS_KCODE", rk);
            setCode(insert, "KAS_HCODE", rh);
            setCode(insert, "KAS_BCODE", rb);
            insert.setInt("KAS_TAXCODE", intDef(field(13), 910));
            insert.setInt("WAITFLG", intDef(field(14), 0));
            insert.setInt("TAXOLD", intDef(field(15), 0));
            insert.setInt("TAXNUM", intDef(field(16), 0));
            insert.setInt("MOVEMENT", intDef(field(17), 0));
            if (!supplier) insert.setInt("HAIBUN", intDef(field(18), 0));
            std::string rtime = field(19);
            // An empty time is stored as NULL, and one that cannot be parsed is replaced by the
            // current time.
            if (rtime.empty())
                insert.setNull("RTIME");
            else
                insert.setDate("RTIME", StrToDateTime(rtime).value_or(Date::now()));
            insert.execute();
        }
    }
}

void TJisyoLoader::LoadAccountTable() {
    // Consecutive entries of one facility share the loaded table, so the queries run again when
    // the facility changes.
    if (Facility == m_cachedFacility) return;
    m_cachedFacility = Facility;
    AccountTable.clear();
    db::Transaction& tr = Transaction();
    db::Statement count(tr, "SELECT COUNT(KCODE) AS RECCNT FROM KAMOKU_VIEW\nWHERE SCODE=:SCODE");
    count.setString("SCODE", Facility);
    count.execute();
    int n = count.fetch() ? count.field("RECCNT").asInt() : 0;
    count.close();
    // A facility without accounts leaves the table empty, and ResolveAccount then clears the codes
    // of its entries.
    if (n <= 0) return;
    AccountTable.reserve(static_cast<std::size_t>(n));
    // The sort order matters: ResolveAccount stops at the first code greater than the wanted one.
    db::Statement rows(tr, std::string("SELECT KCODE,USERCODE,HCODE,BCODE FROM KAMOKU_VIEW\nWHERE SCODE=:SCODE\n") +
                               (FileVersion == "1.1" ? "ORDER BY USERCODE,HCODE,BCODE" : "ORDER BY KCODE,HCODE,BCODE"));
    rows.setString("SCODE", Facility);
    rows.execute();
    while (rows.fetch()) {
        TKamokuCodeRec r;
        r.KCODE = rows.field("KCODE").asString();
        r.USERCODE = rows.field("USERCODE").asString();
        r.HCODE = rows.field("HCODE").asString();
        r.BCODE = rows.field("BCODE").asString();
        AccountTable.push_back(std::move(r));
    }
}

void TJisyoLoader::ResolveAccount(const std::string& code, std::string& account, std::string& sub,
                                  std::string& dept) const {
    // Without an account the sub and department codes have nothing to belong to, so they are
    // cleared as well.
    if (account.empty()) {
        account.clear();
        sub.clear();
        dept.clear();
        return;
    }
    const bool byKcode = code == "201" || code == "301";
    // The file's code is compared throughout; the match's KCODE is what is stored.
    const std::string wanted = account;
    bool matched = false, subFound = false, deptFound = false;
    std::string kcode;
    for (const auto& row : AccountTable) {
        const std::string& cmp = byKcode ? row.KCODE : row.USERCODE;
        // Holds as long as the rows ascend by the compared column. An account can span several
        // rows, so the scan goes on through equal codes.
        if (cmp > wanted) break;
        if (cmp != wanted) continue;
        matched = true;
        kcode = row.KCODE;
        // Sub and department are looked up independently: with rows (10, A) and (20, B) under one
        // account, sub 10 with department B keeps both.
        if (row.HCODE == sub) subFound = true;
        if (row.BCODE == dept) deptFound = true;
    }
    if (!matched) {
        account.clear();
        sub.clear();
        dept.clear();
        return;
    }
    account = kcode;
    // An unknown sub or department code is dropped by itself, and the account is still stored.
    if (!subFound) sub.clear();
    if (!deptFound) dept.clear();
}
