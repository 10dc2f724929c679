/*
 * Runs SQL on a Firebird connection, from named parameters to typed results. The text is parsed
 * into markers and names, prepared on first need, and executed with an input message built from
 * the stored values; fetching fills a single row buffer, which Field decodes only when asked. Impl
 * owns the engine's objects and shares the transaction state, and through it the connection, whose
 * generation counters show when a prepared statement or a cursor is stale. Text is UTF-8 towards
 * the caller and CP932 towards the engine, raw bytes excepted. New SQL discards the parameter
 * values, so they are set after it.
 */
#include "db/statement.h"

#include "db/convert.h"
#include "db/sqlparams.h"
#include "db/state.h"
#include "platform/text.h"

#include <cstring>
#include <ibase.h>
#include <variant>

namespace db {

namespace {

// Wrapped, so that text still to be converted stays apart from Bytes, which go out unchanged.
struct TextValue { std::string utf8; };
// A type of its own, so that a Boolean is not taken for one of the number alternatives.
struct BoolValue { bool v; };
using Value = std::variant<std::monostate, std::int64_t, Currency, double, TextValue, Bytes, Date, BoolValue>;

// One output column as prepare describes it. The length is in bytes; both offsets are positions in
// outBuf and hold only for the outMeta they were read from.
struct Column {
    std::string name;
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The longest VARCHAR in bytes: 32767 less the 2 bytes of its length prefix.
constexpr std::size_t kMaxVarchar = 32765;

// This test and the next expect a type whose nullable bit has been cleared, as prepare and
// buildInput do.
bool isTextType(unsigned t) { return t == SQL_TEXT || t == SQL_VARYING; }
bool isIntType(unsigned t) { return t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64; }

std::string upper(std::string_view s) { return text::asciiUpper(s); }

// Turns a conversion failure into db::Error and names the text at fault, so that callers meet one
// kind of error.
std::string toWire(std::string_view utf8, const std::string& what) {
    try {
        return text::toCp932(utf8);
    } catch (const text::ConversionError& e) {
        throw Error(what + ": text cannot be written in CP932 (" + e.what() + ")");
    }
}

void releaseQuietly(Firebird::IReferenceCounted* p) {
    if (p) p->release();
}

}  // namespace

// The shared tr keeps the transaction and connection state alive as long as the statement; the
// destructor needs both to decide how to give up stmt.
struct Statement::Impl {
    std::shared_ptr<detail::TransactionState> tr;
    std::string sql;
    bool paramCheck = true;

    // Parameters: distinct names with their values, and for each "?" the index of its name.
    bool parsed = false;
    std::string wireSql;
    std::vector<std::string> names;
    // One value for each distinct name, in the order of names; monostate stands for NULL.
    std::vector<Value> values;
    std::vector<std::size_t> positions;

    Firebird::IStatement* stmt = nullptr;
    // The connection's generation when stmt was prepared; a different one now means that stmt
    // belongs to a connection that is gone.
    std::uint64_t attachmentGeneration = 0;
    unsigned type = 0;
    bool hasCursor = false;  // SELECT, selectable procedures, EXECUTE BLOCK with SUSPEND
    Firebird::IMessageMetadata* inMeta = nullptr;
    Firebird::IMessageMetadata* outMeta = nullptr;
    std::vector<Column> columns;
    // Room for one row, overwritten by the next one; row tells whether the content may be read.
    std::vector<unsigned char> outBuf;

    Firebird::IResultSet* cursor = nullptr;
    std::uint64_t cursorTransaction = 0;
    bool row = false;
    std::uint64_t affected = 0;

    ~Impl() {
        closeCursor();
        unprepare();
    }

    detail::AttachmentState& att() const { return *tr->attachment; }

    // Works once for each text, until setSql clears parsed. It resets the values to NULL, which
    // does no harm to values already set: the setters come here first through paramIndex, and a
    // later execute finds the work done.
    void parse() {
        if (parsed) return;
        names.clear();
        positions.clear();
        std::string text = sql;
        // With paramCheck off the text goes out as it stands and yields no names, so prepare then
        // accepts it only if it has no markers.
        if (paramCheck) {
            ParsedSql p = parseNamedParams(sql);
            text = std::move(p.sql);
            // For "A = :X OR B = :Y OR C = :X" names becomes X, Y and positions becomes 0, 1, 0,
            // so one set value serves both places.
            for (auto& n : p.names) {
                std::size_t i = 0;
                while (i < names.size() && names[i] != n) ++i;
                if (i == names.size()) names.push_back(n);
                positions.push_back(i);
            }
        }
        values.assign(names.size(), std::monostate{});
        wireSql = toWire(text, "SQL text");
        // Set last: if the conversion throws, the next call parses again.
        parsed = true;
    }

