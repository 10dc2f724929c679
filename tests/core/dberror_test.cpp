/*
 * Checks what the user sees and what is written to disk when a database call fails. HandleDbError
 * logs two lines to a growing file and to a last-error file, shows the caller's message with
 * details, and on a fatal error asks the program to end once and then stays silent. ShowFbError is
 * the older reporter with its own pair of files. Both take their explanation from FbErrorText,
 * which maps engine and SQL codes to Japanese text. The errors are either built by hand from codes
 * or provoked on a real database, and the end of the program is replaced by a counter.
 */
#include "core/dberror.h"

#include "platform/text.h"
#include "tests/core/dmtest.h"
#include "tests/support/childprocess.h"
#include "tests/support/plantedname.h"
#include "tests/support/limbo.h"

#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Decodes the log bytes from CP932 and cuts at each CR LF, without the line ends. Text after the
// last CR LF is not returned but fails the test, since start then stops short of the size. An
// empty log gives no lines.
std::vector<std::string> crlfLines(const std::string& cp932) {
    std::string s = text::fromCp932(cp932);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t p; (p = s.find("\r\n", start)) != std::string::npos; start = p + 2) lines.push_back(s.substr(start, p - start));
    EXPECT_EQ(start, s.size()) << "every line ends with CR LF";
    return lines;
}

// Builds an error that needs no database: the text becomes its only message and the code its only
// status entry.
db::Error errorWithCode(std::int32_t code, std::int32_t sqlCode, const std::string& text) {
    return db::Error(code, sqlCode, {text}, {code});
}

// Runs the statement in a transaction of its own and returns the error it caused. The Statement is
// constructed inside the try, so errors in preparing are caught as well as errors in execution. An
// error from tr.start() is not caught and reaches the test.
db::Error failedStatement(db::Attachment& a, const std::string& sql) {
    db::Transaction tr(a);
    tr.start();
    try {
        db::Statement s(tr, sql);
        s.execute();
    } catch (const db::Error& e) {
        return e;
    }
    // Reached only if the statement succeeded. The failure is recorded without an exception, and
    // the placeholder returned below lets the caller's own checks run.
    ADD_FAILURE() << "no error from " << sql;
    return db::Error("none");
}

class DbErrorReporting : public dmtest::DataModuleTest {
protected:
    void SetUp() override {
        // The base fixture has to run first, as it prepares the state on which the hook below is
        // set.
        DataModuleTest::SetUp();
        // Counts requests to end the program instead of obeying them, so a fatal error can be
        // reported and the test can go on.
        SetTerminateApplicationHook([this] { ++terminated; });
    }
    int terminated = 0;
};

}  // namespace

// Follows one ordinary error through both log files and the message, then reports it again to tell
// the two files apart.
TEST_F(DbErrorReporting, FailedStatementLeavesExactlyTwoLogLinesAndShowsTheDetails) {
    auto& company = companyDb();
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    db::Error unknownTable = failedStatement(dm->IBDatabaseDAT, "SELECT * FROM NO_SUCH_TABLE");
    ASSERT_EQ(unknownTable.gdsCode(), db::gds::dsqlError);

    HandleDbError(unknownTable, "TDM.fnGetAccInfo", "基本情報の取得に失敗しました。\r");

    std::vector<std::string> last = crlfLines(logText("ErrFbAccess.txt"));
    ASSERT_EQ(last.size(), 2u);
    // After the first report both files hold the same two lines. They differ only from the second
    // report on, when the .log has four lines and the .txt still two.
    EXPECT_EQ(crlfLines(logText("ErrFbAccess.log")), last);
    // Time, computer, operator key, the empty installation and version fields, the database.
    EXPECT_TRUE(std::regex_match(last[0], std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d,TESTPC,10001,Serial=,AppVer=,DBName=:.*,DataVer=)")))
        << last[0];
    EXPECT_THAT(last[0], HasSubstr(",DBName=:" + company.file().string() + ","));
    // The second line is made of the place, the engine code, the SQL code, the explanation and the
    // engine's text, in this order.
    EXPECT_THAT(last[1], StartsWith("Error=TDM.fnGetAccInfo [335544569] (-204) （動的SQL エラー）,"));
    EXPECT_THAT(last[1], HasSubstr("NO_SUCH_TABLE"));

    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].kind, ui::MsgKind::Error);
    // Three carriage returns in a row: the first ends the caller's message, the other two come
    // from the separator before the details.
    EXPECT_EQ(ui.shown[0].text, std::string("基本情報の取得に失敗しました。\r\r\r[詳細情報]\rIBXエラーコード:335544569\r") +
                                    unknownTable.statusText() + "\r（動的SQL エラー）");

    // The running log grows by two lines per report; the last-error file keeps two.
    HandleDbError(unknownTable, "TDM.Other", "");
    EXPECT_EQ(crlfLines(logText("ErrFbAccess.log")).size(), 4u);
    EXPECT_EQ(crlfLines(logText("ErrFbAccess.txt")).size(), 2u);
    EXPECT_EQ(ui.shown.size(), 1u) << "an empty message is only logged";
    EXPECT_EQ(terminated, 0);
}

