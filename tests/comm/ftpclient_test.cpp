// The FTP client against the FTP stand-in: names with a folder part or a line break are refused
// by every command that takes a name, the upload included, before anything reaches the server.
#include "comm/ftpclient.h"
#include "tests/comm/ftpstandin.h"
#include "tests/support/tempdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

using commtest::FtpStandIn;
namespace fs = std::filesystem;

TEST(FtpClient, NamesWithAFolderPartAreRefusedByTheUploadAsByEveryOtherCommand) {
    if (!FtpStandIn::available()) GTEST_SKIP() << "pyftpdlib is not installed";
    FtpStandIn ftp("ftpuser", "ftp-secret");
    fs::create_directories(ftp.root() / "07" / "sub");
    testsupport::TempDir dir{"rendo-ftpclient"};
    testsupport::writeFile(dir.file("local.wen"), "enciphered bytes");

    comm::FtpSettings settings;
    settings.port = ftp.port();
    settings.connectTimeoutMs = 5000;
    settings.transferTimeoutMs = 20000;
    comm::FtpClient client(settings);
    client.connect("127.0.0.1", "ftpuser", "ftp-secret");
    client.changeDir("/07");
    client.put(dir.file("local.wen"), "vqacc.wen");
    ASSERT_EQ(client.size("vqacc.wen"), 16);

    const char* names[] = {"../escaped.wen", "sub/vqacc.wen", "/escaped.wen", "..\\escaped.wen", "..", ".", "",
                           "x.wen\r\nDELE vqacc.wen"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string before = ftp.commands();
        EXPECT_THROW(client.put(dir.file("local.wen"), name), comm::FtpError);
        EXPECT_THROW(client.get(name, dir.file("fetched")), comm::FtpError);
        EXPECT_THROW(client.size(name), comm::FtpError);
        EXPECT_THROW(client.rename("vqacc.wen", name), comm::FtpError);
        EXPECT_THROW(client.remove(name), comm::FtpError);
        EXPECT_EQ(ftp.commands(), before) << "nothing was sent for a refused name";
    }
    EXPECT_FALSE(fs::exists(ftp.root() / "escaped.wen"));
    EXPECT_FALSE(fs::exists(ftp.root() / "07" / "sub" / "vqacc.wen"));
    EXPECT_EQ(client.size("vqacc.wen"), 16);
    client.quit();
}

// A server that stops answering (a change of folder never answered, a fetch whose data never
// comes) ends the wait after the reply time-out, not the transfer's, and the failure says the
// connection was lost; a folder that is not there is a refusal, not a lost connection.
TEST(FtpClient, WaitsEndAfterTheReplyTimeOutAndAreToldApartFromRefusals) {
    if (!FtpStandIn::available()) GTEST_SKIP() << "pyftpdlib is not installed";
    FtpStandIn ftp("ftpuser", "ftp-secret");
    fs::create_directories(ftp.root() / "07");
    fs::create_directories(ftp.root() / "08");
    testsupport::writeFile(ftp.root() / "08.silent", "");
    testsupport::writeFile(ftp.root() / "07" / "vqacc.wen", std::string(4096, 'x'));
    testsupport::writeFile(ftp.root() / "07" / "vqacc.wen.stall", "");
    testsupport::TempDir dir{"rendo-ftpclient"};

    comm::FtpSettings settings;
    settings.port = ftp.port();
    settings.connectTimeoutMs = 5000;
    settings.replyTimeoutMs = 1000;
    // Far beyond the test's bound: only the reply time-out can end these waits in time.
    settings.transferTimeoutMs = 600000;
    struct Case {
        const char* what;
        std::function<void(comm::FtpClient&)> step;
        bool lost;
    } cases[] = {
        {"a change of folder never answered", [](comm::FtpClient& c) { c.changeDir("08"); }, true},
        {"a fetch whose data never comes",
         [&](comm::FtpClient& c) {
             c.changeDir("07");
             c.get("vqacc.wen", dir.file("fetched"));
         },
         true},
        {"a folder that is not there", [](comm::FtpClient& c) { c.changeDir("09"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        comm::FtpClient client(settings);
        client.connect("127.0.0.1", "ftpuser", "ftp-secret");
        const auto start = std::chrono::steady_clock::now();
        try {
            c.step(client);
            ADD_FAILURE() << "no failure";
        } catch (const comm::FtpError& e) {
            EXPECT_EQ(e.connectionLost, c.lost) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        client.disconnect();
    }
}