    // Finds a name in any letter case, with or without its leading colon. The stored name is
    // upper-cased as well, because a quoted one was kept as written.
    std::size_t paramIndex(std::string_view name) {
        parse();
        std::string n = upper(name);
        if (!n.empty() && n[0] == ':') n.erase(0, 1);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (upper(names[i]) == n) return i;
        throw Error("parameter not found: " + std::string(name));
    }

    void closeCursor() {
        if (cursor) {
            // The destructor comes through here too, so a failure is not reported. A successful
            // close gives up the object itself; only after a failed one is the reference released
            // by hand.
            detail::QuietStatus st;
            cursor->close(&st);
            if (st.failed()) cursor->release();
            cursor = nullptr;
        }
        row = false;
    }

    // Drops what prepare made but keeps the parsed text and the values, so that the statement can
    // be prepared again on a new connection. The cursor goes first, as it was opened from stmt.
    void unprepare() {
        closeCursor();
        releaseQuietly(inMeta);
        releaseQuietly(outMeta);
        inMeta = outMeta = nullptr;
        if (stmt) {
            detail::QuietStatus st;
            // Freeing reaches the engine and so needs the very connection that prepared the
            // statement. After a close or a reconnect, or when freeing fails, just the local
            // object is released; after a successful free it must not be released again.
            if (att().handle && attachmentGeneration == att().generation) stmt->free(&st);
            if (!att().handle || attachmentGeneration != att().generation || st.failed()) stmt->release();
            stmt = nullptr;
        }
        columns.clear();
        outBuf.clear();
    }

    void requireActive() const {
        if (!tr->handle) throw Error("transaction is not active");
    }

    void prepare() {
        parse();
        att().requireConnected();
        // A repeated execute reuses the prepared statement. After a reconnect the generations
        // differ and everything below is done afresh.
        if (stmt && attachmentGeneration == att().generation) return;
        requireActive();  // Firebird prepares within a transaction
        unprepare();
        detail::Status st;
        stmt = att().handle->prepare(&st, tr->handle, static_cast<unsigned>(wireSql.size()), wireSql.c_str(),
                                     static_cast<unsigned>(att().options.dialect()),
                                     Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        attachmentGeneration = att().generation;
        type = stmt->getType(&st);
        hasCursor = stmt->getFlags(&st) & Firebird::IStatement::FLAG_HAS_CURSOR;
        inMeta = stmt->getInputMetadata(&st);
        outMeta = stmt->getOutputMetadata(&st);
        unsigned inCount = inMeta->getCount(&st);
        // A bare "?" next to named parameters makes the counts differ: "A = ? AND B = :X" has 2
        // markers but 1 name. buildInput would have no value for the extra marker.
        if (inCount != positions.size()) {
            std::string msg = "statement has " + std::to_string(inCount) + " parameter markers but " +
                              std::to_string(positions.size()) + " named parameters: " + sql;
            // Without this the early return above would take the rejected statement as ready on
            // the next call.
            unprepare();
            throw Error(msg);
        }
        unsigned n = outMeta->getCount(&st);
        columns.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            Column& c = columns[i];
            const char* alias = outMeta->getAlias(&st, i);
            // A column without an alias goes by its field name; with neither, its name is empty.
            if (!alias || !*alias) alias = outMeta->getField(&st, i);
            c.name = text::fromCp932Lossy(alias ? alias : "");  // names come in the connection's charset
            // The lowest bit only marks the type as nullable; without it the type can be compared
            // with the SQL_ constants.
            c.type = outMeta->getType(&st, i) & ~1u;
            c.subType = outMeta->getSubType(&st, i);
            c.scale = outMeta->getScale(&st, i);
            c.length = outMeta->getLength(&st, i);
            c.charset = outMeta->getCharSet(&st, i);
            c.offset = outMeta->getOffset(&st, i);
            c.nullOffset = outMeta->getNullOffset(&st, i);
        }
        outBuf.assign(n ? outMeta->getMessageLength(&st) : 0, 0);
    }

    // Stores the bytes as a new BLOB in the current transaction and returns the id that goes into
    // the message. Empty input still makes a BLOB of length 0, which is not the same as NULL.
    ISC_QUAD writeBlob(const std::string& bytes) {
        detail::Status st;
        ISC_QUAD id{};
        Firebird::IBlob* blob = att().handle->createBlob(&st, tr->handle, &id, 0, nullptr);
        try {
            std::size_t pos = 0;
            while (pos < bytes.size()) {
                // A segment's length has to fit in 16 bits, so longer data is cut: 70000 bytes go
                // as 32768, 32768 and 4464.
                unsigned n = static_cast<unsigned>(std::min<std::size_t>(32768, bytes.size() - pos));
                blob->putSegment(&st, n, bytes.data() + pos);
                pos += n;
            }
            blob->close(&st);
        } catch (...) {
            detail::QuietStatus qs;
            // Discards the half-written BLOB. As with close, the object is released by hand only
            // if the call fails.
            blob->cancel(&qs);
            if (qs.failed()) blob->release();
            throw;
        }
        return id;
    }

