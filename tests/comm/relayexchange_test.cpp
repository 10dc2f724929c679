// The requests against a TLS stand-in of the relay web host on 127.0.0.1 with a test CA.
#include "comm/relayconnection.h"
#include "comm/relayrequests.h"
#include "tests/comm/commtest.h"
#include "tests/comm/relayfixture.h"
#include "tests/comm/tlsstandin.h"
#include "tests/support/tempdir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

using namespace comm;
using namespace commtest;

namespace {

// The whole text as shown, with its frame of an ideographic space line before and a line with one
// space after. Tests compare it byte for byte, so a change to the frame in RelayRequests::framed
// must be made here too.
const std::string kNoConnection = "　\r\nサーバーに接続出来ません。\r\n ";

class RelayExchangeTest : public ::testing::Test {
protected:
    RelayExchangeTest() : server(ca.issueServer("IP:127.0.0.1,DNS:localhost")) {
        writeText(dir.file("ca.pem"), ca.certPem());
    }

    RelaySettings settingsFor(const TlsStandIn& standIn, const std::string& host = "127.0.0.1") {
        RelaySettings s;
        s.host = host;
        s.port = standIn.port();
        s.installationId = "INST-0042";
        s.caFile = dir.file("ca.pem");
        s.connectTimeoutMs = 3000;
        s.replyTimeoutMs = 3000;
        s.ftpHosts = {"ftp.example.jp"};
        return s;
    }

    // The query must be given already escaped and in parameter order, because the comparison is on
    // the exact bytes. Two empty lines follow the last header.
    static std::string expectedRequest(const std::string& query, const std::string& host = "127.0.0.1") {
        return "GET /request.php?" + query + " HTTP/1.0\r\nHost: " + host +
               "\r\nUser-Agent: Morvane\r\nConnection: Close\r\n\r\n\r\n";
    }

    // With ten slots this makes 100 lines: 7 of the status head, two of them empty at the front,
    // then 3 for the FTP host, password and slot heading, and 9 for each of the 10 slots.
    static std::string serverInfoReply(const std::string& ftpHost, const std::vector<SlotLines>& slots) {
        std::vector<std::string> lines = statusHead("000");
        for (const std::string& l : serverInfoBody(ftpHost, slots, false)) lines.push_back(l);
        return joinLines(lines);
    }

    // Unlike statusHead this has no leading empty lines and one line more: the time stands in line
    // five and the status in line six, which is where the client looks for them in a time reply.
    static std::string timeReply(const std::string& time, const std::string& status) {
        return joinLines({"HTTP/1.1 200 OK", "Server: stand-in", "Content-Type: text/plain", "",
                          keyed("UPTIME", 7, time), keyed("RESULTCODE", 10, status)});
    }

    testsupport::TempDir dir{"rendo-comm"};
    TestCa ca;
    // Issued from ca in the constructor's initializer list, so ca must stay declared before it;
    // members are initialised in order of declaration.
    KeyAndCert server;
    RecordingPresenter presenter;
};

}  // namespace

