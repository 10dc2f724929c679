/*
 * Runs a Python FTP server as a child process for the transfer tests. The constructor forks, hands
 * the script its settings as arguments and waits on a pipe for the port the server was given; the
 * destructor stops the child and reaps it. While it runs, test and server share only the temporary
 * folder: the served home, the two logs that commands() and transcript() read, and marker files
 * that the script looks for at each request. The availability checks start the same interpreter
 * with a single import, so that a test can be skipped before it makes a server.
 */
#include "tests/comm/ftpstandin.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace commtest {

namespace {

// Used for the import checks and the server alike, so a check speaks for the interpreter that will
// really run.
constexpr const char* kPython = "/usr/bin/python3";

// Run with -c, so sys.argv[0] is "-c" and the eight settings start at 1, in the order of the
// constructor's argv. An empty PEM path is false in Python and leaves plain FTP. The pending table
// counts down the short SIZE answers per stored file: with 2, a file of 4096 bytes is twice given
// as 2048 and then rightly; -1 never reaches 0. The throttled data handler takes the place of the
// TLS one, so a rate and a PEM file do not go together. The port is flushed because output to a
// pipe is buffered and the constructor waits for that line.
constexpr const char* kScript =
    "import sys, os, logging\n"
    "logging.disable(logging.CRITICAL)\n"
    "from pyftpdlib.authorizers import DummyAuthorizer\n"
    "from pyftpdlib.handlers import FTPHandler\n"
    "from pyftpdlib.servers import FTPServer\n"
    "user, password, home, lie, log, pem, late, rate = sys.argv[1:9]\n"
    "late = int(late)\n"
    "rate = int(rate)\n"
    "pending = {}\n"
    "Base = FTPHandler\n"
    "if pem:\n"
    "    from pyftpdlib.handlers import TLS_FTPHandler, TLS_DTPHandler\n"
    "    Base = TLS_FTPHandler\n"
    "    Base.certfile = pem\n"
    "    Base.tls_control_required = True\n"
    "    Base.tls_data_required = True\n"
    "    # TLS 1.2: a TLS 1.3 server sends session tickets on the data connection that an\n"
    "    # uploading client never reads; its close then resets the connection and the server\n"
    "    # may lose the end of the file.\n"
    "    from OpenSSL import SSL\n"
    "    Base.ssl_options = Base.ssl_options | SSL.OP_NO_TLSv1_3\n"
    "    class DTP(TLS_DTPHandler):\n"
    "        # libcurl shakes hands on the data connection before it sends the transfer\n"
    "        # command; the handler would take that for a dropped connection.\n"
    "        def readable(self):\n"
    "            if self._ssl_accepting or self._ssl_want_read: return True\n"
    "            if self._ssl_established and not self.receive and not self._initialized: return False\n"
    "            return TLS_DTPHandler.readable(self)\n"
    "        # Bytes the TLS layer already holds do not make the socket readable again: they are\n"
    "        # read before the next wait, or the end of the upload would cut them off.\n"
    "        def handle_read_event(self):\n"
    "            TLS_DTPHandler.handle_read_event(self)\n"
    "            while (self.receive and self.connected and not self._ssl_accepting\n"
    "                   and hasattr(self.socket, 'pending') and self.socket.pending() > 0):\n"
    "                TLS_DTPHandler.handle_read_event(self)\n"
    "    Base.dtp_handler = DTP\n"
    "trail = log + '.trail'\n"
    "def note(text):\n"
    "    with open(trail, 'a') as f: f.write(text + '\\n')\n"
    "class Handler(Base):\n"
    "    def pre_process_command(self, line, cmd, arg):\n"
    "        if cmd not in ('USER', 'PASS'):\n"
    "            with open(log, 'a') as f: f.write(line + '\\n')\n"
    "        note('> ' + (cmd if cmd in ('USER', 'PASS') else line))\n"
    "        return Base.pre_process_command(self, line, cmd, arg)\n"
    "    def respond(self, resp, logfun=None):\n"
    "        note('< ' + resp)\n"
    "        return Base.respond(self, resp)\n"
    "    def on_file_received(self, file):\n"
    "        note('= stored %s %d' % (file, os.path.getsize(file)))\n"
    "        if late != 0: pending[file] = late\n"
    "    def on_incomplete_file_received(self, file):\n"
    "        note('= incomplete %s %d' % (file, os.path.getsize(file)))\n"
    "    def ftp_SIZE(self, path):\n"
    "        if lie == '1' and '.wen' in os.path.basename(path) and os.path.isfile(path):\n"
    "            self.respond('213 %d' % (os.path.getsize(path) + 1))\n"
    "            return\n"
    "        if pending.get(path, 0) != 0 and os.path.isfile(path):\n"
    "            pending[path] -= 1\n"
    "            self.respond('213 %d' % (os.path.getsize(path) // 2))\n"
    "            return\n"
    "        return Base.ftp_SIZE(self, path)\n"
    "    def held(self, file):\n"
    "        import time\n"
    "        until = time.time() + 10\n"
    "        while os.path.exists(file + '.hold') and time.time() < until: time.sleep(0.02)\n"
    "    def ftp_STOR(self, file, mode='w'):\n"
    "        self.held(file)\n"
    "        return Base.ftp_STOR(self, file, mode)\n"
    "    def ftp_RETR(self, file):\n"
    "        self.held(file)\n"
    "        if os.path.exists(file + '.refuse'):\n"
    "            self.respond('451 Requested action aborted: local error in processing.')\n"
    "            return\n"
    "        if os.path.exists(file + '.stall'):\n"
    "            self.respond('150 File status okay. About to open data connection.')\n"
    "            return\n"
    "        return Base.ftp_RETR(self, file)\n"
    "    def ftp_CWD(self, path):\n"
    "        if os.path.exists(path.rstrip('/') + '.silent'):\n"
    "            note('= silent')\n"
    "            return\n"
    "        return Base.ftp_CWD(self, path)\n"
    "if rate > 0:\n"
    "    from pyftpdlib.handlers import ThrottledDTPHandler\n"
    "    class Throttled(ThrottledDTPHandler):\n"
    "        read_limit = rate\n"
    "        write_limit = rate\n"
    "    Handler.dtp_handler = Throttled\n"
    "a = DummyAuthorizer()\n"
    "a.add_user(user, password, home, perm='elradfmw')\n"
    "Handler.authorizer = a\n"
    "s = FTPServer(('127.0.0.1', 0), Handler)\n"
    "print(s.address[1], flush=True)\n"
    "s.serve_forever(timeout=0.2)\n";

// A file that does not exist gives an empty string, so a log can be asked for before its first
// line is written.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Asked once per test program: what is installed does not change while it runs.
bool FtpStandIn::available() {
    static const bool yes = pythonImports("import pyftpdlib.servers");
    return yes;
}

// Asked apart from available(): pyftpdlib offers this handler only where Python's OpenSSL module
// is installed too.
bool FtpStandIn::tlsAvailable() {
    static const bool yes = pythonImports("from pyftpdlib.handlers import TLS_FTPHandler");
    return yes;
}

bool FtpStandIn::pythonImports(const char* statement) {
    // Without the interpreter there is nothing to fork for.
    if (access(kPython, X_OK) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        // Output and errors are dropped: a failed import would otherwise print its traceback among
        // the test results.
        dup2(null, 1);
        dup2(null, 2);
        execl(kPython, kPython, "-c", statement, static_cast<char*>(nullptr));
        // Reached only when execl failed. _exit leaves out the exit handlers and stream buffers
        // copied from the test program, and 127 counts as not available.
        _exit(127);
    }
    int st = 0;
    // The order matters: a failed fork has no child to wait for, and the exit code means something
    // only after a normal exit. A child ended by a signal counts as no.
    return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

FtpStandIn::FtpStandIn(const std::string& user, const std::string& password, bool lyingSize, const fs::path& tlsPem,
                       int shortSizeAnswers, long long bytesPerSecond) {
    // The home is a folder below the temporary one, with the logs beside it, so a client listing
    // the server's root does not see them.
    m_root = m_dir.path() / "home";
    fs::create_directories(m_root);
    const std::string log = (m_dir.path() / "commands.log").string();
    const std::string err = (m_dir.path() / "ftp.err").string();
    int pfd[2];
    if (pipe(pfd) != 0) throw std::runtime_error("no pipe for the FTP stand-in");
    // The order must match the unpacking at the top of the script, which takes exactly eight
    // values after the script text; a new setting has to be added in both places.
    std::vector<std::string> argv{kPython, "-c", kScript, user, password, m_root.string(), lyingSize ? "1" : "0", log,
                                  tlsPem.string(), std::to_string(shortSizeAnswers), std::to_string(bytesPerSecond)};
    m_pid = fork();
    if (m_pid == 0) {
        // Python's errors go to a file, from which the exception below quotes them when the server
        // does not start.
        int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) dup2(out, 2);
        // The script's standard output becomes the pipe, where its one printed line is the port.
        dup2(pfd[1], 1);
        close(pfd[0]);
        std::vector<char*> args;
        // execv wants pointers to non-const characters but does not write through them; the
        // strings in argv outlive the call.
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent has to give up its copy of the write end. Otherwise a child that died before
    // printing would never bring the end of input, and the read loop would wait for good.
    close(pfd[1]);
    std::string line;
    char c;
    while (read(pfd[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(pfd[0]);
    // The server binds port 0 and reports the one the system chose, so several can run side by
    // side. A child that ended early leaves the line empty, atoi gives 0, and that counts as a
    // failed start.
    m_port = std::atoi(line.c_str());
    if (m_pid < 0 || m_port <= 0) throw std::runtime_error("the FTP stand-in did not start: " + slurp(err));
}

FtpStandIn::~FtpStandIn() {
    // Guards the kill below: a process id of -1 would address every process this user may signal.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    // Up to 50 waits of 100 ms, about 5 seconds, for the server to go by itself. With WNOHANG
    // waitpid gives 0 while the child still runs; its process id means that it has ended and been
    // reaped.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // SIGKILL cannot be caught or ignored, so the blocking wait after it comes to an end. The
    // temporary folder is a member and is destroyed only after this body, when the server no
    // longer writes there.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

std::string FtpStandIn::commands() const { return slurp(m_dir.path() / "commands.log"); }

// The script forms this name itself by adding ".trail" to the log path it is given; the two must
// stay alike.
std::string FtpStandIn::transcript() const { return slurp(m_dir.path() / "commands.log.trail"); }

}  // namespace commtest
