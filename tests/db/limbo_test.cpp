// A transaction in limbo (prepared in a two-phase commit that never learned its end), made for
// real by a helper process: the database lists it, and a read of its record fails with the
// transaction's number as the error's parameter.
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "tests/support/limbo.h"
#include "tests/support/testdatabase.h"

#include <gtest/gtest.h>

using testsupport::TestDatabase;

TEST(Limbo, ATransactionInLimboIsListedAndNamedByTheReadItBlocks) {
    TestDatabase tdb(
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);\n"
        "INSERT INTO T VALUES (1, 10);\nINSERT INTO T VALUES (2, 20);\nCOMMIT;\n");
    {
        db::Attachment a = tdb.attach();
        EXPECT_TRUE(a.limboTransactions().empty()) << "a new database";
    }
    const std::int64_t limbo = testsupport::leaveInLimbo(tdb.file().string(), "UPDATE T SET V = 11 WHERE ID = 1",
                                                         tdb.options().user(), tdb.options().password(), tdb.folder());
    db::Attachment a = tdb.attach();
    EXPECT_EQ(a.limboTransactions(), std::vector<std::int64_t>{limbo});

    db::Transaction tr(a);
    tr.start();
    {
        db::Statement other(tr, "SELECT V FROM T WHERE ID = 2");
        other.execute();
        ASSERT_TRUE(other.fetch());
        EXPECT_EQ(other.field(0).asInt(), 20) << "the records of other transactions read as ever";
    }
    try {
        db::Statement q(tr, "SELECT V FROM T WHERE ID = 1");
        q.execute();
        q.fetch();
        ADD_FAILURE() << "the record of the transaction in limbo was read";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.gdsCode(), db::gds::recordInLimbo) << e.statusText();
        EXPECT_EQ(e.parameters(), std::vector<std::string>{std::to_string(limbo)}) << e.statusText();
    }
    tr.rollback();
}