TEST_F(DbErrorReporting, UniqueKeyViolationShowsMessageAndDetailsLineByLine) {
    auto& company = companyDb();
    db::Attachment a = company.attach();
    // The data set already holds a row with REC 1, so the insert breaks the primary key. The error
    // comes from a separate attachment, since HandleDbError needs only the error itself.
    db::Error dup = failedStatement(a, "INSERT INTO OPINF (REC) VALUES (1)");
    ASSERT_EQ(dup.gdsCode(), db::gds::uniqueKeyViolation);
    HandleDbError(dup, "TDM.fnGetAccInfo", "基本情報の取得に失敗しました。\r");
    ASSERT_EQ(ui.shown.size(), 1u);
    const std::string shown = ui.shown[0].text;
    EXPECT_THAT(shown, StartsWith("基本情報の取得に失敗しました。\r\r\r[詳細情報]\rIBXエラーコード:335544665\r"));
    // Only the start and the end are pinned; between them stands the engine's own description of
    // the violation.
    EXPECT_THAT(shown, testing::EndsWith("\r（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）"));
}

// A network error counts as fatal: the caller's message is replaced by a fixed text, the end of
// the program is requested, and FatalDbErrorShown blocks everything after it.
TEST_F(DbErrorReporting, LostConnectionEndsTheProgramOnceAfterOneMessage) {
    SystemDef.HostName = "dbsrv";
    // Stand-alone mode adds the closing note about the shared server to the text expected below.
    ConnectMode = 0;
    db::Error lost = errorWithCode(db::gds::networkError, -902, "Unable to complete network request to host \"dbsrv\".");
    HandleDbError(lost, "TDM.fnGetAccInfo", "基本情報の取得に失敗しました。");
    EXPECT_TRUE(FatalDbErrorShown);
    EXPECT_EQ(terminated, 1);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].kind, ui::MsgKind::Error);
    EXPECT_EQ(ui.shown[0].text,
              "何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。"
              "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）\r"
              "アプリケーションが終了しましたら再起動して下さい。\r\r※注意 共有サーバーのデータ利用時は自動保管されません。\r");
    std::vector<std::string> logged = crlfLines(logText("ErrFbAccess.log"));
    ASSERT_EQ(logged.size(), 2u);
    // Nothing was connected in this test, so the database part after "dbsrv:" is empty.
    EXPECT_THAT(logged[0], HasSubstr(",DBName=dbsrv:,"));
    // FbErrorText gives a single blank for this code, which is why two blanks stand between the
    // SQL code and the comma.
    EXPECT_THAT(logged[1], StartsWith("Error=TDM.fnGetAccInfo [335544721] (-902)  ,"));

    // Everything after the fatal report stays silent.
    HandleDbError(lost, "TDM.Next", "x");
    // Even an error that is not fatal in itself is neither logged nor shown once the fatal one has
    // been reported.
    HandleDbError(errorWithCode(db::gds::uniqueKeyViolation, -803, "dup"), "TDM.Next", "x");
    EXPECT_EQ(crlfLines(logText("ErrFbAccess.log")).size(), 2u);
    EXPECT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(terminated, 1);
}

// Also fatal, but the text opens with the explanation of the code instead of the network wording,
// and the caller's "msg" does not appear. Mode 1 drops the shared-server note, so the text ends
// after the request to restart.
TEST_F(DbErrorReporting, ConsistencyCheckIsFatalWithItsStatusText) {
    ConnectMode = 1;  // no note on the shared server outside stand-alone mode
    HandleDbError(errorWithCode(db::gds::internalConsistency, -902, "internal Firebird consistency check"), "TDM.X", "msg");
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, StartsWith("（isc 内部のソフトウェア一貫性チェック）\r\r[OK]ボタン"));
    EXPECT_THAT(ui.shown[0].text, testing::EndsWith("アプリケーションが終了しましたら再起動して下さい。\r"));
    EXPECT_EQ(terminated, 1);
}

