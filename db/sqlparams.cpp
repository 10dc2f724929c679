/*
 * Rewrites SQL with named parameters in one pass from left to right. Each branch of the loop
 * recognises one kind of text at the current index, copies or replaces it and moves the index
 * behind it, so a colon inside a literal or comment is never met as a parameter start.
 */
#include "db/sqlparams.h"

#include "db/error.h"

#include <cctype>

namespace db {

namespace {
// The cast matters: isalpha and its kin are undefined for a negative char, which bytes of
// non-ASCII text can be.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Copies a quoted section (string literal or quoted identifier) starting at i; a doubled quote
// stays inside. Returns the index after the closing quote (or the end for an unclosed one, which
// Firebird reports itself).
std::size_t copyQuoted(std::string_view s, std::size_t i, std::string& out) {
    char q = s[i];
    out += s[i++];
    while (i < s.size()) {
        out += s[i];
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                out += s[i + 1];
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}
}  // namespace

ParsedSql parseNamedParams(std::string_view s) {
    ParsedSql r;
    r.sql.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\'' || c == '"') {
            i = copyQuoted(s, i, r.sql);
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            // The line break stays out of the copy and is taken by the next round as plain text.
            std::size_t end = s.find('\n', i);
            if (end == std::string_view::npos) end = s.size();
            r.sql.append(s.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            std::size_t end = s.find("*/", i + 2);
            end = end == std::string_view::npos ? s.size() : end + 2;
            r.sql.append(s.substr(i, end - i));
            i = end;
        } else if (c == ':' && i + 1 < s.size() && isNameStart(s[i + 1])) {
            // For "ID = :id1," the name ends at the comma: ID1 is stored and "?" written.
            std::size_t j = i + 1;
            while (j < s.size() && isNameChar(s[j])) ++j;
            std::string name(s.substr(i + 1, j - i - 1));
            for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            r.names.push_back(std::move(name));
            r.sql += '?';
            i = j;
        } else if (c == ':' && i + 1 < s.size() && s[i + 1] == '"') {
            std::size_t end = s.find('"', i + 2);
            if (end == std::string_view::npos) throw Error("unclosed parameter name in SQL: " + std::string(s.substr(i)));
            r.names.emplace_back(s.substr(i + 2, end - i - 2));
            r.sql += '?';
            i = end + 1;
        } else {
            r.sql += c;
            ++i;
        }
    }
    return r;
}

}  // namespace db
