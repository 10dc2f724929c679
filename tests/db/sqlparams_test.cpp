/*
 * Feeds SQL texts to db::parseNamedParams and compares both halves of its result: the text with a
 * ? in place of each parameter, and the names in the order of those marks, one entry per mark even
 * when a name repeats. Unquoted names come back in upper case, quoted ones as written.
 */
#include "db/error.h"
#include "db/sqlparams.h"

#include <gtest/gtest.h>

using db::parseNamedParams;

TEST(NamedParams, RewritesEveryOccurrenceAndKeepsOrder) {
    struct Case {
        const char* sql;
        const char* expected;
        std::vector<std::string> names;
    } cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b", "SELECT * FROM T WHERE A = ? AND B = ?", {"A", "B"}},
        {"WHERE (X=:KCODE) OR (Y=:KCODE)", "WHERE (X=?) OR (Y=?)", {"KCODE", "KCODE"}},
        {"VALUES (:P_1,:p$2)", "VALUES (?,?)", {"P_1", "P$2"}},
        // Text inside literals, quoted identifiers and comments is not a parameter.
        {"SELECT ':NOT' FROM T WHERE A=:A", "SELECT ':NOT' FROM T WHERE A=?", {"A"}},
        {"SELECT 'it''s :NOT' || :A FROM T", "SELECT 'it''s :NOT' || ? FROM T", {"A"}},
        {"SELECT \"COL:NOT\" FROM T WHERE B=:B", "SELECT \"COL:NOT\" FROM T WHERE B=?", {"B"}},
        {"SELECT 1 -- :NOT\nFROM T WHERE C=:C", "SELECT 1 -- :NOT\nFROM T WHERE C=?", {"C"}},
        {"SELECT /* :NOT */ 1 FROM T WHERE D=:D", "SELECT /* :NOT */ 1 FROM T WHERE D=?", {"D"}},
        // A colon not followed by a name stays (time literals in text, array slices).
        {"SELECT '12:30' FROM T WHERE E = : E", "SELECT '12:30' FROM T WHERE E = : E", {}},
        {"WHERE A=:\"MixedName\"", "WHERE A=?", {"MixedName"}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        auto r = parseNamedParams(c.sql);
        EXPECT_EQ(r.sql, c.expected) << c.sql;
        EXPECT_EQ(r.names, c.names) << c.sql;
    }
}

// Without a closing quote the end of the name is unknown, so the parser throws instead of leaving
// the colon in place as it does before a space.
TEST(NamedParams, UnclosedQuotedNameIsAnError) {
    EXPECT_THROW(parseNamedParams("WHERE A=:\"NAME"), db::Error);
}