TEST_F(RelayExchangeTest, RecordedRequestsOfAreaSentNoticeAndCompletionFollowTheLayout) {
    // One inner list is the answer to one request, used in order. The second time value has digits
    // only and the third has separators, so both time formats pass through a real exchange.
    TlsStandIn standIn(server, {{joinLines(statusHead("000"))},
                                {timeReply("202505111045", "000")},
                                {timeReply("2025-05-11 10:45:07", "000")}});
    RelayRequests relay(settingsFor(standIn));
    EXPECT_TRUE(relay.RequestCloudArea("ABCD12345678", 3, 1));

    SentNotice n;
    n.slot = 2;
    // The name travels as Base64 of its CP932 bytes 8E 52 3F 89 EF 8E 52, which gives
    // jlI/ie+OUg==. This name yields "/", "+" and "=" at once, so the query below also shows which
    // of them get escaped.
    n.dataName = "山?会山";
    n.nendo = 12;
    n.kishu = *Date::fromYmd(2024, 4, 1);
    n.kimatu = *Date::fromYmd(2025, 3, 31);
    n.password = "secret";
    // The notice has no version set, so fYobi goes out as 0000.
    ReplyHead sent = relay.exchangeTime(sentNoticeRequest("1820", "INST-0042", "ABCD12345678", n));
    EXPECT_EQ(sent.status, "000");
    EXPECT_EQ(compactTimeText(sent.timeValue), "2025/05/11 10:45");

    Date written;
    // On status 000 the server's time is handed to the callback as a Date, to be written to the
    // local data, and is also kept as text in CloudTimeText with slashes in place of the hyphens.
    EXPECT_TRUE(relay.NotifyCloudReceived("ABCD12345678", 4, [&](Date d) { written = d; return true; }));
    EXPECT_EQ(relay.serverInfo().CloudTimeText, "2025/05/11 10:45:07");
    EXPECT_EQ(written, Date::fromYmdHms(2025, 5, 11, 10, 45, 7));
    standIn.finish();

    std::vector<std::string> got = standIn.requests();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], expectedRequest("Scode=1730&sSno=INST-0042&sFName=ABCD12345678&fSname=03&fShare=1"));
    EXPECT_EQ(got[1], expectedRequest("Scode=1820&sSno=INST-0042&sFName=ABCD12345678&fSname=02&fSg=jlI/ie%2bOUg%3d%3d"
                                      "&fNe=12&fKis=202404010000&fKie=202503310000&fPa=secret&fYobi=0000"));
    EXPECT_EQ(got[2], expectedRequest("Scode=1833&sSno=INST-0042&sFName=ABCD12345678&fSname=04"));
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(RelayExchangeTest, ServerInformationWithLeadingEmptyLinesAndAFreeSlotGivesTenSlots) {
    std::vector<SlotLines> slots(10);
    for (int i = 0; i < 10; ++i) slots[i].name = "データ" + std::to_string(i + 1);
    slots[3].name = "";
    // This slot comes right after the free one. If the lines of the free slot were not consumed,
    // everything from here on would be read out of step and the password would not match.
    slots[4].password = "five";
    TlsStandIn standIn(server, {{serverInfoReply("ftp.example.jp", slots)}});
    // Connecting by name works because the certificate also lists DNS:localhost; the Host header
    // must then carry that name instead of the address.
    RelayRequests relay(settingsFor(standIn, "localhost"));
    ServerInfoQuery q;
    // Processing type 2 selects code 1720, and the non-zero OEM type adds sTRKubn=10 to the
    // request.
    q.processingType = 2;
    q.oemType = 1;
    q.communicationId = "ABCD12345678";
    ASSERT_TRUE(relay.GetServerInfo(q));
    standIn.finish();
    EXPECT_EQ(standIn.requests().at(0),
              expectedRequest("Scode=1720&sSno=INST-0042&sFName=ABCD12345678&sTRKubn=10", "localhost"));
    const TRelayServerInfo& info = relay.serverInfo();
    EXPECT_EQ(info.FtpHost, "ftp.example.jp");
    for (int i = 0; i < 10; ++i) {
        if (i == 3) {
            EXPECT_TRUE(info.Slots[i].isFree());
            continue;
        }
        EXPECT_EQ(info.Slots[i].DataName, "データ" + std::to_string(i + 1));
        // Seconds are cut off, not rounded: the fixture's 2025-05-10 09:30:15 becomes 09:30.
        EXPECT_EQ(info.Slots[i].SendTime, "2025/05/10 09:30");
    }
    EXPECT_EQ(info.Slots[4].SlotPassword, "five");
    EXPECT_EQ(relay.lastFailure(), RelayFailure::None);
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(RelayExchangeTest, StatusAnswersGiveTheirMessages) {
    // The HTTP status is 200 in all four replies; only the relay's own status differs. The last
    // status line, RESULTCO5, has nine characters, while the status begins at the eleventh, so it
    // is read as empty and the message shows empty brackets.
    TlsStandIn standIn(server, {{joinLines(statusHead("920"))},
                                {joinLines(statusHead("503"))},
                                {joinLines(statusHead("920"))},
                                {joinLines({"HTTP/1.0 200 OK", "", "", "", "RESULTCO5"})}});
    RelayRequests relay(settingsFor(standIn));
    ServerInfoQuery q;
    q.communicationId = "ABCD12345678";
    EXPECT_FALSE(relay.GetServerInfo(q));
    EXPECT_EQ(relay.lastFailure(), RelayFailure::IdRefused);
    EXPECT_FALSE(relay.GetServerInfo(q));
    EXPECT_EQ(relay.lastFailure(), RelayFailure::ServerError);
    // Status 920 gets the same advice to check the communication ID here as in GetServerInfo.
    EXPECT_FALSE(relay.RequestCloudArea("ABCD12345678", 1, 1));
    EXPECT_FALSE(relay.RequestCloudArea("ABCD12345678", 1, 1));
    EXPECT_EQ(presenter.texts(), (std::vector<std::string>{
                                     "　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n ",
                                     "　\r\nサーバーエラー(503)\r\n ",
                                     "　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n ",
                                     "　\r\nサーバーエラー()\r\n ",
                                 }));
    EXPECT_EQ(presenter.shown.at(0).kind, ui::MsgKind::Error);
}

TEST_F(RelayExchangeTest, ShortOrStalledRepliesGiveTheConnectionMessageWithinTheTimeOut) {
    std::vector<SlotLines> slots(10);
    std::string whole = serverInfoReply("ftp.example.jp", slots);
    TlsStandIn standIn(server, {{whole.substr(0, whole.size() / 2)},            // closed half-way
                                {whole.substr(0, whole.size() / 2), 6000},      // stalls
                                {"", 6000}});                                   // says nothing
    RelaySettings s = settingsFor(standIn);
    s.replyTimeoutMs = 700;
    RelayRequests relay(s);
    int progressClosed = 0;
    // The hook has to run once for a failed request, so that a progress window does not stay open
    // behind the error message; three failures give three calls.
    relay.closeProgress = [&] { ++progressClosed; };
    ServerInfoQuery q;
    q.communicationId = "ABCD12345678";
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(relay.GetServerInfo(q)) << i;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(ms, 3000) << i;  // the time-out, not the server, ends the wait
        EXPECT_EQ(relay.lastFailure(), RelayFailure::Connection);
    }
    EXPECT_EQ(presenter.texts(), std::vector<std::string>(3, kNoConnection));
    EXPECT_EQ(progressClosed, 3);
}

