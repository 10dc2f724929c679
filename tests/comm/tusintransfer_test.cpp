// The transfers and the cloud-share entry points against stand-ins of the relay web host (TLS on
// 127.0.0.1 with a test CA) and of the FTP host (pyftpdlib), on a copy of the demo installation:
// a relay send and receive through slot 3, a rolled-back upload, the receive that finds the local
// copy current, and what the entry points refuse.
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "comm/TfmWaitMess.h"
#include "comm/filecipher.h"
#include "comm/relayrequests.h"
#include "comm/slotupload.h"
#include "comm/tusinrun.h"
#include "comm/tusintransfer.h"
#include "controls/ProgressSpinner.h"
#include "core/cutpoint.h"
#include "core/datamodule.h"

#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <set>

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
        ASSERT_EQ(form.SendData(), 0) << ui.texts() << ftp.transcript();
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

struct Cut {};  // what stops a send at a cut point, as a kill would: no clean-up of its own runs

// The uploads on their way to name in a folder.
std::vector<fs::path> uploadsIn(const fs::path& folder, const std::string& name = "vqacc.wen") {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (comm::IsUploadName(name, e.path().filename().string())) out.push_back(e.path());
    return out;
}

// A send killed in its upload, once its file is stored under a name of its own or between its
// two renames, leaves the slot receivable: the other office receives the older send whole (a slot
// left with its "bak" file alone gets it back first). The next send puts the slot right: the
// upload the killed send left goes once it is old, an upload that may still be under way stays,
// the new file takes the name and the older one becomes its "bak".
TEST_F(TusinTransfer, ASendKilledInItsUploadLeavesTheSlotReceivableAndTheNextSendPutsItRight) {
    for (const char* point : {"upload.stored", "upload.aside"}) {
        SCOPED_TRACE(point);
        // The stand-ins start as processes of their own: no company database may be open then,
        // or they would hold its file.
        if (DM->IBDatabaseDAT.isConnected()) DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
        FtpStandIn ftp(kHolder, "ftp-secret");
        const fs::path slot = ftp.root() / "03";
        fs::create_directories(slot);
        SlotLines slot3;
        slot3.name = "送信テスト";
        slot3.password = kPassword;
        TlsStandIn relay(serverCert,
                         {{infoReply(0, {}, false)}, {timeReply("202612151020")}, {infoReply(3, slot3, false)},
                          {infoReply(3, slot3, false)}, {timeReply("202612151045")}, {infoReply(3, slot3, false)},
                          {timeReply("202612151100")}},
                         0, 300000);
        configure(relay.port(), ftp.port());
        auto run = [&](int rec, int type) {
            if (DM->IBDatabaseDAT.isConnected()) DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
            openCompany(rec);
            AccInf.WEB_HOLDER = kHolder;
            AccInf.PASWORD = kPassword;
            TfmDataTusin form;
            form.Run.SyoriType = type;
            form.Run.CurrentRow = 2;
            form.Run.AskAgreement = [](const TTusinAgreement&) { return true; };
            EXPECT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
            return type == 1 ? form.SendData() : form.ReceiveData();
        };
        ASSERT_EQ(run(1, 1), 0) << ui.texts() << ftp.transcript();
        const std::string older = tusintest::slurp(slot / "vqacc.wen");
        ASSERT_GT(older.size(), 1000u);

        cut::SetHandler([&](const char* at) {
            if (std::string(at) == point) throw Cut{};
        });
        EXPECT_THROW(run(3, 1), Cut);
        cut::SetHandler({});
        const std::vector<fs::path> left = uploadsIn(slot);
        ASSERT_EQ(left.size(), 1u) << "the killed send's whole upload";
        EXPECT_EQ(fs::exists(slot / "vqacc.wen"), std::string(point) == "upload.stored") << "the state of the kill";

        // The other office receives the older send.
        ui.seen.clear();
        ASSERT_EQ(run(2, 2), 0) << ui.texts() << ftp.transcript();
        EXPECT_TRUE(ui.saw("データ受信処理が終了しました。"));
        EXPECT_EQ(companyValue(2, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"),
                  companyValue(1, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"));
        EXPECT_TRUE(tusintest::slurp(slot / "vqacc.wen") == older) << "the slot holds the older send under its name";

        // The killed send's upload is old by now; another that may be under way is not.
        fs::last_write_time(left[0], fs::file_time_type::clock::now() - std::chrono::hours(2));
        const fs::path underWay = slot / "vqacc.wen.0123456789abcdef.part";
        testsupport::writeFile(underWay, "another send's upload, still under way");
        ASSERT_EQ(run(3, 1), 0) << ui.texts() << ftp.transcript();
        const std::string sent = tusintest::slurp(slot / "vqacc.wen");
        EXPECT_GT(sent.size(), 1000u);
        EXPECT_NE(sent, older);
        EXPECT_TRUE(tusintest::slurp(slot / "vqacc.wenbak") == older) << "the older send is the kept one";
        EXPECT_EQ(uploadsIn(slot), std::vector<fs::path>{underWay}) << "only the upload that may be under way stays";
        EXPECT_TRUE(fs::is_empty(TTusinRun::SendFolder()));
    }
}

// A slot that holds only the first half of a send (what a send of an older program left when it
// was killed in its store) is refused by the receive as an incomplete download, not as a
// deciphering failure, and the data set stays as it was.
TEST_F(TusinTransfer, AHalfFileOnTheSlotIsRefusedAsAnIncompleteDownload) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    const fs::path slot = ftp.root() / "03";
    fs::create_directories(slot);
    SlotLines slot3;
    slot3.name = "送信テスト";
    slot3.password = kPassword;
    TlsStandIn relay(serverCert, {{infoReply(0, {}, false)}, {timeReply("202612151020")}, {infoReply(3, slot3, false)}},
                     0, 180000);
    configure(relay.port(), ftp.port());
    openCompany(1);
    AccInf.WEB_HOLDER = kHolder;
    AccInf.PASWORD = kPassword;
    {
        TfmDataTusin form;
        form.Run.SyoriType = 1;
        form.Run.CurrentRow = 2;
        ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
        ASSERT_EQ(form.SendData(), 0) << ui.texts();
    }
    const std::string whole = tusintest::slurp(slot / "vqacc.wen");
    testsupport::writeFile(slot / "vqacc.wen", whole.substr(0, whole.size() / 2));
    DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
    openCompany(2);
    AccInf.WEB_HOLDER = kHolder;
    AccInf.PASWORD = kPassword;
    const std::string name = companyValue(2, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1");
    ui.seen.clear();
    TfmDataTusin form;
    form.Run.SyoriType = 2;
    form.Run.CurrentRow = 2;
    ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
    EXPECT_EQ(form.ReceiveData(), 1);
    EXPECT_TRUE(ui.saw("ダウンロードしたファイルが不完全です。")) << ui.texts();
    EXPECT_FALSE(ui.saw("パスワード")) << ui.texts();
    EXPECT_EQ(companyValue(2, "SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"), name);
    EXPECT_TRUE(fs::is_empty(TTusinRun::ReceiveFolderOfRun()));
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

// An FTP server that leaves the change into the slot's folder unanswered: the send ends after
// the configured reply time-out and names the connection, not a folder that is there.
TEST_F(TusinTransfer, AnUnansweredChangeOfFolderIsAConnectionFailure) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "03");
    { std::ofstream(ftp.root() / "03.silent") << ""; }
    TlsStandIn relay(serverCert, {{infoReply(0, {}, false)}});
    configure(relay.port(), ftp.port());
    platform::IniFile(SystemDef.SettingsFile).writeInteger("Relay", "ReplyTimeout", 1000);
    openCompany(1);
    AccInf.WEB_HOLDER = kHolder;
    AccInf.PASWORD = kPassword;

    TfmDataTusin form;
    form.Run.SyoriType = 1;
    form.Run.CurrentRow = 2;
    ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
    EXPECT_EQ(form.SendData(), 1);
    EXPECT_TRUE(ui.saw("サーバーの接続に失敗しました。")) << ui.texts();
    EXPECT_FALSE(ui.saw("転送先のディレクトリが存在しません。")) << ui.texts();
    EXPECT_TRUE(fs::is_empty(ftp.root() / "03"));
    EXPECT_EQ(relay.requests().size(), 1u);  // no sent notice
}

TEST_F(TusinTransfer, AStoreWhoseSizeShowsLateLandsAndOneThatStaysShortIsRolledBack) {
    struct Case {
        const char* what;
        int shortAnswers;
        bool lands;
    } cases[] = {{"the size shows after two answers", 2, true}, {"the server kept half of it", -1, false}};
    openCompany(1);
    AccInf.WEB_HOLDER = kHolder;
    AccInf.PASWORD = kPassword;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpStandIn ftp(kHolder, "ftp-secret", false, {}, c.shortAnswers);
        fs::create_directories(ftp.root() / "03");
        { std::ofstream(ftp.root() / "03" / "vqacc.wen") << "an older send"; }
        TlsStandIn relay(serverCert, {{infoReply(0, {}, false)}, {timeReply("202612151020")}}, 0, 60000);
        configure(relay.port(), ftp.port());
        ui.seen.clear();

        TfmDataTusin form;
        form.Run.SyoriType = 1;
        form.Run.CurrentRow = 2;
        ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
        EXPECT_EQ(form.SendData(), c.lands ? 0 : 1) << ui.texts() << ftp.transcript();
        EXPECT_EQ(ui.saw("送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は"), !c.lands) << ui.texts();
        if (c.lands) {
            EXPECT_GT(fs::file_size(ftp.root() / "03" / "vqacc.wen"), 1000u);
            EXPECT_EQ(tusintest::slurp(ftp.root() / "03" / "vqacc.wenbak"), "an older send");
            EXPECT_EQ(codes(relay), (std::vector<std::string>{"1720", "1820"}));
        } else {
            EXPECT_EQ(tusintest::slurp(ftp.root() / "03" / "vqacc.wen"), "an older send");
            EXPECT_FALSE(fs::exists(ftp.root() / "03" / "vqacc.wenbak"));
            EXPECT_EQ(codes(relay), std::vector<std::string>{"1720"});  // no sent notice
        }
        EXPECT_TRUE(fs::is_empty(TTusinRun::SendFolder()));
    }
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

// While a step of a receive stalls (the relay holds its answer), the wait box "データ受信" moves:
// it is not greyed with the screen that the step holds, its animation turns (its pictures differ),
// and it takes no input of its own (Esc and a close leave it open).
TEST_F(TusinTransfer, TheWaitBoxMovesWhileAStepStallsAndTakesNoInput) {
    // The area holds a newer copy; no FTP host listens, so the download after the stall fails.
    setCommunication(1, 4, "2026-01-01 00:00:00");
    const std::string folder = folderOf(1);
    SlotLines area;
    area.name = "クラウド";
    area.password = kPassword;
    area.send = "2026-12-15 09:05:00";
    std::atomic<bool> release{false};
    StandInReply held{timeReply("2026/12/15 09:10:00")};
    held.holdMs = 60000;
    held.release = &release;
    TlsStandIn relay(serverCert, {{infoReply(4, area, true)}, held, {joinLines(statusHead("000"))}}, 0, 120000);
    configure(relay.port(), 1);

    TfmDataTusin form;
    SystemDef.DataDir = folder;
    struct Seen {
        int samples = 0;
        bool greyed = false;
        std::string title;
        std::set<int> frames;
        std::vector<QImage> pictures;
        bool closedByInput = false;
    } seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (release || !fmWaitMess || !fmWaitMess->isVisible() || form.isEnabled()) return;
        ++seen.samples;
        seen.title = fmWaitMess->windowTitle().toStdString();
        if (!fmWaitMess->isEnabled() || !fmWaitMess->Animate->isEnabled()) seen.greyed = true;
        if (seen.frames.insert(fmWaitMess->Animate->frame()).second) seen.pictures.push_back(fmWaitMess->grab().toImage());
        if (seen.frames.size() < 3) return;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(fmWaitMess, &esc);
        fmWaitMess->close();
        seen.closedByInput = !fmWaitMess->isVisible();
        release = true;
    });
    watch.start(20);
    EXPECT_EQ(form.CloudShareReceive(folder, 1, 0), 1) << ui.texts();
    watch.stop();
    release = true;
    EXPECT_TRUE(seen.samples > 0 && seen.frames.size() >= 3)
        << "the wait box was not seen turning during the stall (" << seen.samples << " looks, " << seen.frames.size() << " frames)";
    EXPECT_EQ(seen.title, "データ受信");
    EXPECT_FALSE(seen.greyed) << "the wait box was disabled with the screen";
    ASSERT_GE(seen.pictures.size(), 2u);
    EXPECT_NE(seen.pictures.front(), seen.pictures.back()) << "the wait box looked the same in every frame";
    EXPECT_FALSE(seen.closedByInput);
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833", "1730"}));
    EXPECT_EQ(fmWaitMess, nullptr);
    EXPECT_TRUE(fs::is_empty(TTusinRun::ReceiveFolderOfRun()));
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

SlotLines cloudArea(const std::string& sent, const std::string& use = "1") {
    SlotLines area;
    area.name = "クラウド";
    area.password = kPassword;
    area.send = sent;
    area.use = use;
    return area;
}

TEST_F(TusinTransfer, AReceiveThatMayFindTheDataSetInUseReportsTheAreaInUseWithFive) {
    // The local copy is current each time: only the completion notice goes out.
    struct Case {
        const char* use;
        std::uint8_t allowInUse;
        int result;
    };
    const std::string folder = folderOf(1);
    for (const Case& c : std::vector<Case>{{"1", 1, 0}, {"2", 1, 5}, {"2", 0, 0}}) {
        setCommunication(1, 4, "2026-12-15 09:25:00");
        TlsStandIn relay(serverCert, {{infoReply(4, cloudArea("2026-12-15 09:25:00", c.use), true)},
                                      {timeReply("2026/12/15 09:30:00")}});
        configure(relay.port(), 1);
        TfmDataTusin form;
        SystemDef.DataDir = folder;
        EXPECT_EQ(form.CloudShareReceive(folder, 1, c.allowInUse), c.result) << c.use << int(c.allowInUse) << ui.texts();
        EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833"}));
        EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
    }
    EXPECT_TRUE(ui.seen.empty()) << ui.texts();
}

TEST_F(TusinTransfer, AReceiveKeepsTheMergedKindOfTheDataSetItReplaces) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "04");
    auto setKind = [&](const std::string& kind, const std::string& count) {
        auto a = attachCompany(1);
        for (const auto& [code, value] : {std::pair{"合算データ区分", kind}, std::pair{"合算データ数", count}})
            dstest::exec(a, std::string("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '") +
                                code + "', '整数', '" + value + "') MATCHING (AGROUP, ACODE)");
        dstest::exec(a, "UPDATE ACCDEF1 SET CLOUD_TIME='2026-01-01 00:00:00' WHERE REC=1");
    };
    auto kindOf = [&](const std::string& database) {
        db::Attachment a(database, db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
        return dstest::scalar(a, "SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ区分'") + "/" +
               dstest::scalar(a, "SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ数'");
    };
    setCommunication(1, 4, "2026-01-01 00:00:00");
    const std::string folder = folderOf(1), database = folder + "/" + DataFile;
    const SlotLines area = cloudArea("2026-12-15 09:05:00");
    const std::vector<StandInReply> send{{infoReply(4, {}, true)}, {timeReply("2026/12/15 09:00:00")}, {infoReply(4, {}, true)},
                                         {timeReply("20261215090500")}};
    std::vector<StandInReply> replies = send;
    for (const char* t : {"2026/12/15 09:10:00"}) replies.insert(replies.end(), {{infoReply(4, area, true)}, {timeReply(t)}});
    replies.insert(replies.end(), send.begin(), send.end());
    for (const char* t : {"2026/12/15 09:20:00", "2026/12/15 09:30:00"})
        replies.insert(replies.end(), {{infoReply(4, area, true)}, {timeReply(t)}});
    TlsStandIn relay(serverCert, replies, 0, 240000);
    configure(relay.port(), ftp.port());
    TfmDataTusin form;
    SystemDef.DataDir = folder;

    // Split data received over an ordinary data set: it becomes ordinary again.
    setKind("10", "0");
    ASSERT_EQ(form.CloudShareSend(folder, "", 1), 0) << ui.texts() << ftp.transcript();
    setKind("0", "0");
    ASSERT_EQ(form.CloudShareReceive(folder, 1, 0), 0) << ui.texts();
    EXPECT_EQ(kindOf(database), "0/0");

    // The cloud copy is merged data with 5 split data sets.
    setKind("1", "5");
    ASSERT_EQ(form.CloudShareSend(folder, "", 1), 0) << ui.texts() << ftp.transcript();
    // Into the receive area: the data set it came from keeps its merged kind and count, the copy
    // its own.
    setKind("1", "2");
    ASSERT_EQ(form.CloudShareReceiveToFolder(folder, 0), 0) << ui.texts();
    EXPECT_EQ(kindOf(database), "1/2");
    EXPECT_EQ(kindOf(form.Run.ReceiveFolder + "/" + DataFile), "1/5");
    // Over the merged data set: it stays merged with its own count.
    ASSERT_EQ(form.CloudShareReceive(folder, 1, 0), 0) << ui.texts();
    EXPECT_EQ(kindOf(database), "1/2");
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833", "1724", "1823", "1724", "1833", "1724", "1833", "1724",
                                                      "1823", "1723", "1833", "1724", "1833"}));
}

