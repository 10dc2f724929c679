// The linkage wizard's data choice on a company of the cloud-share line, against the stand-ins
// of the relay web host and the FTP host: the newest cloud copy is received before use (the
// automatic run's server information 1724) and the data set is sent back after release.
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "core/datamodule.h"
#include "linkage/datachoice.h"

#include <gmock/gmock.h>

using namespace transfertest;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

using CloudChoice = TusinTransfer;

TEST_F(CloudChoice, TheWizardReceivesACloudCompanyBeforeUseAndSendsItAfterRelease) {
    FtpStandIn ftp(kHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "04");
    setCommunication(1, 4, "2026-01-01 00:00:00");
    const std::string folder = folderOf(1);
    const std::string name = companyValue(1, "SELECT ENTTEXT FROM ACCDEF1 WHERE REC=1");

    SlotLines area;
    area.name = name;
    area.password = kPassword;
    area.send = "2026-12-15 09:05:00";
    area.use = "1";
    TlsStandIn relay(serverCert, {
                                     // the first send of the area
                                     {infoReply(4, {}, true)},
                                     {timeReply("2026/12/15 09:00:00")},
                                     {infoReply(4, {}, true)},
                                     {timeReply("20261215090500")},
                                     // the wizard: receive before use
                                     {infoReply(4, area, true)},
                                     {timeReply("2026/12/15 09:10:00")},
                                     // ... and send after release
                                     {infoReply(4, area, true)},
                                     {timeReply("2026/12/15 09:20:00")},
                                     {infoReply(4, area, true)},
                                     {timeReply("20261215092500")},
                                 },
                     0, 180000);
    configure(relay.port(), ftp.port());

    TfmDataTusin form;
    SystemDef.DataDir = folder;
    ASSERT_EQ(form.CloudShareSend(folder, "", 1), 0) << ui.texts();
    ASSERT_TRUE(fs::exists(ftp.root() / "04" / "cpacc.wen"));
    EXPECT_EQ(companyValue(1, "SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"), "2026/12/15 09:05:00");
    EXPECT_FALSE(DM->IBDatabaseDAT.isConnected());

    // Changed here after the send; the receive brings the cloud copy back.
    {
        auto a = attachCompany(1);
        dstest::exec(a, "UPDATE ACCDEF1 SET ENTTEXT='ローカルで変更', CLOUD_TIME='2026-01-01 00:00:00' WHERE REC=1");
    }
    linkage::LinkageDataChoice choice;
    int opened = 0;
    choice.startSelectionScreen = [&](const std::string&) {
        // Chosen the first time; a second opening (after a failed receive) is cancelled.
        if (++opened > 1) return 0;
        SystemDef.DataDir = folder;
        return 1;
    };
    choice.cloudShare = [&](int mode, const std::string& f) {
        return mode == 0 ? form.CloudShareReceive(f, 1, 0) : form.CloudShareSend(f, std::string(), 1);
    };
    SystemDef.DataDir.clear();
    SystemDef.JobLevel = 9;  // the administrator: every facility
    ASSERT_TRUE(choice.ChooseData(3, true)) << ui.texts();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(AccInf.ENTTEXT, name);
    EXPECT_EQ(companyValue(1, "SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"), "2026/12/15 09:10:00");
    auto seen = codes(relay);
    ASSERT_EQ(seen.size(), 6u) << ui.texts();
    EXPECT_EQ(seen[4], "1724");  // the automatic run's server information
    EXPECT_EQ(seen[5], "1833");

    choice.ReleaseConnected(false);
    choice.ReleaseData();
    seen = codes(relay);
    ASSERT_EQ(seen.size(), 10u) << ui.texts();
    EXPECT_EQ(seen[6], "1724");
    EXPECT_EQ(seen[9], "1823");
    EXPECT_THAT(relay.requests()[9], HasSubstr("fSname=04"));
    EXPECT_THAT(relay.requests()[9], HasSubstr("fYobi=1200"));
    EXPECT_EQ(companyValue(1, "SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"), "2026/12/15 09:25:00");
    EXPECT_TRUE(fs::exists(ftp.root() / "04" / "cpacc.wenbak"));
    EXPECT_FALSE(ui.saw("通信IDが設定されてません。"));
}

}  // namespace
