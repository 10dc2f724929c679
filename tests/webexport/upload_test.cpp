// The upload against an HTTPS stand-in of the service and pyftpdlib as its FTP server.
#include "tests/comm/tlsstandin.h"
#include "tests/webexport/standins.h"
#include "tests/webexport/webtest.h"
#include "comm/slotupload.h"
#include "core/cutpoint.h"
#include "webexport/ftpwebdbsqldump.h"
#include "webexport/servicerequest.h"

#include <QTimer>

#include <atomic>
#include <chrono>

namespace webtest {
namespace {

namespace fs = std::filesystem;

std::string reply(const std::string& headers) {
    return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: 2\r\nConnection: close\r\n\r\nok";
}

class WebUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        company = std::make_unique<testsupport::TestDatabase>(
            testsupport::TestDatabase::fromScripts({testsupport::schemaScript("companydb.sql")}));
        att = std::make_unique<db::Attachment>(company->attach());
        tr = std::make_unique<db::Transaction>(*att);
        commtest::writeText(temp.path() / "ca.pem", ca.certPem());
        settings.host = "127.0.0.1";
        settings.caFile = temp.path() / "ca.pem";
        settings.connectTimeoutMs = 3000;
        settings.requestTimeoutMs = 5000;
    }
    std::unique_ptr<webexport::TFtpWebDbSqlDump> uploader(webexport::DumpSource src) {
        auto w = std::make_unique<webexport::TWebDbSqlDump>(*att, *tr, std::move(src));
        dumpPath = w->DumpPath();
        auto u = std::make_unique<webexport::TFtpWebDbSqlDump>(std::move(w), settings);
        u->setDataVersion(9, 3, 5);
        return u;
    }
    std::unique_ptr<webexport::TFtpWebDbSqlDump> uploader() { return uploader(testSource(temp.path())); }
    void expectNoFilesLeft() {
        EXPECT_FALSE(fs::exists(dumpPath));
        EXPECT_FALSE(fs::exists(dumpPath.parent_path() / "vqacc.zip"));
    }

    testsupport::TempDir temp{"rendo-webupload"};
    RecordingPresenter ui;
    commtest::TestCa ca;
    std::unique_ptr<testsupport::TestDatabase> company;
    std::unique_ptr<db::Attachment> att;
    std::unique_ptr<db::Transaction> tr;
    webexport::WebUploadSettings settings;
    fs::path dumpPath;
};

TEST_F(WebUploadTest, UploadsTheZipAndReportsIt) {
    if (!FtpStandIn::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/setup)";
    FtpStandIn ftp("ABCD1234EFGH", "ftp-pass");
    fs::create_directories(ftp.root() / "07");
    settings.ftpPort = ftp.port();
    commtest::TlsStandIn https(ca.issueServer("IP:127.0.0.1"),
                               {{reply("X-Add: 127.0.0.1\r\nx-pas : ftp-pass\r\nX-Status: 000\r\n")},
                                {reply("X-Status: 000\r\n")}});
    settings.httpsPort = https.port();
    auto u = uploader();
    EXPECT_EQ(u->UploadData("ABCD-1234-EFGH", 7), "000");
    https.finish();
    EXPECT_EQ(u->databaseName(), "tesmir_d_ABCD1234EFGH_7");
    auto req = https.requests();
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0].substr(0, req[0].find("\r\n")), "GET /request.php?pmd=1000&fnm=ABCD1234EFGH HTTP/1.1");
    EXPECT_NE(req[0].find("User-Agent: Morvane\r\n"), std::string::npos);
    EXPECT_EQ(req[1].substr(0, req[1].find("\r\n")),
              "GET /request.php?pmd=1100&fnm=ABCD1234EFGH&dno=7&dvr=9.3.0&fpa=Trevol5817 HTTP/1.1");
    EXPECT_GT(fs::file_size(ftp.root() / "07" / "vqacc.zip"), 22u);
    expectNoFilesLeft();
}