    // The row holds just the BLOB's id; the content is read here, when a field is asked for it. A
    // transaction that ended after the fetch therefore makes the read fail although the row is
    // still in the buffer.
    std::string readBlob(ISC_QUAD id) const {
        if (!tr->handle) throw Error("cannot read a BLOB after its transaction ended");
        detail::Status st;
        Firebird::IBlob* blob = att().handle->openBlob(&st, tr->handle, &id, 0, nullptr);
        std::string out;
        try {
            char buf[32768];
            for (;;) {
                unsigned got = 0;
                // A segment larger than the buffer arrives in several pieces with a status of its
                // own. Every piece is appended alike, and only the end of the data stops the loop.
                int r = blob->getSegment(&st, sizeof buf, buf, &got);
                if (r == Firebird::IStatus::RESULT_NO_DATA) break;
                out.append(buf, got);
            }
            blob->close(&st);
        } catch (...) {
            detail::QuietStatus qs;
            blob->close(&qs);
            if (qs.failed()) blob->release();
            throw;
        }
        return out;
    }

    // The input message: the described parameters, with each type replaced by the type of its
    // value so that the engine converts (and refuses) as it does for SQL literals.
    struct Input {
        Firebird::IMessageMetadata* meta = nullptr;
        std::vector<unsigned char> buf;
        // Releases the metadata when execute is left, by an exception too.
        ~Input() { releaseQuietly(meta); }
    };

