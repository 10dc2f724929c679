/*
 * Runs db::Statement against a real Firebird database and checks that values survive the way from
 * parameter to column and back. The usual path is to write a row through named parameters inside
 * the fixture's open transaction, then select it again and read it by field. A statement is
 * constructed, given its parameters, executed, fetched and read, and may then take new values and
 * run again. Conversions that would lose characters, digits or range must throw db::Error rather
 * than alter the value.
 */
#include "db/statement.h"
#include "db/transaction.h"
#include "tests/support/testdatabase.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

using testsupport::TestDatabase;

namespace {

// The columns differ in character set and scale, which decide how a value is converted: AMT and
// AMT16 have the four decimals of Currency, AMT2 has fewer and RATE more. Only ID is NOT NULL, so
// a test may fill a single column.
const char* kSchema = R"(
CREATE TABLE T (
  ID INTEGER NOT NULL PRIMARY KEY,
  NAME VARCHAR(40) CHARACTER SET SJIS_0208,
  CODE CHAR(4) CHARACTER SET ASCII,
  JCODE CHAR(3) CHARACTER SET SJIS_0208,
  AMT NUMERIC(18,4),
  AMT16 NUMERIC(16,4),
  AMT2 NUMERIC(15,2),
  RATE NUMERIC(9,6),
  SMALL SMALLINT,
  BIG BIGINT,
  DBL DOUBLE PRECISION,
  D DATE,
  TS TIMESTAMP,
  TM TIME,
  MEMO BLOB SUB_TYPE 1 CHARACTER SET SJIS_0208,
  UMEMO BLOB SUB_TYPE 1 CHARACTER SET UTF8,
  BIN BLOB SUB_TYPE 0,
  RAW VARCHAR(8) CHARACTER SET OCTETS
);
)";

// Googletest builds a new fixture object for each test, so T starts out empty. Members are
// destroyed in reverse order of declaration: the transaction goes before its attachment, and that
// before the database. A test that commits or disconnects must call start again before running
// more SQL.
class StatementTest : public ::testing::Test {
protected:
    TestDatabase tdb{kSchema};
    db::Attachment att = tdb.attach();
    db::Transaction tr{att};
    void SetUp() override { tr.start(); }

    // Inserts a row with ID id and one column set by the caller.
    template <class F>
    void insert(int id, const char* column, F bind) {
        // A column name cannot be a parameter, so it is joined into the text. The value stays the
        // parameter V, which bind has to set, since an unset one is written as NULL.
        db::Statement s(tr, std::string("INSERT INTO T (ID, ") + column + ") VALUES (:ID, :V)");
        s.setInt("ID", id);
        bind(s);
        s.execute();
    }
    db::Statement row(int id, const char* columns = "*") {
        db::Statement s(tr, std::string("SELECT ") + columns + " FROM T WHERE ID = :ID");
        s.setInt("ID", id);
        s.execute();
        // The ASSERT macros do not compile in a function that returns a value. With EXPECT a
        // missing row fails the test, but the caller still goes on to read fields.
        EXPECT_TRUE(s.fetch());
        return s;
    }
};

}  // namespace

