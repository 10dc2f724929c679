// The transfers and the cloud-share entry points against stand-ins of the relay web host (TLS on
// 127.0.0.1 with a test CA) and of the FTP host (pyftpdlib), on a copy of the demo installation:
// a relay send and receive through slot 3, a rolled-back upload, the receive that finds the local
// copy current, and what the entry points refuse.
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "comm/relayrequests.h"
#include "comm/tusinrun.h"
#include "comm/tusintransfer.h"
#include "core/datamodule.h"

#include <gmock/gmock.h>

using namespace transfertest;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

TEST_F(TusinTransfer, ARelaySendToSlot3KeepsTheOlderFileAndAReceiveRestoresItOntoAnotherFolder) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "03");
    { std::ofstream(ftp.root() / "03" / "vqacc.wen") << "an older send"; }

    SlotLines slot3;
    slot3.name = "送信テスト";
    slot3.password = kPassword;
    TlsStandIn relay(serverCert, {{infoReply(0, {}, false)}, {timeReply("202612151020")},
                                  {infoReply(3, slot3, false)}, {timeReply("202612151045")}},
                     0, 180000);
    configure(relay.port(), ftp.port());

    openCompany(1);
    AccInf.WEB_HOLDER = kHolder;
    AccInf.PASWORD = kPassword;
    const std::string sentName = companyValue(1, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1");
    {
        TfmDataTusin form;
        form.Run.SyoriType = 1;
        form.Run.CurrentRow = 2;
        ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
        ASSERT_EQ(form.SendData(), 0) << ui.texts();
        EXPECT_TRUE(ui.saw("中継サーバーの No.3 フォルダに、現在利用中のデータを送信します。"));
        EXPECT_TRUE(ui.saw("データ送信処理が終了しました。"));
        EXPECT_EQ(form.Relay->serverInfo().Slots[2].SendTime, "2026/12/15 10:20");
        EXPECT_EQ(form.Relay->serverInfo().Slots[2].RecvDisp, "-");
    }
    EXPECT_TRUE(fs::is_empty(TTusinRun::SendFolder()));
    ASSERT_TRUE(fs::exists(ftp.root() / "03" / "vqacc.wen"));
    EXPECT_GT(fs::file_size(ftp.root() / "03" / "vqacc.wen"), 1000u);
    EXPECT_EQ(tusintest::slurp(ftp.root() / "03" / "vqacc.wenbak"), "an older send");
    auto requests = relay.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(codeOf(requests[1]), "1820");
    EXPECT_THAT(requests[1], HasSubstr("fSname=03"));
    EXPECT_THAT(requests[1], HasSubstr("fYobi=0000"));
    EXPECT_THAT(ftp.commands(), testing::Not(HasSubstr(kPassword)));

    // The receive onto company 2's folder: the differences are agreed to.
    DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
    openCompany(2);
    AccInf.WEB_HOLDER = kHolder;
    AccInf.PASWORD = kPassword;
    ui.seen.clear();
    {
        TfmDataTusin form;
        form.Run.SyoriType = 2;
        form.Run.CurrentRow = 2;
        form.Run.AskAgreement = [](const TTusinAgreement&) { return true; };
        ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
        ASSERT_EQ(form.ReceiveData(), 0) << ui.texts();
        EXPECT_TRUE(ui.saw("受信処理を開始します。"));
        EXPECT_TRUE(ui.saw("データ受信処理が終了しました。"));
        EXPECT_EQ(form.Relay->serverInfo().Slots[2].RecvTime, "2026/12/15 10:45");
    }
    EXPECT_EQ(companyValue(2, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"), sentName);
    EXPECT_TRUE(fs::is_empty(TTusinRun::ReceiveFolderOfRun()));
    requests = relay.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(codeOf(requests[3]), "1830");
    EXPECT_THAT(requests[3], HasSubstr("fSname=03"));
}

TEST_F(TusinTransfer, AnUploadWhoseSizeDoesNotMatchIsRolledBack) {
    FtpStandIn ftp(kHolder, "ftp-secret", true);
    fs::create_directories(ftp.root() / "03");
    { std::ofstream(ftp.root() / "03" / "vqacc.wen") << "an older send"; }
    TlsStandIn relay(serverCert, {{infoReply(0, {}, false)}});
    configure(relay.port(), ftp.port());
    openCompany(1);
    AccInf.WEB_HOLDER = kHolder;
    AccInf.PASWORD = kPassword;

    TfmDataTusin form;
    form.Run.SyoriType = 1;
    form.Run.CurrentRow = 2;
    ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
    EXPECT_EQ(form.SendData(), 1);
    EXPECT_TRUE(ui.saw("送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は"));
    EXPECT_EQ(tusintest::slurp(ftp.root() / "03" / "vqacc.wen"), "an older send");
    EXPECT_FALSE(fs::exists(ftp.root() / "03" / "vqacc.wenbak"));
    EXPECT_TRUE(fs::is_empty(TTusinRun::SendFolder()));
    EXPECT_EQ(relay.requests().size(), 1u);  // no sent notice
}

TEST_F(TusinTransfer, AReceiveThatFindsTheCloudTimeOfTheLocalCopyOnlyReportsIt) {
    setCommunication(1, 4, "2026-12-15 09:25:00");
    const std::string folder = folderOf(1);
    SlotLines area;
    area.name = "クラウド";
    area.password = kPassword;
    area.send = "2026-12-15 09:25:00";
    TlsStandIn relay(serverCert, {{infoReply(4, area, true)}, {timeReply("2026/12/15 09:30:00")}});
    configure(relay.port(), 1);  // no FTP host listens: a download would fail

    TfmDataTusin form;
    SystemDef.DataDir = folder;
    EXPECT_EQ(form.CloudShareReceive(folder, 1, 0), 0) << ui.texts();
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833"}));
    EXPECT_EQ(companyValue(1, "SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"), "2026/12/15 09:30:00");
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

TEST_F(TusinTransfer, AReceiveIntoAFolderLeavesTheDataSetItCameFromAsItWas) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "04");
    setCommunication(1, 4, "2026-01-01 00:00:00");
    const std::string folder = folderOf(1);
    SlotLines area;
    area.name = "クラウド";
    area.password = kPassword;
    area.send = "2026-12-15 09:05:00";
    TlsStandIn relay(serverCert, {{infoReply(4, {}, true)}, {timeReply("2026/12/15 09:00:00")}, {infoReply(4, {}, true)},
                                  {timeReply("20261215090500")}, {infoReply(4, area, true)},
                                  {timeReply("2026/12/15 09:10:00")}},
                     0, 180000);
    configure(relay.port(), ftp.port());
    TfmDataTusin form;
    SystemDef.DataDir = folder;
    ASSERT_EQ(form.CloudShareSend(folder, "", 1), 0) << ui.texts();
    {
        auto a = attachCompany(1);
        dstest::exec(a, "UPDATE ACCDEF1 SET ENTTEXT='ローカルで変更' WHERE REC=1");
    }
    ASSERT_EQ(form.CloudShareReceiveToFolder(folder, 0), 0) << ui.texts();
    EXPECT_EQ(form.Run.ReceiveFolder, TTusinRun::WorkArea() + "/receive");
    EXPECT_TRUE(fs::exists(form.Run.ReceiveFolder + "/" + DataFile));
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833", "1724", "1823", "1723", "1833"}));
    EXPECT_EQ(companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), "ローカルで変更");
    EXPECT_EQ(companyValue(1, "SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"), "2026/12/15 09:05:00");
    EXPECT_TRUE(fs::is_empty(TTusinRun::ReceiveFolderOfRun()));
}