// An empty message suppresses only the display. The request to end the program must not depend on
// whether something was shown.
TEST_F(DbErrorReporting, FatalErrorWithoutMessageIsLoggedAndStillEndsTheProgram) {
    HandleDbError(errorWithCode(db::gds::networkError, -902, "lost"), "TDM.X", "");
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(terminated, 1);
}

TEST_F(DbErrorReporting, UnwritableLogFolderIsReportedOnStandardErrorAndTheMessageIsShown) {
    // The folder does not exist, so opening the log fails. That must not keep the user from seeing
    // the message.
    SystemDef.LogDir = (logs.path() / "missing" / "log").string();
    // Capturing starts just before the call and ends right after it, so the text can only come
    // from this report.
    testing::internal::CaptureStderr();
    HandleDbError(errorWithCode(db::gds::lockConflict, -913, "lock conflict"), "TDM.X", "更新に失敗しました。");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("ErrFbAccess.log"));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, StartsWith("更新に失敗しました。\r\r[詳細情報]\rIBXエラーコード:335544345\r"));
}

// The running log names the computer, the operator key and the database: written by an ordinary
// user, a new one is that user's alone whatever the umask; in a log folder opened to every user,
// another user's link is not followed into the user's private file and another user's file is
// not appended to (the failure goes to standard error, as any failure to log).
TEST_F(DbErrorReporting, TheRunningLogIsItsOwnersAloneAndNothingPlantedIsWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs the superuser";
    using testsupport::PlantedName;
    testsupport::TempDir scratch("rendo-log-plant");
    // The folder is created by the superuser but has to be usable by the ordinary user.
    testsupport::giveToOrdinaryUser(scratch.path().string());
    int n = 0;
    for (const PlantedName::Kind kind : PlantedName::kinds()) {
        // With umask 0 nothing is masked away, so a mode of 0600 must have been asked for
        // explicitly; 022 is the usual setting, and the result must be the same.
        for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
            SCOPED_TRACE(std::string(PlantedName::describe(kind)) + ", umask " + std::to_string(mask));
            // A new folder for each pair of kind and umask, so that no log from an earlier pass is
            // found.
            const fs::path base = scratch.path() / std::to_string(++n);
            const PlantedName planted(base, "ErrFbAccess.log", kind);
            SystemDef.LogDir = planted.folder().string();
            const fs::path err = base / "stderr.txt";
            // The umask and descriptor 2 belong to the whole process, so they are changed in a
            // child and the test process keeps its own. Status 2 means that redirecting standard
            // error failed, 0 that the report returned normally.
            const auto r = testsupport::runInChild(
                [&] {
                    ::umask(mask);
                    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    if (fd < 0 || ::dup2(fd, 2) < 0) return 2;
                    HandleDbError(errorWithCode(db::gds::lockConflict, -913, "lock conflict"), "TDM.X", "");
                    return 0;
                },
                true);
            ASSERT_EQ(r.status, 0) << r.output;
            std::string why;
            // Holds for every kind, including the one with nothing planted; the reason text names
            // what was changed.
            EXPECT_TRUE(planted.untouched(&why)) << why;
            if (kind == PlantedName::Kind::Nothing) {
                struct stat st {};
                ASSERT_EQ(::stat(planted.file().c_str(), &st), 0);
                // The mask 07777 also covers the set-id and sticky bits, so any extra bit fails
                // the comparison.
                EXPECT_EQ(st.st_mode & 07777, 0600u);
                EXPECT_EQ(st.st_uid, testsupport::ordinaryUid());
                EXPECT_EQ(crlfLines(coretest::slurp(planted.file())).size(), 2u);
            } else {
                // Refusing to write is not enough: the lost report must be announced in the
                // redirected standard error.
                EXPECT_THAT(coretest::slurp(err), HasSubstr("ErrFbAccess.log cannot be written")) << "reported";
            }
        }
    }
}

