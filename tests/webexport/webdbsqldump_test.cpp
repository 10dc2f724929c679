// The dump writer on a company database made from the schema script.
#include "tests/webexport/webtest.h"
#include "webexport/dumpblocks.h"

#include "platform/text.h"

#include "webexport/acczip.h"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace webtest {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh company database in SetUp. Members are destroyed in reverse order, so the
// transaction goes before its attachment and the attachment before the database; keep the
// declarations in this order.
class WebDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        company = std::make_unique<testsupport::TestDatabase>(
            testsupport::TestDatabase::fromScripts({testsupport::schemaScript("companydb.sql")}));
        att = std::make_unique<db::Attachment>(company->attach());
        // Constructed but not started: a test that plays a caller with open work starts it itself.
        tr = std::make_unique<db::Transaction>(*att);
    }
    // Runs the writer once, checks its result against expectOk and returns the raw bytes of the
    // file. The path is kept for the test that looks at permissions.
    std::string dump(webexport::DumpSource src, bool expectOk = true) {
        webexport::TWebDbSqlDump w(*att, *tr, std::move(src));
        w.setDatabaseName("tesmir_d_TEST_1");
        bool ok = w.WriteDump();
        EXPECT_EQ(ok, expectOk) << w.lastError();
        path = w.DumpPath();
        return testsupport::readFile(w.DumpPath());
    }
    // Counts in a transaction of its own, so it sees committed rows and nothing that tr still
    // holds open. COUNT gives exactly one row, hence the single fetch.
    int count(const std::string& sql) {
        db::Transaction t(*att);
        t.start();
        db::Statement q(t, sql);
        q.execute();
        q.fetch();
        return q.field(std::size_t{0}).asInt();
    }

    testsupport::TempDir temp{"rendo-webdump"};
    RecordingPresenter ui;
    std::unique_ptr<testsupport::TestDatabase> company;
    std::unique_ptr<db::Attachment> att;
    std::unique_ptr<db::Transaction> tr;
    fs::path path;
};

TEST_F(WebDumpTest, WritesEveryBlockWithBatchesOfAHundred) {
    addJournal(*att, 250);
    addJournal(*att, 100, "KAKOSIWAKE1");
    const std::string text = dump(testSource(temp.path()));
    const auto lines = linesOf(text);
    EXPECT_EQ(lines[1], "-- Web Tesmian DataBase Dump");
    // The application line is compared as CP932, while the row texts further down are compared in
    // the encoding of this source file.
    EXPECT_EQ(lines[2], text::toCp932("--   Application     : ゼルマー財務 (12.0.0)"));
    EXPECT_EQ(lines[9], "DROP DATABASE /*!32312 IF EXISTS*/ `tesmir_d_TEST_1`;");

    std::vector<std::string> deleted;
    // "DELETE FROM " is 12 characters long, so the search for a space from position 12 skips
    // statements with a WHERE clause. What is kept is the table name with its semicolon.
    for (const auto& l : lines)
        if (l.rfind("DELETE FROM ", 0) == 0 && l.find(' ', 12) == std::string::npos) deleted.push_back(l.substr(12));
    EXPECT_EQ(deleted.size(), 46u);
    EXPECT_EQ(webexport::tableBlocks({}).size(), 46u);

    // No rows: the DELETE line and an empty line.
    auto g = std::find(lines.begin(), lines.end(), "DELETE FROM GROUPMST;");
    ASSERT_NE(g, lines.end());
    EXPECT_EQ(*(g + 1), "");

    // SIWAKE: 100, 100 and 50 rows, each statement on one line after its head.
    auto s = std::find(lines.begin(), lines.end(), "DELETE FROM SIWAKE;");
    ASSERT_NE(s, lines.end());
    std::vector<std::size_t> rows;
    // Each statement takes two lines, its head and its rows, so the step is 2 and the loop stops
    // at the first line that is not another SIWAKE head.
    for (auto it = s + 1; it != lines.end() && *it == "INSERT INTO SIWAKE VALUES"; it += 2) {
        const std::string& r = *(it + 1);
        EXPECT_EQ(r.back(), ';');
        // One opening parenthesis per row; this holds only while no text value of the test data
        // contains one.
        rows.push_back(static_cast<std::size_t>(std::count(r.begin(), r.end(), '(')));
    }
    EXPECT_EQ(rows, (std::vector<std::size_t>{100, 100, 50}));
    const std::string first = *(s + 2);
    // Row 1 holds 現金'\ソ: the quote and the backslash each gain a backslash, but ソ must not. Its
    // second byte in CP932 is 0x5C, the backslash, so escaping CP932 text byte by byte would
    // damage it.
    EXPECT_NE(first.find("'現金\\'\\\\ソ'"), std::string::npos) << first.substr(0, 300);
    EXPECT_NE(first.find(",NULL,"), std::string::npos);  // the null amount of row 2

    // Exactly 100 rows: one statement.
    auto k = std::find(lines.begin(), lines.end(), "DELETE FROM KAKOSIWAKE1;");
    ASSERT_NE(k, lines.end());
    EXPECT_EQ(*(k + 1), "INSERT INTO KAKOSIWAKE1 VALUES");
    // The next table follows directly on the rows line, so a full batch does not open an empty
    // second statement.
    EXPECT_EQ(*(k + 3), "DELETE FROM KAKOSIWAKE2;");

    // The default chart row, the ACCREG settings and the budget defaults with FID 1 to 6.
    EXPECT_NE(text.find("INSERT INTO CHARTINF VALUES(100009999,0,0,0,0,16777215,"), std::string::npos);
    // Setting 14 of testSource is 題'14, which shows that settings are escaped like row texts.
    EXPECT_NE(text.find("INSERT INTO ACCREG VALUES('環境設定','試算表タイトル','文字','題\\'14','');"), std::string::npos);
    EXPECT_NE(text.find("INSERT INTO ACCREG VALUES('決算書','外枠可変区分','整数',1,'');"), std::string::npos);
    EXPECT_NE(text.find("(3,'仕入債務',3,'手形',0,2,'','1970-01-02 00:00:00',0)"), std::string::npos);
    EXPECT_NE(text.find("(6,'売上債権',3,'手形',0,2,'','1970-01-02 00:00:00',0);"), std::string::npos);
    // The six defaults are in the database too, and committed, since count cannot see open work.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZIVRO_YOSAN_KIHONRULE"), 6);

    // Writing again replaces the file.
    const std::string again = dump(testSource(temp.path()));
    // A writer that appended to the file would double the number of lines.
    EXPECT_EQ(linesOf(again).size(), lines.size());
}

