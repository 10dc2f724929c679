// A relay send or receive that the program is asked to end in the middle of its FTP transfer
// (SIGTERM): the transfer breaks off, the step fails as that step, and its rollback leaves the
// remote slot and the local work folder as they were. The transfer runs in a child process (this
// binary again, asked for the disabled test by name) with the termination handlers of the
// program installed; its own user-interface timer sends the signal once part of the file has
// gone over, and it reports what it finds afterwards.
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "comm/relayrequests.h"
#include "comm/slotupload.h"
#include "comm/tusinrun.h"
#include "comm/tusintransfer.h"
#include "core/datamodule.h"
#include "platform/termination.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

const char* const kKindEnv = "RENDO_TEST_TRANSFER_END";
const char* const kReportEnv = "RENDO_TEST_TRANSFER_END_REPORT";

// "name:bytes" of every file of a folder, in name order, joined by "; ".
std::string filesOf(const fs::path& dir) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string content = tusintest::slurp(e.path());
        if (content.size() > 64) content = std::to_string(content.size()) + " bytes";
        lines.push_back(e.path().filename().string() + ":" + content);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : "; ") + l;
    return out;
}

std::map<std::string, std::string> readReport(const fs::path& file) {
    std::map<std::string, std::string> r;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) r[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return r;
}

}  // namespace

// The child's part: disabled in an ordinary run; the test below asks for it by name.
TEST_F(TusinTransfer, DISABLED_TransferAskedToEndChild) {
    const char* kind = std::getenv(kKindEnv);
    if (!kind) GTEST_SKIP() << "run by the test of a transfer asked to end";
    const bool send = std::string(kind) == "send";
    platform::installTerminationHandlers();

    // Slow enough that the transfer is under way when the signal comes.
    FtpStandIn ftp(kHolder, "ftp-secret", false, {}, 0, 32 * 1024);
    const fs::path slot = ftp.root() / "03";
    fs::create_directories(slot);
    const std::string older = send ? std::string("an older send") : std::string(1024 * 1024, 'x');
    testsupport::writeFile(slot / "vqacc.wen", older);
    SlotLines slot3;
    slot3.name = "送信テスト";
    slot3.password = kPassword;
    TlsStandIn relay(serverCert, {{infoReply(send ? 0 : 3, slot3, false)}, {timeReply("202612151020")}}, 0, 120000);
    configure(relay.port(), ftp.port());
    openCompany(send ? 1 : 2);
    AccInf.WEB_HOLDER = kHolder;
    AccInf.PASWORD = kPassword;

    const fs::path local = send ? fs::path(TTusinRun::SendFolder()) : fs::path(TTusinRun::ReceiveFolderOfRun());
    // The file under way: the send's own upload on the server (under a name of its own until it
    // is whole), the receive's in the receive folder.
    auto moving = [&] {
        if (!send) return local / "vqacc.wen";
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(slot, ec))
            if (comm::IsUploadName("vqacc.wen", e.path().filename().string())) return e.path();
        return slot / "no upload yet";
    };
    bool signalled = false;
    std::chrono::steady_clock::time_point signalledAt;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        std::error_code ec;
        if (signalled) return;
        const auto size = fs::file_size(moving(), ec);
        if (ec || size < 4096 || (!send && size >= older.size())) return;
        signalled = true;
        signalledAt = std::chrono::steady_clock::now();
        ::kill(::getpid(), SIGTERM);
    });

    TfmDataTusin form;
    form.Run.SyoriType = send ? 1 : 2;
    form.Run.CurrentRow = 2;
    form.Run.AskAgreement = [](const TTusinAgreement&) { return true; };
    ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
    timer.start();
    const int result = send ? form.SendData() : form.ReceiveData();
    const auto ended = std::chrono::steady_clock::now();
    timer.stop();

    std::ofstream report(std::getenv(kReportEnv));
    report << "result=" << result << "\n";
    report << "signalled=" << (signalled ? 1 : 0) << "\n";
    if (signalled)
        report << "ms=" << std::chrono::duration_cast<std::chrono::milliseconds>(ended - signalledAt).count() << "\n";
    report << "remote=" << filesOf(slot) << "\n";
    report << "local=" << filesOf(local) << "\n";
    report << "older=" << (send ? older : std::to_string(older.size()) + " bytes") << "\n";
    // The server's account of the commands and replies, on one line.
    std::string t = ftp.transcript();
    for (char& ch : t)
        if (ch == '\n') ch = '|';
    report << "trail=" << t << "\n";
    report << "notices=" << relay.requests().size() << "\n";
}

TEST_F(TusinTransfer, ATransferAskedToEndBreaksOffAndLeavesTheSlotAndTheWorkFolderAsTheyWere) {
    for (const std::string kind : {"send", "receive"}) {
        SCOPED_TRACE(kind);
        const fs::path reportFile = tmp.path() / ("end-" + kind + ".txt");
        const std::string exe = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args{exe, "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=TusinTransfer.DISABLED_TransferAskedToEndChild"};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "RENDO_TEST_TRANSFER_END", 23) != 0 && std::strncmp(*e, "GTEST_", 6) != 0)
                env.emplace_back(*e);
        env.push_back(std::string(kKindEnv) + "=" + kind);
        env.push_back(std::string(kReportEnv) + "=" + reportFile.string());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (tmp.path() / ("end-" + kind + ".out")).string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Bounded: a child that hangs is killed and fails the test.
        int st = 0;
        bool exited = false;
        for (int i = 0; i < 3000 && !exited; ++i) {
            exited = ::waitpid(pid, &st, WNOHANG) == pid;
            if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
        }
        ASSERT_TRUE(exited && WIFEXITED(st) && WEXITSTATUS(st) == 0) << tusintest::slurp(out);
        auto r = readReport(reportFile);
        ASSERT_EQ(r["signalled"], "1") << "the signal did not come during the transfer\n" << tusintest::slurp(reportFile);
        SCOPED_TRACE("ended " + r["ms"] + " ms after the signal");
        EXPECT_EQ(r["result"], "1");
        EXPECT_EQ(r["remote"], "vqacc.wen:" + r["older"]) << "the slot holds the older data set alone";
        EXPECT_EQ(r["local"], "") << "the work folder is empty";
        if (kind == "send") {
            // The store began and never ended: no "226" (transfer complete) came back.
            const std::string& trail = r["trail"];
            EXPECT_NE(trail.find("> STOR vqacc.wen"), std::string::npos) << trail;
            EXPECT_EQ(trail.find("< 226"), std::string::npos) << "the store was broken off\n" << trail;
            EXPECT_EQ(r["notices"], "1") << "no sent notice after the server information";
        }
    }
}
