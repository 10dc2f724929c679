// The cloud-share steps of the data-selection screen against the stand-ins of the relay web host
// and the FTP host: a cloud-share copy source and a save are brought up to date from the area
// first (and refused when the area is in use), and the cloud button sends a data set once the
// communication settings answer (and stops where they would open when there is no settings
// screen).
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "comm/cloudsharesetting.h"
#include "controls/WidgetMessagePresenter.h"
#include "platform/inifile.h"
#include "core/datamodule.h"
#include "dataselect/DataListGrid.h"
#include "dataselect/TDataSentakuBox.h"
#include "dataselect/serverarea.h"
#include "platform/drivemap.h"

#include <gmock/gmock.h>

using namespace transfertest;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Drives the data-selection box against a relay host with scripted replies and a local FTP folder.
// A test prepares company 1, scripts the replies in the order the code will ask for them, passes
// the ports to configure, and then opens the screen and calls its handlers directly. It judges the
// outcome by the request codes the relay received, the databases, vqacc.ini and the messages
// shown.
class CloudShareScreen : public TusinTransfer {
protected:
    void SetUp() override {
        TusinTransfer::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to notice it
        // and stop before it touches an installation that may not be there.
        if (IsSkipped()) return;
        SystemDef.JobLevel = 9;
        SystemDef.DocumentsDir = (tmp.path() / "docs").string();
        {
            auto s = attachSystem();
            // The list of the copied installation names the copy's folders.
            for (const auto& [rec, f] : folders)
                dstest::exec(s, "UPDATE DATALIST SET PASNAME='" + f + "' WHERE REC=" + std::to_string(rec));
            // Row 5 has an empty name and a folder of its own. It is the free row into which the
            // tests paste and restore.
            dstest::exec(s, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME) VALUES (5, " +
                                std::to_string(demo::GroupId) + ", '', '" + (fs::path(SystemDef.SysDir) / "0005").string() + "')");
        }
    }
    void TearDown() override {
        box.reset();
        // A test may have installed a lambda that refers to its own local variables, which are
        // gone by now. Leaving it installed would let a later test call into them.
        SetCloudShareSettingProc(nullptr);
        TusinTransfer::TearDown();
    }
    // Company 1 takes part in the cloud share through area 4 (its database, its settings file and
    // its list row).
    void shareCompany1(const std::string& cloudTime) {
        setCommunication(1, 4, cloudTime);
        markCloudRow(1, 1);
    }
    // The mark is kept in two places, the list row and the data set's vqacc.ini, and both are set
    // here so that they agree. A value of 0 takes the data set off the cloud share.
    void markCloudRow(int rec, int cloud) {
        auto s = attachSystem();
        dstest::exec(s, "UPDATE DATALIST SET CLOUD=" + std::to_string(cloud) + " WHERE REC=" + std::to_string(rec));
        platform::IniFile(folderOf(rec) + "/vqacc.ini").writeInteger("DATAINFO", "CLOUD_SHARE", cloud);
    }
    // The cloud copy of area 4, sent by the wizard's automatic send before the screen opens.
    void sendFirstCopy(TlsStandIn& relay, const std::string& folder) {
        TfmDataTusin form;
        SystemDef.DataDir = folder;
        ASSERT_EQ(form.CloudShareSend(folder, "", 1), 0) << ui.texts();
        // The send has to leave the company's database closed, because the tests attach to it
        // directly afterwards.
        ASSERT_FALSE(DM->IBDatabaseDAT.isConnected());
        (void)relay;
    }
    // The box is prepared but not executed, so no event loop runs. It may be called again within a
    // test: the new box is built first, then the assignment destroys the old one, and the list
    // shows what SQL has changed in between.
    void openScreen() {
        box = std::make_unique<TDataSentakuBox>();
        box->KeepOnClose = true;
        box->SetParams({"SyoriType=0"});
        box->PrepareSyori();
    }
    // Looks a row up by record number, because its position in the grid is not fixed. Grid rows
    // without a record and the child rows of merged data are passed over, even when a child's REC
    // matches. The result is -1 when nothing matches, which focus reports as a failure.
    int rowOf(int rec) const {
        for (int r = 0; r < box->PerfectGrid1->Rows(); ++r) {
            const TDataListRec* row = box->GetRowRecord(r);
            if (row && row->REC == rec && row->GASSAN != GassanChild) return r;
        }
        return -1;
    }
    void focus(int rec) {
        const int r = rowOf(rec);
        ASSERT_GE(r, 0) << rec;
        box->PerfectGrid1->SetFocusCell(r, 3);
    }
    // A missing STATUS key reads as 1, the same value the tests expect for a data set that is not
    // being worked on.
    int status(int rec) { return static_cast<int>(platform::IniFile(folderOf(rec) + "/vqacc.ini").readInteger("DATASTS", "STATUS", 1)); }