    // Works in three passes: encode each value and choose its type, let the builder lay out a
    // message of these types, then copy the bytes to the offsets of that layout. inMeta is not
    // changed, so the next execute starts from the engine's description again. Without markers
    // in.meta stays null.
    void buildInput(Input& in) {
        detail::Status st;
        std::size_t n = positions.size();
        if (n == 0) return;
        struct Encoded {
            unsigned type;
            int subType;
            int scale;
            unsigned length;
            unsigned charset;
            bool null = false;
            std::string bytes;  // the value as laid out in the message
        };
        std::vector<Encoded> enc(n);
        for (std::size_t p = 0; p < n; ++p) {
            unsigned p32 = static_cast<unsigned>(p);
            const std::string& pname = names[positions[p]];
            // A name used twice is encoded once for each marker, since the two places may be
            // described with different types.
            const Value& v = values[positions[p]];
            unsigned t = inMeta->getType(&st, p32) & ~1u;
            Encoded& e = enc[p];
            e.type = t;
            // Starts from the engine's description; the helpers below overwrite what the value
            // decides, while a BLOB keeps it whole.
            e.subType = inMeta->getSubType(&st, p32);
            e.scale = inMeta->getScale(&st, p32);
            e.length = inMeta->getLength(&st, p32);
            e.charset = inMeta->getCharSet(&st, p32);
            std::string what = "parameter " + pname;
            // The scale is a power of ten: 123400 with scale -4 means 12.34.
            auto asInt64 = [&](std::int64_t x, int scale) {
                e.type = SQL_INT64;
                e.subType = 0;
                e.scale = scale;
                e.length = 8;
                e.bytes.assign(reinterpret_cast<const char*>(&x), 8);
            };
            auto asVarying = [&](const std::string& bytes, unsigned charset) {
                if (bytes.size() > kMaxVarchar) throw Error(what + ": text longer than " + std::to_string(kMaxVarchar) + " bytes");
                e.type = SQL_VARYING;
                e.subType = 0;
                e.scale = 0;
                // The length leaves out the 2-byte prefix. It is at least 1, so an empty string is
                // described as one byte wide and carries a stored length of 0.
                e.length = static_cast<unsigned>(std::max<std::size_t>(bytes.size(), 1));
                e.charset = charset;
                std::uint16_t len = static_cast<std::uint16_t>(bytes.size());
                e.bytes.assign(reinterpret_cast<const char*>(&len), 2);
                e.bytes += bytes;
            };
            auto asBlob = [&](const std::string& bytes) {
                ISC_QUAD id = writeBlob(bytes);
                e.bytes.assign(reinterpret_cast<const char*>(&id), sizeof id);
            };
            // In the message a BLOB is an id, not content, so values other than text, bytes and
            // NULL are refused here with the parameter's name.
            auto noBlob = [&](const char* kind) {
                if (t == SQL_BLOB) throw Error(what + ": a " + std::string(kind) + " cannot be written into a BLOB");
            };
            if (std::holds_alternative<std::monostate>(v)) {
                e.null = true;
                // SQL_NULL is the type of the marker in "? IS NULL": it carries a null flag and no
                // data.
                if (t == SQL_NULL) e.length = 0;
            } else if (auto i = std::get_if<std::int64_t>(&v)) {
                noBlob("number");
                asInt64(*i, 0);
            } else if (auto c = std::get_if<Currency>(&v)) {
                noBlob("number");
                // Guards integer-backed columns with fewer than 4 decimals, where the engine would
                // round. For scale -2, 12.34 (raw 123400) becomes 1234 and passes, while 12.345
                // (raw 123450) cannot be expressed and is refused.
                if (isIntType(t) && e.scale > -4 && !convert::rescale(c->raw(), -4, e.scale))
                    throw Error(what + ": " + c->toString() + " has more decimals than the column keeps");
                asInt64(c->raw(), -4);
            } else if (auto d = std::get_if<double>(&v)) {
                noBlob("number");
                e.type = SQL_DOUBLE;
                e.subType = 0;
                e.scale = 0;
                e.length = 8;
                e.bytes.assign(reinterpret_cast<const char*>(d), 8);
            } else if (auto s = std::get_if<TextValue>(&v)) {
                if (t == SQL_BLOB) {
                    // Only subtype 1 is text. Other subtypes, and text in OCTETS, take the
                    // string's bytes without conversion.
                    bool raw = e.subType != 1 || e.charset == detail::csOctets;
                    asBlob(raw ? s->utf8 : toWire(s->utf8, what));
                } else if (isTextType(t) && e.charset == detail::csOctets) {
                    asVarying(s->utf8, detail::csOctets);
                } else {
                    // Declared in the connection's character set rather than the column's, because
                    // that is how the bytes are encoded; converting to the column's set is left to
                    // the engine.
                    asVarying(toWire(s->utf8, what), att().charsetId);
                }
            } else if (auto b = std::get_if<Bytes>(&v)) {
                // Bytes are not converted. A text column receives them under its own character
                // set, as if already encoded in it; other types see them as OCTETS.
                if (t == SQL_BLOB)
                    asBlob(b->data);
                else
                    asVarying(b->data, isTextType(t) ? e.charset : detail::csOctets);
            } else if (auto dt = std::get_if<Date>(&v)) {
                noBlob("date");
                e.subType = 0;
                e.scale = 0;
                // A DATE column takes the day alone and a TIME column the time alone; for other
                // types both go as a timestamp, which the engine converts or refuses.
                if (t == SQL_TYPE_DATE) {
                    ISC_DATE x = convert::toIscDate(*dt);
                    e.length = sizeof x;
                    e.bytes.assign(reinterpret_cast<const char*>(&x), sizeof x);
                } else if (t == SQL_TYPE_TIME) {
                    ISC_TIME x = convert::toIscTime(*dt);
                    e.length = sizeof x;
                    e.bytes.assign(reinterpret_cast<const char*>(&x), sizeof x);
                } else {
                    e.type = SQL_TIMESTAMP;
                    ISC_TIMESTAMP x{convert::toIscDate(*dt), convert::toIscTime(*dt)};
                    e.length = sizeof x;
                    e.bytes.assign(reinterpret_cast<const char*>(&x), sizeof x);
                }
            } else if (auto bo = std::get_if<BoolValue>(&v)) {
                noBlob("Boolean");
                // A column of another type receives the number 1 or 0 instead.
                if (t == SQL_BOOLEAN) {
                    e.length = 1;
                    e.bytes.assign(1, bo->v ? 1 : 0);
                } else {
                    asInt64(bo->v ? 1 : 0, 0);
                }
            }
        }
        Firebird::IMetadataBuilder* builder = inMeta->getBuilder(&st);
        try {
            for (std::size_t p = 0; p < n; ++p) {
                unsigned p32 = static_cast<unsigned>(p);
                const Encoded& e = enc[p];
                // Marks each parameter as nullable, since the null flag written below has a
                // meaning only for a nullable type.
                builder->setType(&st, p32, e.type | 1u);
                builder->setSubType(&st, p32, e.subType);
                builder->setLength(&st, p32, e.length);
                builder->setScale(&st, p32, e.scale);
                builder->setCharSet(&st, p32, e.charset);
            }
            in.meta = builder->getMetadata(&st);
        } catch (...) {
            // The builder is a bare reference without an owner, so the failing path has to release
            // it as well.
            builder->release();
            throw;
        }
        builder->release();
        // The size and the offsets are known only now that all the types are fixed. The buffer
        // starts zeroed, so gaps between values and the data of a NULL are zero.
        in.buf.assign(in.meta->getMessageLength(&st), 0);
        for (std::size_t p = 0; p < n; ++p) {
            unsigned p32 = static_cast<unsigned>(p);
            const Encoded& e = enc[p];
            short nullFlag = e.null ? -1 : 0;
            std::memcpy(in.buf.data() + in.meta->getNullOffset(&st, p32), &nullFlag, sizeof nullFlag);
            if (!e.null) std::memcpy(in.buf.data() + in.meta->getOffset(&st, p32), e.bytes.data(), e.bytes.size());
        }
    }

