/*
 * Runs the external servers that the web export tests talk to, as child processes with their files
 * in temporary folders. One fork-and-exec helper starts every program: runCommand waits for it to
 * end, while the two server classes keep the pid, wait until the server is ready and stop it in
 * their destructors. SQL goes through the command-line client over a private socket, and its
 * output comes back through a file. The FTP server is an inline Python script that reports its
 * port through a pipe.
 */
#include "tests/webexport/standins.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace webtest {

namespace {

constexpr const char* kMariaDbd = "/usr/sbin/mariadbd";
constexpr const char* kInstallDb = "/usr/bin/mariadb-install-db";
constexpr const char* kClient = "/usr/bin/mariadb";
constexpr const char* kPython = "/usr/bin/python3";

// Returns the child's pid without waiting, or -1 when the pipe or the fork fails; the caller must
// reap it. With pipeOut, the child's stdout goes to a pipe whose read end the caller must close,
// while stderr still goes to outFile.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& inFile, const fs::path& outFile, int* pipeOut = nullptr) {
    int pfd[2] = {-1, -1};
    if (pipeOut && pipe(pfd) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (!inFile.empty()) {
            int in = open(inFile.c_str(), O_RDONLY);
            // _exit ends the child without running the exit handlers or flushing the stdio buffers
            // it copied from the test process.
            if (in < 0) _exit(126);
            dup2(in, 0);
        }
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // This follows the file redirection, so the pipe replaces descriptor 1 alone.
        if (pipeOut) {
            dup2(pfd[1], 1);
            close(pfd[0]);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails; runCommand then returns 127.
        _exit(127);
    }
    if (pipeOut) {
        // While the parent held this write end, its read would never see end of file after the
        // child died.
        close(pfd[1]);
        *pipeOut = pfd[0];
    }
    return pid;
}

// Asks with SIGTERM, polls 100 times at 100 ms, about ten seconds, then kills. The guard matters
// because kill takes 0 or -1 as many processes, not one.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int runCommand(const std::vector<std::string>& argv, const fs::path& inFile, const fs::path& outFile) {
    pid_t pid = spawn(argv, inFile, outFile);
    if (pid < 0) return -1;
    int st = 0;
    if (waitpid(pid, &st, 0) != pid) return -1;
    // A child ended by a signal has no exit status and counts as -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool MariaDbStandIn::available() { return access(kMariaDbd, X_OK) == 0 && access(kClient, X_OK) == 0; }

std::string MariaDbStandIn::socket() const { return (m_dir.path() / "mysqld.sock").string(); }

MariaDbStandIn::MariaDbStandIn() {
    const fs::path data = m_dir.path() / "data";
    const std::string user = geteuid() == 0 ? "root" : std::string(getlogin() ? getlogin() : "");
    // --no-defaults must come first; it keeps the machine's own option files from affecting the
    // private server.
    std::vector<std::string> install{kInstallDb, "--no-defaults", "--datadir=" + data.string(), "--skip-test-db",
                                     "--auth-root-authentication-method=normal"};
    if (geteuid() == 0) install.push_back("--user=root");
    if (runCommand(install, {}, m_dir.path() / "install.log") != 0)
        throw std::runtime_error("mariadb-install-db failed: " + readText(m_dir.path() / "install.log"));
    std::vector<std::string> args{kMariaDbd, "--no-defaults", "--datadir=" + data.string(), "--socket=" + socket(),
                                  "--skip-networking", "--pid-file=" + (m_dir.path() / "mysqld.pid").string(),
                                  "--innodb-buffer-pool-size=32M", "--skip-log-bin", "--innodb-flush-log-at-trx-commit=0"};
    // Started by root, the server refuses to run unless the user is named.
    if (geteuid() == 0) args.push_back("--user=root");
    m_pid = spawn(args, {}, m_dir.path() / "server.log");
    // Ready means that a query succeeds, not merely that the process exists. The pauses alone
    // allow about 30 seconds.
    for (int i = 0; i < 300; ++i) {
        if (runCommand({kClient, "--no-defaults", "--socket=" + socket(), "-uroot", "-e", "SELECT 1"}) == 0) return;
        int st = 0;
        if (waitpid(m_pid, &st, WNOHANG) == m_pid) {
            // waitpid has reaped the server, so its pid may be reused and must not reach stop.
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // No destructor runs for an object whose constructor throws, so the server is stopped here.
    stop(m_pid);
    m_pid = -1;
    throw std::runtime_error("mariadbd did not start: " + readText(m_dir.path() / "server.log"));
}

MariaDbStandIn::~MariaDbStandIn() { stop(m_pid); }

bool MariaDbStandIn::runScript(const fs::path& script, std::string* error) {
    const fs::path out = m_dir.path() / "client.log";
    int rc = runCommand({kClient, "--no-defaults", "--socket=" + socket(), "-uroot", "--default-character-set=utf8"},
                        script, out);
    if (rc != 0 && error) *error = readText(out);
    return rc == 0;
}

std::string MariaDbStandIn::query(const std::string& sql) {
    const fs::path out = m_dir.path() / "query.out";
    // -N drops the column names, -B separates columns with tabs, and -r leaves special characters
    // in values unescaped.
    int rc = runCommand({kClient, "--no-defaults", "--socket=" + socket(), "-uroot", "--default-character-set=utf8",
                         "-N", "-B", "-r", "-e", sql},
                        {}, out);
    // Read before the status is checked, because on failure the same file holds the client's error
    // text.
    std::string text = readText(out);
    if (rc != 0) throw std::runtime_error("query failed: " + text);
    return text;
}

std::string MariaDbStandIn::queryScript(const fs::path& script) {
    // Shares query.out with query; each call overwrites the previous output.
    const fs::path out = m_dir.path() / "query.out";
    int rc = runCommand({kClient, "--no-defaults", "--socket=" + socket(), "-uroot", "--default-character-set=utf8",
                         "-N", "-B", "-r"},
                        script, out);
    std::string text = readText(out);
    if (rc != 0) throw std::runtime_error("script failed: " + text);
    return text;
}

bool FtpStandIn::available() {
    // The import is tried for real, since Python may be installed without the module.
    return access(kPython, X_OK) == 0 &&
           runCommand({kPython, "-c", "import pyftpdlib.servers"}) == 0;
}

FtpStandIn::FtpStandIn(const std::string& user, const std::string& password) {
    m_root = m_dir.path() / "home";
    fs::create_directories(m_root);
    // The handler strips a dot, 16 hex digits and ".part" before it looks for a marker, so a
    // temporary upload name finds the markers of its final name. With .half, a 9-byte file keeps 4
    // bytes. With .late, the count starts at 2 and each halved SIZE answer takes one off, so the
    // third answer is the true size. Port 0 lets the system pick a free port; the flush is needed
    // because stdout is a pipe and serve_forever does not return.
    const char* script =
        "import sys, os, logging\n"
        "logging.disable(logging.CRITICAL)\n"
        "from pyftpdlib.authorizers import DummyAuthorizer\n"
        "from pyftpdlib.handlers import FTPHandler\n"
        "from pyftpdlib.servers import FTPServer\n"
        "import re\n"
        "late = {}\n"
        "class Handler(FTPHandler):\n"
        "    def on_file_received(self, file):\n"
        "        named = re.sub(r'\\.[0-9a-f]{16}\\.part$', '', file)\n"
        "        if os.path.exists(named + '.drop'):\n"
        "            os.remove(file)\n"
        "        elif os.path.exists(named + '.half'):\n"
        "            os.truncate(file, os.path.getsize(file) // 2)\n"
        "        elif os.path.exists(named + '.late'):\n"
        "            late[file] = 2\n"
        "    def ftp_SIZE(self, path):\n"
        "        if late.get(path, 0) > 0 and os.path.isfile(path):\n"
        "            late[path] -= 1\n"
        "            self.respond('213 %d' % (os.path.getsize(path) // 2))\n"
        "            return\n"
        "        return FTPHandler.ftp_SIZE(self, path)\n"
        "a = DummyAuthorizer()\n"
        "a.add_user(sys.argv[1], sys.argv[2], sys.argv[3], perm='elradfmw')\n"
        "h = Handler\n"
        "h.authorizer = a\n"
        "s = FTPServer(('127.0.0.1', 0), h)\n"
        "print(s.address[1], flush=True)\n"
        "s.serve_forever(timeout=0.2)\n";
    int fd = -1;
    m_pid = spawn({kPython, "-c", script, user, password, m_root.string()}, {}, m_dir.path() / "ftp.log", &fd);
    if (m_pid < 0) throw std::runtime_error("the FTP stand-in cannot start");
    std::string line;
    // The read blocks until the script prints its port or ends.
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    close(fd);
    // A script that ended before printing leaves an empty line, which atoi turns into 0.
    m_port = std::atoi(line.c_str());
    if (m_port <= 0) {
        stop(m_pid);
        m_pid = -1;
        throw std::runtime_error("the FTP stand-in did not start: " + readText(m_dir.path() / "ftp.log"));
    }
}

FtpStandIn::~FtpStandIn() { stop(m_pid); }

}  // namespace webtest