TEST_F(RelayExchangeTest, UntrustedOrMisnamedOrOldServersAreRefused) {
    TestCa otherCa("Someone Else");
    KeyAndCert foreign = otherCa.issueServer("IP:127.0.0.1,DNS:localhost");
    KeyAndCert misnamed = ca.issueServer("DNS:relay.example.jp");
    // A reply that would succeed, so a failure below can only come from setting up the connection.
    std::string ok = joinLines(statusHead("000"));
    struct Case {
        const char* what;
        KeyAndCert cert;
        int maxVersion;
    } cases[] = {
        {"certificate of another CA", foreign, 0},
        {"certificate for another host", misnamed, 0},
        {"TLS 1.1 at most", server, TLS1_1_VERSION},
        {"TLS 1.0 at most", server, TLS1_VERSION},
    };
    for (const Case& c : cases) {
        TlsStandIn standIn(c.cert, {{ok}}, c.maxVersion, 3000);
        RelayRequests relay(settingsFor(standIn));
        // The presenter belongs to the fixture and collects over all cases, while the check below
        // expects exactly one message.
        presenter.shown.clear();
        EXPECT_FALSE(relay.RequestCloudArea("ABCD12345678", 1, 1)) << c.what;
        EXPECT_EQ(presenter.texts(), std::vector<std::string>{kNoConnection}) << c.what;
        // The request carries the installation and communication IDs, so the refusal must come
        // during the handshake, before any of it is written.
        EXPECT_TRUE(standIn.requests().empty()) << c.what;  // nothing was sent to it
    }
}