    void execute() {
        // Checked here as well, because prepare returns before its own check when the statement is
        // already prepared.
        requireActive();
        closeCursor();
        // Has to come before buildInput, which reads inMeta and positions.
        prepare();
        Input in;
        buildInput(in);
        detail::Status st;
        void* inBuf = in.meta ? in.buf.data() : nullptr;
        // Cleared before the call, so that a failed run does not leave the count of the run
        // before.
        affected = 0;
        detail::RunningCall running(att().handle);
        if (hasCursor) {
            cursor = stmt->openCursor(&st, tr->handle, in.meta, inBuf, outMeta, 0);
            cursorTransaction = tr->generation;
        } else {
            // A statement without a cursor can still return one row, as INSERT with RETURNING
            // does. It lands in outBuf at once and is read without fetch; a fetch would drop it
            // and return false.
            bool hasOutput = !columns.empty();
            stmt->execute(&st, tr->handle, in.meta, inBuf, hasOutput ? outMeta : nullptr,
                          hasOutput ? outBuf.data() : nullptr);
            row = hasOutput;
            // Other kinds of statement leave the count at 0.
            if (type == isc_info_sql_stmt_insert || type == isc_info_sql_stmt_update ||
                type == isc_info_sql_stmt_delete || type == isc_info_sql_stmt_exec_procedure)
                affected = stmt->getAffectedRecords(&st);
        }
    }

    bool fetch() {
        // Cleared first, so that neither an error nor the end of the data leaves the previous row
        // readable.
        row = false;
        if (!cursor) return false;
        // The handle alone is not enough: a transaction that was ended and started again has one
        // too. A cursor opened in generation 3 is refused once the transaction is in generation 4.
        if (!tr->handle || tr->generation != cursorTransaction) {
            closeCursor();
            throw Error("the cursor was closed when its transaction ended");
        }
        detail::Status st;
        detail::RunningCall running(att().handle);
        int r = cursor->fetchNext(&st, outBuf.data());
        if (r == Firebird::IStatus::RESULT_OK) {
            row = true;
            return true;
        }
        // The cursor is closed as soon as the rows run out, and further calls return false without
        // asking the engine.
        closeCursor();
        return false;
    }

    const Column& column(std::size_t i) const {
        if (i >= columns.size()) throw Error("column index out of range: " + std::to_string(i));
        return columns[i];
    }

    // The pointer leads into outBuf, so it is good only until the next fetch, execute or prepare.
    const unsigned char* data(std::size_t i) const {
        if (!row) throw Error("no current row");
        return outBuf.data() + column(i).offset;
    }

    bool isNull(std::size_t i) const {
        // The index is tested before the row, so a wrong index is reported as such even without a
        // row.
        const Column& c = column(i);
        if (!row) throw Error("no current row");
        short flag;
        std::memcpy(&flag, outBuf.data() + c.nullOffset, sizeof flag);
        return flag != 0;
    }

    // Raw bytes of a text or BLOB column as they crossed the connection.
    std::string rawBytes(std::size_t i) const {
        const Column& c = column(i);
        const unsigned char* p = data(i);
        // CHAR has a fixed width and no length prefix, so its padding blanks come along.
        if (c.type == SQL_TEXT) return std::string(reinterpret_cast<const char*>(p), c.length);
        if (c.type == SQL_VARYING) {
            std::uint16_t len;
            std::memcpy(&len, p, 2);
            return std::string(reinterpret_cast<const char*>(p + 2), len);
        }
        if (c.type == SQL_BLOB) {
            ISC_QUAD id;
            std::memcpy(&id, p, sizeof id);
            return readBlob(id);
        }
        throw Error("column " + c.name + " holds no text or BLOB");
    }

    // Such columns are handed out byte for byte: OCTETS has no characters to decode, and a BLOB is
    // text only with subtype 1.
    bool isRawText(const Column& c) const {
        if (c.charset == detail::csOctets) return true;
        return c.type == SQL_BLOB && c.subType != 1;
    }