// The stored bytes are checked besides the text, because a wrong mapping applied in both
// directions would still give the same string back. For example, ～ must be stored as 81 60.
TEST_F(StatementTest, Cp932TextRoundTripsThroughSjisColumns) {
    // Characters that Shift_JIS proper refuses or maps elsewhere, NEC row 13 and half-width kana.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"～", "\x81\x60"}, {"－", "\x81\x7c"}, {"①", "\x87\x40"}, {"ｱｲｳｴｵﾞﾟ", "\xb1\xb2\xb3\xb4\xb5\xde\xdf"},
        {"株式会社　日本①～－ABC", ""},
    };
    int id = 1;
    for (const auto& [text, cp932] : cases) {
        insert(id, "NAME", [&](db::Statement& s) { s.setString("V", text); });
        // Casting to OCTETS hands over the bytes without character conversion. NAME holds 40
        // characters of at most two bytes each, hence the 80.
        db::Statement s = row(id, "NAME, CAST(NAME AS VARCHAR(80) CHARACTER SET OCTETS) AS BYTES");
        EXPECT_EQ(s.field("NAME").asString(), text);
        if (!cp932.empty()) {
            EXPECT_EQ(s.field("BYTES").asBytes(), cp932) << text;
        }
        // The same characters as a parameter of a comparison find the row.
        db::Statement f(tr, "SELECT ID FROM T WHERE NAME = :NAME");
        f.setString("NAME", text);
        f.execute();
        ASSERT_TRUE(f.fetch()) << text;
        EXPECT_EQ(f.field(0).asInt(), id);
        ++id;
    }
    // Text blobs convert the same way, also from a column stored in UTF8.
    insert(100, "MEMO", [](db::Statement& s) { s.setString("V", "摘要①～－ｶﾅ"); });
    db::Statement u(tr, "UPDATE T SET UMEMO = :V WHERE ID = 100");
    u.setString("V", "～－ｶﾅ");
    u.execute();
    db::Statement s = row(100, "MEMO, UMEMO");
    EXPECT_EQ(s.field("MEMO").asString(), "摘要①～－ｶﾅ");
    EXPECT_EQ(s.field("UMEMO").asString(), "～－ｶﾅ");
}

TEST_F(StatementTest, TextThatCp932CannotHoldIsRefusedBeforeAnythingIsWritten) {
    db::Statement s(tr, "INSERT INTO T (ID, NAME) VALUES (1, :V)");
    s.setString("V", "絵文字😀");
    try {
        s.execute();
        FAIL() << "no error";
    } catch (const db::Error& e) {
        // Code 0 tells that the error did not come from the engine: the text already failed the
        // conversion to the column's character set, so the message can name the parameter at
        // fault.
        EXPECT_EQ(e.gdsCode(), 0);
        EXPECT_NE(e.statusText().find("parameter V"), std::string::npos) << e.statusText();
    }
    db::Statement c(tr, "SELECT COUNT(*) FROM T");
    c.execute();
    ASSERT_TRUE(c.fetch());
    EXPECT_EQ(c.field(0).asInt(), 0);
}

// The first two values fill all 18 digits of NUMERIC(18,4), more than a double can hold exactly,
// so a detour through floating point would show up.
TEST_F(StatementTest, CurrencyIsExactAtTheLimitsOfTheColumns) {
    const char* values[] = {"99999999999999.9999", "-99999999999999.9999", "0.0001", "-0.0001", "-1234567.89", "0"};
    int id = 1;
    for (const char* v : values) {
        Currency c = *Currency::parse(v);
        insert(id, "AMT", [&](db::Statement& s) { s.setCurrency("V", c); });
        db::Statement s = row(id, "AMT, CAST(AMT AS VARCHAR(30)) AS TXT");
        EXPECT_EQ(s.field("AMT").asCurrency(), c) << v;
        EXPECT_EQ(s.field("TXT").asString(), Currency::parse(v)->toString()) << v;  // stored exactly
        ++id;
    }
    // NUMERIC(16,4) at its limit, and a sum of many small amounts stays exact.
    Currency max16 = *Currency::parse("999999999999.9999");
    insert(50, "AMT16", [&](db::Statement& s) { s.setCurrency("V", max16); });
    EXPECT_EQ(row(50, "AMT16").field(0).asCurrency(), max16);
    // One raw unit is 0.0001, so thirty rows must sum to exactly 0.0030. The IDs start at 100 to
    // keep the rows stored above out of the sum.
    for (int i = 0; i < 30; ++i) insert(100 + i, "AMT", [](db::Statement& s) { s.setCurrency("V", Currency::fromRaw(1)); });
    db::Statement sum(tr, "SELECT SUM(AMT) AS S FROM T WHERE ID >= 100");
    sum.execute();
    ASSERT_TRUE(sum.fetch());
    EXPECT_EQ(sum.field("S").asCurrency(), Currency::fromRaw(30));
}

