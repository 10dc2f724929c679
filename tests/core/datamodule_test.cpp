/*
 * Checks how TDM turns a host, a folder and ConnectMode into a database name, and how it opens,
 * re-points, releases and drops the system, company and file-manager databases. The module reads
 * process-wide settings (ConnectMode, SystemDef, AppType, the DataKensyouProc hook), so each test
 * sets them before the call that depends on them. Results are read in three places: the return
 * value, the state of the connection objects, and the messages collected in ui.shown, where an
 * empty list means that nothing was reported to the user. The Connections tests mostly use the
 * embedded engine; the ServerConnections tests repeat the main paths through a running server.
 */
#include "core/datamodule.h"

#include "tests/core/dmtest.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace fs = std::filesystem;
using dmtest::scalar;

namespace {

// Records what the data module asks of the data-set information.
struct RecordingWriteBack : IDataSetWriteBack {
    // One notification with its arguments; connected holds the state of the company connection at
    // the moment of the call, which is what lets a test prove the order of notification and
    // disconnect.
    struct Call {
        std::string what, folder;
        bool writeSettingsFile = false, updateDataList = false, connected = false;
    };
    std::vector<Call> calls;
    // Stays set once it is true: the recorder does not clear it, so each later dataSetConnected
    // throws as well.
    bool failNext = false;
    // The call is recorded before the throw, so a failing notification still appears in calls.
    void dataSetConnected(const std::string& folder, bool writeSettingsFile) override {
        calls.push_back({"connected", folder, writeSettingsFile, false, DM->IBDatabaseDAT.isConnected()});
        if (failNext) throw db::Error(db::gds::dsqlError, -204, {"Table unknown", "ACCDEF1"}, {db::gds::dsqlError});
    }
    // This notification has no failure switch; failNext affects dataSetConnected alone.
    void dataSetReleasing(const std::string& folder, bool writeSettingsFile, bool updateDataList) override {
        calls.push_back({"releasing", folder, writeSettingsFile, updateDataList, DM->IBDatabaseDAT.isConnected()});
    }
};

class Connections : public dmtest::DataModuleTest {};
class ServerConnections : public dmtest::ServerDataModuleTest {};

}  // namespace

// The rule under test: a name gets the "host:" prefix unless the mode is 0 or the host is the
// literal 127.0.0.1. So mode 1 with "dbsrv" gives "dbsrv:/data/1/vqacc.fdb", while "localhost" is
// prefixed like any other host because the name is not resolved to an address.
TEST(DatabaseNameRule, ServerNamesExceptForLocalAndStandAlone) {
    resetProcessState();
    struct Case {
        int mode;
        std::string host, expected;
    } cases[] = {
        {0, "", "/data/1/vqacc.fdb"},
        {0, "dbsrv", "/data/1/vqacc.fdb"},  // stand-alone ignores the host
        {1, "dbsrv", "dbsrv:/data/1/vqacc.fdb"},
        {2, "dbsrv", "dbsrv:/data/1/vqacc.fdb"},
        {1, "127.0.0.1", "/data/1/vqacc.fdb"},  // the embedded engine
        {1, "localhost", "localhost:/data/1/vqacc.fdb"},
    };
    for (const auto& c : cases) {
        // DatabaseName receives no mode argument; it takes the mode from this global, so it must
        // be set before each call.
        ConnectMode = static_cast<std::uint8_t>(c.mode);
        EXPECT_EQ(TDM::DatabaseName(c.host, "/data/1", "vqacc.fdb"), c.expected) << c.mode << " " << c.host;
    }
    // The globals outlive a plain TEST, which has no fixture here to restore them; without the
    // reset the last mode would leak into the next test of the process.
    resetProcessState();
}

