#pragma once
// :NAME parameters as the system writes its SQL. Firebird itself only knows "?" markers, so the
// text is rewritten with one "?" per occurrence and the names are kept in order; a name may occur
// more than once. Text inside string literals, quoted identifiers and comments is left alone.
#include <string>
#include <string_view>
#include <vector>

namespace db {

struct ParsedSql {
    std::string sql;                 // the text with every :NAME replaced by "?"
    std::vector<std::string> names;  // upper-cased name of each "?", in order (repeats kept)
};

// A name is a letter or "_" followed by letters, digits, "_" and "$", or a double-quoted name
// (:"Name", kept as written). Throws db::Error for a ":" followed by a quote that never closes.
ParsedSql parseNamedParams(std::string_view sql);

}  // namespace db
