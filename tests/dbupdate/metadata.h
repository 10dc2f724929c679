/*
 * Turns the system tables of one database into text lines and reports how two such lists differ.
 * One read pass in a single transaction runs a query per kind of object, and each fetched row
 * becomes one self-contained line. Index descriptions are collected on the way, because the
 * constraint lines are built from them. The result is returned sorted, and the diff depends on
 * that order.
 */
#pragma once
// The metadata of a database as sorted text lines, for comparing two databases: tables and views
// with their columns, domains, indexes, constraints, procedures, functions, triggers, generators
// and exceptions. Names the engine makes up (RDB$..., INTEG_...) are left out; an unnamed index
// or constraint is described by its table and columns. Column positions are not compared.
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace dbupdatetest {

// Needs an attachment on which a transaction can be started. All queries share that transaction,
// which is committed once the last row has been copied into strings.
inline std::vector<std::string> metadataLines(db::Attachment& a) {
    std::vector<std::string> out;
    db::Transaction tr(a);
    tr.start();
    // Runs one query and hands the statement to the callback once per fetched row; the callback
    // reads columns by their position from 0. Where the SQL is built from a temporary string, that
    // string lives until the whole call ends, so its c_str() stays valid during the fetch loop.
    auto each = [&](const char* sql, auto&& row) {
        db::Statement s(tr, sql);
        s.execute();
        while (s.fetch()) row(s);
        s.close();
    };
    // Null becomes a visible marker, so it compares as different from an empty string. Trimming
    // removes the padding of fixed-width name columns, which would otherwise break the map lookups
    // and prefix tests.
    auto text = [](const db::Statement& s, std::size_t i) {
        auto f = s.field(i);
        if (f.isNull()) return std::string("<null>");
        return f.asStringTrimmed();
    };
    // Source texts without their empty lines: the update steps read external files line by line
    // and drop empty ones, so a body brought by a step has the template's text without them.
    auto blob = [](const db::Statement& s, std::size_t i) {
        auto f = s.field(i);
        if (f.isNull()) return std::string("<null>");
        const std::string raw = f.asBytes();
        std::string out;
        std::size_t start = 0;
        // The bound includes raw.size(), so a text ending in a newline yields one last empty
        // piece, which is dropped, and the loop then breaks. For example "A\r\n\r\n B" becomes
        // "A\n B\n".
        while (start <= raw.size()) {
            std::size_t end = raw.find('\n', start);
            std::string line = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // Removing the carriage return makes texts with CRLF and LF line ends compare equal.
            // Indentation is kept, so a change in it still shows up as a difference.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") != std::string::npos) out += line + "\n";
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    };
    auto made = [](const std::string& name) { return name.rfind("RDB$", 0) == 0 || name.rfind("INTEG_", 0) == 0; };
    // Joins seven type properties into one result column. In SQL a null operand makes the whole
    // concatenation null, hence the COALESCE on the optional ones. A field of type 8 and length 4
    // with the rest null gives "8,0,4,0,0,-1,0".
    const char* typeCols =
        "F.RDB$FIELD_TYPE || ',' || COALESCE(F.RDB$FIELD_SUB_TYPE, 0) || ',' || F.RDB$FIELD_LENGTH || ',' || "
        "COALESCE(F.RDB$FIELD_PRECISION, 0) || ',' || COALESCE(F.RDB$FIELD_SCALE, 0) || ',' || "
        "COALESCE(F.RDB$CHARACTER_SET_ID, -1) || ',' || COALESCE(F.RDB$CHARACTER_LENGTH, 0)";

    each("SELECT RDB$RELATION_NAME, COALESCE(RDB$RELATION_TYPE, 0), RDB$VIEW_SOURCE FROM RDB$RELATIONS "
         "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         [&](db::Statement& s) { out.push_back("relation " + text(s, 0) + " " + text(s, 1) + " " + blob(s, 2)); });
    // The joined type text counts as a single column at position 2, so the null flag is 3 and the
    // collation is 8. A null flag set on the column wins over that of its domain, while both
    // defaults are kept, separated by "|".
    each((std::string("SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, ") + typeCols +
          ", COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0), RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE, "
          "F.RDB$COMPUTED_SOURCE, RF.RDB$FIELD_SOURCE, COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) "
          "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
          "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0")
             .c_str(),
         [&](db::Statement& s) {
             // A generated domain name can differ between databases with equal columns, so it is
             // blanked; the type, default and computed source still describe the column.
             std::string domain = text(s, 7);
             out.push_back("column " + text(s, 0) + "." + text(s, 1) + " " + text(s, 2) + " null " + text(s, 3) +
                           " default " + blob(s, 4) + "|" + blob(s, 5) + " computed " + blob(s, 6) + " domain " +
                           (made(domain) ? "" : domain) + " collation " + text(s, 8));
         });
    each((std::string("SELECT F.RDB$FIELD_NAME, ") + typeCols +
          ", COALESCE(F.RDB$NULL_FLAG, 0), F.RDB$DEFAULT_SOURCE, F.RDB$VALIDATION_SOURCE FROM RDB$FIELDS F "
          "WHERE COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0 AND F.RDB$FIELD_NAME NOT STARTING WITH 'RDB$'")
             .c_str(),
         [&](db::Statement& s) {
             out.push_back("domain " + text(s, 0) + " " + text(s, 1) + " null " + text(s, 2) + " default " + blob(s, 3) +
                           " check " + blob(s, 4));
         });

    // Indexes by their columns; constraints by their index.
    std::map<std::string, std::string> segments;
    // The callback only appends, so the ORDER BY is what puts the columns in key order: an index
    // on A then B gives "A,B", distinct from "B,A".
    each("SELECT RDB$INDEX_NAME, RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS ORDER BY RDB$INDEX_NAME, RDB$FIELD_POSITION",
         [&](db::Statement& s) {
             auto& v = segments[text(s, 0)];
             v += (v.empty() ? "" : ",") + text(s, 1);
         });
    std::map<std::string, std::string> indexDesc;
    each("SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, COALESCE(I.RDB$UNIQUE_FLAG, 0), COALESCE(I.RDB$INDEX_TYPE, 0), "
         "COALESCE(I.RDB$INDEX_INACTIVE, 0), I.RDB$EXPRESSION_SOURCE, I.RDB$FOREIGN_KEY FROM RDB$INDICES I "
         "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0",
         [&](db::Statement& s) {
             const std::string name = text(s, 0);
             // An index on an expression has no segment rows, so its column list comes out empty
             // and the expression source tells it apart.
             std::string d = text(s, 1) + "(" + segments[name] + ") unique " + text(s, 2) + " type " + text(s, 3) +
                             " inactive " + text(s, 4) + " expr " + blob(s, 5);
             // Stored without the name, so constraints on generated indexes can be compared. This
             // query must therefore run before the constraint query.
             indexDesc[name] = d;
             out.push_back("index " + (made(name) ? std::string() : name) + " " + d);
         });
    // The left joins keep constraints that refer to no other table; their rules print as "<null>"
    // and their refs part is empty. NOT NULL is skipped because the column lines already carry the
    // null flag.
    each("SELECT RC.RDB$CONSTRAINT_NAME, RC.RDB$CONSTRAINT_TYPE, RC.RDB$RELATION_NAME, RC.RDB$INDEX_NAME, "
         "REF.RDB$UPDATE_RULE, REF.RDB$DELETE_RULE, RC2.RDB$INDEX_NAME FROM RDB$RELATION_CONSTRAINTS RC "
         "LEFT JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
         "LEFT JOIN RDB$RELATION_CONSTRAINTS RC2 ON RC2.RDB$CONSTRAINT_NAME = REF.RDB$CONST_NAME_UQ "
         "WHERE RC.RDB$CONSTRAINT_TYPE <> 'NOT NULL'",
         [&](db::Statement& s) {
             const std::string name = text(s, 0);
             out.push_back("constraint " + (made(name) ? std::string() : name) + " " + text(s, 1) + " " + text(s, 2) +
                           " on " + indexDesc[text(s, 3)] + " refs " + indexDesc[text(s, 6)] + " rules " + text(s, 4) +
                           "/" + text(s, 5));
         });

    each("SELECT P.RDB$PROCEDURE_NAME, COALESCE(P.RDB$PROCEDURE_TYPE, 0), P.RDB$PROCEDURE_SOURCE, "
         "P.RDB$ENTRYPOINT, P.RDB$ENGINE_NAME FROM RDB$PROCEDURES P WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0",
         [&](db::Statement& s) {
             out.push_back("procedure " + text(s, 0) + " " + text(s, 1) + " " + text(s, 3) + " " + text(s, 4) + "\n" +
                           blob(s, 2));
         });
    // Parameter type and number are both part of the line, so a reordered parameter list counts as
    // a difference.
    each((std::string("SELECT PP.RDB$PROCEDURE_NAME, PP.RDB$PARAMETER_TYPE, PP.RDB$PARAMETER_NUMBER, "
                      "PP.RDB$PARAMETER_NAME, ") +
          typeCols +
          " FROM RDB$PROCEDURE_PARAMETERS PP JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = PP.RDB$FIELD_SOURCE "
          "WHERE COALESCE(PP.RDB$SYSTEM_FLAG, 0) = 0")
             .c_str(),
         [&](db::Statement& s) {
             out.push_back("parameter " + text(s, 0) + " " + text(s, 1) + "/" + text(s, 2) + " " + text(s, 3) + " " +
                           text(s, 4));
         });
    each("SELECT RDB$FUNCTION_NAME, RDB$FUNCTION_SOURCE, RDB$ENTRYPOINT, RDB$ENGINE_NAME FROM RDB$FUNCTIONS "
         "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         [&](db::Statement& s) {
             out.push_back("function " + text(s, 0) + " " + text(s, 2) + " " + text(s, 3) + "\n" + blob(s, 1));
         });
    // The left join keeps arguments without a matching field row; their type part then reads
    // "<null>,<null>,0,-1".
    each("SELECT FA.RDB$FUNCTION_NAME, FA.RDB$ARGUMENT_POSITION, FA.RDB$ARGUMENT_NAME, F.RDB$FIELD_TYPE, "
         "F.RDB$FIELD_LENGTH, COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$CHARACTER_SET_ID, -1) "
         "FROM RDB$FUNCTION_ARGUMENTS FA LEFT JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = FA.RDB$FIELD_SOURCE "
         "WHERE COALESCE(FA.RDB$SYSTEM_FLAG, 0) = 0",
         [&](db::Statement& s) {
             out.push_back("argument " + text(s, 0) + " " + text(s, 1) + " " + text(s, 2) + " " + text(s, 3) + "," +
                           text(s, 4) + "," + text(s, 5) + "," + text(s, 6));
         });
    each("SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
         "COALESCE(RDB$TRIGGER_INACTIVE, 0), RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         [&](db::Statement& s) {
             out.push_back("trigger " + text(s, 0) + " " + text(s, 1) + " " + text(s, 2) + " " + text(s, 3) + " " +
                           text(s, 4) + "\n" + blob(s, 5));
         });
    // Only the generator's name is read, so differing current values do not count as a difference.
    each("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         [&](db::Statement& s) { out.push_back("generator " + text(s, 0)); });
    each("SELECT RDB$EXCEPTION_NAME, RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
         [&](db::Statement& s) { out.push_back("exception " + text(s, 0) + " " + text(s, 1)); });
    tr.commit();
    // Most queries have no ORDER BY, so row order is up to the engine; sorting removes that and
    // meets the precondition of set_difference.
    std::sort(out.begin(), out.end());
    return out;
}

// The lines of one list that the other lacks, marked "-" (only in a) and "+" (only in b).
inline std::string metadataDiff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Both lists must be sorted as metadataLines returns them. Repeated lines are counted: one
    // found twice in a and once in b is reported once. An empty result means the lists are equal.
    std::vector<std::string> onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
    std::string d;
    // The cut to 300 bytes shortens only the printed text; the comparison above has already used
    // whole lines.
    for (const auto& l : onlyA) d += "- " + l.substr(0, 300) + "\n";
    for (const auto& l : onlyB) d += "+ " + l.substr(0, 300) + "\n";
    return d;
}

}  // namespace dbupdatetest
