#include "db/statement.h"
#include "db/transaction.h"
#include "tests/support/testdatabase.h"

#include <gtest/gtest.h>

using testsupport::TestDatabase;

namespace {

class TransactionTest : public ::testing::Test {
protected:
    TestDatabase tdb{"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);\n"};
    db::Attachment att = tdb.attach();
    // A second connection of the same process: what another user would see.
    db::Attachment other = tdb.attach();

    static void insert(db::Transaction& tr, int id, int v = 0) {
        db::Statement s(tr, "INSERT INTO T (ID, V) VALUES (:ID, :V)");
        s.setInt("ID", id).setInt("V", v);
        s.execute();
    }
    static int count(db::Transaction& tr) {
        db::Statement s(tr, "SELECT COUNT(*) FROM T");
        s.execute();
        EXPECT_TRUE(s.fetch());
        return s.field(0).asInt();
    }
    int countElsewhere() {
        db::Transaction t(other);
        t.start();
        int n = count(t);
        t.commit();
        return n;
    }
};

}  // namespace

TEST_F(TransactionTest, CommitRollbackAndStateErrors) {
    db::Transaction tr(att);
    EXPECT_FALSE(tr.isActive());
    EXPECT_THROW(tr.commit(), db::Error);
    EXPECT_THROW(db::Statement(tr, "SELECT 1 FROM RDB$DATABASE").execute(), db::Error);
    tr.start();
    EXPECT_THROW(tr.start(), db::Error);
    insert(tr, 1);
    tr.rollback();
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(countElsewhere(), 0);
    tr.start();
    insert(tr, 1);
    tr.commit();
    EXPECT_EQ(countElsewhere(), 1);
}

TEST_F(TransactionTest, CommitRetainingPublishesAndKeepsCursorsOpen) {
    db::Transaction tr(att);
    tr.start();
    for (int i = 1; i <= 3; ++i) insert(tr, i);
    db::Statement s(tr, "SELECT ID FROM T ORDER BY ID");
    s.execute();
    ASSERT_TRUE(s.fetch());
    tr.commitRetaining();
    EXPECT_TRUE(tr.isActive());
    EXPECT_EQ(countElsewhere(), 3);
    ASSERT_TRUE(s.fetch());  // the cursor lives on
    EXPECT_EQ(s.field(0).asInt(), 2);
    insert(tr, 4);
    tr.rollback();  // only what came after the retaining commit is undone
    EXPECT_EQ(countElsewhere(), 3);
    // A cursor whose transaction ended is an error, never a silent end of the rows.
    EXPECT_THROW(s.fetch(), db::Error);
}

TEST_F(TransactionTest, GuardStartsOnlyWhenInactiveAndEndsOnlyWhatItStarted) {
    db::Transaction tr(att);
    {
        db::TransactionGuard g(tr);  // inactive: the guard starts it
        EXPECT_TRUE(g.started());
        insert(tr, 1);
        g.commit();
        EXPECT_FALSE(tr.isActive());
    }
    EXPECT_EQ(countElsewhere(), 1);
    {
        db::TransactionGuard g(tr);
        insert(tr, 2);
        // Leaving without commit (an error) rolls back what the guard started.
    }
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(countElsewhere(), 1);

    tr.start();  // active: a guard joins and leaves the end to the starter
    {
        db::TransactionGuard g(tr);
        EXPECT_FALSE(g.started());
        insert(tr, 3);
        g.commit();
        EXPECT_TRUE(tr.isActive());
        EXPECT_EQ(countElsewhere(), 1);
    }
    {
        db::TransactionGuard g(tr);
        insert(tr, 4);
    }
    EXPECT_TRUE(tr.isActive());  // not rolled back by the joining guard
    tr.commit();
    EXPECT_EQ(countElsewhere(), 3);
}

TEST_F(TransactionTest, SnapshotSeesItsStartAndReadCommittedSeesCommits) {
    db::Transaction snap(att, db::TransactionKind::Snapshot);
    db::Transaction rc(att, db::TransactionKind::ReadCommitted);
    snap.start();
    rc.start();
    EXPECT_EQ(count(snap), 0);
    {
        db::Transaction w(other);
        w.start();
        insert(w, 1);
        w.commit();
    }
    EXPECT_EQ(count(snap), 0);
    EXPECT_EQ(count(rc), 1);
    snap.commit();
    rc.commit();
}