// Follows one module through a full cycle: system database, company database, a switch to a second
// company, then release.
TEST_F(Connections, StandAloneConnectsBothDatabasesWithTheEmbeddedEngine) {
    auto& sys = systemDb();
    auto& company = companyDb();
    ASSERT_TRUE(dm->fnAccDefConnected("", true));
    // Connecting again while connected must report success, so callers may ask without checking
    // first.
    EXPECT_TRUE(dm->fnAccDefConnected("", true)) << "already connected";
    EXPECT_FALSE(dm->IBDatabaseDEF.isRemote());
    EXPECT_EQ(dm->IBDatabaseDEF.databaseName(), sys.file().string());
    // The name is compared as UTF-8 although the attachment uses a Japanese character set, so this
    // also proves the conversion of fetched text. The query after it asks the engine itself which
    // set the attachment was opened with.
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT OPNAME FROM OPERATOR WHERE GROUPID = 1 AND OPCODE = 1"), "山田");
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT C.RDB$CHARACTER_SET_NAME FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C "
                     "ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
              "SJIS_0208");

    // Empty host and folder fall back to the configured data set; the next check shows that this
    // is the one companyDb() has just made.
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    EXPECT_EQ(dm->IBDatabaseDAT.databaseName(), company.file().string());
    EXPECT_EQ(scalar(dm->IBDatabaseDAT, "SELECT COUNT(*) FROM OPINF"), "2");
    // The company connection is re-pointed, never stacked.
    auto& other = companyDb();
    // No disconnect comes before this call, and an explicit folder overrides the configured one.
    // The connection must end on the second file instead of keeping the first or refusing.
    ASSERT_TRUE(dm->fnAccDatConnected("", other.folder().string(), false));
    EXPECT_EQ(dm->IBDatabaseDAT.databaseName(), other.file().string());
    EXPECT_TRUE(dm->fnAccDatDisconnected("", false, false));
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected());
    // Checked last, so it covers every connect and disconnect above: success shows no message.
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(Connections, ClientServerModeWithTheLocalAddressUsesTheEmbeddedEngine) {
    auto& company = companyDb();
    ConnectMode = 1;
    SystemDef.HostName = "127.0.0.1";
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    EXPECT_FALSE(dm->IBDatabaseDAT.isRemote());
    EXPECT_EQ(dm->IBDatabaseDAT.databaseName(), company.file().string());
}

// The second argument of fnAccDefConnected picks the way of reporting: false lets db::Error reach
// the caller with no message shown, true turns the same failure into a message, a log entry and a
// false result.
TEST_F(Connections, SystemConnectionFailureIsReportedOrThrown) {
    // The folder does not exist, so the engine fails with its I/O error 335544344, the code
    // expected in both the message and the log.
    SystemDef.SysDir = (logs.path() / "nowhere").string();
    EXPECT_THROW(dm->fnAccDefConnected("", false), db::Error);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_FALSE(dm->fnAccDefConnected("", true));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("システムデータベースの接続処理に失敗しました。\r\r[詳細情報]\rIBXエラーコード:335544344"));
    EXPECT_THAT(logText("ErrFbAccess.txt"), testing::HasSubstr("Error=TDM.fnAccDefConnected [335544344]"));
}

// Two failures that show whether the data check follows: a missing file must not start it, an
// existing file with foreign content must. In both cases the connect returns false.
TEST_F(Connections, CompanyConnectionFailureRunsTheDataCheckExceptAfterAnIoError) {
    std::vector<std::string> checked;
    // Stands in for the real check and notes its arguments as "host|folder". Returning 0 lets the
    // caller carry on with its own error handling.
    DataKensyouProc = [&](const std::string& host, const std::string& folder, bool silent) {
        EXPECT_TRUE(silent);
        checked.push_back(host + "|" + folder);
        return 0;
    };
    // Switches the check on. Without it the empty list after the first failure would prove
    // nothing.
    SystemDef.DataCheckMode = 1;
    const char* message = "ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。";

    // A missing file: an I/O error, nothing to validate.
    EXPECT_FALSE(dm->fnAccDatConnected("", (logs.path() / "none").string(), true));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith(message));
    EXPECT_TRUE(checked.empty());

    // A file that is no database.
    fs::create_directories(logs.path() / "junk");
    // The file can be opened and read, so the failure is about its content and not about input or
    // output: 40000 bytes of 'x' carry no database header.
    coretest::spit(logs.path() / "junk" / "vqacc.fdb", std::string(40000, 'x'));
    EXPECT_FALSE(dm->fnAccDatConnected("", (logs.path() / "junk").string(), true));
    // With an empty host the recorded text begins with the bar. A list of exactly one entry also
    // shows that the check ran once and not for the missing file before it.
    EXPECT_EQ(checked, std::vector<std::string>{"|" + (logs.path() / "junk").string()});
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected());
}