TEST_F(WebDumpTest, OlderDataVersionLeavesTheGatedBlocksOut) {
    auto src = testSource(temp.path());
    // testSource describes version 8.0.2; 8.0.1 lies just below the gate.
    src.verMinor2 = 1;
    const auto lines = linesOf(dump(src));
    auto j = std::find(lines.begin(), lines.end(), "DELETE FROM JOBCONTROL;");
    ASSERT_NE(j, lines.end());
    EXPECT_EQ(*(j + 1), "DELETE FROM KAKOSIWAKE1;");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZIVRO_YOSAN_KIHONRULE"), 0);
}

TEST_F(WebDumpTest, NeverCommitsTheCallersWork) {
    // The caller's transaction is already running when the writer gets it, so the writer must work
    // inside it and leave it open. The rollback then has to take G9 away again.
    tr->start();
    exec(*tr, "INSERT INTO GROUPMST (GCODE, GNAME) VALUES ('G9', 'caller')");
    dump(testSource(temp.path()));
    ASSERT_TRUE(tr->isActive());
    tr->rollback();
    EXPECT_EQ(count("SELECT COUNT(*) FROM GROUPMST"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZIVRO_YOSAN_KIHONRULE"), 6);  // committed on their own
}

TEST_F(WebDumpTest, FailureShowsTheMessageAndEndsWhatItStarted) {
    auto src = testSource(temp.path());
    // The templates cannot be found here. As tr was not started by the test, the writer has to
    // start it and also end it on failure.
    src.installDir = temp.path() / "nowhere";
    dump(src, false);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_NE(ui.shown[0].text.find("SQLDumpファイルの作成に失敗しました。"), std::string::npos);
    EXPECT_FALSE(tr->isActive());
}

TEST_F(WebDumpTest, EmptyDatabaseNameWritesNothing) {
    // A missing name is reported by the return value alone, without a message box or a file.
    webexport::TWebDbSqlDump w(*att, *tr, testSource(temp.path()));
    EXPECT_FALSE(w.WriteDump());
    EXPECT_FALSE(fs::exists(w.DumpPath()));
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(WebDumpTest, UnwritableDumpFolderThrows) {
    auto src = testSource(temp.path());
    // A plain file occupies the folder's name, so the folder cannot be created. This case throws
    // instead of returning false.
    testsupport::writeFile(temp.path() / "ZelmarTesmirun_Sql", "a file, not a folder");
    webexport::TWebDbSqlDump w(*att, *tr, src);
    w.setDatabaseName("x");
    try {
        w.WriteDump();
        FAIL() << "no exception";
    } catch (const webexport::DumpFileError& e) {
        EXPECT_NE(std::string(e.what()).find("\"が使用中です。"), std::string::npos);
    }
}

mode_t modeOf(const fs::path& p) {
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    // If stat fails, the zeroed struct makes the result 0.
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The process's umask for one scope.
struct UmaskScope {
    explicit UmaskScope(mode_t m) : old(::umask(m)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

TEST_F(WebDumpTest, TheDumpItsZipAndTheirFolderAreTheOwnersAlone) {
    // The folder missing, or left wide open by an earlier run, with an old dump and zip in it.
    for (const bool folderThere : {false, true}) {
        SCOPED_TRACE(folderThere ? "folder there" : "no folder");
        // Under umask 022 new files and folders would normally come out as 0644 and 0755, so the
        // modes expected below must be set explicitly by the code under test.
        UmaskScope mask(022);
        const fs::path folder = temp.path() / "ZelmarTesmirun_Sql";
        fs::remove_all(folder);
        // Rewriting an existing file keeps its old mode, so this round checks that wide
        // permissions are narrowed.
        if (folderThere) {
            fs::create_directories(folder);
            ::chmod(folder.c_str(), 0777);
            testsupport::writeFile(folder / "vqacc.sql", "old");
            testsupport::writeFile(folder / "vqacc.zip", "old");
            ::chmod((folder / "vqacc.sql").c_str(), 0666);
        }
        dump(testSource(temp.path()));
        ASSERT_EQ(path.parent_path(), folder);
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        const fs::path zip = folder / "vqacc.zip";
        ASSERT_EQ(webexport::ZipFiles(zip, {path}, "Trevol5817"), webexport::ZipOk);
        EXPECT_EQ(modeOf(zip), 0600u);
    }
}

}  // namespace
}  // namespace webtest