TEST_F(WebUploadTest, EachFailureGivesItsCode) {
    EXPECT_EQ(uploader()->UploadData("", 1), "801");
    EXPECT_EQ(uploader()->UploadData("---", 1), "801");
    EXPECT_EQ(uploader()->UploadData("AB'; DROP", 1), "801");
    EXPECT_EQ(uploader()->UploadData("ABCD", 0), "802");
    EXPECT_EQ(uploader()->UploadData("ABCD", 11), "802");
    EXPECT_FALSE(fs::exists(dumpPath));

    // The writer fails (no templates), or cannot even create its file: both are "811".
    auto src = testSource(temp.path());
    src.installDir = temp.path() / "nowhere";
    EXPECT_EQ(uploader(src)->UploadData("ABCD", 1), "811");
    expectNoFilesLeft();
    src = testSource(temp.path() / "blocked");
    fs::create_directories(temp.path() / "blocked");
    testsupport::writeFile(temp.path() / "blocked" / "ZelmarTesmirun_Sql", "a file");
    EXPECT_EQ(uploader(src)->UploadData("ABCD", 1), "811");

    // No HTTPS service, or one whose certificate is not trusted.
    settings.httpsPort = 1;
    EXPECT_EQ(uploader()->UploadData("ABCD", 1), "831");
    expectNoFilesLeft();
    {
        commtest::TestCa other("Other CA");
        commtest::TlsStandIn https(other.issueServer("IP:127.0.0.1"), {{reply("X-Status: 000\r\n")}});
        settings.httpsPort = https.port();
        EXPECT_EQ(uploader()->UploadData("ABCD", 1), "831");
    }
    // The service's own code, and a missing status.
    {
        commtest::TlsStandIn https(ca.issueServer("IP:127.0.0.1"), {{reply("X-Status: 902\r\n")}, {reply("")}});
        settings.httpsPort = https.port();
        EXPECT_EQ(uploader()->UploadData("ABCD", 1), "902");
        EXPECT_EQ(uploader()->UploadData("ABCD", 1), "");
    }
    // No FTP server at the given address.
    {
        commtest::TlsStandIn https(ca.issueServer("IP:127.0.0.1"),
                                   {{reply("X-Add: 127.0.0.1\r\nX-Pas: p\r\nX-Status: 000\r\n")}});
        settings.httpsPort = https.port();
        settings.ftpPort = 1;
        EXPECT_EQ(uploader()->UploadData("ABCD", 1), "821");
        expectNoFilesLeft();
    }
    if (!FtpStandIn::available()) return;
    FtpStandIn ftp("ABCD", "pw");
    settings.ftpPort = ftp.port();
    {
        // A wrong password, then a missing data folder.
        commtest::TlsStandIn https(ca.issueServer("IP:127.0.0.1"),
                                   {{reply("X-Add: 127.0.0.1\r\nX-Pas: bad\r\nX-Status: 000\r\n")},
                                    {reply("X-Add: 127.0.0.1\r\nX-Pas: pw\r\nX-Status: 000\r\n")}});
        settings.httpsPort = https.port();
        EXPECT_EQ(uploader()->UploadData("ABCD", 1), "821");
        EXPECT_EQ(uploader()->UploadData("ABCD", 1), "823");
        expectNoFilesLeft();
    }
}