// DataKensyou returns 1 when no check ran and otherwise the hook's own result. The third argument
// forces the check even with DataCheckMode 0.
TEST_F(Connections, DataCheckRunsOnlyWhenForcedOrSwitchedOn) {
    int calls = 0;
    EXPECT_EQ(dm->DataKensyou("", "/d", true, true), 1) << "no hook installed";
    // Counts the run and returns 0, a value that differs from the 1 of a skipped check.
    DataKensyouProc = [&](const std::string&, const std::string&, bool) { return ++calls, 0; };
    SystemDef.DataCheckMode = 0;
    EXPECT_EQ(dm->DataKensyou("", "/d", false, true), 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(dm->DataKensyou("", "/d", true, true), 0);
    SystemDef.DataCheckMode = 1;
    EXPECT_EQ(dm->DataKensyou("", "/d", false, true), 0);
    // Two runs: the forced one and the one allowed by DataCheckMode 1. The refused call left the
    // counter alone.
    EXPECT_EQ(calls, 2);
}

// Follows one recorder through four notifications, two in stand-alone mode and two in server mode,
// and then a release that must add none. The indexes 0 to 3 depend on this order.
TEST_F(Connections, WriteBackOfTheDataSetInformation) {
    auto& company = companyDb();
    const std::string folder = company.folder().string();
    RecordingWriteBack wb;
    dm->setDataSetWriteBack(&wb);

    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    EXPECT_TRUE(wb.calls.empty()) << "no write-back without writeInfo";
    // The connection is already open here; asking for the write-back must still deliver it, and
    // with the company database connected.
    ASSERT_TRUE(dm->fnAccDatConnected("", "", true));
    ASSERT_EQ(wb.calls.size(), 1u);
    EXPECT_EQ(wb.calls[0].what, "connected");
    EXPECT_EQ(wb.calls[0].folder, folder);
    EXPECT_TRUE(wb.calls[0].writeSettingsFile) << "stand-alone mode keeps the state in the settings file";
    EXPECT_TRUE(wb.calls[0].connected);

    // Both flags are on, so the release notification must carry both. It has to arrive while the
    // connection is still open, since afterwards the data could no longer be read.
    dm->fnAccDatDisconnected("", true, true);
    ASSERT_EQ(wb.calls.size(), 2u);
    EXPECT_EQ(wb.calls[1].what, "releasing");
    EXPECT_TRUE(wb.calls[1].writeSettingsFile);
    EXPECT_TRUE(wb.calls[1].updateDataList);
    EXPECT_TRUE(wb.calls[1].connected) << "the information is read before the disconnect";
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected());

    // Server modes keep the state in the data list, not in the file.
    ConnectMode = 1;
    // This address still selects the embedded engine, so no server is needed, yet the
    // settings-file flag follows ConnectMode and turns false.
    SystemDef.HostName = "127.0.0.1";
    ASSERT_TRUE(dm->fnAccDatConnected("", "", true));
    EXPECT_FALSE(wb.calls[2].writeSettingsFile);
    dm->fnAccDatDisconnected("", true, false);
    EXPECT_FALSE(wb.calls[3].writeSettingsFile);
    EXPECT_FALSE(wb.calls[3].updateDataList);

    // The e-book application never updates the list: with nothing else to do, no call at all.
    AppType = 1;
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    // The list update is requested, but with AppType 1 it does not count, and the first flag is
    // false. The count stays at four while the disconnect itself still happens.
    EXPECT_TRUE(dm->fnAccDatDisconnected("", false, true));
    EXPECT_EQ(wb.calls.size(), 4u);
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected());
}