TEST_F(DbErrorReporting, LogLinesAreCp932AndNeverFailOnForeignCharacters) {
    // The four escaped bytes are one UTF-8 character that CP932 does not have. It becomes a single
    // question mark, and the text around it survives.
    HandleDbError(errorWithCode(db::gds::lockConflict, -913, "名前 \xF0\x9F\x98\x80 ロック"), "TDM.X", "");
    std::vector<std::string> lines = crlfLines(logText("ErrFbAccess.txt"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[1], testing::EndsWith(",名前 ? ロック"));
}

// The older reporter writes to the installation folder: FB_ERROR.TXT holds the latest report,
// FB_ERROR.LOG collects all of them. The message uses CR LF, unlike the bare CR of HandleDbError.
TEST_F(DbErrorReporting, ShowFbErrorShowsTheCodesAndKeepsItsDiagnosticFiles) {
    SystemDef.HostName = "dbsrv";
    db::Error e = errorWithCode(335544580, -204, "Table unknown");
    ShowFbError(e, "試算表読込");
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "試算表読込\r\nErrCode<335544580>  SQLCODE<-204>\r\nTable unknown\r\r\n（未知のテーブルです）\r\n");
    std::vector<std::string> lines = crlfLines(coretest::slurp(install.path() / "FB_ERROR.TXT"));
    // Thirteen lines per report. The first ten and the last two are compared; lines[10] is left
    // open.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10),
              (std::vector<std::string>{"試算表読込", "ErrCode<335544580>  SQLCODE<-204>", "Table unknown", "",
                                        "（未知のテーブルです）", "PG_VERSION[]", "DB_VERSION[]", "Serial[]",
                                        "Server[dbsrv]", "DatabaseName[]"}));
    EXPECT_EQ(lines[11], "TESTPC");
    EXPECT_EQ(lines[12], "10001");
    ShowFbError(e, "合計名称読込");
    // Two reports of thirteen lines make 26 in the collecting file, while the other file now
    // starts with the second title.
    EXPECT_EQ(crlfLines(coretest::slurp(install.path() / "FB_ERROR.LOG")).size(), 26u);
    EXPECT_EQ(crlfLines(coretest::slurp(install.path() / "FB_ERROR.TXT"))[0], "合計名称読込");
}

