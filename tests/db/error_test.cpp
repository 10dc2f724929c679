/*
 * Provokes real Firebird errors and checks the codes and text that db::Error carries. errorOf runs
 * a failing call and hands the exception back as a value, so the checks can follow it. The first
 * test stays in one transaction, where a row must go in before its duplicate can be refused; the
 * second needs only files that cannot be attached.
 */
#include "db/statement.h"
#include "db/transaction.h"
#include "tests/support/testdatabase.h"

#include <gtest/gtest.h>

using testsupport::TestDatabase;

namespace {
db::Error errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::Error& e) {
        return e;
    }
    // Records the failure without leaving the test; the placeholder error lets the caller's checks
    // run on.
    ADD_FAILURE() << "no db::Error";
    return db::Error("none");
}
}  // namespace

TEST(DbError, CarriesGdsCodeSqlCodeAndStatusText) {
    TestDatabase tdb("CREATE TABLE T (CODE VARCHAR(10) CHARACTER SET SJIS_0208 NOT NULL PRIMARY KEY);\n");
    db::Attachment att = tdb.attach();
    db::Transaction tr(att);
    tr.start();
    db::Statement ins(tr, "INSERT INTO T (CODE) VALUES (:C)");
    ins.setString("C", "科目①");
    ins.execute();

    // C is still bound from the first run, so the same key is inserted again.
    db::Error dup = errorOf([&] { ins.execute(); });
    EXPECT_EQ(dup.gdsCode(), 335544665);
    EXPECT_EQ(dup.gdsCode(), db::gds::uniqueKeyViolation);
    EXPECT_EQ(dup.sqlCode(), -803);
    EXPECT_TRUE(dup.fromFirebird());
    EXPECT_NE(dup.statusText().find("violation of PRIMARY or UNIQUE KEY constraint"), std::string::npos);
    // The key value arrives in the connection's CP932 and is shown as text.
    EXPECT_NE(dup.statusText().find("科目①"), std::string::npos) << dup.statusText();
    EXPECT_GE(dup.statusLines().size(), 2u);
    EXPECT_EQ(std::string(dup.what()), dup.statusText());

    // Making and running the statement both happen inside the lambda, so the error is caught
    // whichever of them throws.
    db::Error syntax = errorOf([&] { db::Statement(tr, "SELEC CODE FROM T").execute(); });
    EXPECT_EQ(syntax.gdsCode(), 335544569);
    EXPECT_EQ(syntax.sqlCode(), -104);
    EXPECT_TRUE(syntax.hasGdsCode(335544634));  // "Token unknown" follows the first code
    EXPECT_NE(syntax.statusText().find("Token unknown"), std::string::npos);

    db::Error unknownTable = errorOf([&] { db::Statement(tr, "SELECT * FROM NOSUCH").execute(); });
    EXPECT_EQ(unknownTable.sqlCode(), -204);

    // The transaction is still usable after statement errors.
    db::Statement c(tr, "SELECT COUNT(*) FROM T");
    c.execute();
    ASSERT_TRUE(c.fetch());
    // One row: the first insert stands and the refused one left nothing.
    EXPECT_EQ(c.field(0).asInt(), 1);
}

TEST(DbError, ConnectionFailuresThrowWithTheirCodes) {
    testsupport::TempDir dir;
    db::Error missing = errorOf([&] { db::Attachment(dir.file("none.fdb").string(), {}); });
    EXPECT_EQ(missing.gdsCode(), db::gds::ioError);
    EXPECT_TRUE(db::isIoError(missing));
    EXPECT_EQ(missing.sqlCode(), -902);

    // This file exists, so its content is what fails. The exact code is left open; it only has to
    // be a nonzero one from Firebird.
    testsupport::writeFile(dir.file("junk.fdb"), std::string(8192, 'x'));
    db::Error junk = errorOf([&] { db::Attachment(dir.file("junk.fdb").string(), {}); });
    EXPECT_TRUE(junk.fromFirebird());
    EXPECT_NE(junk.gdsCode(), 0);
}
