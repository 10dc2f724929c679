/*
 * Checks how a send run rewrites the link columns of journal rows in SIWAKE. The setup picks three
 * rows of a demo company and changes two of them. Each check then runs a new sender through run()
 * and reads one row back through links() as a single string. The tests share the module's data
 * transaction, so every setup change is committed before a sender starts, except where a test
 * leaves the transaction open on purpose.
 */
#include "cashbook/cashbooksender.h"
#include "core/accinf.h"
#include "tests/cashbook/cashbookfixture.h"

#include <gtest/gtest.h>

namespace {

using cbtest::one;

class CashBookSenderTest : public cbtest::CashBookTest {
protected:
    void SetUp() override {
        CashBookTest::SetUp();
        openCompany(1);
        cash = AccInf.GenkinCode;
        db::TransactionGuard g(tr());
        // Two cash entries (one then deleted), one other entry that carries a stale link.
        cashRec = std::stoi(one(tr(), "SELECT MIN(REC) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND KCODE='" + cash + "'"));
        // The lowest REC with cash on the KCODE side and the highest with cash on the R_KCODE side
        // draw the two cash rows from opposite ends of the table.
        deletedRec = std::stoi(one(tr(), "SELECT MAX(REC) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND R_KCODE='" + cash + "'"));
        otherRec = std::stoi(one(tr(), "SELECT MIN(REC) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND KCODE<>'" + cash +
                                           "' AND R_KCODE<>'" + cash + "'"));
        // The flag goes to every row that shares the SWKREC, not only to the chosen REC.
        exec("UPDATE SIWAKE SET DELFLG=1 WHERE SWKREC=(SELECT SWKREC FROM SIWAKE WHERE REC=" + std::to_string(deletedRec) + ")");
        exec("UPDATE SIWAKE SET LINKREC=5,LINKKEY='9',LINKKUB=10,RESERVE1=3,RESERVE2=4,LOCALFLG=10 WHERE SWKREC="
             "(SELECT SWKREC FROM SIWAKE WHERE REC=" + std::to_string(otherRec) + ")");
        g.commit();
    }
    db::Transaction& tr() { return DM->IBTransactionDAT; }
    void exec(const std::string& sql) { db::Statement(tr(), sql).execute(); }
    // Order of the parts is RESERVE1/RESERVE2/LINKKEY/LINKKUB/LINKREC/LOCALFLG. A NULL in one
    // column would make the whole SQL concatenation NULL.
    std::string links(int rec) {
        db::TransactionGuard g(tr());
        std::string s = one(tr(), "SELECT RESERVE1||'/'||RESERVE2||'/'||LINKKEY||'/'||LINKKUB||'/'||LINKREC||'/'||LOCALFLG"
                                  " FROM SIWAKE WHERE REC=" + std::to_string(rec));
        g.commit();
        return s;
    }
    static std::int32_t run(std::uint8_t markAfter, std::uint8_t mode) {
        TCashBookSender s;
        s.MarkAfterSend = markAfter;
        s.SendMode = mode;
        s.Execute();
        // This is EXPECT because gtest's ASSERT macros need a void function, and this one returns
        // the result code.
        EXPECT_EQ(s.Log.size(), 1u);
        return s.GetResultCode();
    }

    std::string cash;
    int cashRec = 0, deletedRec = 0, otherRec = 0;
};

TEST_F(CashBookSenderTest, ResetThenMarkAfterSend) {
    TCashBookSender fresh;
    EXPECT_EQ(fresh.GetResultCode(), 0);

    ASSERT_EQ(run(0, 0), 1);
    const std::string r = std::to_string(cashRec);
    // A live cash row gets its own REC in RESERVE1 and LINKKEY, and 10 in LINKKUB: REC 57 reads
    // 57/0/57/10/0/0.
    EXPECT_EQ(links(cashRec), r + "/0/" + r + "/10/0/0");
    // The deleted row still gets its REC in RESERVE1, but its key stays empty and its LINKKUB 0.
    EXPECT_EQ(links(deletedRec), std::to_string(deletedRec) + "/0//0/0/0");
    EXPECT_EQ(links(otherRec), "0/0//0/0/0");

    // An unmarked cash entry is marked after a send; marking twice changes nothing more.
    {
        db::TransactionGuard g(tr());
        exec("UPDATE SIWAKE SET LINKKEY='',LINKKUB=0 WHERE REC=" + r);
        g.commit();
    }
    // MarkAfterSend wins over a reset mode.
    ASSERT_EQ(run(1, 0), 1);
    EXPECT_EQ(links(cashRec), r + "/0/" + r + "/10/0/0");
    EXPECT_EQ(links(deletedRec), std::to_string(deletedRec) + "/0//0/0/0");
    ASSERT_EQ(run(0, 1), 1);
    EXPECT_EQ(links(cashRec), r + "/0/" + r + "/10/0/0");
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();
}

// In the caller's transaction the sender neither commits nor rolls back; a failed run logs -100
// and shows its error box.
TEST_F(CashBookSenderTest, CallersTransactionAndFailure) {
    tr().start();
    ASSERT_EQ(run(0, 0), 1);
    EXPECT_TRUE(tr().isActive());
    tr().rollback();
    // The rollback brings the setup's stale values back, so the run's updates belonged to the
    // caller's transaction.
    EXPECT_EQ(links(otherRec), "3/4/9/10/5/10");

    DM->IBDatabaseDAT.disconnect();
    TCashBookSender s;
    s.SendMode = 0;
    s.Execute();
    EXPECT_EQ(s.GetResultCode(), -100);
    ASSERT_EQ(s.Log.size(), 1u);
    EXPECT_EQ(s.Log[0].Kind, 3);
    // rfind with position 0 tests for a prefix, since the cause after it depends on the database
    // error.
    EXPECT_EQ(s.Log[0].Text.rfind("出納帳データの送信処理に失敗しました。 原因: ", 0), 0u) << s.Log[0].Text;
    ASSERT_EQ(ui.seen.size(), 1u);
    EXPECT_NE(ui.texts().find("出納帳データの送信処理中にエラーが発生しました。"), std::string::npos) << ui.texts();
}

}  // namespace
