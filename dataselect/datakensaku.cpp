/*
 * Keeps the operator's search conditions for the data lists in the KENSAKUJYOKEN table and tests
 * list rows against them. SelectRecord fills a record from the row of its OPCODE and LISTTYPE,
 * PassesConditions judges one list row at a time by such a record, and the two update methods
 * write it back. Set ListType before InitRecord or SelectRecord, because both copy it into the
 * record, where it is part of the key for later updates. The sort column is a grid column number
 * in memory and a different number in the table, translated on reading and writing.
 */
#include "dataselect/datakensaku.h"

#include "core/accrecord.h"
#include "core/datamodule.h"
#include "core/dberror.h"
#include "core/lcmaptext.h"
#include "core/lockretry.h"
#include "core/textroutines.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "platform/text.h"

#include <cstdio>

// Must stay the inverse of StoredSortOfGridColumn: stored 6 gives column 1, and column 1 is stored
// as 6 again. A change to one switch needs the same change in the other, or a saved sort comes
// back on another column.
std::int32_t GridColumnOfStoredSort(std::int32_t stored) {
    switch (stored) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    case 5: return 7;
    case 6: return 1;
    default: return 0;
    }
}

std::int32_t StoredSortOfGridColumn(std::int32_t column) {
    switch (column) {
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 1: return 6;
    default: return 0;
    }
}

std::vector<TDataKindChoice> DataKindChoices(bool optionBlind) {
    std::vector<TDataKindChoice> c{{"選択なし", 0, 0}, {"法人", 1, 1}, {"個人(一般)", 2, 1}, {"個人(不動産)", 2, 2}};
    if (!optionBlind) {
        c.push_back({"医療法人", 3, 1});
        c.push_back({"個人(クリニック)", 2, 3});
    }
    c.push_back({"個人(農業)", 2, 4});
    return c;
}