    std::unique_ptr<TDataSentakuBox> box;
};

// Builds the relay's description of an area. The password equals the one the tests give the
// company; "sent" is the time of the area's last update, and a use of "2" makes the area count as
// in use.
SlotLines areaOf(const std::string& name, const std::string& sent, const std::string& use = "1") {
    SlotLines area;
    area.name = name;
    area.password = kPassword;
    area.send = sent;
    area.use = use;
    return area;
}

// The wizard first sends company 1 to area 4, then the local name is changed. If choosing the row
// as copy source brings the old name back, the data came from the area and not from the local
// folder.
TEST_F(CloudShareScreen, ACloudShareCopySourceIsTheAreasNewestCopy) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "04");
    shareCompany1("2026-01-01 00:00:00");
    const std::string folder = folderOf(1);
    const std::string name = companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1");
    const SlotLines area = areaOf(name, "2026-12-15 09:05:00");
    // The seven replies are handed out in order and match the seven codes checked below: four for
    // the send, three for F2. A change to the number or order of requests in the transfer code
    // needs the same change here.
    TlsStandIn relay(serverCert,
                     {// the first send of the area
                      {infoReply(4, {}, true)}, {timeReply("2026/12/15 09:00:00")}, {infoReply(4, {}, true)},
                      {timeReply("20261215090500")},
                      // F2 on the cloud-share row: the receive, then the area check
                      {infoReply(4, area, true)}, {timeReply("2026/12/15 09:10:00")}, {joinLines(statusHead("000"))}},
                     0, 180000);
    // Both hosts have to exist by now, because their ports are not known earlier.
    configure(relay.port(), ftp.port());
    sendFirstCopy(relay, folder);
    {
        auto a = attachCompany(1);
        // This has to follow the send. Done before it, the changed name would be uploaded and the
        // check for the original name would prove nothing. The time is set back as well, since the
        // send renews it, and an old time makes the area's copy the newer one.
        dstest::exec(a, "UPDATE ACCDEF1 SET ENTTEXT='ローカルで変更', CLOUD_TIME='2026-01-01 00:00:00' WHERE REC=1");
    }
    // The first send left the company's folder here; the screen is to start without one.
    SystemDef.DataDir.clear();
    openScreen();
    focus(1);
    box->CopyPending = true;
    // DataCopy(1) takes the focused row as the source and DataCopy(2) pastes into the focused row.
    // CopyPending is set by hand before each call to match the step.
    ASSERT_EQ(box->DataCopy(1), 1) << ui.texts();
    EXPECT_EQ(box->CopySource, folder);
    // Status 6 lasts while the row is the copy source; after the paste it is back at 1.
    EXPECT_EQ(status(1), 6);
    EXPECT_EQ(companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), name);
    // The stored time is the relay's clock reply, 09:10, and not the area's last update at 09:05.
    EXPECT_EQ(companyValue(1, "SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"), "2026/12/15 09:10:00");
    // The wizard's send asks for the area with 1724, whereas the receive, like the sends started
    // from the screen, uses 1723.
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833", "1724", "1823", "1723", "1833", "1730"}));
    // Index 6 is the closing area check. Area 4 is passed as two digits, the same form as its
    // folder "04" on the FTP host.
    EXPECT_THAT(relay.requests()[6], HasSubstr("fSname=04"));
    EXPECT_TRUE(box->pnlBottom->isEnabled());
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());

    // The paste into the free row: a copy off the cloud share.
    focus(5);
    box->CopyPending = false;
    ASSERT_EQ(box->DataCopy(2), 1) << ui.texts();
    const std::string target = (fs::path(SystemDef.SysDir) / "0005").string();
    db::Attachment t(target + "/" + DataFile, db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    // The paste clears the line in the copy; otherwise two data sets would name the same area.
    EXPECT_EQ(dstest::scalar(t, "SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1"), "0");
    EXPECT_EQ(status(1), 1);
}