TEST_F(StatementTest, OtherScalesConvertExactlyOrRefuse) {
    db::Statement ins(tr, "INSERT INTO T (ID, AMT2, RATE, SMALL, BIG, DBL) VALUES (:ID, :A2, :R, :S, :B, :D)");
    ins.setInt("ID", 1).setCurrency("A2", *Currency::parse("-12.5")).setString("R", "1.2345");
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot represent, so it comes
    // back unchanged only if BIGINT values do not pass through a double.
    ins.setInt("S", -32768).setInt64("B", 9007199254740993).setDouble("D", 0.125);
    ins.execute();
    ins.setInt("ID", 2).setString("R", "1.234567");
    ins.execute();

    db::Statement s = row(1);
    EXPECT_EQ(s.field("AMT2").asCurrency(), *Currency::parse("-12.5"));
    EXPECT_EQ(s.field("RATE").asCurrency(), *Currency::parse("1.2345"));
    EXPECT_EQ(s.field("SMALL").asInt(), -32768);
    EXPECT_EQ(s.field("SMALL").asCurrency(), Currency::fromUnits(-32768));
    EXPECT_EQ(s.field("BIG").asInt64(), 9007199254740993);
    EXPECT_THROW(s.field("BIG").asInt(), db::Error);  // beyond 32 bits
    EXPECT_THROW(s.field("BIG").asCurrency(), db::Error);  // beyond the range of Currency
    EXPECT_EQ(s.field("DBL").asDouble(), 0.125);
    EXPECT_EQ(s.field("DBL").asCurrency(), *Currency::parse("0.125"));
    EXPECT_EQ(s.field("AMT2").asString(), "-12.5");
    EXPECT_THROW(s.field("AMT2").asInt(), db::Error);  // a fraction is no integer

    db::Statement s2 = row(2, "RATE");
    EXPECT_THROW(s2.field("RATE").asCurrency(), db::Error);  // six decimals do not fit
    EXPECT_DOUBLE_EQ(s2.field("RATE").asDouble(), 1.234567);

    // Writing more decimals than the column keeps is refused rather than rounded.
    db::Statement bad(tr, "UPDATE T SET AMT2 = :V WHERE ID = 1");
    bad.setCurrency("V", *Currency::parse("1.2345"));
    EXPECT_THROW(bad.execute(), db::Error);
    bad.setCurrency("V", *Currency::parse("1.23"));
    bad.execute();
    EXPECT_EQ(row(1, "AMT2").field(0).asCurrency(), *Currency::parse("1.23"));
}

// The plain readers turn NULL into the zero value of their type, so they cannot tell a missing
// amount from 0. Code that needs the difference must use isNull or the opt readers, which give
// nullopt.
TEST_F(StatementTest, NullsReadAsZeroEmptyOrDayZeroAndOptionalsTell) {
    insert(1, "NAME", [](db::Statement& s) { s.setNull("V"); });
    db::Statement s = row(1);
    for (const char* c : {"NAME", "CODE", "AMT", "SMALL", "D", "TS", "MEMO", "BIN"}) EXPECT_TRUE(s.isNull(c)) << c;
    EXPECT_EQ(s.field("NAME").asString(), "");
    EXPECT_EQ(s.field("AMT").asCurrency(), Currency());
    EXPECT_EQ(s.field("SMALL").asInt(), 0);
    EXPECT_EQ(s.field("DBL").asDouble(), 0.0);
    EXPECT_TRUE(s.field("D").asDate().isNull());
    EXPECT_EQ(s.field("MEMO").asString(), "");
    EXPECT_EQ(s.field("NAME").optString(), std::nullopt);
    EXPECT_EQ(s.field("AMT").optCurrency(), std::nullopt);
    EXPECT_EQ(s.field("SMALL").optInt(), std::nullopt);
    EXPECT_EQ(s.field("D").optDate(), std::nullopt);
    EXPECT_FALSE(s.isNull("ID"));
    EXPECT_EQ(s.field("ID").optInt(), 1);

    // Empty text and zero are values, not NULL; an unset parameter is NULL.
    db::Statement ins(tr, "INSERT INTO T (ID, NAME, AMT, SMALL) VALUES (:ID, :NAME, :AMT, :SMALL)");
    ins.setInt("ID", 2).setString("NAME", "").setCurrency("AMT", Currency());
    ins.execute();
    db::Statement z = row(2);
    EXPECT_EQ(z.field("NAME").optString(), std::string());
    EXPECT_EQ(z.field("AMT").optCurrency(), Currency());
    EXPECT_TRUE(z.isNull("SMALL"));
}