TEST_F(RelayExchangeTest, TheSystemStoreDoesNotTrustTheTestCa) {
    TlsStandIn standIn(server, {{joinLines(statusHead("000"))}}, 0, 3000);
    RelaySettings s = settingsFor(standIn);
    // Without a CA file the system store decides, and that does not know the CA made for this
    // test.
    s.caFile.clear();
    // Connecting and verifying happen in the constructor, which reports failure by throwing.
    // RelayRequests turns such a failure into a message and a false result, as the other tests
    // show.
    EXPECT_THROW(RelayConnection{s}, RelayConnectError);
}

TEST_F(RelayExchangeTest, AreaRequestWithoutServerIsCaughtWhereItHappens) {
    RelaySettings s;
    s.host = "127.0.0.1";
    {
        TlsStandIn closed(server, {}, 0, 0);  // a port that no longer listens
        s.port = closed.port();
    }
    s.caFile = dir.file("ca.pem");
    s.connectTimeoutMs = 1000;
    // Constructing RelayRequests does not connect yet; the failure shows up, and is handled,
    // inside the request.
    RelayRequests relay(s);
    bool closedProgress = false;
    relay.closeProgress = [&] { closedProgress = true; };
    EXPECT_FALSE(relay.RequestCloudArea("ABCD12345678", 2, 1));
    EXPECT_EQ(presenter.texts(), std::vector<std::string>{kNoConnection});
    EXPECT_TRUE(closedProgress);
    EXPECT_EQ(relay.lastFailure(), RelayFailure::Connection);
}

TEST_F(RelayExchangeTest, AnFtpHostOutsideTheAllowListIsNotTaken) {
    // The reply is complete and its status is 000, so the host name alone makes the request fail.
    TlsStandIn standIn(server, {{serverInfoReply("ftp.elsewhere.example", std::vector<SlotLines>(10))}});
    RelayRequests relay(settingsFor(standIn));
    ServerInfoQuery q;
    q.communicationId = "ABCD12345678";
    EXPECT_FALSE(relay.GetServerInfo(q));
    EXPECT_EQ(relay.lastFailure(), RelayFailure::FtpHostRefused);
    // Neither host nor password of the refused reply may remain, since a later transfer could
    // otherwise pick them up. The user sees the ordinary connection message, and only lastFailure
    // tells this case apart.
    EXPECT_TRUE(relay.serverInfo().FtpHost.empty());
    EXPECT_TRUE(relay.serverInfo().FtpPassword.empty());
    EXPECT_EQ(presenter.texts(), std::vector<std::string>{kNoConnection});
}