// The area reports use "2", so the save must end after the first reply: one request, no backup
// file, and the row's status as it was.
TEST_F(CloudShareScreen, AnAreaInUseStopsTheSaveOfACloudShareDataSet) {
    shareCompany1("2026-01-01 00:00:00");
    TlsStandIn relay(serverCert, {{infoReply(4, areaOf("クラウド", "2026-12-15 09:05:00", "2"), true)}});
    // Nothing is meant to reach the FTP host in this test, so no server is started and port 1 is
    // enough.
    configure(relay.port(), 1);
    openScreen();
    focus(1);
    const fs::path target = tmp.path() / "saved";
    EXPECT_EQ(box->DataBackup(target.string()), 0) << ui.texts();
    EXPECT_TRUE(ui.saw("現在使用中のため選択できません。"));
    EXPECT_FALSE(fs::exists(target / AccBackupFile));
    EXPECT_EQ(codes(relay), std::vector<std::string>{"1723"});
    EXPECT_EQ(status(1), 1);
    EXPECT_TRUE(box->pnlBottom->isEnabled());

    // Without the cloud share the same row is saved without asking the relay host.
    markCloudRow(1, 0);
    // The open box still holds the row as it was read earlier, so the changed mark needs a new
    // one.
    openScreen();
    focus(1);
    EXPECT_EQ(box->DataBackup(target.string()), 1) << ui.texts();
    EXPECT_TRUE(fs::exists(target / AccBackupFile));
    // The count covers the whole test. It is still the one request of the refused save, so the
    // second save asked nothing.
    EXPECT_EQ(relay.requests().size(), 1u);
}

// The button is pressed twice: once with no settings screen installed, where it must stop without
// a trace, and once with one that chooses area 4, where a failed send has to lead back to the
// settings and a second attempt succeeds.
TEST_F(CloudShareScreen, TheCloudButtonStopsWhereTheSettingsWouldOpenAndSendsOnceTheyAnswer) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "04");
    setCommunication(1, 0, "");
    const std::string folder = folderOf(1);
    const std::string name = companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1");
    TlsStandIn relay(serverCert,
                     {// the first send fails at the server information, the second goes through
                      {joinLines(statusHead("900"))},
                      {infoReply(4, {}, true)}, {timeReply("2026/12/15 09:00:00")}, {infoReply(4, {}, true)},
                      {timeReply("20261215090500")}},
                     0, 180000);
    configure(relay.port(), ftp.port());
    openScreen();
    focus(1);

    // No communication settings screen: the checks run, nothing is asked or sent.
    ui.seen.clear();
    box->btnCloudShareClick();
    EXPECT_EQ(relay.requests().size(), 0u);
    EXPECT_EQ(box->GetRowRecord(rowOf(1))->CLOUD, 0);
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();

    // The settings choose area 4 and ask for the send; the first send fails and they open again.
    std::vector<std::string> asked;
    // Plays the settings screen: it stores area 4 in the company's database, as the real choice
    // would have to be stored before the send reads it, and answers with that area. The recorded
    // folders show how often it was opened.
    SetCloudShareSettingProc([&](QWidget*, const std::string& f) {
        asked.push_back(f);
        setCommunication(1, 4, "");
        return TCloudShareSettingAnswer{0, 4, 1};
    });
    box->btnCloudShareClick();
    // Two entries: one for the click, one for the reopening after the failed send.
    EXPECT_EQ(asked, (std::vector<std::string>{folder, folder}));
    EXPECT_TRUE(ui.saw("クラウドシェア送信処理でエラーが発生しました。設定画面を開きます。")) << ui.texts();
    // The first 1723 receives status 900 and ends the first send. The other four codes are the
    // second send, which starts again from the area information.
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1723", "1723", "1833", "1723", "1823"}));
    EXPECT_TRUE(fs::exists(ftp.root() / "04" / "cpacc.wen"));
    // The last reply, 20261215090500, is stored in this separated form.
    EXPECT_EQ(companyValue(1, "SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"), "2026/12/15 09:05:00");
    // After a successful send the mark must agree in three places: the record shown in the grid,
    // vqacc.ini and the list row in the system database.
    EXPECT_EQ(box->GetRowRecord(rowOf(1))->CLOUD, 1);
    EXPECT_EQ(platform::IniFile(folder + "/vqacc.ini").readInteger("DATAINFO", "CLOUD_SHARE", 0), 1);
    {
        auto s = attachSystem();
        EXPECT_EQ(dstest::scalar(s, "SELECT CLOUD FROM DATALIST WHERE REC=1"), "1");
    }
    EXPECT_TRUE(box->pnlBottom->isEnabled());
    // Sending reads the data set and must not change it.
    EXPECT_EQ(companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), name);
}

