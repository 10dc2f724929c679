// Two installations send to one relay slot at the same moment. Each send runs in a child process
// (this binary again, asked for the disabled test by name) with a demo installation, an engine
// lock folder and a relay stand-in of its own; the FTP host is this process's. Both uploads are
// stored before either takes the slot's name, so that the two swaps meet. Meanwhile this process
// watches the slot: a file under the slot's name never grows (none is written there in place), and
// the slot never holds neither that file nor its "bak" one.
#include "tests/comm/transferfixture.h"

#include "comm/TfmDataTusin.h"
#include "comm/filecipher.h"
#include "comm/relayrequests.h"
#include "comm/slotupload.h"
#include "comm/tusinrun.h"
#include "comm/tusintransfer.h"
#include "core/cutpoint.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

const char* const kSenderEnv = "RENDO_TEST_TWO_SENDERS";  // "<company rec>:<name>:<other name>"
const char* const kFtpPortEnv = "RENDO_TEST_TWO_SENDERS_FTP";
const char* const kMeetEnv = "RENDO_TEST_TWO_SENDERS_MEET";
const char* const kSenderReportEnv = "RENDO_TEST_TWO_SENDERS_REPORT";

std::map<std::string, std::string> senderReport(const fs::path& file) {
    std::map<std::string, std::string> r;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) r[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return r;
}

// A child running this binary's test `filter` with the variables added; stdout and stderr to out.
pid_t spawnChild(const std::string& filter, const std::map<std::string, std::string>& vars, const fs::path& out) {
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args{exe, "--gtest_also_run_disabled_tests", "--gtest_filter=" + filter};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const std::string name = v.substr(0, v.find('='));
        if (!vars.count(name) && name.rfind("GTEST_", 0) != 0) env.push_back(v);
    }
    for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status of the child, killed (its engine has a lock folder of its own) when it has not
// ended within the bound; -1 when it did not exit by itself.
int waitBounded(pid_t pid, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    int st = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (::waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &st, 0);
    return -1;
}

}  // namespace