TEST_F(TusinTransfer, AFailedDownloadIsShownAndLeavesTheDataSetAsItWas) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "04");
    // The area's file is there, but the server does not hand it out.
    { std::ofstream(ftp.root() / "04" / "cpacc.wen") << std::string(4000, 'x'); }
    { std::ofstream(ftp.root() / "04" / "cpacc.wen.refuse") << ""; }
    setCommunication(1, 4, "2026-01-01 00:00:00");
    const std::string folder = folderOf(1);
    const std::string name = companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1");
    TlsStandIn relay(serverCert, {{infoReply(4, cloudArea("2026-12-15 09:05:00"), true)}, {timeReply("2026/12/15 09:10:00")},
                                  {joinLines(statusHead("000"))}},
                     0, 60000);
    configure(relay.port(), ftp.port());
    TfmDataTusin form;
    SystemDef.DataDir = folder;
    EXPECT_EQ(form.CloudShareReceive(folder, 1, 0), 1);
    EXPECT_TRUE(ui.saw("データの受信に失敗しました。")) << ui.texts();
    // The area taken by the start request is given back.
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833", "1730"}));
    EXPECT_TRUE(fs::is_empty(TTusinRun::ReceiveFolderOfRun()));
    EXPECT_EQ(companyValue(1, "SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"), "2026/01/01 00:00:00");
    EXPECT_EQ(companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), name);
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());
}