// The callback runs when the connection is already open, so its exception must undo that: the
// result is false, the database is released and one message is shown. A caller can therefore take
// false to mean not connected.
TEST_F(Connections, FailedWriteBackLeavesTheCompanyDatabaseReleased) {
    companyDb();
    RecordingWriteBack wb;
    wb.failNext = true;
    dm->setDataSetWriteBack(&wb);
    EXPECT_FALSE(dm->fnAccDatConnected("", "", true));
    EXPECT_FALSE(dm->IBDatabaseDAT.isConnected());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("ユーザーデータベースの接続処理に失敗しました。"));
}

// A missing file is an ordinary case and not an error: the call returns false before it sets a
// database name. Once the file lies in the system folder, the same call connects.
TEST_F(Connections, FileManagerIsConnectedOnlyWhereItsFileExists) {
    auto& sys = systemDb();
    EXPECT_FALSE(dm->fnFileManConnected(""));
    EXPECT_FALSE(dm->IBFileMan.isConnected());
    EXPECT_TRUE(dm->IBFileMan.databaseName().empty()) << "the connection was not touched";
    {
        // The database is built elsewhere and copied next to the system database under the name
        // the module looks for. The inner scope ends the original before the copy is opened.
        auto fileman = testsupport::TestDatabase::fromScripts(
            {testsupport::schemaScript("filemandb.sql"), testsupport::schemaDir() / "udr" / "declare_fileman.sql"},
            testsupport::TestDatabaseOptions().setFileName("vqfileman.fdb"));
        fs::copy_file(fileman.file(), sys.folder() / "vqfileman.fdb");
    }
    EXPECT_TRUE(dm->fnFileManConnected(""));
    EXPECT_EQ(dm->IBFileMan.databaseName(), (sys.folder() / "vqfileman.fdb").string());
    EXPECT_EQ(scalar(dm->IBFileMan, "SELECT COUNT(*) FROM FILETRANS"), "0");
    // Dropping deletes the copied file and ends the connection to it.
    dm->IBFileMan.dropDatabase();
}

// Asks whether a company database is in use. The third argument decides about the module's own
// attachment: true keeps and counts it, false closes it for the question and opens it again
// afterwards.
TEST_F(Connections, AttachedDatabasesOfTheEmbeddedEngine) {
    auto& company = companyDb();
    const std::string folder = company.folder().string();
    EXPECT_FALSE(dm->AccDatInConnection(1, "", false, folder));
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    EXPECT_TRUE(dm->AccDatInConnection(1, "", true, folder)) << "our own attachment counts when kept";
    EXPECT_FALSE(dm->AccDatInConnection(1, "", false, folder)) << "not when it is closed for the question";
    EXPECT_TRUE(dm->IBDatabaseDAT.isConnected()) << "and opened again";
    {
        // Lives only inside this block. While it exists, the answer is true even with our own
        // attachment closed, because a foreign one remains.
        db::Attachment someoneElse = company.attach();
        EXPECT_TRUE(dm->AccDatInConnection(1, "", false, folder));
    }
    // A folder of blanks names no database, so the answer is false without an error.
    EXPECT_FALSE(dm->AccDatInConnection(1, "", false, "  "));
    EXPECT_FALSE(dm->AccDatInConnection(0, "", false, folder)) << "no system database there";
    EXPECT_TRUE(ui.shown.empty());
}