// One sender's part: disabled in an ordinary run; the test below asks for it by name.
TEST_F(TusinTransfer, DISABLED_OneOfTwoSendersChild) {
    const char* sender = std::getenv(kSenderEnv);
    if (!sender) GTEST_SKIP() << "run by the test of two senders";
    const std::string order = sender;
    const int rec = std::atoi(order.c_str());
    const std::string name = order.substr(order.find(':') + 1, order.rfind(':') - order.find(':') - 1);
    const std::string other = order.substr(order.rfind(':') + 1);
    const fs::path meet = std::getenv(kMeetEnv);
    TlsStandIn relay(serverCert, {{infoReply(0, {}, false)}, {timeReply("202612151020")}}, 0, 240000);
    configure(relay.port(), std::atoi(std::getenv(kFtpPortEnv)));
    openCompany(rec);
    AccInf.WEB_HOLDER = kHolder;
    AccInf.PASWORD = kPassword;
    // Once its upload is stored, each waits for the other's before it takes the slot's name.
    cut::SetHandler([&](const char* point) {
        if (std::string(point) != "upload.stored") return;
        testsupport::writeFile(meet / name, "");
        for (int i = 0; i < 6000 && !fs::exists(meet / other); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    TfmDataTusin form;
    form.Run.SyoriType = 1;
    form.Run.CurrentRow = 2;
    ASSERT_TRUE(form.Relay->GetServerInfo(TransferServerInfoQuery(form.Run, false))) << ui.texts();
    const int result = form.SendData();
    cut::SetHandler({});
    std::ofstream report(std::getenv(kSenderReportEnv));
    report << "result=" << result << "\n";
    report << "finished=" << (ui.saw("データ送信処理が終了しました。") ? 1 : 0) << "\n";
    std::string texts = ui.texts();
    for (char& ch : texts)
        if (ch == '\n' || ch == '\r') ch = '|';
    report << "texts=" << texts << "\n";
}

TEST_F(TusinTransfer, TwoSendersToOneSlotAtOnceNeverTakeEachOthersFileAndLeaveItWhole) {
    // Slow enough that a store takes a while: a file written under the slot's name in place
    // would be seen growing.
    FtpStandIn ftp(kHolder, "ftp-secret", false, {}, 0, 512 * 1024);
    const fs::path slot = ftp.root() / "03";
    fs::create_directories(slot);
    testsupport::writeFile(slot / "vqacc.wen", "an older send");
    const fs::path meet = tmp.path() / "meet";
    fs::create_directories(meet);

    std::atomic<bool> stop{false};
    std::vector<std::string> seen;  // what the watcher found wrong
    std::thread watcher([&] {
        ino_t inode = 0;
        off_t size = -1;
        while (!stop) {
            struct stat st {};
            if (::stat((slot / "vqacc.wen").c_str(), &st) == 0) {
                if (st.st_ino == inode && st.st_size != size && seen.size() < 10)
                    seen.push_back("the file under the slot's name grew from " + std::to_string(size) + " to " +
                                   std::to_string(st.st_size));
                inode = st.st_ino;
                size = st.st_size;
            } else {
                inode = 0;
                size = -1;
                if (::stat((slot / "vqacc.wenbak").c_str(), &st) != 0 && ::stat((slot / "vqacc.wen").c_str(), &st) != 0 &&
                    seen.size() < 10)
                    seen.push_back("the slot held neither its file nor the kept one");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    struct Sender {
        int rec;
        std::string name, other;
        fs::path report, out;
        pid_t pid = -1;
    };
    std::vector<Sender> senders{{1, "first", "second", {}, {}}, {3, "second", "first", {}, {}}};
    for (Sender& s : senders) {
        const fs::path home = tmp.path() / s.name;
        for (const char* sub : {"lock", "tmp"}) fs::create_directories(home / sub);
        fs::permissions(home / "lock", fs::perms::owner_all, fs::perm_options::replace);
        s.report = home / "report.txt";
        s.out = home / "out.txt";
        s.pid = spawnChild("TusinTransfer.DISABLED_OneOfTwoSendersChild",
                           {{kSenderEnv, std::to_string(s.rec) + ":" + s.name + ":" + s.other},
                            {kFtpPortEnv, std::to_string(ftp.port())},
                            {kMeetEnv, meet.string()},
                            {kSenderReportEnv, s.report.string()},
                            {"FIREBIRD_LOCK", (home / "lock").string()},
                            {"TMPDIR", (home / "tmp").string()}},
                           s.out);
        ASSERT_GT(s.pid, 0);
    }
    for (Sender& s : senders) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(waitBounded(s.pid, std::chrono::seconds(300)), 0) << tusintest::slurp(s.out);
        auto r = senderReport(s.report);
        EXPECT_EQ(r["result"], "0") << r["texts"];
        EXPECT_EQ(r["finished"], "1") << r["texts"];
    }
    stop = true;
    watcher.join();
    EXPECT_TRUE(seen.empty()) << seen.front() << "\n" << ftp.transcript();
    EXPECT_TRUE(fs::exists(meet / "first") && fs::exists(meet / "second")) << "both uploads were stored before a swap";

    // The slot holds one whole file under its name, a whole one as its "bak", and no upload.
    TlsStandIn relay(serverCert, {}, 0, 1000);
    configure(relay.port(), ftp.port());
    TfmDataTusin form;
    const std::string password = comm::cipherPassword(form.Relay->settings().cipherPrefix, kPassword);
    EXPECT_EQ(comm::CheckCipherFile(slot / "vqacc.wen", password), comm::CipherFailure::None);
    const std::string kept = tusintest::slurp(slot / "vqacc.wenbak");
    EXPECT_TRUE(kept == "an older send" || comm::CheckCipherFile(slot / "vqacc.wenbak", password) == comm::CipherFailure::None);
    for (const auto& e : fs::directory_iterator(slot))
        EXPECT_FALSE(comm::IsUploadName("vqacc.wen", e.path().filename().string())) << e.path();
}
