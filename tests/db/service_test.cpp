#include "db/service.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "tests/support/orphanpage.h"
#include "tests/support/servertest.h"
#include "tests/support/testdatabase.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <condition_variable>
#include <mutex>
#include <thread>

using testsupport::TestDatabase;
using testsupport::TestDatabaseOptions;
namespace fs = std::filesystem;

namespace {

const char* kSchema = R"(
CREATE TABLE SIWAKE (REC INTEGER NOT NULL PRIMARY KEY, TEKIYO VARCHAR(50) CHARACTER SET SJIS_0208,
                     KINGAKU NUMERIC(16,4));
CREATE INDEX SIWAKE_KINGAKU ON SIWAKE (KINGAKU);
INSERT INTO SIWAKE VALUES (1, '売上①～－ｶﾅ', 12345.6789);
INSERT INTO SIWAKE VALUES (2, '仕入', -0.0001);
COMMIT;
)";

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

// The restored copy holds the rows, the index state and the page settings asked for.
void expectRestored(db::Attachment& a, bool indexActive) {
    db::Transaction tr(a);
    tr.start();
    db::Statement s(tr, "SELECT REC, TEKIYO, KINGAKU FROM SIWAKE ORDER BY REC");
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.field("TEKIYO").asString(), "売上①～－ｶﾅ");
    EXPECT_EQ(s.field("KINGAKU").asCurrency(), *Currency::parse("12345.6789"));
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.field("KINGAKU").asCurrency(), Currency::fromRaw(-1));
    EXPECT_FALSE(s.fetch());
    tr.commit();
    EXPECT_EQ(scalar(a, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"), "16384");
    EXPECT_EQ(scalar(a, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE"), "4096");
    EXPECT_EQ(scalar(a, "SELECT COALESCE(RDB$INDEX_INACTIVE, 0) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'SIWAKE_KINGAKU'"),
              indexActive ? "0" : "1");
}

db::Error errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no db::Error";
    return db::Error("none");
}

}  // namespace

TEST(EmbeddedService, BackupAndRestoreRoundTrip) {
    TestDatabase tdb(kSchema, TestDatabaseOptions().setPageSize(8192));
    db::Service svc("", tdb.options().user(), tdb.options().password());
    std::string fbk = (tdb.folder() / "vqacc.fbk").string();
    std::vector<std::string> lines;
    // The system backs up while its own connection is open.
    db::Attachment open = tdb.attach();
    svc.backup(tdb.file().string(), fbk, {}, [&](const std::string& l) { lines.push_back(l); });
    open.disconnect();
    EXPECT_GT(fs::file_size(fbk), 0u);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.find("SIWAKE") != std::string::npos; }));

    std::string copy = (tdb.folder() / "copy.fdb").string();
    svc.restore(fbk, copy);  // creates it: page size 16384, 4096 buffers, indexes active
    {
        db::Attachment a(copy, tdb.options());
        expectRestored(a, true);
    }
    // Replacing the existing copy, with deactivated indexes.
    svc.restore(fbk, copy, db::RestoreOptions().setDeactivateIndexes(true));
    {
        db::Attachment a(copy, tdb.options());
        expectRestored(a, false);
        // A file in use cannot be replaced: the failure is reported, the file stays.
        db::Error busy = errorOf([&] { svc.restore(fbk, copy); });
        EXPECT_TRUE(busy.fromFirebird());
        EXPECT_EQ(scalar(a, "SELECT COUNT(*) FROM SIWAKE"), "2");
    }
    // Without replace an existing file is refused.
    db::Error exists = errorOf([&] { svc.restore(fbk, copy, db::RestoreOptions().setReplace(false)); });
    EXPECT_TRUE(exists.fromFirebird());
    db::Attachment(copy, tdb.options()).dropDatabase();
}

