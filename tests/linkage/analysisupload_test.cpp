// The relay send of a data set that also feeds the web analysis service (通信設定/クラウド区分 1),
// started as the tool starts the communication screen and sent with its F12, against stand-ins of
// the relay web host, the analysis service (TLS on 127.0.0.1 with a test CA) and the FTP host.
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "comm/tusinsettei.h"
#include "core/syoriform.h"
#include "linkage/zarufenrendo.h"
#include "tests/webexport/standins.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>

#include <gmock/gmock.h>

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

}  // namespace