// A reply counts only when it came whole over a stream that ended cleanly and its HTTP status is
// 200. Any other fails with its message, and the information of the last good reply stays as it
// was, nothing of the failed one mixed in.
TEST_F(RelayExchangeTest, ACutOrFailedReplyFailsAndLeavesTheLastInformation) {
    // Two sets that differ in every slot name and in the receive time, so a single slot taken over
    // from a failed reply would change the snapshot.
    std::vector<SlotLines> before(10), after(10);
    for (int i = 0; i < 10; ++i) {
        before[i].name = "前" + std::to_string(i + 1);
        after[i].name = "後" + std::to_string(i + 1);
        after[i].recv = "2025-06-01 08:00:00";
    }
    const std::string body = joinLines(serverInfoBody("ftp.example.jp", after, false));
    const std::string whole = serverInfoReply("ftp.example.jp", after);
    // The relay status in the body is 000 and the slots are complete. Only the HTTP status line is
    // wrong, which proves that it is checked on its own.
    auto http = [&](const std::string& statusLine) {
        return joinLines({statusLine, "Server: stand-in", "Content-Type: text/plain", "", keyed("RESULTCODE", 10, "000")}) +
               body;
    };
    const std::string kServerError = "　\r\nサーバーエラー(";
    struct Case {
        const char* what;
        StandInReply reply;
        std::string message;
    } cases[] = {
        {"cut 12 bytes before its end", {whole.substr(0, whole.size() - 12), 0, true}, kNoConnection},
        {"whole but cut without the stream's end", {whole, 0, true}, kNoConnection},
        {"cut after its head", {whole.substr(0, whole.find("FTPHOST")), 0, true}, kNoConnection},
        {"HTTP 500 with a relay body", {http("HTTP/1.1 500 Internal Server Error")}, kServerError + "500)\r\n "},
        {"HTTP 302 with a relay body", {http("HTTP/1.1 302 Found")}, kServerError + "302)\r\n "},
        {"an HTML error page",
         {"HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html><body>Not Found</body></html>\r\n"},
         kServerError + "404)\r\n "},
        {"garbage", {"\x01\x02\x03 not a reply at all\r\n\r\n\r\n\r\n\r\n\r\n"}, kNoConnection},
    };
    // The good reply must come first, and the others must follow in the order of cases, because
    // the loop below makes one request per case and relies on getting the matching answer.
    std::vector<StandInReply> replies{{serverInfoReply("ftp.example.jp", before)}};
    for (const Case& c : cases) replies.push_back(c.reply);
    TlsStandIn standIn(server, replies);
    RelayRequests relay(settingsFor(standIn));
    ServerInfoQuery q;
    q.communicationId = "ABCD12345678";
    ASSERT_TRUE(relay.GetServerInfo(q));
    // Joins host, password, names and times into one string, so one comparison covers what a
    // failed reply could have overwritten.
    auto snapshot = [&] {
        const TRelayServerInfo& info = relay.serverInfo();
        std::string s = info.FtpHost + "|" + info.FtpPassword;
        for (const TRelaySlotInfo& slot : info.Slots) s += "|" + slot.DataName + "/" + slot.SendTime + "/" + slot.RecvTime;
        return s;
    };
    const std::string last = snapshot();
    // Makes sure the first reply was really stored up to slot ten; otherwise two empty snapshots
    // would compare equal and prove nothing.
    ASSERT_NE(last.find("前10/"), std::string::npos) << last;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presenter.shown.clear();
        EXPECT_FALSE(relay.GetServerInfo(q));
        EXPECT_EQ(presenter.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(snapshot(), last);
    }
}

// The other requests take the HTTP status the same way.
TEST_F(RelayExchangeTest, AnAreaRequestAnsweredWithAnHttpErrorFails) {
    // Three empty lines after the HTTP line put the relay status 000 in line five, exactly where
    // it is expected. The request must fail all the same, with the HTTP status 500 in the message.
    TlsStandIn standIn(server, {{"HTTP/1.1 500 Internal Server Error\r\n\r\n\r\n\r\n" + keyed("RESULTCODE", 10, "000") + "\r\n"}});
    RelayRequests relay(settingsFor(standIn));
    EXPECT_FALSE(relay.RequestCloudArea("ABCD12345678", 3, 1));
    EXPECT_EQ(relay.lastFailure(), RelayFailure::ServerError);
    EXPECT_EQ(presenter.texts(), std::vector<std::string>{"　\r\nサーバーエラー(500)\r\n "});
}

TEST_F(RelayExchangeTest, CloudReceiveCompletionFailures) {
    // Three outcomes in order: a refusing status, a success, and a reply of two lines, too short
    // to hold a time and a status.
    TlsStandIn standIn(server, {{timeReply("2025-05-11 10:45:07", "123")},
                                {timeReply("2025-05-11 10:45:07", "000")},
                                {joinLines({"HTTP/1.1 200 OK", "X: 1"})}});
    RelayRequests relay(settingsFor(standIn));
    int writes = 0;
    // Reports a failed local write each time; the counter shows whether it was called at all. A
    // refusing status must not touch the local date.
    auto write = [&](Date) { ++writes; return false; };
    EXPECT_FALSE(relay.NotifyCloudReceived("ABCD12345678", 1, write));
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(relay.NotifyCloudReceived("ABCD12345678", 1, write));  // "000" stands even when the write fails
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(relay.NotifyCloudReceived("ABCD12345678", 1, write));
    EXPECT_EQ(presenter.texts(), (std::vector<std::string>{
                                     "　\r\n完了処理サーバーエラー(123)\r\n ",
                                     "ローカルデータの最終更新日付更新エラー",
                                     "　\r\n受信完了処理エラー\r\n ",
                                 }));
}