TEST(EmbeddedService, ValidationReportsHealthyBusyMissingAndDamagedFiles) {
    TestDatabase tdb(kSchema);
    db::Service svc("", tdb.options().user(), tdb.options().password());
    db::ValidationResult ok = svc.validate(tdb.file().string());
    EXPECT_FALSE(ok.errorsFound) << ok.text;

    {
        // An attached file cannot be validated: the code the system treats as "in use".
        db::Attachment a = tdb.attach();
        EXPECT_EQ(errorOf([&] { svc.validate(tdb.file().string()); }).gdsCode(), db::gds::badDpbContent);
    }
    EXPECT_EQ(errorOf([&] { svc.validate((tdb.folder() / "none.fdb").string()); }).gdsCode(), db::gds::ioError);

    // Damage a data page of SIWAKE: the page type byte no longer says "data page".
    int relationId;
    {
        db::Attachment a = tdb.attach();
        relationId = std::stoi(scalar(a, "SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SIWAKE'"));
    }
    const std::size_t pageSize = 16384;
    std::fstream f(tdb.file(), std::ios::in | std::ios::out | std::ios::binary);
    std::string page(pageSize, '\0');
    bool damaged = false;
    for (std::size_t no = 0; f.read(page.data(), pageSize); ++no) {
        unsigned relation = static_cast<unsigned char>(page[20]) | static_cast<unsigned char>(page[21]) << 8;
        if (page[0] == 5 && relation == static_cast<unsigned>(relationId)) {
            f.seekp(static_cast<std::streamoff>(no * pageSize));
            f.put(static_cast<char>(8));  // blob page
            damaged = true;
            break;
        }
    }
    f.close();
    ASSERT_TRUE(damaged);
    db::ValidationResult bad = svc.validate(tdb.file().string());
    EXPECT_TRUE(bad.errorsFound);
    // The counts that follow the summary line do not always make it into the embedded
    // engine's status; the summary itself does.
    EXPECT_NE(bad.text.find("Summary of validation errors"), std::string::npos) << bad.text;
}

TEST(EmbeddedService, AttachedDatabasesOfThisProcess) {
    TestDatabase tdb(kSchema);
    db::Service svc("", tdb.options().user(), tdb.options().password());
    auto names = [&] { return svc.attachedDatabases(); };
    auto has = [&](const std::vector<std::string>& v) { return std::find(v.begin(), v.end(), tdb.file().string()) != v.end(); };
    EXPECT_FALSE(has(names()));
    db::Attachment a = tdb.attach();
    EXPECT_TRUE(has(names()));
    a.disconnect();
    EXPECT_FALSE(has(names()));
}

class ServerService : public testsupport::ServerTest {};

TEST_F(ServerService, BackupRestoreAndValidationThroughTheServer) {
    TestDatabase tdb(kSchema, TestDatabaseOptions().setViaServer(true));
    db::Service svc(testsupport::serverHost, tdb.options().user(), tdb.options().password());
    EXPECT_TRUE(svc.isRemote());
    std::string fbk = (tdb.folder() / "vqacc.fbk").string();
    std::string copy = (tdb.folder() / "copy.fdb").string();
    {
        db::Attachment open = tdb.attach();
        EXPECT_TRUE(open.isRemote());
        svc.backup(tdb.file().string(), fbk);
    }
    svc.restore(fbk, copy);
    {
        db::Attachment a(testsupport::serverName(copy), tdb.options());
        expectRestored(a, true);
    }
    db::ValidationResult r = svc.validate(copy);
    EXPECT_FALSE(r.errorsFound) << r.text;
    db::Attachment(testsupport::serverName(copy), tdb.options()).dropDatabase();
}

TEST_F(ServerService, AttachedDatabasesAndTheServersHoldOnTheFile) {
    TestDatabase tdb(kSchema, TestDatabaseOptions().setViaServer(true));
    db::Service svc(testsupport::serverHost, tdb.options().user(), tdb.options().password());
    auto has = [&] {
        auto v = svc.attachedDatabases();
        return std::find(v.begin(), v.end(), tdb.file().string()) != v.end();
    };
    db::Attachment a = tdb.attach();
    EXPECT_TRUE(has());
    // While the server holds the file the embedded engine cannot open it.
    db::Error e = errorOf([&] { db::Attachment(tdb.file().string(), tdb.options()); });
    EXPECT_EQ(e.gdsCode(), db::gds::ioError);
    a.disconnect();
    EXPECT_FALSE(has());
}