// The result is a position in the list passed in, so it is valid only for that list: the pair (2,
// 4) is entry 6 of the full list but entry 4 of the one built with optionBlind. The loop starts at
// 1 because entry 0 also serves as the answer for no match.
int IndexOfDataKind(const std::vector<TDataKindChoice>& choices, std::int32_t dataType, std::int32_t codeType) {
    for (std::size_t i = 1; i < choices.size(); ++i) {
        const TDataKindChoice& k = choices[i];
        if (dataType == 1 || dataType == 3) {
            if (k.dataType == dataType) return static_cast<int>(i);
        } else if (dataType == 2 && k.dataType == 2 && k.codeType == codeType) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

namespace {

std::string widthFolded(const std::string& s) { return UpperFullWidthLetters(LCMapText(LCMAP_FULLWIDTH, s)); }

// The whole text has to be a number: "12a", an empty text and a value too large for int all give
// 0.
int toInt(const std::string& s) {
    try {
        std::size_t used = 0;
        int v = std::stoi(s, &used);
        return used == s.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

bool PassesConditions(const TDataKensakuRec& c, const TDataListRec& row) {
    if (c.DATATYPE > 0) {
        // CODETYPE counts only beside a positive DATATYPE. With 2 and 1 the row must also yield
        // "21"; with CODETYPE 0 the DATATYPE alone decides.
        if (c.CODETYPE != 0) {
            if (std::to_string(c.DATATYPE) + std::to_string(c.CODETYPE) !=
                std::to_string(row.DATATYPE) + std::to_string(row.CODETYPE))
                return false;
        } else if (row.DATATYPE != c.DATATYPE) {
            return false;
        }
    } else if (c.DATATYPE == -13 && row.DATATYPE != 1 && row.DATATYPE != 3) {
        return false;
    }
    if (!c.DATANAME.empty() && widthFolded(row.ENTTEXT).find(widthFolded(c.DATANAME)) == std::string::npos) return false;
    if (c.TANTO != 0 && row.TANTOU != c.TANTO) return false;
    if (!c.DATAVER.empty()) {
        // Splits at the first dot: "5.10" gives 5 and 10, "5" gives 5 and 0.
        const auto dot = c.DATAVER.find('.');
        const int major = toInt(c.DATAVER.substr(0, dot));
        const int minor = dot == std::string::npos ? 0 : toInt(c.DATAVER.substr(dot + 1));
        switch (c.VERMODE) {
        case 1:
            if (row.VER_MAJOR != major) return false;
            break;
        case 2:
            // For 5.2 the rows 5.2, 5.10 and 6.0 pass and 5.1 fails; the minor number matters only
            // when the majors are equal.
            if (!(row.VER_MAJOR > major || (row.VER_MAJOR == major && row.VER_MINOR1 >= minor))) return false;
            break;
        default: {
            char buf[32];
            // This mode compares text, so the condition must be written exactly as the row's
            // numbers print, such as "5.0" for 5 and 0.
            std::snprintf(buf, sizeof buf, "%d.%d", row.VER_MAJOR, row.VER_MINOR1);
            if (c.DATAVER != buf) return false;
        }
        }
    }
    const std::string code = TrimZenSpace(c.DATACODE);
    if (!code.empty()) {
        // The length is in bytes, and FixLeftStr gets the same count, so both sides of the prefix
        // comparison are measured alike.
        const int n = static_cast<int>(text::byteLength(code));
        if (text::asciiUpper(code) != text::asciiUpper(FixLeftStr(row.DATACODE, n))) return false;
    }
    return true;
}

// ---------------------------------------------------------------- KENSAKUJYOKEN

TDataKensakuStore::TDataKensakuStore() = default;
// Defined here because the header only forward-declares db::Transaction, and unique_ptr needs the
// complete type to delete it.
TDataKensakuStore::~TDataKensakuStore() = default;

// Created on first use and then reused by every operation of this store, so DM must exist by the
// first call. The store keeps ownership.
db::Transaction& TDataKensakuStore::transaction() {
    if (!m_transaction) m_transaction = std::make_unique<db::Transaction>(DM->IBDatabaseDEF);
    return *m_transaction;
}

void TDataKensakuStore::InitRecord(TDataKensakuRec& rec) const {
    rec = TDataKensakuRec{};
    rec.OPCODE = SystemDef.OpKey;
    rec.LISTTYPE = ListType;
}

namespace {

// Shared by the INSERT and the full UPDATE, so a new stored condition needs its parameter here and
// in both statements. Texts are cut to size before they are bound.
void bindConditions(db::Statement& q, const TDataKensakuRec& rec) {
    q.setInt("OPCODE", rec.OPCODE).setInt("LISTTYPE", rec.LISTTYPE);
    q.setInt("JYOKENUSE", rec.JYOKENUSE).setInt("DATATYPE", rec.DATATYPE).setInt("CODETYPE", rec.CODETYPE);
    q.setString("DATACODE", text::cutToBytes(rec.DATACODE, 10));
    q.setString("DATANAME", CutToNameColumn(rec.DATANAME));
    q.setInt("TANTO", rec.TANTO);
    q.setString("DATAVER", text::cutToBytes(rec.DATAVER, 10));
    q.setString("SEIHINNAME", CutToNameColumn(rec.SEIHINNAME));
    q.setInt("SORTCOL", StoredSortOfGridColumn(rec.SORTCOL)).setInt("SORTTYPE", rec.SORTTYPE);
}

template <class Body>
bool inTransaction(db::Transaction& tr, const char* source, const char* message, Body body) {
    // Must be read before the retry helper runs. Only a call that found the transaction inactive
    // shows a message; inside a transaction already active, a failure is told by the false result
    // alone. As the body may run more than once, it has to be repeatable, which is why the callers
    // build their Statement inside it.
    const bool started = !tr.isActive();
    try {
        // Copies of the same operator keep the same condition rows: a conflict is tried again.
        lockretry::run(tr, body);
        return true;
    } catch (const db::Error& e) {
        if (started) HandleDbError(e, source, message);
    } catch (const std::exception& e) {
        if (started) ShowDetailMsg(message, e.what(), ui::MsgKind::Error);
    }
    return false;
}

}  // namespace

bool TDataKensakuStore::SelectRecord(TDataKensakuRec& rec) {
    InitRecord(rec);
    db::Transaction& tr = transaction();
    return inTransaction(tr, "TDataListKensakuBox.SelectRecord", "検索条件レコードの参照に失敗しました。", [&] {
        db::Statement q(tr,
                        "SELECT JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,SORTCOL,SORTTYPE "
                        "FROM KENSAKUJYOKEN WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)");
        q.setInt("OPCODE", rec.OPCODE).setInt("LISTTYPE", rec.LISTTYPE);
        q.execute();
        if (q.fetch()) {
            rec.JYOKENUSE = q.field("JYOKENUSE").asInt();
            rec.DATATYPE = q.field("DATATYPE").asInt();
            rec.CODETYPE = q.field("CODETYPE").asInt();
            rec.DATACODE = q.field("DATACODE").asString();
            rec.DATANAME = q.field("DATANAME").asString();
            rec.TANTO = q.field("TANTO").asInt();
            rec.DATAVER = q.field("DATAVER").asString();
            rec.SEIHINNAME = q.field("SEIHINNAME").asString();
            rec.SORTCOL = GridColumnOfStoredSort(q.field("SORTCOL").asInt());
            rec.SORTTYPE = q.field("SORTTYPE").asInt();
            q.close();
            return;
        }
        // No row yet: rec still holds the values of InitRecord, so the caller gets the same
        // conditions that are inserted here.
        q.setSql("INSERT INTO KENSAKUJYOKEN(OPCODE,LISTTYPE,JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,"
                 "SEIHINNAME,SORTCOL,SORTTYPE) VALUES(:OPCODE,:LISTTYPE,:JYOKENUSE,:DATATYPE,:CODETYPE,:DATACODE,:DATANAME,"
                 ":TANTO,:DATAVER,:SEIHINNAME,:SORTCOL,:SORTTYPE)");
        bindConditions(q, rec);
        q.execute();
    });
}

int TDataKensakuStore::UpdateRecord(const TDataKensakuRec& rec) {
    db::Transaction& tr = transaction();
    // The key comes from rec, not from ListType. Success means that the statement ran without an
    // error; if no row has that key, nothing changes and the result is still 1. SelectRecord
    // creates the row beforehand.
    return inTransaction(tr, "TDataListKensakuBox.UpdateRecord", "検索条件レコードの更新に失敗しました。", [&] {
        db::Statement q(tr,
                        "UPDATE KENSAKUJYOKEN SET JYOKENUSE=:JYOKENUSE,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,"
                        "DATACODE=:DATACODE,DATANAME=:DATANAME,TANTO=:TANTO,DATAVER=:DATAVER,SEIHINNAME=:SEIHINNAME,"
                        "SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)");
        bindConditions(q, rec);
        q.execute();
    }) ? 1 : 0;
}

// Writes just the two sort columns, so other conditions changed in rec but not saved stay out of
// the table.
int TDataKensakuStore::UpdateRecordSortField(const TDataKensakuRec& rec) {
    db::Transaction& tr = transaction();
    return inTransaction(tr, "TDataListKensakuBox.UpdateRecordSortField", "検索条件レコードの更新に失敗しました。", [&] {
        db::Statement q(tr, "UPDATE KENSAKUJYOKEN SET SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE "
                            "WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)");
        q.setInt("SORTCOL", StoredSortOfGridColumn(rec.SORTCOL)).setInt("SORTTYPE", rec.SORTTYPE);
        q.setInt("OPCODE", rec.OPCODE).setInt("LISTTYPE", rec.LISTTYPE);
        q.execute();
    }) ? 1 : 0;
}
