// The network steps of data communication wait off the user-interface thread: each stand-in
// holds its answer until the test's own timer on that thread has fired. A step that blocked the
// thread would get its answer only when the hold runs out, the timer still silent.
// Before any Qt header: the reply helpers name a parameter "slots".
#include "tests/comm/relayfixture.h"

#include "comm/relayrequests.h"
#include "comm/tusinftp.h"
#include "comm/tusinrun.h"
#include "comm/tusintransfer.h"
#include "tests/comm/commtest.h"
#include "tests/comm/ftpstandin.h"
#include "tests/comm/tlsstandin.h"
#include "tests/support/tempdir.h"

#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace commtest;
namespace fs = std::filesystem;

namespace {

const std::string kHolder = "ZF0000000001";

// A timer of the user-interface thread that runs release the first time it fires.
class UiTimer {
public:
    // The timer starts in the constructor but can fire only while this thread runs its event loop,
    // which is exactly what the tests want to observe. The connected lambda holds this, so the
    // object must stay in place; its QTimer member already rules out copying.
    explicit UiTimer(std::function<void()> release) : m_release(std::move(release)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_fired) return;
            // The flag is set before the release runs, so later ticks return at once and the
            // release happens a single time.
            m_fired = true;
            m_release();
        });
        m_timer.start();
    }
    bool fired() const { return m_fired; }

private:
    QTimer m_timer;
    std::function<void()> m_release;
    bool m_fired = false;
};

class AnsweringTest : public ::testing::Test {
protected:
    // The server certificate is issued by the test CA, so ca must stay declared before server. The
    // CA's certificate goes to a file because the relay settings take a path.
    AnsweringTest() : server(ca.issueServer("IP:127.0.0.1,DNS:localhost")) {
        writeText(dir.file("ca.pem"), ca.certPem());
    }

    comm::RelaySettings relaySettings(int port) {
        comm::RelaySettings s;
        s.host = "127.0.0.1";
        s.port = port;
        s.installationId = "INST-0042";
        s.caFile = dir.file("ca.pem");
        s.replyTimeoutMs = 30000;
        s.ftpHosts = {"127.0.0.1"};
        s.stepPauseMs = 0;
        return s;
    }

    testsupport::TempDir dir{"rendo-comm-answer"};
    TestCa ca;
    KeyAndCert server;
    RecordingPresenter presenter;
};

TEST_F(AnsweringTest, TheRelayRequestsWaitForTheirReplyWhileTheWindowAnswers) {
    std::vector<SlotLines> table(10);
    table[2].name = "送信テスト";
    std::vector<std::string> info = statusHead("000");
    for (const std::string& l : serverInfoBody("127.0.0.1", table, false)) info.push_back(l);
    const std::string timeReply = joinLines({"HTTP/1.1 200 OK", "Server: stand-in", "Content-Type: text/plain", "",
                                             keyed("UPTIME", 7, "202612151020"), keyed("RESULTCODE", 10, "000")});
    // Each request returns true only if a value from the held reply was read back, so merely
    // getting through the wait is not enough.
    struct Case {
        const char* name;
        std::string reply;
        std::function<bool(comm::RelayRequests&)> request;
    } const cases[] = {
        {"server information", joinLines(info),
         [](comm::RelayRequests& r) {
             comm::ServerInfoQuery q;
             q.processingType = 1;
             q.communicationId = kHolder;
             return r.GetServerInfo(q) && r.serverInfo().Slots[2].DataName == "送信テスト";
         }},
        {"sent notice", timeReply,
         [](comm::RelayRequests& r) {
             comm::SentNotice n;
             n.slot = 3;
             n.dataName = "送信テスト";
             n.nendo = 12;
             n.kishu = *Date::fromYmd(2024, 4, 1);
             n.kimatu = *Date::fromYmd(2025, 3, 31);
             n.password = "commpw";
             auto head = r.request(comm::RelayStep::SentNotice,
                                   comm::sentNoticeRequest("1820", "INST-0042", kHolder, n));
             return head && head->timeValue == "202612151020";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> release{false};
        StandInReply reply;
        reply.bytes = c.reply;
        reply.holdMs = 8000;
        reply.release = &release;
        TlsStandIn standIn(server, {reply}, 0, 30000);
        comm::RelayRequests relay(relaySettings(standIn.port()));
        // Started right before the request, so the first tick has to come from the event loop that
        // runs during the wait.
        UiTimer timer([&] { release = true; });
        const bool ok = c.request(relay);
        EXPECT_TRUE(timer.fired()) << "the request held the user-interface thread until its reply";
        EXPECT_TRUE(ok);
        // The streamed front() is evaluated only when the check fails, and then the list is not
        // empty.
        EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
        standIn.finish();
    }
}

TEST_F(AnsweringTest, TheFtpPutAndGetOfATransferWaitWhileTheWindowAnswers) {
    if (!FtpStandIn::available()) GTEST_SKIP() << "pyftpdlib is not installed";
    for (const bool send : {true, false}) {
        SCOPED_TRACE(send ? "put" : "get");
        FtpStandIn ftp(kHolder, "ftp-secret");
        // This folder under the server's root is the one that the transfer addresses as /03.
        const fs::path slot = ftp.root() / "03";
        fs::create_directories(slot);
        const fs::path local = dir.path() / (send ? "ComS" : "ComR") / "vqacc.wen";
        fs::create_directories(local.parent_path());
        const std::string bytes(256 * 1024, send ? 's' : 'r');
        // Only the source is written: the local file for a put, the server's file for a get. The
        // other end has to come from the transfer.
        testsupport::writeFile(send ? local : slot / "vqacc.wen", bytes);
        // The server answers the store or the fetch once this file is gone.
        const fs::path hold = slot / "vqacc.wen.hold";
        testsupport::writeFile(hold, "");

        comm::RelaySettings s = relaySettings(0);
        s.ftp.port = ftp.port();
        TTusinRun run;
        comm::RelayRequests relay(s);
        relay.serverInfo().FtpHost = "127.0.0.1";
        relay.serverInfo().FtpPassword = "ftp-secret";
        TTransferContext c{run, relay, {}, false, {}};
        TTransferFiles files;
        files.Cipher = local.string();
        files.RemoteName = "vqacc.wen";
        files.RemoteFolder = "/03";
        // The hold file already exists at this point, so the server cannot answer before the first
        // tick removes it.
        UiTimer timer([&] { fs::remove(hold); });
        const bool ok = send ? tusinparts::UploadCipher(c, files, kHolder, static_cast<long long>(bytes.size()))
                             : tusinparts::DownloadCipher(c, files, kHolder);
        EXPECT_TRUE(timer.fired()) << "the transfer held the user-interface thread until the server answered";
        EXPECT_TRUE(ok) << ftp.transcript();
        // The comparison reads the receiving end, which is the server's folder after a put and the
        // local folder after a get.
        EXPECT_TRUE(testsupport::sameBytes(testsupport::readFile(send ? slot / "vqacc.wen" : local), bytes));
        EXPECT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
    }
}

}  // namespace