// The FTP host named by the service's reply gets the login only when the settings allow it (by
// default the service's own host); a reply cut inside its head is a failed request.
TEST_F(WebUploadTest, TheUploadLogsInOnlyAtAnAllowedHost) {
    if (!FtpStandIn::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/setup)";
    struct Case {
        const char* what;
        std::string reply;
        std::vector<std::string> allowed;
        std::string status;
        bool uploaded;
    } cases[] = {
        {"the service's own host", reply("X-Add: 127.0.0.1\r\nX-Pas: ftp-pass\r\nX-Status: 000\r\n"), {}, "000", true},
        {"another host", reply("X-Add: localhost\r\nX-Pas: ftp-pass\r\nX-Status: 000\r\n"), {}, "826", false},
        {"another host on the list", reply("X-Add: LocalHost\r\nX-Pas: ftp-pass\r\nX-Status: 000\r\n"),
         {"ftp.example.jp", "localhost"}, "000", true},
        {"the service's host, not on the list", reply("X-Add: 127.0.0.1\r\nX-Pas: ftp-pass\r\nX-Status: 000\r\n"),
         {"ftp.example.jp"}, "826", false},
        {"a reply cut inside its head", "HTTP/1.1 200 OK\r\nX-Add: 127.0.0.1\r\nX-Pas: ftp-pass\r\nX-Sta", {}, "831",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpStandIn ftp("ABCD1234EFGH", "ftp-pass");
        fs::create_directories(ftp.root() / "07");
        settings.ftpPort = ftp.port();
        settings.ftpHosts = c.allowed;
        commtest::TlsStandIn https(ca.issueServer("IP:127.0.0.1"), {{c.reply}, {reply("X-Status: 000\r\n")}});
        settings.httpsPort = https.port();
        EXPECT_EQ(uploader()->UploadData("ABCD-1234-EFGH", 7), c.status);
        EXPECT_EQ(fs::exists(ftp.root() / "07" / "vqacc.zip"), c.uploaded);
        expectNoFilesLeft();
    }
    EXPECT_EQ(webexport::TFtpWebDbSqlDump::GetStatusMessage("826"), "FTP 接続先不許可");
}

// The service's request waits off the user-interface thread: the stand-in holds its answer
// until the test's own timer on that thread has fired (a request that held the thread would
// get it only when the hold ran out, the timer still silent).
TEST_F(WebUploadTest, TheServiceRequestWaitsForItsReplyWhileTheWindowAnswers) {
    std::atomic<bool> release{false};
    commtest::StandInReply held;
    held.bytes = reply("X-Add: 127.0.0.1\r\nX-Pas: ftp-pass\r\nX-Status: 000\r\n");
    held.holdMs = 8000;
    held.release = &release;
    commtest::TlsStandIn https(ca.issueServer("IP:127.0.0.1"), {held}, 0, 30000);
    settings.httpsPort = https.port();
    settings.requestTimeoutMs = 30000;
    bool fired = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        fired = true;
        release = true;
    });
    timer.start();
    const auto headers = webexport::serviceGet(settings, {{"pmd", "1000"}, {"fnm", "ABCD1234EFGH"}});
    EXPECT_TRUE(fired) << "the request held the user-interface thread until its reply";
    timer.stop();
    EXPECT_EQ(webexport::headerValue(headers, "X-Status"), "000");
    EXPECT_EQ(webexport::headerValue(headers, "X-Pas"), "ftp-pass");
}