TEST_F(ServerService, WrongPasswordIsALoginError) {
    TestDatabase tdb("", TestDatabaseOptions().setViaServer(true));
    db::AttachmentOptions wrong = tdb.options();
    wrong.setPassword(tdb.options().password() + "x");
    db::Error e = errorOf([&] { db::Attachment(tdb.name(), wrong); });
    EXPECT_EQ(e.gdsCode(), db::gds::loginFailed);
}

// A backup is company data: its owner's alone whatever the umask, also over an older file
// that others could read.
TEST(EmbeddedService, ABackupIsItsOwnersAloneWhateverTheUmask) {
    TestDatabase tdb(kSchema);
    db::Service svc("", tdb.options().user(), tdb.options().password());
    const mode_t old = ::umask(022);
    const fs::path fbk = tdb.folder() / "vqacc.fbk";
    svc.backup(tdb.file().string(), fbk.string());
    EXPECT_EQ(fs::status(fbk).permissions(), fs::perms(0600));
    fs::permissions(fbk, fs::perms(0644), fs::perm_options::replace);
    svc.backup(tdb.file().string(), fbk.string());
    EXPECT_EQ(fs::status(fbk).permissions(), fs::perms(0600));
    ::umask(old);
}

// The embedded engine's gbak asks for the next volume of a cut backup on the process's standard
// input: whatever is there (an open pipe, a terminal) is never read, and the restore fails
// instead of waiting or leaving a database that stays shut down.
TEST(EmbeddedService, ARestoreOfACutBackupFailsWithoutReadingStandardInput) {
    TestDatabase tdb(kSchema);
    db::Service svc("", tdb.options().user(), tdb.options().password());
    const fs::path fbk = tdb.folder() / "vqacc.fbk";
    svc.backup(tdb.file().string(), fbk.string());
    fs::resize_file(fbk, fs::file_size(fbk) / 2);

    struct Input {
        const char* what;
        int reader = -1;  // becomes standard input
        int writer = -1;  // kept open by the test
    };
    std::vector<Input> inputs;
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        inputs.push_back({"an open pipe", fds[0], fds[1]});
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        inputs.push_back({"a terminal", slave, master});
    }
    const int saved = ::dup(0);
    for (Input& in : inputs) {
        SCOPED_TRACE(in.what);
        // A line is waiting: a restore that read standard input would take it as its answer.
        ASSERT_EQ(::write(in.writer, "\n", 1), 1);
        ::dup2(in.reader, 0);
        // Should the restore wait on the input after all, the end of the input lets it go on
        // after a while, so that a fault fails the test instead of holding it.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock lock(m);
            if (!cv.wait_for(lock, std::chrono::seconds(90), [&] { return done; })) {
                ::close(in.writer);
                in.writer = -1;
            }
        });
        const std::string target = (tdb.folder() / "restored.fdb").string();
        bool failed = false;
        try {
            svc.restore(fbk.string(), target);
        } catch (const db::Error&) {
            failed = true;
        }
        {
            std::lock_guard lock(m);
            done = true;
        }
        cv.notify_one();
        watchdog.join();
        ::dup2(saved, 0);
        EXPECT_TRUE(failed) << "a cut backup restored without an error";
        EXPECT_FALSE(fs::exists(target)) << "the target did not exist before";
        ASSERT_GE(in.writer, 0) << "the restore waited on standard input";
        // The waiting line is still there.
        ::fcntl(in.reader, F_SETFL, O_NONBLOCK);
        char c = 0;
        EXPECT_EQ(::read(in.reader, &c, 1), 1);
        ::close(in.reader);
        ::close(in.writer);
    }
    ::close(saved);
}