    std::string decoded(std::size_t i) const {
        const Column& c = column(i);
        std::string raw = rawBytes(i);
        if (isRawText(c)) return raw;
        std::string utf8;
        try {
            utf8 = text::fromCp932(raw);
        } catch (const text::ConversionError& e) {
            throw Error("column " + c.name + ": bytes that are not CP932 (" + e.what() + ")");
        }
        if (c.type == SQL_TEXT) {
            // The engine pads CHAR(n) to n times the widest character of the connection's
            // character set; the value itself is n characters.
            std::size_t n = c.length / maxBytesPerChar(c.charset);
            // For a CHAR(5) in SJIS the length is 10 and n is 5: "ab" arrives with 8 blanks as 10
            // characters, and 5 blanks are removed. The loop stops at the first character that is
            // no blank, so content is not cut.
            std::size_t chars = text::charLength(utf8);
            while (chars > n && !utf8.empty() && utf8.back() == ' ') {
                utf8.pop_back();
                --chars;
            }
        }
        return utf8;
    }

    // Goes by Firebird's character set ids. One that is not listed counts as 1 byte, which makes n
    // the whole length, so decoded removes nothing.
    static unsigned maxBytesPerChar(unsigned charset) {
        switch (charset) {
        case 3: return 3;           // UNICODE_FSS
        case 4: return 4;           // UTF8
        case 5: case 6: return 2;   // SJIS_0208, EUCJ_0208
        default: return 1;
        }
    }