// One Date with milliseconds goes into three column types, and each keeps its own part: D the day,
// TM the time of day, TS both.
TEST_F(StatementTest, DatesTimesAndDayZero) {
    Date ts = Date::fromYmdHms(2024, 3, 31, 23, 59, 58, 123);
    db::Statement ins(tr, "INSERT INTO T (ID, D, TS, TM) VALUES (:ID, :D, :TS, :TM)");
    ins.setInt("ID", 1).setDate("D", ts).setDate("TS", ts).setDate("TM", ts);
    ins.execute();
    // Day 0 is a stored date (1899-12-30), not NULL.
    ins.setInt("ID", 2).setDate("D", Date()).setDate("TS", Date()).setNull("TM");
    ins.execute();

    db::Statement s = row(1, "D, TS, TM, CAST(D AS VARCHAR(10)) AS DTXT");
    EXPECT_EQ(s.field("D").asDate(), ts.dateOnly());
    EXPECT_EQ(s.field("TS").asDate(), ts);
    // A TIME has no day, so it reads back on day 0. Here msecsOfDay is 86398123, from
    // 23:59:58.123.
    EXPECT_EQ(s.field("TM").asDate(), Date::fromSerial(0, ts.msecsOfDay()));
    EXPECT_EQ(s.field("DTXT").asString(), "2024-03-31");
    EXPECT_EQ(s.field("TS").asString(), "2024/03/31 23:59:58");

    db::Statement z = row(2, "D, CAST(D AS VARCHAR(10)) AS DTXT");
    EXPECT_FALSE(z.isNull("D"));
    EXPECT_EQ(z.field("D").asDate().serial(), 0);
    EXPECT_EQ(z.field("DTXT").asString(), "1899-12-30");
}

// Firebird fills CHAR values with blanks to the declared length, so 01 in CHAR(4) comes back with
// two blanks. Compare such codes in C++ through asStringTrimmed.
TEST_F(StatementTest, CharColumnsComePaddedUnlessTrimmed) {
    db::Statement ins(tr, "INSERT INTO T (ID, CODE, JCODE) VALUES (1, :C, :J)");
    ins.setString("C", "01").setString("J", "ア");
    ins.execute();
    db::Statement s = row(1, "CODE, JCODE");
    EXPECT_EQ(s.field("CODE").asString(), "01  ");
    EXPECT_EQ(s.field("CODE").asStringTrimmed(), "01");
    EXPECT_EQ(s.field("JCODE").asStringTrimmed(), "ア");
    // A padded CHAR compares equal to its trimmed text in SQL.
    db::Statement f(tr, "SELECT COUNT(*) FROM T WHERE CODE = :C");
    f.setString("C", "01");
    f.execute();
    ASSERT_TRUE(f.fetch());
    EXPECT_EQ(f.field(0).asInt(), 1);
}

TEST_F(StatementTest, BlobsAndOctetsKeepTheirBytes) {
    // The explicit length is needed: the first byte is zero, and a constructor taking only the
    // pointer would stop there.
    std::string bin("\0\x01\x80\xff\r\n", 6);
    std::string big(200000, '\0');
    // Since 7 is odd, i * 7 cut to a byte runs through all 256 values before repeating. At 200000
    // bytes the blob exceeds the 65535 that a single segment can hold.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    std::string longText;
    for (int i = 0; i < 20000; ++i) longText += "仕訳①";
    db::Statement ins(tr, "INSERT INTO T (ID, BIN, RAW, MEMO) VALUES (:ID, :BIN, :RAW, :MEMO)");
    ins.setInt("ID", 1).setBytes("BIN", bin).setBytes("RAW", std::string("\x81\x60\0", 3)).setString("MEMO", longText);
    ins.execute();
    ins.setInt("ID", 2).setBytes("BIN", big).setNull("RAW").setString("MEMO", "");
    ins.execute();
    db::Statement s = row(1, "BIN, RAW, MEMO");
    EXPECT_EQ(s.field("BIN").asBytes(), bin);
    EXPECT_EQ(s.field("RAW").asBytes(), std::string("\x81\x60\0", 3));
    EXPECT_EQ(s.field("RAW").asString(), std::string("\x81\x60\0", 3));  // OCTETS: never converted
    EXPECT_EQ(s.field("MEMO").asString(), longText);
    db::Statement s2 = row(2, "BIN, MEMO");
    EXPECT_TRUE(testsupport::sameBytes(s2.field("BIN").asBytes(), big));
    EXPECT_FALSE(s2.isNull("MEMO"));
    EXPECT_EQ(s2.field("MEMO").asString(), "");
}

