// The rows of a MySQL-style dump per table: the value tuples of its INSERT statements, read with
// the dump's quoting (texts in '...', backslash escapes), so that parentheses, commas and
// semicolons inside texts are not taken for structure.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace bench {

inline std::map<std::string, std::int64_t> dumpRowsPerTable(const std::string& sql) {
    std::map<std::string, std::int64_t> rows;
    std::string table;      // the table of the INSERT being read, "" outside one
    bool inValues = false;  // after its VALUES keyword
    int depth = 0;
    auto startsAt = [&](std::size_t i, const char* word) { return sql.compare(i, std::char_traits<char>::length(word), word) == 0; };
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'') {
            for (++i; i < sql.size() && sql[i] != '\''; ++i)
                if (sql[i] == '\\') ++i;
            continue;
        }
        if (table.empty()) {
            if ((i == 0 || sql[i - 1] == '\n') && startsAt(i, "INSERT INTO ")) {
                std::size_t b = i + 12, e = b;
                while (e < sql.size() && sql[e] != ' ' && sql[e] != '(' && sql[e] != '\n' && sql[e] != '\r') ++e;
                table = sql.substr(b, e - b);
                inValues = false;
                depth = 0;
                i = e - 1;
                rows.emplace(table, 0);
            }
            continue;
        }
        if (!inValues) {
            if (depth == 0 && startsAt(i, "VALUES")) inValues = true, i += 5;
            else if (c == '(') ++depth;
            else if (c == ')') --depth;
            continue;
        }
        if (c == '(') {
            if (depth++ == 0) ++rows[table];
        } else if (c == ')') {
            --depth;
        } else if (c == ';' && depth == 0) {
            table.clear();
        }
    }
    return rows;
}

}  // namespace bench