TEST_F(CloudShareScreen, TheCloudButtonRefusesMergedDataAndOldVersions) {
    // With no replies scripted, the relay serves here to show that nothing was asked.
    TlsStandIn relay(serverCert, {});
    configure(relay.port(), 1);
    // This answer would start a send. The zero requests at the end therefore come from the
    // refusals and not from a missing settings screen.
    SetCloudShareSettingProc([&](QWidget*, const std::string&) { return TCloudShareSettingAnswer{0, 4, 1}; });
    struct Case {
        const char* sql;
        const char* message;
    };
    // The cases run on the same row, so the second one has to set GASSAN back to 0; otherwise the
    // refusal of merged data would come first and hide the version check. Its version 11.0.0 lies
    // just below the required 11.0.1.
    for (const Case& c : std::vector<Case>{
             {"UPDATE DATALIST SET GASSAN=1 WHERE REC=1", "合算・分散データはクラウドシェアの設定はおこなえません。"},
             {"UPDATE DATALIST SET GASSAN=0, VER_MAJOR=11, VER_MINOR1=0, VER_MINOR2=0 WHERE REC=1",
              "データバージョンが \"Ver11.0.1\" に達していないため、クラウドシェアはご利用できません。"}}) {
        {
            auto s = attachSystem();
            dstest::exec(s, c.sql);
        }
        ui.seen.clear();
        openScreen();
        focus(1);
        box->btnCloudShareClick();
        EXPECT_TRUE(ui.saw(c.message)) << c.sql << ui.texts();
        EXPECT_EQ(box->GetRowRecord(rowOf(1))->CLOUD, 0);
    }
    EXPECT_EQ(relay.requests().size(), 0u);
}