TEST_F(StatementTest, RepeatedNamesBindOnceAndLiteralsStayText) {
    for (int i = 1; i <= 3; ++i)
        insert(i, "SMALL", [&](db::Statement& s) { s.setInt("V", i * 10); });
    // Of the three :ID only the two outside the literal are parameters. Setting them to 2 makes
    // the condition ID = 2 OR SMALL = 20, and both halves pick row 2, so exactly one row comes
    // back.
    db::Statement s(tr, "SELECT ID, ':ID' AS LIT FROM T WHERE ID = :ID OR SMALL = :ID * 10 /* :X */ ORDER BY ID");
    EXPECT_EQ(s.paramNames(), std::vector<std::string>{"ID"});
    s.setInt("id", 2);
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.field("ID").asInt(), 2);
    EXPECT_EQ(s.field("lit").asString(), ":ID");
    EXPECT_FALSE(s.fetch());
    EXPECT_FALSE(s.hasRow());
    EXPECT_THROW(s.setInt("X", 1), db::Error);

    // Re-executing with another value reuses the statement.
    s.setInt("ID", 3);
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.field(0).asInt(), 3);
}

TEST_F(StatementTest, ColumnsByNameWithoutCaseAndByPosition) {
    insert(7, "NAME", [](db::Statement& s) { s.setString("V", "科目"); });
    // A column is known by its alias where one is given, so NAME can only be reached as KNAME.
    // Positions count from 0, which makes 4 the first one out of range.
    db::Statement s(tr, "SELECT ID, NAME AS KNAME, COUNT(*) OVER () AS CNT, ID AS \"番号\" FROM T");
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.columnCount(), 4u);
    EXPECT_EQ(s.field("番号").asInt(), 7);
    EXPECT_EQ(s.columnName(1), "KNAME");
    EXPECT_EQ(s.field("kname").asString(), "科目");
    EXPECT_EQ(s.field(1).asString(), "科目");
    EXPECT_EQ(s.field("Cnt").asInt(), 1);
    EXPECT_EQ(s.findColumn("NAME"), std::nullopt);
    EXPECT_THROW(s.field("NAME"), db::Error);
    EXPECT_THROW(s.field(4), db::Error);
}

TEST_F(StatementTest, RowsAffectedAndReexecution) {
    // IDs 1, 3 and 5 get SMALL = 1, IDs 2 and 4 get 0, hence the counts of 3 and then 2 below.
    for (int i = 1; i <= 5; ++i) insert(i, "SMALL", [&](db::Statement& s) { s.setInt("V", i % 2); });
    db::Statement u(tr, "UPDATE T SET NAME = :N WHERE SMALL = :S");
    u.setString("N", "x").setInt("S", 1);
    u.execute();
    EXPECT_EQ(u.rowsAffected(), 3u);
    u.setInt("S", 0);
    u.execute();
    EXPECT_EQ(u.rowsAffected(), 2u);
    db::Statement d(tr, "DELETE FROM T WHERE ID > 100");
    d.execute();
    EXPECT_EQ(d.rowsAffected(), 0u);
}

TEST_F(StatementTest, StatementsSurviveAReconnect) {
    insert(1, "NAME", [](db::Statement& s) { s.setString("V", "a"); });
    // The row has to be committed, as disconnecting rolls back open work and the read after the
    // reconnect would find nothing.
    tr.commit();
    tr.start();
    db::Statement s(tr, "SELECT NAME FROM T WHERE ID = :ID");
    s.setInt("ID", 1);
    s.execute();
    ASSERT_TRUE(s.fetch());
    att.disconnect();
    EXPECT_FALSE(tr.isActive());  // rolled back with the connection
    EXPECT_THROW(s.execute(), db::Error);
    att.connect();
    tr.start();
    s.execute();  // prepared again on the new connection, parameters kept
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.field(0).asString(), "a");
}