TEST_F(DbErrorReporting, ShowFbErrorUsesTheLogFolderWhenTheInstallationFolderIsNotWritable) {
    if (::geteuid() == 0) {
        // root writes everywhere: a missing installation folder stands for an unwritable one.
        SystemDef.InstallDir = (install.path() / "gone").string();
    } else {
        fs::permissions(install.path(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    ShowFbError(errorWithCode(335544580, -204, "Table unknown"), "試算表読込");
    // Write permission is given back before the checks and the clean-up, which need normal access
    // to the folder.
    fs::permissions(install.path(), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(logs.path() / "FB_ERROR.TXT"));
    EXPECT_TRUE(fs::exists(logs.path() / "FB_ERROR.LOG"));
    // Both files must have moved to the log folder together, with nothing left in the installation
    // folder, and the message is still shown once.
    EXPECT_FALSE(fs::exists(install.path() / "FB_ERROR.TXT"));
    EXPECT_EQ(ui.shown.size(), 1u);
}

// An unknown code gives one blank and not an empty string. For some codes the SQL code decides as
// well: 335544788 has a text with -901 but only the blank with -902.
TEST(FbErrorText, RowsConditionsAndGaps) {
    struct Row {
        std::int32_t code, sql;
        const char* text;
    } rows[] = {
        {335544321, 0, "（算術式の例外，数値のオーバーフロー，文字列の切り捨てのいずれかが発生しました）"},
        {335544323, -902, "（ファイル<\"\"> は有効なデータベースではありません）"},
        {335544344, -902, "（ファイルの入出力エラーが発生しました）"},
        {335544466, -530, "（他のテーブルが参照しているか？ 又は、マスターが登録されていません。,『キーの追加・削除・変更はできません』）"},
        {335544517, -836, "（例外<digit>）"},
        {335544665, -803, "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）"},
        {335544788, -901, "（操作を実行することができません。データベースのSYSDBAか所有者のどちらかでなければなりません。）"},
        {335544788, -902, " "},
        {336330766, 0, "（データベースの上書きはできません。）"},
        {336330817, -902, "（ディレクトリ名・データーベスに全角文字は使用できません。）"},
        {336330817, -901, " "},
        {335544721, -902, " "},
        {335544379, 0, " "},  // gaps of the table
        {335544505, 0, " "},
        {335544702, 0, " "},
        {0, 0, " "},
    };
    for (const auto& r : rows) EXPECT_EQ(FbErrorText(r.code, r.sql), r.text) << r.code << " " << r.sql;

    // Every code of the ranges has its explanation in full-width parentheses, in CP932.
    const std::pair<std::int32_t, std::int32_t> ranges[] = {
        {335544321, 335544378}, {335544380, 335544384}, {335544386, 335544386}, {335544388, 335544397},
        {335544403, 335544416}, {335544418, 335544421}, {335544424, 335544439}, {335544441, 335544447},
        {335544450, 335544467}, {335544469, 335544504}, {335544506, 335544701}};
    // Guards the range list itself: the lengths 58, 5, 1, 10, 14, 4, 16, 7, 18, 36 and 196 add up
    // to 365, so a mistyped bound shows up even if every code visited has a text.
    int count = 0;
    for (auto [from, to] : ranges) {
        for (std::int32_t c = from; c <= to; ++c, ++count) {
            std::string t = FbErrorText(c, 0);
            EXPECT_THAT(t, StartsWith("（")) << c;
            EXPECT_THAT(t, testing::EndsWith("）")) << c;
            // The logs are written in CP932, where a character that cannot be encoded would turn
            // into a question mark.
            EXPECT_TRUE(text::canEncode(t)) << c;
        }
    }
    EXPECT_EQ(count, 365);
}

TEST_F(DbErrorReporting, ShowDetailMsgAndShowMsgLines) {
    // With neither body nor details there is nothing to say, so no message appears. Details alone
    // still get their heading, and a body alone gets none.
    ShowDetailMsg("", "", ui::MsgKind::Error);
    EXPECT_TRUE(ui.shown.empty());
    ShowDetailMsg("", "詳細", ui::MsgKind::Warning);
    ShowDetailMsg("本文", "", ui::MsgKind::Information);
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0].text, "\r\r[詳細情報]\r詳細");
    EXPECT_EQ(ui.shown[0].kind, ui::MsgKind::Warning);
    EXPECT_EQ(ui.shown[1].text, "本文");
    ui.shown.clear();

    std::string many;
    // Sixty numbers joined by commas, more than ShowMsgLines will show. The expected text stops
    // after 51 lines, which are the numbers 0 to 50.
    for (int i = 0; i < 60; ++i) many += (i ? "," : "") + std::to_string(i);
    std::string first51;
    for (int i = 0; i < 51; ++i) first51 += std::to_string(i) + "\r";
    // Commas become line breaks and an empty field stays an empty line. Everything from "//" on is
    // dropped, so "one//two,three" gives just "one". Empty input still gives one line end.
    struct Case {
        std::string in, out;
    } cases[] = {{"a,b,,c", "a\rb\r\rc\r"}, {"", "\r"}, {"one//two,three", "one\r"}, {many, first51}};
    for (const auto& c : cases) {
        ShowMsgLines(c.in, ui::MsgKind::Error);
        ASSERT_FALSE(ui.shown.empty());
        // The list is not cleared between cases, so the newest message is the one to compare.
        EXPECT_EQ(ui.shown.back().text, c.out) << c.in;
        EXPECT_EQ(ui.shown.back().kind, ui::MsgKind::Error);
    }
}

// A read that a transaction in limbo blocks (made for real): the explanation in the log, in the
// message's details and in the older reporter names that transaction, as the engine's text does.
TEST_F(DbErrorReporting, ALimboErrorNamesItsTransaction) {
    auto& company = companyDb();
    // Leaves an update of row 1 neither committed nor rolled back and returns the number of its
    // transaction, which the texts below are built from.
    const std::int64_t limbo = testsupport::leaveInLimbo(company.file().string(), "UPDATE OPINF SET STATE = 'x' WHERE REC = 1",
                                                         SystemDef.DbUser, SystemDef.DbPassword, logs.path());
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    // It has to touch the same row: only the record version left by the limbo transaction blocks
    // the update.
    const db::Error blocked = failedStatement(dm->IBDatabaseDAT, "UPDATE OPINF SET STATE = 'y' WHERE REC = 1");
    ASSERT_EQ(blocked.gdsCode(), db::gds::recordInLimbo) << blocked.statusText();
    ASSERT_THAT(blocked.statusText(), HasSubstr("transaction " + std::to_string(limbo)));
    const std::string named = "（トランザクション" + std::to_string(limbo) + " のレコードがリンボ状態のままです）";
    // This overload takes the whole error, because the transaction number is part of the error and
    // cannot be derived from the codes alone.
    EXPECT_EQ(FbErrorText(blocked), named);

    HandleDbError(blocked, "TDM.fnGetAccInfo", "基本情報の取得に失敗しました。\r");
    const std::vector<std::string> last = crlfLines(logText("ErrFbAccess.txt"));
    ASSERT_EQ(last.size(), 2u);
    // The SQL code is left open here; the next check continues from its closing bracket with the
    // named transaction.
    EXPECT_THAT(last[1], StartsWith("Error=TDM.fnGetAccInfo [335544459] ("));
    EXPECT_THAT(last[1], HasSubstr(") " + named + ","));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::EndsWith("\r" + named));
    // The older reporter must name the transaction too, so the same text is looked for in its
    // message.
    ShowFbError(blocked, "試算表読込");
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_THAT(ui.shown[1].text, HasSubstr(named));
}