// The embedded engine runs an action in a thread of this process, and its end lags behind its
// last line of output (a restore still commits and brings the database online). Giving up on
// it there reported a good restore as failed and let its handle go while it ran. Even with no
// lag allowed at all, an embedded backup and restore end whole.
TEST(EmbeddedService, AnEmbeddedActionIsWaitedForToItsEndAfterItsOutput) {
    TestDatabase tdb(kSchema);
    db::Service svc("", tdb.options().user(), tdb.options().password());
    db::detail::setServerServiceEndWait(std::chrono::milliseconds(0));
    struct Restore { ~Restore() { db::detail::setServerServiceEndWait(std::chrono::seconds(10)); } } restoreWait;
    const fs::path fbk = tdb.folder() / "vqacc.fbk";
    const std::string target = (tdb.folder() / "restored.fdb").string();
    // Quiet actions give no output at all: their whole run lies after it.
    for (bool verbose : {true, false}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        fs::remove(target);
        int lines = 0;
        ASSERT_NO_THROW(svc.backup(tdb.file().string(), fbk.string(), db::BackupOptions().setVerbose(verbose),
                                   [&](const std::string&) { ++lines; }));
        ASSERT_NO_THROW(svc.restore(fbk.string(), target,
                                    db::RestoreOptions().setPageSize(16384).setPageBuffers(4096).setVerbose(verbose),
                                    [&](const std::string&) { ++lines; }));
        EXPECT_EQ(lines > 0, verbose);
        db::Attachment a(target, tdb.options());
        expectRestored(a, true);
    }
}

// A restore that reads its backup from standard input asks the caller for it: nobody gives it,
// so it gets the end of the input and fails with the engine's own error, at once; the engine
// goes on serving the next action.
TEST(EmbeddedService, AnActionThatAsksForInputGetsItsEndAndFails) {
    TestDatabase tdb(kSchema);
    db::Service svc("", tdb.options().user(), tdb.options().password());
    const std::string target = (tdb.folder() / "restored.fdb").string();
    const db::Error e = errorOf([&] { svc.restore("stdin", target); });
    constexpr std::int32_t kNoInputAsked = 335545035;  // the engine's "No isc_info_svc_stdin in user request"
    EXPECT_NE(e.gdsCode(), kNoInputAsked) << e.what();
    EXPECT_EQ(std::string(e.what()).find("did not end"), std::string::npos) << e.what();
    EXPECT_FALSE(fs::exists(target));
    const fs::path fbk = tdb.folder() / "vqacc.fbk";
    svc.backup(tdb.file().string(), fbk.string());
    svc.restore(fbk.string(), target, db::RestoreOptions().setPageSize(16384).setPageBuffers(4096));
    db::Attachment a(target, tdb.options());
    expectRestored(a, true);
}

// Warnings alone are no damage: an orphan page (allocated, used by nothing) is counted as a
// warning, which the full validation frees; errors are damage as ever.
TEST(EmbeddedService, WarningsAloneAreNoDamage) {
    TestDatabase tdb(kSchema);
    const std::uint32_t orphan = testsupport::makeOrphanPage(tdb.file(), tdb.options());
    db::Service svc("", tdb.options().user(), tdb.options().password());
    const db::ValidationResult r = svc.validate(tdb.file().string());
    // Now and then the embedded engine ends the validation with its summary but without the
    // counts; warnings cannot then be told from errors, and the answer is damage.
    if (r.text == "Summary of validation errors") GTEST_SKIP() << "the engine gave no counts";
    EXPECT_FALSE(r.errorsFound) << "page " << orphan << ": " << r.text;
    EXPECT_TRUE(r.warningsFound) << r.text;
    EXPECT_NE(r.text.find("warnings"), std::string::npos) << r.text;
    // The validation freed it: the next one finds nothing.
    const db::ValidationResult again = svc.validate(tdb.file().string());
    EXPECT_FALSE(again.errorsFound) << again.text;
    EXPECT_FALSE(again.warningsFound) << again.text;
    EXPECT_TRUE(again.text.empty()) << again.text;
}