// A restored data set normally loses its line to the area. Here its database refuses that, so the
// restore has to warn, keep the line and send the data to area 4, which leaves the free row marked
// as shared.
TEST_F(CloudShareScreen, ARestoredDataSetWhoseCloudLineStaysIsSentToItsArea) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "04");
    // Company 1 names area 4, and its database refuses to give the line up.
    setCommunication(1, 4, "");
    {
        auto a = attachCompany(1);
        // The exception has to exist before the trigger that names it can be created.
        dstest::exec(a, "CREATE EXCEPTION E_KEEP_LINE 'the line stays'");
        // It fires only when a positive line is set to 0, so other updates of ACCDEF1, such as
        // storing the time of a send, still go through. The data set restored from the backup
        // refuses in the same way.
        dstest::exec(a, "CREATE TRIGGER T_KEEP_LINE FOR ACCDEF1 BEFORE UPDATE AS BEGIN "
                        "IF (NEW.CLOUD_LINE = 0 AND OLD.CLOUD_LINE > 0) THEN EXCEPTION E_KEEP_LINE; END");
    }
    TlsStandIn relay(serverCert, {{infoReply(4, {}, true)}, {timeReply("2026/12/15 09:00:00")}, {infoReply(4, {}, true)},
                                  {timeReply("20261215090500")}},
                     0, 180000);
    configure(relay.port(), ftp.port());
    openScreen();
    focus(1);
    const fs::path saved = tmp.path() / "saved";
    ASSERT_EQ(box->DataBackup(saved.string()), 1) << ui.texts();
    EXPECT_EQ(relay.requests().size(), 0u);  // the row is not on the cloud share: nothing received

    focus(5);
    // The restore succeeds with 1 even though the line could not be cleared.
    ASSERT_EQ(box->DataRestore(saved.string()), 1) << ui.texts();
    EXPECT_TRUE(ui.saw("クラウドシェアの設定を解除できませんでした。"));
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1723", "1833", "1723", "1823"}));
    EXPECT_TRUE(fs::exists(ftp.root() / "04" / "cpacc.wen"));
    EXPECT_EQ(box->GetRowRecord(rowOf(5))->CLOUD, 1);
    EXPECT_TRUE(box->pnlBottom->isEnabled());
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