TEST_F(TransactionTest, NoWaitReportsAConflictAtOnce) {
    db::Transaction a(att);
    a.start();
    insert(a, 1);
    a.commit();
    a.start();
    db::Statement u(a, "UPDATE T SET V = 1 WHERE ID = 1");
    u.execute();
    db::Transaction b(other);
    b.start();
    db::Statement u2(b, "UPDATE T SET V = 2 WHERE ID = 1");
    try {
        u2.execute();
        FAIL() << "no conflict";
    } catch (const db::Error& e) {
        // Firebird 3 reports the update conflict as a deadlock first.
        EXPECT_EQ(e.gdsCode(), db::gds::deadlock);
        EXPECT_TRUE(e.hasGdsCode(335544451)) << e.statusText();  // update conflicts with concurrent update
        EXPECT_EQ(e.sqlCode(), -913);
    }
    b.rollback();
    a.commit();
}

TEST_F(TransactionTest, DisconnectAndDestructionRollBack) {
    {
        db::Transaction tr(att);
        tr.start();
        insert(tr, 1);
    }  // destroyed while active
    EXPECT_EQ(countElsewhere(), 0);
    db::Transaction tr(att);
    tr.start();
    insert(tr, 2);
    att.disconnect();
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(countElsewhere(), 0);
    att.connect();
    tr.start();  // the same transaction object serves the new connection
    insert(tr, 3);
    tr.commit();
    EXPECT_EQ(countElsewhere(), 1);
}

// One transaction over two databases: both sides' changes land together or not at all, and
// ending it through either object ends it for both.
TEST_F(TransactionTest, SpanningTwoDatabasesCommitsAndRollsBackBoth) {
    TestDatabase second{"CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);\n"};
    db::Attachment att2 = second.attach();
    db::Transaction tr(att);
    db::Transaction tr2(tr, att2);
    tr2.start();
    EXPECT_TRUE(tr.isActive());
    insert(tr, 1);
    insert(tr2, 1);
    insert(tr2, 2);
    tr.rollback();
    EXPECT_FALSE(tr2.isActive());
    EXPECT_EQ(countElsewhere(), 0);
    tr.start();
    EXPECT_EQ(count(tr2), 0);
    insert(tr, 1);
    insert(tr2, 1);
    insert(tr2, 2);
    tr2.commit();
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(countElsewhere(), 1);
    db::Transaction check(att2);
    check.start();
    EXPECT_EQ(count(check), 2);
    check.commit();
    // A failing statement on one side leaves the other side's work to the caller's rollback.
    tr.start();
    insert(tr, 5);
    EXPECT_THROW(insert(tr2, 1), db::Error);
    tr.rollback();
    EXPECT_EQ(countElsewhere(), 1);
    // Joining an active transaction is refused.
    tr.start();
    EXPECT_THROW(db::Transaction(tr, att2), db::Error);
    tr.rollback();
    // Disconnecting one database ends the spanning transaction for both.
    tr.start();
    insert(tr, 6);
    att2.disconnect();
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(countElsewhere(), 1);
}

// A read-only transaction reads, and the engine refuses every change it tries; the setting holds
// from the next start, so the same object writes again once it is cleared.
TEST_F(TransactionTest, AReadOnlyTransactionReadsAndRefusesChanges) {
    db::Transaction seed(att);
    seed.start();
    insert(seed, 1);
    seed.commit();

    db::Transaction tr(att);
    tr.setReadOnly(true);
    EXPECT_TRUE(tr.readOnly());
    tr.start();
    EXPECT_EQ(count(tr), 1);
    EXPECT_THROW(insert(tr, 2), db::Error);
    EXPECT_THROW(db::Statement(tr, "UPDATE T SET V = 1").execute(), db::Error);
    tr.rollback();
    EXPECT_EQ(countElsewhere(), 1);

    tr.setReadOnly(false);
    tr.start();
    insert(tr, 2);
    tr.commit();
    EXPECT_EQ(countElsewhere(), 2);
}