TEST_F(TusinTransfer, TheEntryPointsRefuseWhatTheyCannotSendOrReceive) {
    const std::string folder = folderOf(1);
    TfmDataTusin form;
    // No folder: nothing is tried.
    EXPECT_EQ(form.CloudShareSend("", "", 1), 1);
    EXPECT_EQ(form.CloudShareReceive("  ", 1, 0), 1);
    EXPECT_TRUE(ui.seen.empty());

    // A data set without an area.
    setCommunication(1, 0, "");
    SystemDef.DataDir = folder;
    EXPECT_EQ(form.CloudShareSend(folder, "", 1), 1);
    EXPECT_TRUE(ui.saw("クラウドシェア領域が選択されていません。"));

    // A manual receive without a communication ID stops at the settings check.
    {
        auto a = attachCompany(1);
        dstest::exec(a, "UPDATE ACCDEF1 SET WEB_HOLDER='', CLOUD_LINE=2 WHERE REC=1");
    }
    ui.seen.clear();
    EXPECT_EQ(form.CloudShareReceive(folder, 0, 0), 1);
    EXPECT_TRUE(ui.saw("通信IDが設定されてません。"));

    // The company database of another data set is connected: neither sent nor received.
    setCommunication(2, 3, "");
    openCompany(2);
    ui.seen.clear();
    EXPECT_EQ(form.CloudShareSend(folder, "", 1), 1);
    EXPECT_FALSE(ui.saw("データ送信処理が終了しました。"));
}

}  // namespace

namespace {

// For a look at the screen under X (run by hand with DISPLAY and QT_QPA_PLATFORM=xcb): the relay
// send screen with its step box, paced slowly; the boxes are answered by the test.
TEST_F(TusinTransfer, DISABLED_LookAtTheRelaySend) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "03");
    SlotLines slot1;
    slot1.name = "前回の送信";
    slot1.password = kPassword;
    TlsStandIn relay(serverCert, {{infoReply(1, slot1, false)}, {timeReply("202612151020")}}, 0, 600000);
    configure(relay.port(), ftp.port());
    platform::IniFile(SystemDef.SettingsFile).writeInteger("Relay", "StepPause", 1500);
    openCompany(1);
    AccInf.WEB_HOLDER = kHolder;
    AccInf.PASWORD = kPassword;
    TfmDataTusin form;
    form.SetParams({"SyoriType=1"});
    form.Execute(true);
    std::fprintf(stderr, "%s\n", ui.texts().c_str());
}

}  // namespace