// Three versions of the data set exist: the one in cloud area 4 with the original name, and two
// with a changed name, in sv0001 on the share and in local folder 0007. The name found in the
// pasted area tells which one was used.
TEST_F(CloudShareScreen, AnAreaCopyOfACloudShareDataSetIsMadeFromItsReceivedCopy) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "04");
    setCommunication(1, 4, "2026-01-01 00:00:00");
    const std::string name = companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1");
    const SlotLines area = areaOf(name, "2026-12-15 09:05:00");
    TlsStandIn relay(serverCert,
                     {{infoReply(4, {}, true)}, {timeReply("2026/12/15 09:00:00")}, {infoReply(4, {}, true)},
                      {timeReply("20261215090500")},
                      // the copy source: received into a folder of its own, then the area check
                      {infoReply(4, area, true)}, {timeReply("2026/12/15 09:10:00")}, {joinLines(statusHead("000"))}},
                     0, 180000);
    configure(relay.port(), ftp.port());
    sendFirstCopy(relay, folderOf(1));

    // A share with the data set in area sv0001 (taken to this computer as row 7) and a free sv0002.
    const fs::path drive = tmp.path() / "fileserver", root = drive / ShareDir;
    ::setenv("RENDO_DRIVE_MAP_FILE", (tmp.path() / "drivemap.ini").c_str(), 1);
    // The variable set just before names the test's own map file, so it has to come first to keep
    // this mapping out of any other one.
    platform::mapDrive('z', drive);
    const fs::path local = fs::path(SystemDef.SysDir) / "0007";
    // Both copies get the same changed name, the cloud mark and a free status, so that neither can
    // pass for the cloud's copy in the check after the paste.
    for (const fs::path& f : {root / "sv0001", local}) {
        fs::create_directories(f);
        for (const char* file : {"vqacc.fdb", "vqacc.ini"}) fs::copy_file(fs::path(folderOf(1)) / file, f / file);
        db::Attachment a((f / DataFile).string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        dstest::exec(a, "UPDATE ACCDEF1 SET ENTTEXT='ローカルで変更' WHERE REC=1");
        platform::IniFile(f / "vqacc.ini").writeInteger("DATAINFO", "CLOUD_SHARE", 1);
        platform::IniFile(f / "vqacc.ini").writeInteger("DATASTS", "STATUS", 1);
    }
    // An empty folder makes this a free area to paste into.
    fs::create_directories(root / "sv0002");
    {
        auto s = attachSystem();
        // Record 7 belongs to local folder 0007, while PASNAME points at the area on the share.
        // That is how the list ties the working copy to its source.
        dstest::exec(s, "INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME, NETDRIVE, KYOYULOCK) VALUES (7, " +
                            std::to_string(demo::GroupId) + ", '', '" + (root / "sv0001").string() + "', 1, 1)");
    }
    TfmDataTusin form;
    TServerAreaList areas;
    // The area list leaves the receiving to this callback. The area check runs only when the
    // receive returned 0, and an empty string reports failure of either. The lambda refers to
    // form, which is declared before areas and so is destroyed after it.
    areas.ReceiveCloudSource = [&](const std::string& folder) -> std::string {
        int r = form.CloudShareReceiveToFolder(folder, 0);
        if (r == 0) r = form.CloudShareAreaCheck(folder);
        return r == 0 ? form.Run.ReceiveFolder : std::string();
    };
    // The drive was mapped as 'z' and is chosen as "Z"; the case of the letter must not matter.
    areas.SetDrive("Z");
    areas.Load(1, false, 5);
    areas.Load(0, false, 5);
    // Row 0 is sv0001, the source below, and row 1 is the free sv0002, the target.
    ASSERT_EQ(areas.Rows.size(), 2u);
    ASSERT_EQ(areas.Rows[0].CLOUD, 1);

    ASSERT_EQ(areas.TakeCopySource(0), 1) << ui.texts();
    // The source has to be the folder just received, not sv0001 itself.
    EXPECT_EQ(areas.CopyCloudFolder, form.Run.ReceiveFolder);
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833", "1724", "1823", "1723", "1833", "1730"}));
    ASSERT_TRUE(areas.Paste(1)) << ui.texts();
    db::Attachment t((root / "sv0002" / DataFile).string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    EXPECT_EQ(dstest::scalar(t, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), name);  // the cloud's, not the share's
    EXPECT_EQ(dstest::scalar(t, "SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1"), "0");
    // The default of 1 makes a missing key fail too: the mark has to be written as 0.
    EXPECT_EQ(platform::IniFile(root / "sv0002" / "vqacc.ini").readInteger("DATAINFO", "CLOUD_SHARE", 1), 0);
    // The source area and its working copy are as they were.
    EXPECT_EQ(platform::IniFile(root / "sv0001" / "vqacc.ini").readString("DATASTS", "STATUS"), "1");
    db::Attachment w((local / DataFile).string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    EXPECT_EQ(dstest::scalar(w, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), "ローカルで変更");
    EXPECT_EQ(dstest::scalar(w, "SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1"), "4");
    ::unsetenv("RENDO_DRIVE_MAP_FILE");
}

// Client/server: a data set that another connection holds on the server.
class CloudShareServer : public dstest::DataSelectTest {};

// While another connection holds the data set on the server, a receive that tolerates this answers
// 6 and one that does not answers 1 with a message. In neither case may a download be tried.
TEST_F(CloudShareServer, AReceiveThatMayFindTheDataSetInUseOnTheServerAnswersSix) {
    if (!serverAvailable()) GTEST_SKIP() << "no server on localhost";
    demoInstall({demo::corporationCompany()}, true);
    SystemDef.OpKey = 100000010;
    SystemDef.OpCode = 10;
    SystemDef.OpName = "管理者";
    ASSERT_TRUE(DM->fnAccDefConnected("", true)) << ui.texts();
    TestCa ca;
    const KeyAndCert cert = ca.issueServer("IP:127.0.0.1,DNS:localhost");
    writeText(install->tmp.path() / "ca.pem", ca.certPem());
    const std::string folder = companyFolder(1).string();
    // Held by another connection through the server for the whole test.
    db::Attachment held(testsupport::serverName(companyFolder(1) / DataFile),
                        db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    // Written through the holding connection itself, which then stays open. The time 09:25 is the
    // one that the areas' update times below are measured against.
    dstest::exec(held, "UPDATE ACCDEF1 SET WEB_HOLDER='" + kHolder + "', PASWORD='" + kPassword +
                           "', CLOUD_LINE=4, CLOUD_TIME='2026-12-15 09:25:00' WHERE REC=1");
    struct Case {
        const char* sent;  // the area's last update
        std::uint8_t allowInUse;
        int result;
        std::vector<std::string> codes;
    };
    // In the first case the area's 09:25 equals the stored time, so there is nothing newer and the
    // receive goes on to ask for the clock (1833). In the second, 09:40 is newer and would have to
    // replace the held file, so it stops after 1724. In the third, use by others is not allowed
    // and it is refused before the first request.
    for (const Case& c : std::vector<Case>{{"2026-12-15 09:25:00", 1, 6, {"1724", "1833"}},
                                           {"2026-12-15 09:40:00", 1, 6, {"1724"}},
                                           {"2026-12-15 09:40:00", 0, 1, {}}}) {
        SlotLines area;
        area.name = "クラウド";
        area.password = kPassword;
        area.send = c.sent;
        // A relay of its own for each case keeps the recorded requests apart. It may listen on
        // another port, which is why the settings are written again inside the loop. Replies that
        // a case does not reach stay unused.
        TlsStandIn relay(cert, {{infoReply(4, area, true)}, {timeReply("2026/12/15 09:30:00")}}, 0, 10000);
        {
            platform::IniFile ini(SystemDef.SettingsFile);
            ini.writeString("Relay", "Host", "127.0.0.1");
            ini.writeInteger("Relay", "Port", relay.port());
            ini.writeString("Relay", "InstallationId", "INST-0042");
            ini.writeString("Relay", "CaFile", (install->tmp.path() / "ca.pem").string());
            ini.writeString("Relay", "FtpHosts", "127.0.0.1");
            ini.writeInteger("Relay", "FtpPort", 1);  // no download may be tried
            ini.writeInteger("Relay", "StepPause", 0);
        }
        ui.seen.clear();
        TfmDataTusin form;
        SystemDef.DataDir = folder;
        EXPECT_EQ(form.CloudShareReceive(folder, 1, c.allowInUse), c.result) << c.sent << ui.texts();
        std::vector<std::string> seen;
        for (const std::string& r : relay.requests()) seen.push_back(codeOf(r));
        EXPECT_EQ(seen, c.codes) << c.sent;
        EXPECT_EQ(ui.saw("このデータは他のオペレータが使用中です。"), c.allowInUse == 0) << ui.texts();
    }
}

// For a look under X (run by hand with DISPLAY and QT_QPA_PLATFORM=xcb): the screen with company
// 1 on the cloud share and a newer copy in its area; F2 on it receives the copy (the step boxes,
// paced slowly) before the row is marked as the copy source.
TEST_F(CloudShareScreen, DISABLED_TheScreenForALook) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "04");
    shareCompany1("2026-01-01 00:00:00");
    const std::string folder = folderOf(1);
    const SlotLines area = areaOf(companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), "2026-12-15 09:05:00");
    TlsStandIn relay(serverCert,
                     {{infoReply(4, {}, true)}, {timeReply("2026/12/15 09:00:00")}, {infoReply(4, {}, true)},
                      {timeReply("20261215090500")}, {infoReply(4, area, true)}, {timeReply("2026/12/15 09:10:00")},
                      {joinLines(statusHead("000"))}},
                     0, 600000);
    configure(relay.port(), ftp.port());
    sendFirstCopy(relay, folder);
    {
        auto a = attachCompany(1);
        dstest::exec(a, "UPDATE ACCDEF1 SET CLOUD_TIME='2026-01-01 00:00:00' WHERE REC=1");
    }
    // Set after the first send, so that only the receive started from the screen is slowed down.
    platform::IniFile(SystemDef.SettingsFile).writeInteger("Relay", "StepPause", 1500);
    SystemDef.DataDir.clear();
    openScreen();
    // Messages have to appear as real boxes while the screen is open, so the recording presenter
    // gives way until exec returns.
    controls::installMessagePresenter();
    box->resize(1100, 700);
    box->exec();
    // Puts the recorder back before the texts are printed. Before the colons, ui is looked up as a
    // namespace, so the fixture's member of the same name does not get in the way.
    ui::setMessagePresenter(&ui);
    std::fprintf(stderr, "%s\n", ui.texts().c_str());
}

}  // namespace