TEST_F(TusinTransfer, AReceivedFileThatDeciphersButIsNoArchiveIsReportedWithItsReason) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "04");
    setCommunication(1, 4, "2026-01-01 00:00:00");
    const std::string folder = folderOf(1);
    const std::string name = companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1");
    TlsStandIn relay(serverCert, {{infoReply(4, cloudArea("2026-12-15 09:05:00"), true)}, {timeReply("2026/12/15 09:10:00")},
                                  {joinLines(statusHead("000"))}},
                     0, 60000);
    configure(relay.port(), ftp.port());
    TfmDataTusin form;
    // Enciphered with the transfer password as a send does, but what it holds is no archive.
    const fs::path plain = tmp.path() / "plain.txt";
    { std::ofstream(plain) << std::string(3000, 'x'); }
    comm::EncryptFile(plain, ftp.root() / "04" / "cpacc.wen", comm::cipherPassword(form.Relay->settings().cipherPrefix, kPassword));
    SystemDef.DataDir = folder;
    EXPECT_EQ(form.CloudShareReceive(folder, 1, 0), 1);
    const ui::MessageRequest* shown = nullptr;
    for (const auto& r : ui.seen)
        if (r.text.find("解凍失敗") != std::string::npos) shown = &r;
    ASSERT_NE(shown, nullptr) << "the receive failed without a word: " << ui.texts();
    EXPECT_EQ(shown->kind, ui::MsgKind::Error);
    EXPECT_THAT(shown->details, HasSubstr("archive")) << "the archive's reason";
    EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833", "1730"}));
    EXPECT_TRUE(fs::is_empty(TTusinRun::ReceiveFolderOfRun()));
    EXPECT_EQ(companyValue(1, "SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"), "2026/01/01 00:00:00");
    EXPECT_EQ(companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1"), name);
}