    // Copies instead of casting the pointer, which keeps the read valid whatever the alignment of
    // the bytes.
    template <class T>
    T read(const unsigned char* p) const {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    // Integer types with their scale.
    std::int64_t intValue(std::size_t i) const {
        const Column& c = column(i);
        const unsigned char* p = data(i);
        switch (c.type) {
        case SQL_SHORT: return read<std::int16_t>(p);
        case SQL_LONG: return read<std::int32_t>(p);
        case SQL_INT64: return read<std::int64_t>(p);
        case SQL_BOOLEAN: return *p ? 1 : 0;
        }
        // The accessors test the type before they call, so this only covers a type without an
        // integer form.
        return 0;
    }

    // Whatever is not SQL_FLOAT is read as an 8-byte double, so the caller has to make sure of the
    // type.
    double floatValue(std::size_t i) const {
        const Column& c = column(i);
        const unsigned char* p = data(i);
        return c.type == SQL_FLOAT ? static_cast<double>(read<float>(p)) : read<double>(p);
    }

    // Declared as not returning, which lets the accessors end with it and need no return value
    // there.
    [[noreturn]] void refuse(std::size_t i, const std::string& what) const {
        throw Error("column " + column(i).name + ": " + what);
    }
};

// ---- Statement ----

Statement::Statement(Transaction& tr, std::string_view sql) : m(std::make_unique<Impl>()) {
    m->tr = tr.state();
    // The state is shared, not the Transaction object; one that was moved from has no state to
    // share.
    if (!m->tr) throw Error("transaction object was moved from");
    m->sql = std::string(sql);
}

Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

// Closes an open cursor and forgets all values. The new text is not parsed here, so an error in it
// shows at the first use.
void Statement::setSql(std::string_view sql) {
    m->unprepare();
    m->sql = std::string(sql);
    m->parsed = false;
    m->names.clear();
    m->values.clear();
    m->positions.clear();
}

const std::string& Statement::sql() const { return m->sql; }

void Statement::setParamCheck(bool on) {
    if (on == m->paramCheck) return;
    // The switch changes how the text is parsed, so the text is set anew and the values are lost.
    // The copy keeps it apart from the member being overwritten.
    std::string sql = m->sql;
    setSql(sql);
    m->paramCheck = on;
}

Statement& Statement::setNull(std::string_view name) {
    // paramIndex may parse and resize values first, but the element is picked only after it has
    // returned. An unknown name throws; the other setters work alike.
    m->values[m->paramIndex(name)] = std::monostate{};
    return *this;
}
Statement& Statement::setInt64(std::string_view name, std::int64_t v) {
    m->values[m->paramIndex(name)] = v;
    return *this;
}
Statement& Statement::setCurrency(std::string_view name, Currency v) {
    m->values[m->paramIndex(name)] = v;
    return *this;
}
Statement& Statement::setDouble(std::string_view name, double v) {
    m->values[m->paramIndex(name)] = v;
    return *this;
}
Statement& Statement::setString(std::string_view name, std::string_view utf8) {
    m->values[m->paramIndex(name)] = TextValue{std::string(utf8)};
    return *this;
}
Statement& Statement::setDate(std::string_view name, Date v) {
    m->values[m->paramIndex(name)] = v;
    return *this;
}
Statement& Statement::setBytes(std::string_view name, std::string_view raw) {
    m->values[m->paramIndex(name)] = Bytes{std::string(raw)};
    return *this;
}
Statement& Statement::setBool(std::string_view name, bool v) {
    m->values[m->paramIndex(name)] = BoolValue{v};
    return *this;
}

// Any db::Error means no, including one that parsing throws for the text itself.
bool Statement::hasParam(std::string_view name) const {
    try {
        m->paramIndex(name);
        return true;
    } catch (const Error&) {
        return false;
    }
}

std::vector<std::string> Statement::paramNames() const {
    m->parse();
    return m->names;
}

void Statement::clearParams() {
    // Parsing first makes sure that names has its final size.
    m->parse();
    m->values.assign(m->names.size(), std::monostate{});
}

void Statement::execute() { m->execute(); }
bool Statement::fetch() { return m->fetch(); }
bool Statement::hasRow() const { return m->row; }
void Statement::close() { m->closeCursor(); }
std::uint64_t Statement::rowsAffected() const { return m->affected; }
void Statement::prepare() { m->prepare(); }

std::size_t Statement::columnCount() const {
    // Columns can be asked for before execute, but preparing then needs an open connection and an
    // active transaction.
    m->prepare();
    return m->columns.size();
}

const std::string& Statement::columnName(std::size_t index) const {
    m->prepare();
    return m->column(index).name;
}

// Ignores letter case and returns the first match when several columns share a name.
std::optional<std::size_t> Statement::findColumn(std::string_view name) const {
    m->prepare();
    for (std::size_t i = 0; i < m->columns.size(); ++i)
        if (text::equalsNoCase(m->columns[i].name, name)) return i;
    return std::nullopt;
}

Field Statement::field(std::string_view name) const {
    auto i = findColumn(name);
    if (!i) throw Error("column not found: " + std::string(name));
    return Field(this, *i);
}

Field Statement::field(std::size_t index) const {
    // Called only for its range check. Unlike the lookup by name it does not prepare, so before
    // that every index is out of range.
    m->column(index);
    // The field keeps the statement and the index, not the value: after another fetch it reads the
    // new row.
    return Field(this, index);
}

// ---- Field ----

const std::string& Field::name() const { return m_statement->m->column(m_index).name; }
bool Field::isNull() const { return m_statement->m->isNull(m_index); }

// NULL reads as 0; optInt64 tells the two apart. A fraction is refused, not rounded.
std::int64_t Field::asInt64() const {
    const auto& s = *m_statement->m;
    if (s.isNull(m_index)) return 0;
    const Column& c = s.column(m_index);
    if (isIntType(c.type) || c.type == SQL_BOOLEAN) {
        // A NUMERIC with scale -2 stores 12.00 as 1200, which gives 12; 1250 has no whole form and
        // is refused as 12.50.
        auto v = convert::rescale(s.intValue(m_index), c.scale, 0);
        if (!v) s.refuse(m_index, convert::decimalText(s.intValue(m_index), c.scale) + " is not a whole number");
        return *v;
    }
    if (c.type == SQL_FLOAT || c.type == SQL_DOUBLE || c.type == SQL_D_FLOAT) {
        auto v = convert::doubleToInt64(s.floatValue(m_index));
        if (!v) s.refuse(m_index, "the value is not a whole number");
        return *v;
    }
    if (isTextType(c.type)) {
        auto v = convert::parseInt64(s.decoded(m_index));
        if (!v) s.refuse(m_index, "the text is not a whole number");
        return *v;
    }
    s.refuse(m_index, "the value cannot be read as a number");
}

std::int32_t Field::asInt() const {
    std::int64_t v = asInt64();
    // Refuses a value outside 32 bits, which the cast below would otherwise change without a sign.
    if (v < INT32_MIN || v > INT32_MAX) m_statement->m->refuse(m_index, std::to_string(v) + " exceeds the range of an integer");
    return static_cast<std::int32_t>(v);
}

Currency Field::asCurrency() const {
    const auto& s = *m_statement->m;
    if (s.isNull(m_index)) return Currency();
    const Column& c = s.column(m_index);
    if (isIntType(c.type)) {
        // Currency counts ten-thousandths: 1234 with scale -2 is 12.34 and becomes raw 123400. A
        // fifth decimal that is not zero has no exact form and is refused.
        auto v = convert::rescale(s.intValue(m_index), c.scale, -4);
        if (!v) s.refuse(m_index, convert::decimalText(s.intValue(m_index), c.scale) + " does not fit a currency value exactly");
        return Currency::fromRaw(*v);
    }
    if (c.type == SQL_FLOAT || c.type == SQL_DOUBLE || c.type == SQL_D_FLOAT) {
        auto v = convert::doubleToRaw4(s.floatValue(m_index));
        if (!v) s.refuse(m_index, "the value exceeds the range of a currency value");
        return Currency::fromRaw(*v);
    }
    if (isTextType(c.type)) {
        auto v = Currency::parse(s.decoded(m_index));
        if (!v) s.refuse(m_index, "the text is not an amount");
        return *v;
    }
    s.refuse(m_index, "the value cannot be read as an amount");
}

double Field::asDouble() const {
    const auto& s = *m_statement->m;
    if (s.isNull(m_index)) return 0.0;
    const Column& c = s.column(m_index);
    if (isIntType(c.type) || c.type == SQL_BOOLEAN) {
        double v = static_cast<double>(s.intValue(m_index));
        // The scale is applied step by step: 1234 with scale -2 is divided by 10 twice and gives
        // 12.34. A positive scale multiplies instead.
        for (int k = c.scale; k < 0; ++k) v /= 10.0;
        for (int k = 0; k < c.scale; ++k) v *= 10.0;
        return v;
    }
    if (c.type == SQL_FLOAT || c.type == SQL_DOUBLE || c.type == SQL_D_FLOAT) return s.floatValue(m_index);
    if (isTextType(c.type)) {
        std::string t = text::trim(s.decoded(m_index));
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        // Text with anything left behind the number is refused. Empty text needs its own test,
        // because there strtod stops at the end without having read a number.
        if (t.empty() || end != t.c_str() + t.size()) s.refuse(m_index, "the text is not a number");
        return v;
    }
    s.refuse(m_index, "the value cannot be read as a number");
}

std::string Field::asString() const {
    const auto& s = *m_statement->m;
    if (s.isNull(m_index)) return {};
    const Column& c = s.column(m_index);
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: return s.decoded(m_index);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return convert::decimalText(s.intValue(m_index), c.scale);
    case SQL_BOOLEAN: return s.intValue(m_index) ? "True" : "False";
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        char buf[64];
        // Fifteen digits are what a double holds reliably, so 0.1 prints as 0.1 and not with its
        // binary remainder.
        std::snprintf(buf, sizeof buf, "%.15g", s.floatValue(m_index));
        return buf;
    }
    case SQL_TYPE_DATE: return asDate().toString();
    case SQL_TIMESTAMP: return asDate().toDateTimeString();
    case SQL_TYPE_TIME: {
        Date d = asDate();
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.hour(), d.minute(), d.second());
        return buf;
    }
    }
    s.refuse(m_index, "the value cannot be read as text");
}