TEST_F(RelayExchangeTest, FlowStepsShowTheirOwnMessages) {
    // Three failures of different kinds and one success. Delete reads its status from line five,
    // as statusHead has it, while the other steps here take a time reply with the status in line
    // six.
    TlsStandIn standIn(server, {{timeReply("2025-05-11 10:45:07", "777")},
                                {joinLines({"HTTP/1.1 200 OK", "X: 1"})},
                                {joinLines(statusHead("920"))},
                                {timeReply("2025-05-11 10:45:07", "000")}});
    RelayRequests relay(settingsFor(standIn));
    const std::string id = "ABCD12345678";
    EXPECT_FALSE(relay.request(RelayStep::SendStart, slotRequest("1833", "INST-0042", id, 1)));
    SentNotice n;
    n.slot = 1;
    EXPECT_FALSE(relay.request(RelayStep::SentNotice, sentNoticeRequest("1823", "INST-0042", id, n)));
    EXPECT_EQ(relay.lastFailure(), RelayFailure::Exchange);
    // Through request() the status 920 is an ordinary server error shown with its number, without
    // the advice about the communication ID that GetServerInfo and RequestCloudArea give.
    EXPECT_FALSE(relay.request(RelayStep::Delete, slotRequest("1750", "INST-0042", id, 2)));
    std::optional<ReplyHead> ok = relay.request(RelayStep::ReceiveStart, slotRequest("1833", "INST-0042", id, 1));
    ASSERT_TRUE(ok);
    // The time is handed on as the server wrote it; turning it into display form is left to the
    // caller.
    EXPECT_EQ(ok->timeValue, "2025-05-11 10:45:07");
    EXPECT_EQ(presenter.texts(), (std::vector<std::string>{
                                     "　\r\n送信開始処理サーバーエラー(777)\r\n ",
                                     "　\r\n送信エラー\r\n ",
                                     "　\r\nサーバーエラー(920)\r\n ",
                                 }));
}

TEST(RelayMessagesTest, ConnectionAndExchangeTextsOfEachStep) {
    // The texts stand here without their frame, which framed adds in the loop. The first three
    // steps use one text for both failures, while the others name the phase that broke off.
    struct Case {
        RelayStep step;
        const char* connection;
        const char* exchange;
    } cases[] = {
        {RelayStep::ServerInfo, "サーバーに接続出来ません。", "サーバーに接続出来ません。"},
        {RelayStep::CloudArea, "サーバーに接続出来ません。", "サーバーに接続出来ません。"},
        {RelayStep::Delete, "サーバーに接続出来ません。", "サーバーに接続出来ません。"},
        {RelayStep::SendStart, "サーバーに接続出来ません。(送信開始処理)", "送信開始処理エラー"},
        {RelayStep::ReceiveStart, "サーバーに接続出来ません。(受信開始処理)", "受信開始処理エラー"},
        {RelayStep::SentNotice, "サーバーに接続出来ません。(完了処理)", "送信エラー"},
        {RelayStep::ReceiveCompletion, "サーバーに接続出来ません。(完了処理)", "受信完了処理エラー"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relayFailureMessage(c.step, RelayFailure::Connection), RelayRequests::framed(c.connection));
        EXPECT_EQ(relayFailureMessage(c.step, RelayFailure::Exchange), RelayRequests::framed(c.exchange));
    }
    // Written out in full, so the frame is also checked against fixed text and not just against
    // framed itself.
    EXPECT_EQ(relayFailureMessage(RelayStep::ReceiveStart, RelayFailure::ServerError, "501"),
              "　\r\n受信開始処理サーバーエラー(501)\r\n ");
    EXPECT_EQ(relayFailureMessage(RelayStep::ReceiveCompletion, RelayFailure::ServerError, "501"),
              "　\r\n完了処理サーバーエラー(501)\r\n ");
}