// Covers two ways to call a procedure. A selectable one is read with SELECT and fetch, row by row;
// EXECUTE PROCEDURE yields one output row that is present right after execute, without a fetch.
TEST(StoredProcedures, SelectableAndExecutedWithOutputRow) {
    // SET TERM makes ^ end a statement while the procedures are created, because their bodies
    // contain semicolons.
    TestDatabase tdb(R"(
CREATE TABLE KAMOKU (KCODE VARCHAR(6) CHARACTER SET ASCII NOT NULL PRIMARY KEY,
                     KNAME VARCHAR(14) CHARACTER SET SJIS_0208, ZAN NUMERIC(16,4));
INSERT INTO KAMOKU VALUES ('100', '現金', 1000.5);
INSERT INTO KAMOKU VALUES ('200', '預金①', -0.0001);
COMMIT;
SET TERM ^ ;
CREATE PROCEDURE SP_LIST (PTAX INTEGER, PMIN VARCHAR(6) CHARACTER SET ASCII)
RETURNS (KCODE VARCHAR(6) CHARACTER SET ASCII, KNAME VARCHAR(14) CHARACTER SET SJIS_0208, ZAN NUMERIC(18,4))
AS
BEGIN
  FOR SELECT KCODE, KNAME, ZAN * :PTAX FROM KAMOKU WHERE KCODE >= :PMIN ORDER BY KCODE
    INTO :KCODE, :KNAME, :ZAN DO SUSPEND;
END^
CREATE PROCEDURE SP_TOTAL (PLABEL VARCHAR(10) CHARACTER SET SJIS_0208)
RETURNS (TOTAL NUMERIC(18,4), LABEL VARCHAR(20) CHARACTER SET SJIS_0208)
AS
BEGIN
  SELECT SUM(ZAN) FROM KAMOKU INTO :TOTAL;
  LABEL = PLABEL || '計';
END^
SET TERM ; ^
)");
    db::Attachment att = tdb.attach();
    db::Transaction tr(att, db::TransactionKind::Snapshot);
    tr.start();
    db::Statement s(tr, "SELECT * FROM SP_LIST(:PTAX, :PMIN)");
    s.setInt("PTAX", 2).setString("PMIN", "");
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.field("KCODE").asString(), "100");
    EXPECT_EQ(s.field("KNAME").asString(), "現金");
    // ZAN is 1000.5 times 2 here. The second row gives -0.0001 times 2, raw -2, so the smallest
    // unit keeps its sign and value.
    EXPECT_EQ(s.field("ZAN").asCurrency(), *Currency::parse("2001"));
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.field("KNAME").asString(), "預金①");
    EXPECT_EQ(s.field("ZAN").asCurrency(), Currency::fromRaw(-2));
    EXPECT_FALSE(s.fetch());

    db::Statement e(tr, "EXECUTE PROCEDURE SP_TOTAL :L");
    e.setString("L", "合");
    e.execute();
    ASSERT_TRUE(e.hasRow());
    EXPECT_EQ(e.field("TOTAL").asCurrency(), *Currency::parse("1000.4999"));
    EXPECT_EQ(e.field("LABEL").asString(), "合計");
    tr.commit();
}

TEST_F(StatementTest, ParamCheckOffSendsPsqlAsItStands) {
    att.executeImmediate(
        "CREATE PROCEDURE SP_NEXT (P INTEGER) RETURNS (R INTEGER) AS BEGIN R = :P + 1; END");
    tr.commit();
    tr.start();
    db::Statement b(tr, "EXECUTE BLOCK RETURNS (N INTEGER) AS DECLARE I INTEGER = 0; "
                        "BEGIN WHILE (I < 2) DO BEGIN I = I + 1; EXECUTE PROCEDURE SP_NEXT :I RETURNING_VALUES :N; SUSPEND; END END");
    // In this block the colons mark PSQL variables. Rewritten to ? they would reach the engine as
    // parameters, so the check must be off before execute.
    b.setParamCheck(false);
    EXPECT_TRUE(b.paramNames().empty());
    b.execute();
    std::vector<int> got;
    while (b.fetch()) got.push_back(b.field("N").asInt());
    EXPECT_EQ(got, (std::vector<int>{2, 3}));
}