TEST_F(TusinTransfer, ExplicitFtpsSendsOnlyToAServerWhoseCertificateNamesTheHost) {
    if (!FtpStandIn::tlsAvailable()) GTEST_SKIP() << "pyftpdlib's TLS handler (python3-openssl) is not installed";
    struct Case {
        const char* names;
        bool sent;
    };
    const std::string folder = folderOf(1);
    int n = 0;
    for (const Case& c : std::vector<Case>{{"IP:127.0.0.1", true}, {"DNS:other.invalid", false}}) {
        const KeyAndCert cert = ca.issueServer(c.names);
        const fs::path pem = tmp.path() / ("ftp" + std::to_string(++n) + ".pem");
        writeText(pem, cert.keyPem + cert.certPem);
        FtpStandIn ftp(kHolder, "ftp-secret", false, pem);
        fs::create_directories(ftp.root() / "04");
        setCommunication(1, 4, "");
        std::vector<StandInReply> replies{{infoReply(4, {}, true)}, {timeReply("2026/12/15 09:00:00")}};
        if (c.sent) {
            replies.push_back({infoReply(4, {}, true)});
            replies.push_back({timeReply("20261215090500")});
        } else {
            replies.push_back({infoReply(4, {}, true)});
            replies.push_back({timeReply("2026/12/15 09:01:00")});  // the area's release
        }
        TlsStandIn relay(serverCert, replies, 0, 180000);
        configure(relay.port(), ftp.port());
        {
            platform::IniFile ini(SystemDef.SettingsFile);
            ini.writeInteger("Relay", "FtpTls", 1);
            ini.writeString("Relay", "FtpCaFile", (tmp.path() / "ca.pem").string());
        }
        TfmDataTusin form;
        SystemDef.DataDir = folder;
        ui.seen.clear();
        EXPECT_EQ(form.CloudShareSend(folder, "", 1), c.sent ? 0 : 1) << c.names << ui.texts();
        EXPECT_EQ(fs::exists(ftp.root() / "04" / "cpacc.wen"), c.sent) << c.names;
        if (c.sent) {
            EXPECT_THAT(ftp.commands(), testing::StartsWith("AUTH "));
            EXPECT_THAT(ftp.commands(), HasSubstr("PROT P"));
            EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833", "1724", "1823"}));
        } else {
            EXPECT_EQ(codes(relay), (std::vector<std::string>{"1724", "1833", "1724", "1730"}));
        }
        EXPECT_THAT(ftp.commands(), testing::Not(HasSubstr("ftp-secret")));
    }
}

}  // namespace

namespace {

// For a look at the screen under X (run by hand with DISPLAY and QT_QPA_PLATFORM=xcb): the wait box
// "データ受信" of a cloud-share receive while the relay holds its answer (until the receive's own
// reply time-out gives up on it).
TEST_F(TusinTransfer, DISABLED_LookAtTheWaitBoxOfAStalledReceive) {
    setCommunication(1, 4, "2026-01-01 00:00:00");
    const std::string folder = folderOf(1);
    SlotLines area;
    area.name = "クラウド";
    area.password = kPassword;
    area.send = "2026-12-15 09:05:00";
    StandInReply held{timeReply("2026/12/15 09:10:00")};
    held.holdMs = 20000;
    TlsStandIn relay(serverCert, {{infoReply(4, area, true)}, held, {joinLines(statusHead("000"))}}, 0, 120000);
    configure(relay.port(), 1);
    TfmDataTusin form;
    form.show();
    SystemDef.DataDir = folder;
    form.CloudShareReceive(folder, 1, 0);
    std::fprintf(stderr, "%s\n", ui.texts().c_str());
}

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
