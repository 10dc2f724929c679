#include "db/attachment.h"
#include "db/fbapi.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "tests/support/testdatabase.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>
#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::TestDatabase;

namespace {
db::AttachmentOptions userOptions() { return TestDatabase{}.options(); }

std::string scalar(db::Attachment& a, const std::string& sql) {
    db::Transaction tr(a);
    tr.start();
    db::Statement s(tr, sql);
    s.execute();
    EXPECT_TRUE(s.fetch()) << sql;
    std::string v = s.field(0).asStringTrimmed();
    tr.commit();
    return v;
}
}  // namespace

TEST(Attachment, CreatesWithTheGivenParametersAndDrops) {
    TempDir dir;
    // A folder with Japanese characters: the native (UTF-8) path reaches the engine unchanged.
    std::filesystem::path folder = dir.path() / "会社データ";
    std::filesystem::create_directory(folder);
    std::string file = (folder / "vqacc.fdb").string();
    db::AttachmentOptions opts = userOptions();
    opts.setPageSize(16384).setDefaultCharset("SJIS_0208");
    db::Attachment a = db::Attachment::create(file, opts);
    ASSERT_TRUE(a.isConnected());
    EXPECT_FALSE(a.isRemote());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(scalar(a, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"), "16384");
    EXPECT_EQ(scalar(a, "SELECT MON$SQL_DIALECT FROM MON$DATABASE"), "3");
    EXPECT_EQ(scalar(a, "SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE"), "SJIS_0208");
    EXPECT_EQ(scalar(a, "SELECT C.RDB$CHARACTER_SET_NAME FROM MON$ATTACHMENTS M JOIN RDB$CHARACTER_SETS C "
                        "ON C.RDB$CHARACTER_SET_ID = M.MON$CHARACTER_SET_ID WHERE M.MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
              "SJIS_0208");
    EXPECT_EQ(scalar(a, "SELECT CURRENT_USER FROM RDB$DATABASE"), opts.user());
    a.dropDatabase();
    EXPECT_FALSE(a.isConnected());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Attachment, TakesTheCacheSizeOfTheFirstAttachmentOfALocalDatabase) {
    TestDatabase plain("CREATE TABLE A (X INTEGER);\n");
    TestDatabase small("CREATE TABLE A (X INTEGER);\n");
    {
        db::Attachment a(plain.name(), plain.options());
        EXPECT_EQ(scalar(a, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE"), "2048");
    }
    db::AttachmentOptions o = small.options();
    o.setCacheBuffers(256);
    db::Attachment a(small.name(), o);
    EXPECT_EQ(scalar(a, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE"), "256");
}

TEST(Attachment, KeepsNameAndOptionsForReconnectAndRepointing) {
    TestDatabase first("CREATE TABLE A (X INTEGER);\n");
    TestDatabase second("CREATE TABLE B (X INTEGER);\n");
    db::Attachment a(first.name(), first.options());
    a.disconnect();
    a.disconnect();  // harmless when closed
    EXPECT_FALSE(a.isConnected());
    EXPECT_EQ(a.databaseName(), first.name());
    EXPECT_EQ(a.options().user(), first.options().user());
    EXPECT_EQ(a.options().charset(), "SJIS_0208");
    a.connect();
    EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'A'"), "1");
    // Re-pointing closes the old connection first.
    a.connect(second.name(), second.options());
    EXPECT_EQ(a.databaseName(), second.name());
    EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'B'"), "1");
    db::Attachment none;
    EXPECT_THROW(none.connect(), db::Error);
}

TEST(Attachment, EmbeddedEngineSharesAFileWithinTheProcessButNotWithOthers) {
    TestDatabase tdb("CREATE TABLE T (X INTEGER);\n");
    db::Attachment a = tdb.attach();
    db::Attachment b = tdb.attach();  // a second attachment of this process (system and company, services)
    a.executeImmediate("INSERT INTO T VALUES (1)");
    EXPECT_EQ(scalar(b, "SELECT COUNT(*) FROM T"), "1");
    // Another process (isql) cannot open the file while this process holds it.
    EXPECT_THROW(tdb.runScript("SELECT * FROM T;\n"), std::runtime_error);
    a.disconnect();
    b.disconnect();
    EXPECT_NO_THROW(tdb.runScript("INSERT INTO T VALUES (2);\n"));
    db::Attachment c = tdb.attach();
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM T"), "2");
}

TEST(Attachment, RemoteNamesAreHostColonPath) {
    struct Case {
        const char* name;
        bool remote;
    } cases[] = {
        {"/data/vqacc.fdb", false}, {"localhost:/data/vqacc.fdb", true}, {"127.0.0.1:/data/a.fdb", true},
        {"server:C:\\data\\a.fdb", true}, {"C:\\data\\a.fdb", false}, {"relative.fdb", false},
        {"/data/a:b.fdb", false},
    };
    for (const auto& c : cases) EXPECT_EQ(db::detail::isRemoteName(c.name), c.remote) << c.name;
}

namespace {
volatile std::sig_atomic_t g_terms = 0;
void countTerm(int) { g_terms = g_terms + 1; }
}  // namespace

// The engine's first load must not take SIGTERM and SIGINT from the program: its handlers shut
// every connection down and leave the program running against them. The program's own handler
// (or the default, which ends a test program) stays, and the connection with it.
TEST(EngineSignals, TheProgramKeepsItsHandlersAndItsConnections) {
    struct sigaction mine {}, before {};
    mine.sa_handler = countTerm;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &mine, &before), 0);
    {
        TempDir dir;
        db::Attachment a = db::Attachment::create((dir.path() / "signals.fdb").string(), userOptions());
        struct sigaction term {}, intr {};
        sigaction(SIGTERM, nullptr, &term);
        sigaction(SIGINT, nullptr, &intr);
        EXPECT_EQ(term.sa_handler, &countTerm);
        EXPECT_EQ(intr.sa_handler, SIG_DFL);
        ::kill(::getpid(), SIGTERM);
        EXPECT_EQ(g_terms, 1);
        EXPECT_EQ(scalar(a, "SELECT 1 FROM RDB$DATABASE"), "1");
        a.dropDatabase();
    }
    sigaction(SIGTERM, &before, nullptr);
}

// Cancellable work: its running statement is cancelled from another thread, one it starts after
// the cancel fails at once, and the connection serves the clean-up afterwards; a statement outside
// such work is left alone. The loop would run for hours: only the cancel ends it, and every wait
// here is bounded by the test's own deadline.
TEST(Attachment, CancellableWorkEndsAtACancelAndTheConnectionStaysUsable) {
    TestDatabase db;
    db::Attachment a = db.attach();
    const char* const forever =
        "EXECUTE BLOCK RETURNS (N BIGINT) AS BEGIN N = 0; WHILE (N >= 0) DO N = N + 1; SUSPEND; END";
    auto runUntilCancelled = [&](bool inWork) {
        std::atomic<bool> done{false};
        std::int32_t code = 0;
        std::thread worker([&] {
            db::Transaction tr(a);
            tr.start();
            try {
                std::optional<db::CancellableWork> work;
                if (inWork) work.emplace();
                db::Statement q(tr, forever);
                q.execute();
                q.fetch();
            } catch (const db::Error& e) {
                code = e.gdsCode();
            }
            tr.rollback();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(inWork ? 60 : 2);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            db::cancelRunningStatements();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const bool ended = done;
        // A statement outside the work is ended here by hand.
        const auto last = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < last) {
            db::detail::QuietStatus st;
            a.handle()->cancelOperation(&st, fb_cancel_raise);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        worker.join();
        return std::make_pair(ended, code);
    };
    const auto [inWorkEnded, inWorkCode] = runUntilCancelled(true);
    EXPECT_TRUE(inWorkEnded);
    EXPECT_EQ(inWorkCode, db::gds::cancelled);
    EXPECT_EQ(scalar(a, "SELECT 7 FROM RDB$DATABASE"), "7") << "the connection serves the clean-up";

    // Work that began before the cancel refuses its next statement at once.
    {
        db::CancellableWork work;
        db::cancelRunningStatements();
        db::Transaction tr(a);
        tr.start();
        db::Statement q(tr, "SELECT 1 FROM RDB$DATABASE");
        try {
            q.execute();
            ADD_FAILURE() << "a statement of cancelled work ran";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.gdsCode(), db::gds::cancelled);
        }
        tr.rollback();
    }
    // New work after the cancel runs.
    {
        db::CancellableWork work;
        EXPECT_EQ(scalar(a, "SELECT 8 FROM RDB$DATABASE"), "8");
    }
    const auto [outsideEnded, outsideCode] = runUntilCancelled(false);
    EXPECT_FALSE(outsideEnded) << "a statement outside cancellable work is not cancelled";
}