// Also removes trailing control characters such as line breaks. The comparison is unsigned, since
// bytes of multi-byte UTF-8 characters would be negative as char and be cut off.
std::string Field::asStringTrimmed() const {
    std::string v = asString();
    std::size_t end = v.size();
    while (end > 0 && static_cast<unsigned char>(v[end - 1]) <= ' ') --end;
    v.resize(end);
    return v;
}

Date Field::asDate() const {
    const auto& s = *m_statement->m;
    // NULL gives a default Date, which only optDate tells from a stored one.
    if (s.isNull(m_index)) return Date();
    const Column& c = s.column(m_index);
    const unsigned char* p = s.data(m_index);
    switch (c.type) {
    case SQL_TYPE_DATE: return convert::fromIsc(s.read<ISC_DATE>(p), 0);
    case SQL_TIMESTAMP: {
        auto ts = s.read<ISC_TIMESTAMP>(p);
        return convert::fromIsc(ts.timestamp_date, ts.timestamp_time);
    }
    // ISC_TIME counts ten-thousandths of a second, and dividing by 10 gives milliseconds: noon is
    // 432000000 and becomes 43200000, on day 0.
    case SQL_TYPE_TIME: return Date::fromSerial(0, static_cast<std::int32_t>(s.read<ISC_TIME>(p) / 10));
    }
    s.refuse(m_index, "the value is not a date");
}

// No decoding and no trimming: a CHAR keeps its padding, and text stays in the connection's
// encoding.
std::string Field::asBytes() const {
    const auto& s = *m_statement->m;
    if (s.isNull(m_index)) return {};
    return s.rawBytes(m_index);
}

// Follows the rules of asInt64: NULL is false, and 0.50 in a NUMERIC column is refused rather than
// taken as true.
bool Field::asBool() const { return asInt64() != 0; }

// These variants return nullopt for NULL, where the plain accessors give 0, an empty string or a
// default value; conversion errors still throw.
std::optional<std::int32_t> Field::optInt() const { return isNull() ? std::nullopt : std::optional(asInt()); }
std::optional<std::int64_t> Field::optInt64() const { return isNull() ? std::nullopt : std::optional(asInt64()); }
std::optional<Currency> Field::optCurrency() const { return isNull() ? std::nullopt : std::optional(asCurrency()); }
std::optional<double> Field::optDouble() const { return isNull() ? std::nullopt : std::optional(asDouble()); }
std::optional<std::string> Field::optString() const { return isNull() ? std::nullopt : std::optional(asString()); }
std::optional<Date> Field::optDate() const { return isNull() ? std::nullopt : std::optional(asDate()); }
std::optional<std::string> Field::optBytes() const { return isNull() ? std::nullopt : std::optional(asBytes()); }

}  // namespace db
