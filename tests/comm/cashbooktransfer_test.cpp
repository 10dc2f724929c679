// The cash-book send and receive against the relay and FTP stand-ins: a cash-book send to "/02"
// with the cash-book credentials, its sent notice and the journal marks; the same data received
// back from "/02" and imported by the cash-book loader; a master send that clears the marks first.
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "comm/relayrequests.h"
#include "comm/tusincashbook.h"
#include "comm/tusintransfer.h"
#include "core/datamodule.h"

#include <gmock/gmock.h>

using namespace transfertest;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

const std::string kCashHolder = "CB0000000007";
const std::string kCashPassword = "cashpw";

class CashBookTransfer : public TusinTransfer {
protected:
    void openWithCashBookCredentials(int rec) {
        openCompany(rec);
        AccInf.TusinHolder[1] = kCashHolder;
        AccInf.TusinPasword[1] = kCashPassword;
    }
    std::string cashMarks() {
        db::TransactionGuard g(DM->IBTransactionDAT);
        db::Statement q(DM->IBTransactionDAT,
                        "SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND LINKKUB=10 AND (KCODE=:K OR R_KCODE=:K)");
        q.setString("K", AccInf.GenkinCode);
        q.execute();
        q.fetch();
        std::string n = q.field(0).asString();
        g.commit();
        return n;
    }
};

TEST_F(CashBookTransfer, ASentCashBookIsMarkedAndComesBackThroughTheLoader) {
    FtpStandIn ftp(kCashHolder, "ftp-secret");
    for (const char* d : {"01", "02", "03"}) fs::create_directories(ftp.root() / d);
    TlsStandIn relay(serverCert,
                     {{infoReply(0, {}, false)}, {timeReply("202612151110")}, {infoReply(0, {}, false)}, {infoReply(0, {}, false)}},
                     0, 180000);
    configure(relay.port(), ftp.port());
    openWithCashBookCredentials(1);
    EXPECT_EQ(cashMarks(), "0");
    {
        TfmDataTusin form;
        form.Run.SyoriType = 3;
        ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
        ASSERT_TRUE(form.SendCashBook()) << ui.texts() << ftp.transcript();
        EXPECT_EQ(form.Relay->serverInfo().Slots[0].SendTime, "2026/12/15 11:10");
    }
    EXPECT_GT(fs::file_size(ftp.root() / "02" / "vqacc.wen"), 1000u);
    EXPECT_TRUE(fs::is_empty(TTusinRun::SendFolder()));
    auto requests = relay.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(codeOf(requests[1]), "1810");
    EXPECT_THAT(requests[1], HasSubstr("fSname=02"));
    EXPECT_THAT(requests[1], HasSubstr("fPa=" + kCashPassword));
    EXPECT_THAT(ftp.commands(), testing::Not(HasSubstr(kCashPassword)));
    const std::string marked = cashMarks();
    EXPECT_NE(marked, "0");

    // Back from "/02" as a sender's data: imported automatically, no window.
    ui.seen.clear();
    {
        TfmDataTusin form;
        form.Run.SyoriType = 6;
        ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
        ASSERT_TRUE(form.ReceiveCashBook(1)) << ui.texts();
        EXPECT_EQ(form.Run.ReceiveFailureShown, 0);
    }
    EXPECT_TRUE(fs::is_empty(TTusinRun::ReceiveFolderOfRun()));
    EXPECT_FALSE(fs::exists(TTusinRun::WorkArea() + "/" + DataFile));
    ASSERT_TRUE(DM->IBDatabaseDAT.isConnected());
    EXPECT_EQ(cashMarks(), marked);

    // Nothing in "/01": the receive reports it and leaves the flag for the caller. (The import
    // reloaded the company settings, the credentials with them.)
    AccInf.TusinHolder[1] = kCashHolder;
    AccInf.TusinPasword[1] = kCashPassword;
    ui.seen.clear();
    TfmDataTusin form;
    form.Run.SyoriType = 4;
    ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
    EXPECT_FALSE(form.ReceiveCashBook(0));
    EXPECT_TRUE(ui.saw("ダウンロードファイルが見つかりません。")) << ui.texts();
}

// A master send clears the journals' marks first and does not mark them afterwards.
TEST_F(CashBookTransfer, AMasterSendResetsTheMarksFirst) {
    FtpStandIn ftp(kCashHolder, "ftp-secret");
    fs::create_directories(ftp.root() / "03");
    TlsStandIn relay(serverCert, {{infoReply(0, {}, false)}, {timeReply("202612151115")}}, 0, 180000);
    configure(relay.port(), ftp.port());
    openWithCashBookCredentials(1);
    TfmDataTusin form;
    form.Run.SyoriType = 5;
    ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
    ASSERT_TRUE(form.SendCashBook()) << ui.texts() << ftp.transcript();
    EXPECT_TRUE(fs::exists(ftp.root() / "03" / "vqacc.wen"));
    EXPECT_THAT(relay.requests().back(), HasSubstr("fSname=03"));
    // The reset marked every live cash entry with its own REC.
    db::TransactionGuard g(DM->IBTransactionDAT);
    db::Statement q(DM->IBTransactionDAT,
                    "SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND (KCODE=:K OR R_KCODE=:K)"
                    " AND (LINKKUB<>10 OR RESERVE1<>REC OR LINKKEY<>CAST(REC AS VARCHAR(20)))");
    q.setString("K", AccInf.GenkinCode);
    q.execute();
    q.fetch();
    EXPECT_EQ(q.field(0).asInt(), 0);
    g.commit();
}

}  // namespace