// The server's 226 is not the proof: the upload stands once the server shows the zip's whole
// size (asked again for a while); one it did not keep whole fails as the upload, takes away what
// it left, and the service is not asked to import it.
TEST_F(WebUploadTest, AStoreTheServerDidNotKeepWholeFailsAndIsTakenAway) {
    if (!FtpStandIn::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/setup)";
    struct Case {
        const char* what;
        const char* marker;
        std::string status;
    } cases[] = {
        {"the size shows after two answers", "late", "000"},
        {"the server kept half of it", "half", "824"},
        {"the server kept nothing", "drop", "824"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpStandIn ftp("ABCD1234EFGH", "ftp-pass");
        fs::create_directories(ftp.root() / "07");
        testsupport::writeFile(ftp.root() / "07" / (std::string("vqacc.zip.") + c.marker), "");
        settings.ftpPort = ftp.port();
        commtest::TlsStandIn https(ca.issueServer("IP:127.0.0.1"),
                                   {{reply("X-Add: 127.0.0.1\r\nX-Pas: ftp-pass\r\nX-Status: 000\r\n")},
                                    {reply("X-Status: 000\r\n")}});
        settings.httpsPort = https.port();
        const bool stands = c.status == "000";
        EXPECT_EQ(uploader()->UploadData("ABCD-1234-EFGH", 7), c.status);
        if (stands) https.finish();
        EXPECT_EQ(https.requests().size(), stands ? 2u : 1u) << "the import is asked for only after a whole upload";
        EXPECT_EQ(fs::exists(ftp.root() / "07" / "vqacc.zip"), stands);
        if (stands) {
            EXPECT_GT(fs::file_size(ftp.root() / "07" / "vqacc.zip"), 22u);
        }
        expectNoFilesLeft();
    }
    EXPECT_EQ(webexport::TFtpWebDbSqlDump::GetStatusMessage("824"), "FTP アップロード失敗");
}

struct Cut {};  // what stops the upload at a cut point, as a kill would: no clean-up of its own runs

// An upload killed once its zip is stored, before it takes the zip's name, leaves the older zip
// whole under that name (the import never finds a part of one). The next upload takes away the
// upload the killed one left (it is old by then) and puts its own zip in place.
TEST_F(WebUploadTest, AnUploadKilledBeforeItsZipIsWholeLeavesTheOlderZipAndTheNextPutsItRight) {
    if (!FtpStandIn::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/setup)";
    FtpStandIn ftp("ABCD1234EFGH", "ftp-pass");
    const fs::path folder = ftp.root() / "07";
    fs::create_directories(folder);
    testsupport::writeFile(folder / "vqacc.zip", "an older zip");
    settings.ftpPort = ftp.port();
    commtest::TlsStandIn https(ca.issueServer("IP:127.0.0.1"),
                               {{reply("X-Add: 127.0.0.1\r\nX-Pas: ftp-pass\r\nX-Status: 000\r\n")},
                                {reply("X-Add: 127.0.0.1\r\nX-Pas: ftp-pass\r\nX-Status: 000\r\n")},
                                {reply("X-Status: 000\r\n")}},
                               0, 60000);
    settings.httpsPort = https.port();
    auto uploads = [&] {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (comm::IsUploadName("vqacc.zip", e.path().filename().string())) out.push_back(e.path());
        return out;
    };
    cut::SetHandler([](const char* point) {
        if (std::string(point) == "upload.stored") throw Cut{};
    });
    EXPECT_THROW(uploader()->UploadData("ABCD-1234-EFGH", 7), Cut);
    cut::SetHandler({});
    EXPECT_TRUE(testsupport::readFile(folder / "vqacc.zip") == "an older zip") << "the older zip under its name";
    const std::vector<fs::path> left = uploads();
    ASSERT_EQ(left.size(), 1u) << "the killed upload's zip, under its own name";
    EXPECT_GT(fs::file_size(left[0]), 22u);

    fs::last_write_time(left[0], fs::file_time_type::clock::now() - std::chrono::hours(2));
    EXPECT_EQ(uploader()->UploadData("ABCD-1234-EFGH", 7), "000");
    https.finish();
    EXPECT_EQ(https.requests().size(), 3u) << "the import is asked for once, after the whole upload";
    EXPECT_GT(fs::file_size(folder / "vqacc.zip"), 22u);
    EXPECT_NE(testsupport::readFile(folder / "vqacc.zip"), "an older zip");
    EXPECT_TRUE(uploads().empty());
    expectNoFilesLeft();
}

TEST(WebUploadStatus, MessagesAndHeaders) {
    using webexport::TFtpWebDbSqlDump;
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage("000"), "正常終了");
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage("823"), "FTP ディレクトリ移動失敗");
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage("999"), "サーバープログラム例外エラー");
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage(""), "原因不明のエラー発生");
    EXPECT_EQ(TFtpWebDbSqlDump::GetStatusMessage("0"), "原因不明のエラー発生");
    const std::vector<std::string> h{"HTTP/1.1 200 OK", "X-Add: ftp.example.jp:2121 ", "x-status:\t001"};
    EXPECT_EQ(webexport::headerValue(h, "X-Add"), "ftp.example.jp:2121");  // split at the first ':' only
    EXPECT_EQ(webexport::headerValue(h, "X-STATUS"), "001");
    EXPECT_EQ(webexport::headerValue(h, "X-Pas"), "");
}

}  // namespace
}  // namespace webtest