// The count of a company's chart (a while for a large one) runs while the window answers: here
// the chart is a view whose rows come only once a timer of the user-interface thread has let
// them (bounded: after ten seconds they come anyway).
TEST_F(Connections, TheChartIsCountedWhileTheUserInterfaceThreadTurns) {
    // Selecting from the view KAMOKUMST runs CHART, which loops until GATE has a row or 10000
    // milliseconds have passed. The row in WAITING is written in an autonomous transaction, so it
    // is committed and visible to other attachments while the count is still running.
    testsupport::TestDatabase company(R"(
CREATE TABLE GATE (N INTEGER);
CREATE TABLE WAITING (N INTEGER);
CREATE TABLE HOJOMST (KCODE VARCHAR(10));
SET TERM ^;
CREATE PROCEDURE CHART RETURNS (N INTEGER) AS
DECLARE C INTEGER = 0;
DECLARE T TIMESTAMP;
BEGIN
  IN AUTONOMOUS TRANSACTION DO INSERT INTO WAITING VALUES (1);
  T = CAST('NOW' AS TIMESTAMP);
  WHILE (C = 0 AND DATEDIFF(MILLISECOND FROM T TO CAST('NOW' AS TIMESTAMP)) < 10000) DO
    SELECT COUNT(*) FROM GATE INTO :C;
  N = C;
  SUSPEND;
END^
SET TERM ;^
CREATE VIEW KAMOKUMST AS SELECT N FROM CHART;
)",
                                      testsupport::TestDatabaseOptions().setFileName(DataFile));
    db::Attachment gate = company.attach();
    bool connecting = false;
    // Declared after gate and connecting, so it is destroyed before both and cannot outlive what
    // it was given.
    dmtest::GateOpener opener(gate, connecting);
    connecting = true;
    // The result is kept and checked later, so that connecting is cleared first, whatever the
    // outcome. The flag is true only around this call.
    const bool connected = dm->fnAccDatConnected("", company.folder().string(), false);
    connecting = false;
    EXPECT_TRUE(connected);
    EXPECT_TRUE(opener.openedWhileRunning()) << "the user-interface thread stood still while the chart was counted";
    EXPECT_TRUE(ui.shown.empty());
    dm->fnAccDatDisconnected("", false, false);
}

// Three drops: an empty folder is refused, an existing file is deleted, and a second drop fails
// because the file is gone. The single message belongs to the last one, so the refusal of the
// empty folder is silent.
TEST_F(Connections, DropDatabaseDeletesTheCompanyFile) {
    auto& company = companyDb();
    EXPECT_FALSE(dm->AccDatDropDatabase("", ""));
    ASSERT_TRUE(dm->AccDatDropDatabase("", company.folder().string()));
    EXPECT_FALSE(fs::exists(company.file()));
    EXPECT_FALSE(dm->AccDatDropDatabase("", company.folder().string()));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_THAT(ui.shown[0].text, testing::StartsWith("ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。"));
}

// Each row sets edition, application and mode, then asks with or without ownOnly. Application 2 is
// accepted only when ownOnly is false; application 0 is accepted in modes 0 and 1 but not in mode
// 2.
TEST(CloudShare, EditionApplicationAndMode) {
    resetProcessState();
    struct Case {
        int oem, app, mode;
        bool ownOnly, expected;
    } cases[] = {
        {0, 0, 0, false, true}, {0, 0, 1, true, true},   {0, 0, 2, false, false}, {1, 0, 0, false, false},
        {0, 2, 0, false, true}, {0, 2, 0, true, false},  {0, 1, 0, false, false}, {0, 3, 0, false, false},
    };
    // One module serves all rows although the globals change after its construction, so
    // IsCloudShareUse has to read them at each call.
    TDM dm;
    for (const auto& c : cases) {
        OemType = static_cast<std::uint8_t>(c.oem);
        AppType = static_cast<std::uint8_t>(c.app);
        ConnectMode = static_cast<std::uint8_t>(c.mode);
        EXPECT_EQ(dm.IsCloudShareUse(c.ownOnly), c.expected) << c.oem << c.app << c.mode << c.ownOnly;
    }
    resetProcessState();
}

