#pragma once
// One SQL statement on a transaction: :NAME parameters bound by name, execution, rows read by
// column name (case-insensitive) or position. Text crosses the connection as CP932 and is UTF-8
// here; amounts are Currency, dates Date.
//
//   db::Statement q(tr, "SELECT KNAME, ZAN FROM KAMOKU WHERE KCODE = :KCODE");
//   q.setString("KCODE", code);
//   q.execute();
//   while (q.fetch()) use(q.field("KNAME").asString(), q.field("ZAN").asCurrency());
//
// Reading NULL: the as...() getters give 0, empty text or day 0 (what the system's code expects
// of its components); the opt...() getters give std::nullopt; isNull() tells.
// CHAR(n) columns come back padded with blanks to n characters, as the system's components return
// them (the system trims where it compares codes); asStringTrimmed() drops trailing blanks.
// VARCHAR values come back as stored (a code ' ' stays one blank).
#include "db/error.h"
#include "platform/currency.h"
#include "platform/date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class Transaction;
class Statement;

// Raw bytes for a binary BLOB or an OCTETS column (no character conversion).
struct Bytes {
    std::string data;
};

// A column of the current row. Valid while its statement stays on that row.
class Field {
public:
    const std::string& name() const;
    bool isNull() const;

    // Exact conversions; a value that does not fit the target (a fraction into an integer, more
    // than four decimals into Currency, a number beyond the range) throws db::Error.
    std::int32_t asInt() const;
    std::int64_t asInt64() const;
    Currency asCurrency() const;  // NUMERIC/DECIMAL of any scale, integers; DOUBLE rounded to 1/10000
    double asDouble() const;
    std::string asString() const;         // CHAR padded; numbers and dates as text
    std::string asStringTrimmed() const;  // asString() without trailing blanks
    Date asDate() const;                  // DATE, TIMESTAMP, TIME (day 0 with the time of day)
    std::string asBytes() const;          // raw bytes of text, OCTETS and BLOB columns
    bool asBool() const;                  // BOOLEAN, or a number other than 0

    std::optional<std::int32_t> optInt() const;
    std::optional<std::int64_t> optInt64() const;
    std::optional<Currency> optCurrency() const;
    std::optional<double> optDouble() const;
    std::optional<std::string> optString() const;
    std::optional<Date> optDate() const;
    std::optional<std::string> optBytes() const;

private:
    friend class Statement;
    Field(const Statement* s, std::size_t i) : m_statement(s), m_index(i) {}
    const Statement* m_statement;
    std::size_t m_index;
};

class Statement {
public:
    // The statement works on tr's attachment. sql may be set later with setSql().
    explicit Statement(Transaction& tr, std::string_view sql = {});
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Replaces the text; parameter values are cleared and the statement is prepared again.
    void setSql(std::string_view sql);
    const std::string& sql() const;
    // With parameter check off the text is sent as it stands (DDL whose PSQL body holds ":var").
    void setParamCheck(bool on);

    // Parameters, by name without the colon, case-insensitive; a value applies to every
    // occurrence of the name. An unknown name throws db::Error. Unset parameters are NULL.
    // Text is converted to CP932 (a character CP932 lacks throws db::Error), except for OCTETS
    // columns and binary BLOBs, which take the bytes as they are.
    Statement& setNull(std::string_view name);
    Statement& setInt(std::string_view name, std::int32_t v) { return setInt64(name, v); }
    Statement& setInt64(std::string_view name, std::int64_t v);
    // Into a column with fewer than four decimals only when no decimal is lost.
    Statement& setCurrency(std::string_view name, Currency v);
    Statement& setDouble(std::string_view name, double v);
    Statement& setString(std::string_view name, std::string_view utf8);
    // Written as stored: Date() is day 0 (1899-12-30), not NULL; use setNull for "no date".
    Statement& setDate(std::string_view name, Date v);
    Statement& setBytes(std::string_view name, std::string_view raw);
    Statement& setBool(std::string_view name, bool v);
    bool hasParam(std::string_view name) const;
    // Distinct parameter names in order of first occurrence.
    std::vector<std::string> paramNames() const;
    void clearParams();

    // Prepares when needed (also after the attachment reconnected) and executes with the current
    // parameters. A SELECT (also of a selectable procedure) opens its cursor: fetch() the rows.
    // EXECUTE PROCEDURE and INSERT ... RETURNING make their single output row current at once.
    void execute();
    // Next row of the cursor; false at its end (the cursor is then closed).
    bool fetch();
    // True while a row is current.
    bool hasRow() const;
    // Closes an open cursor (also done by execute() and setSql()).
    void close();
    // Rows inserted, updated or deleted by the last execute().
    std::uint64_t rowsAffected() const;
    // Prepares now (execute() does it when needed). Firebird prepares within a transaction, so
    // this and the column descriptions below need the transaction active the first time.
    void prepare();

    std::size_t columnCount() const;
    const std::string& columnName(std::size_t index) const;
    std::optional<std::size_t> findColumn(std::string_view name) const;
    // Throws db::Error for an unknown name or position.
    Field field(std::string_view name) const;
    Field field(std::size_t index) const;
    bool isNull(std::string_view name) const { return field(name).isNull(); }
    bool isNull(std::size_t index) const { return field(index).isNull(); }

    struct Impl;

private:
    friend class Field;
    std::unique_ptr<Impl> m;
};

}  // namespace db
