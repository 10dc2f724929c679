// The relay send of a data set that also feeds the web analysis service (通信設定/クラウド区分 1),
// started as the tool starts the communication screen and sent with its F12, against stand-ins of
// the relay web host, the analysis service (TLS on 127.0.0.1 with a test CA) and the FTP host.
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "comm/relayrequests.h"
#include "comm/tusinbackup.h"
#include "comm/tusinsettei.h"
#include "comm/tusintransfer.h"
#include "core/cutpoint.h"
#include "core/syoriform.h"
#include "linkage/zarufenrendo.h"
#include "tests/webexport/standins.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>

#include <gmock/gmock.h>

#include <map>
#include <memory>
#include <unistd.h>

using namespace transfertest;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

std::string serviceReply(const std::string& headers) {
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: 2\r\nConnection: close\r\n\r\nok";
}

TfmDataTusin* shownScreen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TfmDataTusin*>(w); f && f->isVisible()) return f;
    return nullptr;
}

// Once the screen lists the relay slots: the row is chosen and F12 pressed; a screen still open
// after the send is closed.
void sendFromRowOnceShown(int row) {
    // The next try's timer holds the step, the step itself only a weak reference to itself: the
    // step goes with its last try.
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [row, self = std::weak_ptr(step)](int triesLeft) {
        TfmDataTusin* f = shownScreen();
        if (f && f->PerfectGrid1->rowCount() > row) {
            f->PerfectGrid1->setCurrentCell(row, 0);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_F12, Qt::NoModifier);
            QApplication::sendEvent(f, &release);
            if (TfmDataTusin* still = shownScreen()) still->done(QDialog::Rejected);
            return;
        }
        if (triesLeft == 0) {
            ADD_FAILURE() << "the screen did not list the slots";
            if (f) f->done(QDialog::Rejected);
            return;
        }
        QTimer::singleShot(20, [next = self.lock(), triesLeft] { (*next)(triesLeft - 1); });
    };
    QTimer::singleShot(0, [step] { (*step)(1000); });
}

class AnalysisUpload : public TusinTransfer {
protected:
    // The analysis service's place in the application information file.
    void configureService(int httpsPort, int ftpPort) {
        platform::IniFile ini(fs::path(SystemDef.ProgramDir) / "AppInfo.ini");
        ini.writeString("WebTesmirun", "Host", "127.0.0.1");
        ini.writeInteger("WebTesmirun", "HttpsPort", httpsPort);
        ini.writeString("WebTesmirun", "CaFile", (tmp.path() / "ca.pem").string());
        ini.writeInteger("WebTesmirun", "FtpPort", ftpPort);
        ini.writeInteger("WebTesmirun", "ConnectTimeout", 3000);
        ini.writeInteger("WebTesmirun", "RequestTimeout", 5000);
    }
};

TEST_F(AnalysisUpload, TheRelaySendFromTheScreenUploadsTheDataSetAndAFailedUploadIsOnlyTheUploads) {
    linkage::InstallProgramServices();
    struct Case {
        const char* name;
        std::vector<commtest::StandInReply> service;
        bool uploaded;
        const char* failure;  // the upload's message, empty when it succeeded
    };
    const std::vector<Case> cases{
        {"accepted",
         {{serviceReply("X-Add: 127.0.0.1\r\nX-Pas: ftp-secret\r\nX-Status: 000\r\n")}, {serviceReply("X-Status: 000\r\n")}},
         true,
         ""},
        {"unknown ID", {{serviceReply("X-Status: 902\r\n")}}, false, "経営テスミルクラウドデータを送信できません。 エラー : 902 通信ID不明"},
    };
    setCommunication(1, 0, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.seen.clear();
        // One FTP host for the relay slots and the service alike.
        FtpStandIn ftp(kHolder, "ftp-secret");
        fs::create_directories(ftp.root() / "03");
        TlsStandIn relay(serverCert, {{infoReply(0, {}, false)}, {timeReply("202612151020")}}, 0, 180000);
        TlsStandIn service(serverCert, c.service, 0, 180000);
        configure(relay.port(), ftp.port());
        configureService(service.port(), ftp.port());
        openCompany(1);
        WriteCloudKindSetting(1);

        sendFromRowOnceShown(2);
        EXPECT_EQ(SyoriKidouProc("QvDataTusin", 1, "SyoriType=1"), 0) << ui.texts();
        EXPECT_TRUE(ui.saw("中継サーバーの No.3 フォルダに、現在利用中のデータを送信します。")) << ui.texts();

        // The relay send stands in either case, and is announced.
        EXPECT_GT(fs::file_size(ftp.root() / "03" / "vqacc.wen"), 1000u);
        ASSERT_EQ(relay.requests().size(), 2u);
        EXPECT_EQ(codeOf(relay.requests()[1]), "1820");
        EXPECT_TRUE(ui.saw("データ送信処理が終了しました。")) << ui.texts();

        const auto asked = service.requests();
        ASSERT_GE(asked.size(), 1u);
        EXPECT_THAT(asked[0], HasSubstr("GET /request.php?pmd=1000&fnm=" + kHolder + " "));
        if (c.uploaded) {
            EXPECT_FALSE(ui.saw("経営テスミルクラウドデータを送信できません。")) << ui.texts();
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_THAT(asked[1], HasSubstr("pmd=1100&fnm=" + kHolder + "&dno=3&"));
            const fs::path zip = ftp.root() / "03" / "vqacc.zip";
            ASSERT_TRUE(fs::exists(zip));
            if (access("/usr/bin/unzip", X_OK) == 0) {
                const fs::path out = tmp.path() / "dump.sql";
                EXPECT_EQ(webtest::runCommand({"/usr/bin/unzip", "-P", "Trevol5817", "-p", zip.string(), "vqacc.sql"}, {}, out), 0);
                EXPECT_THAT(webtest::readText(out), HasSubstr("USE `tesmir_d_" + kHolder + "_3`;"));
            }
        } else {
            EXPECT_TRUE(ui.saw(c.failure)) << ui.texts();
            EXPECT_EQ(asked.size(), 1u);
            EXPECT_FALSE(fs::exists(ftp.root() / "03" / "vqacc.zip"));
        }
        // Nothing of the upload stays behind.
        const fs::path work = fs::path(SystemDef.TempDir) / "ZelmarTesmirun_Sql";
        EXPECT_FALSE(fs::exists(work / "vqacc.sql"));
        EXPECT_FALSE(fs::exists(work / "vqacc.zip"));
        DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
    }
}