// The counterpart of the stand-alone test: the same contents are read, but the database names must
// carry the server prefix.
TEST_F(ServerConnections, ClientServerModeConnectsBothDatabasesThroughTheServer) {
    auto& sys = systemDb(true);
    auto& company = companyDb(true);
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    ASSERT_TRUE(dm->fnAccDefConnected("", true));
    EXPECT_TRUE(dm->IBDatabaseDEF.isRemote());
    EXPECT_EQ(dm->IBDatabaseDEF.databaseName(), testsupport::serverName(sys.file()));
    EXPECT_EQ(scalar(dm->IBDatabaseDEF, "SELECT OPNAME FROM OPERATOR WHERE GROUPID = 1 AND OPCODE = 1"), "山田");
    // The engine's own view of the attachment: the protocol column is null for an embedded one, so
    // a value starting with TCP proves that the connection went over the network.
    EXPECT_THAT(scalar(dm->IBDatabaseDEF, "SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
                testing::StartsWith("TCP"));

    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    EXPECT_EQ(dm->IBDatabaseDAT.databaseName(), testsupport::serverName(company.file()));
    EXPECT_EQ(scalar(dm->IBDatabaseDAT, "SELECT COUNT(*) FROM OPINF"), "2");
    EXPECT_TRUE(dm->fnAccDatDisconnected("", false, false));
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ServerConnections, AttachedDatabasesOnTheServer) {
    auto& company = companyDb(true);
    // The short forms come from the server's procedure (refused outside its data roots: then the
    // names are compared as they are).
    systemDb(true);
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    const std::string folder = company.folder().string();
    ASSERT_TRUE(dm->fnAccDatConnected("", "", false));
    // Same questions as with the embedded engine: our attachment counts when kept, does not count
    // when closed for the question, and is open again afterwards.
    EXPECT_TRUE(dm->AccDatInConnection(1, "", true, folder));
    EXPECT_FALSE(dm->AccDatInConnection(1, "", false, folder));
    EXPECT_TRUE(dm->IBDatabaseDAT.isConnected());
    {
        db::Attachment someoneElse = company.attach();
        EXPECT_TRUE(dm->AccDatInConnection(1, "", false, folder));
    }
    EXPECT_TRUE(ui.shown.empty()) << (ui.shown.empty() ? "" : ui.shown[0].text);
}

// The server reports its attachments by their resolved paths: a data folder reached through a
// symbolic link is the same folder, whichever way each side names it.
TEST_F(ServerConnections, AttachedDatabasesThroughALinkedFolder) {
    auto& company = companyDb(true);
    systemDb(true);
    ConnectMode = 1;
    SystemDef.HostName = testsupport::serverHost;
    // Inside the data folder, so that the server may walk it wherever it may walk the folder.
    const fs::path link = company.folder() / "linked-data";
    // The link points back to the folder that contains it, so linked-data/ plus the file name
    // reaches the very same database file by a second path.
    fs::create_directory_symlink(company.folder(), link);
    struct Case {
        const char* name;
        fs::path attached, asked;
    } const cases[] = {
        {"attached through the link", link, company.folder()},
        {"asked through the link", company.folder(), link},
        {"both through the link", link, link},
    };
    const auto& u = testsupport::defaultDbUser();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The attachment of the preceding row ended with its loop pass, so each row must start
        // from false. Otherwise the true below could come from a leftover attachment.
        EXPECT_FALSE(dm->AccDatInConnection(1, "", false, c.asked.string()));
        db::Attachment someoneElse(testsupport::serverName(c.attached / DataFile),
                                   db::AttachmentOptions().setUser(u.user).setPassword(u.password));
        EXPECT_TRUE(dm->AccDatInConnection(1, "", false, c.asked.string()));
    }
    EXPECT_TRUE(ui.shown.empty()) << (ui.shown.empty() ? "" : ui.shown[0].text);
}

// DatabaseName leaves this address without a prefix, yet the drop must still go through the
// server.
TEST_F(ServerConnections, DropThroughTheServerAlsoFor127001) {
    auto& company = companyDb(true);
    ConnectMode = 1;
    SystemDef.HostName = "127.0.0.1";  // no embedded exception for the drop
    ASSERT_TRUE(dm->AccDatDropDatabase("", company.folder().string()));
    EXPECT_FALSE(fs::exists(company.file()));
}