struct Cut {};  // what stops a run at a cut point, as a kill would: no clean-up of its own runs

// "name=bytes" of every file of a folder: what a run keeps there.
std::map<std::string, std::string> keptFiles(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) out[e.path().filename().string()] = tusintest::slurp(e.path());
    return out;
}

// A send killed after its backup, or while its analysis export has its dump and zip, leaves the
// company's whole backup, its archive and cipher, the dump and the zip in their work folders (as
// the kill left them, each 0600). While the send runs, the start of another run takes none of its
// files; once it is gone, the next start of any such run (here a receive that finds nothing to
// fetch) removes them all.
TEST_F(AnalysisUpload, WhatAKilledSendOrExportLeftGoesWithTheNextStartAndNothingARunningOneHolds) {
    linkage::InstallProgramServices();
    setCommunication(1, 0, "");
    const fs::path send = TTusinRun::SendFolder();
    const fs::path exportFolder = fs::path(SystemDef.TempDir) / "ZelmarTesmirun_Sql";
    SlotLines slot3;
    slot3.name = "送信テスト";
    slot3.password = kPassword;
    struct Case {
        const char* point;
        bool announced;  // the send had its sent notice before it was killed
        std::vector<std::string> sendFiles, exportFiles;
    };
    const Case cases[] = {{"send.saved", false, {DataBackupFile}, {}},
                          {"export.zipped", true, {DataBackupFile, "vqacc.lzh", "vqacc.wen"}, {"vqacc.sql", "vqacc.zip"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        FtpStandIn ftp(kHolder, "ftp-secret");
        fs::create_directories(ftp.root() / "03");
        std::vector<commtest::StandInReply> replies{{infoReply(0, {}, false)}};
        if (c.announced) replies.push_back({timeReply("202612151020")});
        replies.push_back({infoReply(3, slot3, false)});
        TlsStandIn relay(serverCert, replies, 0, 180000);
        configure(relay.port(), ftp.port());
        configureService(1, ftp.port());
        openCompany(1);
        AccInf.WEB_HOLDER = kHolder;
        AccInf.PASWORD = kPassword;

        std::map<std::string, std::string> sendLeft, exportLeft;
        cut::SetHandler([&](const char* at) {
            if (std::string(at) != c.point) return;
            sendLeft = keptFiles(send);
            exportLeft = keptFiles(exportFolder);
            // Another run starts meanwhile: the running send's files are not its to take.
            RemoveLeftTransferWork();
            EXPECT_TRUE(keptFiles(send) == sendLeft) << "the running send's backup, archive and cipher";
            EXPECT_TRUE(keptFiles(exportFolder) == exportLeft) << "the running export's dump and zip";
            throw Cut{};
        });
        {
            TfmDataTusin form;
            form.Run.SyoriType = 1;
            form.Run.CurrentRow = 2;
            form.Run.CloudKind = 1;
            ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
            EXPECT_THROW(form.SendData(), Cut) << ui.texts();
        }
        cut::SetHandler({});
        std::vector<std::string> names;
        for (const auto& [name, bytes] : sendLeft) names.push_back(name);
        EXPECT_THAT(names, testing::UnorderedElementsAreArray(c.sendFiles));
        names.clear();
        for (const auto& [name, bytes] : exportLeft) names.push_back(name);
        EXPECT_THAT(names, testing::UnorderedElementsAreArray(c.exportFiles));
        // What the kill left stays as it was at that moment.
        for (const auto& [name, bytes] : sendLeft) testsupport::writeFile(send / name, bytes);
        for (const auto& [name, bytes] : exportLeft) testsupport::writeFile(exportFolder / name, bytes);

        // The next run: a receive of slot 3 (which holds nothing, or what the killed send put there).
        DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
        openCompany(2);
        AccInf.WEB_HOLDER = kHolder;
        AccInf.PASWORD = kPassword;
        ui.seen.clear();
        {
            TfmDataTusin form;
            form.Run.SyoriType = 2;
            form.Run.CurrentRow = 2;
            ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
            // The clerk does not agree to what the killed send left in the slot, if anything.
            form.Run.AskAgreement = [](const TTusinAgreement&) { return false; };
            EXPECT_EQ(form.ReceiveData(), 1);
        }
        EXPECT_TRUE(keptFiles(send).empty()) << "the killed send's backup, archive and cipher";
        EXPECT_TRUE(keptFiles(exportFolder).empty()) << "the killed export's dump and zip";
        DM->fnAccDatDisconnected(SystemDef.DataDir, false, false);
    }
}

}  // namespace
