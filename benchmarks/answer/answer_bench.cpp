// How long the window stops answering during the long steps: the longest pause of the
// user-interface thread's event loop (a 5 ms timer on that thread notes how late it fires) while
// a step runs, each step in a child process of its own under the offscreen platform:
//
//   ftp-send      the FTP put of a 50 MB enciphered data set into a relay slot that holds an
//                 older one (the send's upload: rename to "bak", put, size check, pacing pause),
//                 against a loopback FTP server limited to about 2 MB/s
//   ftp-receive   the FTP get of the same 50 MB from that server
//   relay         a server-information request against a relay web host that answers after 10 s
//   backup        the save of the demo's large company through the backup-and-restore job
//   restore       the restore of that save into a new data set
//   update        the update of a company data set from 11.0.1 (safety backup, steps, isql)
//   import        the cash-book import of 10,000 entries through the loader screen
//
//   build/bin/rendo-demo --accounts 4000 DIR
//   build/bin/rendo-bench-answer [--rounds N] [--steps LIST] [--folder NNNN] [--disk-load MIB]
//                                [--trace MS] DIR
//
// --disk-load keeps a writer busy on the disk of the work folder while the steps run, as a clerk's
// computer often is: a process of its own writes MIB MiB of zeros into a file there and syncs it,
// over and over (what a loop of `dd if=/dev/zero of=FILE bs=1M count=MIB conv=fsync` does).
// --trace finds what holds the user-interface thread: whenever its event loop is MS late, a
// watch thread samples that thread's stack every 10 ms (its kernel stack from /proc and its own
// through a signal), and the samples of every pause past MS are printed, symbolised.
//
// Checked in every round: the step succeeded and its bytes, files and messages are those of the
// step (the sent and fetched files byte for byte, the slot table read, the save's size and the
// restored rows against the source, the updated version, the entries the import added, every
// message shown). Goal: no pause over 100 ms in the network steps and over 250 ms in any step.
// Before any Qt header: the reply helpers name a parameter "slots".
#include "tests/comm/relayfixture.h"

#include "../benchcommon.h"
#include "cashbook/TCashBookLoaderBox.h"
#include "cashbook/cashbooksender.h"
#include "comm/relayrequests.h"
#include "comm/tusinftp.h"
#include "comm/tusinrun.h"
#include "comm/tusintransfer.h"
#include "core/accinf.h"
#include "core/accrecord.h"
#include "core/appinfo.h"
#include "core/backuprestorethread.h"
#include "core/datamodule.h"
#include "core/messages.h"
#include "core/siwakewrite.h"
#include "db/attachment.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "dbupdate/updaterunner.h"
#include "tests/comm/ftpstandin.h"
#include "tests/comm/tlsstandin.h"
#include "tests/dbupdate/companychart.h"
#include "tests/dbupdate/dbupdatetest.h"
#include "tools/demo/lib/demobuild.h"

#include <QApplication>
#include <QTimer>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: rendo-bench-answer [--rounds N] [--steps LIST] [--folder NNNN] DEMO_DIR\n"
    "  Measures the longest pause of the user-interface thread's event loop during the long steps:\n"
    "  ftp-send, ftp-receive (50 MB against a loopback FTP server at about 2 MB/s), relay (a relay\n"
    "  request answered after 10 s), backup and restore (the company NNNN of DEMO_DIR, made with\n"
    "  rendo-demo --accounts 4000 DIR), update (a company from 11.0.1) and import (a cash book of\n"
    "  10,000 entries).\n"
    "  --rounds N      rounds, at least 1 (default 3); the longest and the median are printed\n"
    "  --steps LIST    comma-separated steps (default all)\n"
    "  --folder NNNN   the company's data folder (default 0004)\n"
    "  --disk-load MIB a writer busy on the work folder's disk meanwhile: MIB MiB of zeros written\n"
    "                  and synced, over and over (default 0, none; 256 as a loop of dd would)\n"
    "  --trace MS      samples the user-interface thread's stack whenever its event loop is MS\n"
    "                  late and prints the samples of every pause past MS (default 0, none)\n";

// Also the default order. Backup stands before restore because restore reads the file that backup
// saves.
const std::vector<std::string> kSteps{"ftp-send", "ftp-receive", "relay", "backup", "restore", "update", "import"};
// Decides the goal a step is held to in main: 100 ms for these three, 250 ms for the others.
bool networkStep(const std::string& s) { return s == "ftp-send" || s == "ftp-receive" || s == "relay"; }

const std::string kHolder = "ZF0000000001";
const std::string kFtpPassword = "ftp-secret";
// 52,428,800 bytes. At kRate (2,097,152 bytes a second) one transfer takes about 25 seconds, long
// enough for a blocked event loop to show.
constexpr long long kDataBytes = 50LL * 1024 * 1024;
constexpr long long kRate = 2LL * 1024 * 1024;
// The import step compares both the growth of the company and the entries marked as coming from
// the cash book with this number, so each must match it exactly.
constexpr long kEntries = 10000;

using Clock = std::chrono::steady_clock;

// What a child reports, one line each: "pause MS", "check TEXT", "fail TEXT" (then status 1),
// "trace TEXT" (--trace).
void say(const char* kind, const std::string& text) { std::printf("%s %s\n", kind, text.c_str()); }

// The meter's last turn (steady clock, nanoseconds) while it runs, 0 otherwise: what the stack
// watch reads to see the event loop late.
std::atomic<long long> g_lastTurn{0};

// Steady-clock time as a plain number, so that two threads can exchange it through the atomic
// g_lastTurn. The wall clock would not do: a clock adjustment would look like a pause.
long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A timer on the user-interface thread that notes the longest time between two of its turns: as
// long as that, the event loop stood still.
class PauseMeter {
public:
    // stop() takes this interval off the longest gap, since two turns are this far apart even when
    // nothing holds the loop.
    static constexpr int kIntervalMs = 5;
    // The precise timer type matters: Qt's default coarse timers may fire some percent early or
    // late, which would blur the measured gaps. The timer belongs to the thread that builds the
    // meter, so build it on the user-interface thread and after the QApplication.
    PauseMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    // Forgets any earlier measurement, so the preparation of a step does not count. A nonzero
    // g_lastTurn also tells the stack watch that lateness now means something.
    void start() {
        m_longest = Clock::duration::zero();
        m_last = Clock::now();
        g_lastTurn = nowNs();
        m_timer.start();
    }
    // The longest pause in milliseconds, beyond the timer's own interval.
    double stop() {
        // Counts the stretch from the last turn up to now. Without it, a step that blocks to its
        // end and never returns to the event loop would report no pause: one that blocks for 300
        // ms gives 300 - 5 = 295 ms through this call alone.
        note();
        // Cleared after the last note(), which would otherwise be the last to write it. The watch
        // takes 0 as "not measuring" and closes a pause that is still open.
        g_lastTurn = 0;
        m_timer.stop();
        const double ms = std::chrono::duration<double, std::milli>(m_longest).count() - kIntervalMs;
        // A stop that comes less than one interval after the start gives a negative difference,
        // reported as 0.
        return std::max(0.0, ms);
    }

private:
    void note() {
        const auto now = Clock::now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        // Refreshes the time only while the meter runs. Zero means stopped and must stay zero
        // until start() sets it again.
        if (g_lastTurn != 0) g_lastTurn = nowNs();
    }
    QTimer m_timer;
    Clock::time_point m_last;
    Clock::duration m_longest{};
};

// ---- the stack watch (--trace) ----

// The user-interface thread's own stack, taken by itself in a signal handler when the watch asks.
constexpr int kMaxFrames = 48;
// One buffer shared by the signal handler and the watch thread without a lock. The handler writes
// it while g_stackWanted is true and the watch copies it once the flag is false again, so only one
// request may be open at a time.
void* g_frames[kMaxFrames];
std::atomic<int> g_frameCount{0};
std::atomic<bool> g_stackWanted{false};

// Runs on the user-interface thread in the middle of whatever it was doing. A signal that arrives
// after the watch has withdrawn its request finds the flag false and leaves the buffer alone.
// errno is put back because the interrupted code may be about to read it.
void takeStack(int) {
    if (!g_stackWanted.load()) return;
    const int saved = errno;
    g_frameCount = backtrace(g_frames, kMaxFrames);
    // Cleared last: this tells the watch that the frames and their count are complete.
    g_stackWanted = false;
    errno = saved;
}

// Samples the user-interface thread whenever the meter's event loop is late by more than lateMs;
// report() prints the samples of each such pause.
class StackWatch {
public:
    // Must be built on the thread to be watched, because it records the calling thread as the
    // target. The limit is kept in nanoseconds for the comparison with g_lastTurn (20 ms is
    // 20,000,000) and in milliseconds for report().
    explicit StackWatch(int lateMs) : m_lateNs(static_cast<long long>(lateMs) * 1000000), m_lateMs(lateMs) {
        m_thread = pthread_self();
        // The kernel's thread number, which names the thread's folder under /proc. The pthread_t
        // beside it serves pthread_kill and cannot be used for that path.
        m_tid = static_cast<long>(syscall(SYS_gettid));
        void* warm[4];
        backtrace(warm, 4);  // loads the unwinder now, not inside the handler
        struct sigaction sa {};
        sa.sa_handler = takeStack;
        // Lets the kernel resume the interrupted system calls that support it, so that sampling
        // disturbs the step less. Some calls, such as poll, still return EINTR.
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        // The handler has to be in place before the watch thread starts, since the default action
        // of a real-time signal ends the process.
        sigaction(stackSignal(), &sa, nullptr);
        m_watch = std::thread([this] { watch(); });
    }
    ~StackWatch() {
        // The thread uses the members of this object, so it must have ended before they are
        // destroyed. A std::thread that is still joinable when destroyed would also terminate the
        // program.
        m_end = true;
        if (m_watch.joinable()) m_watch.join();  // report() may have ended it
    }
    StackWatch(const StackWatch&) = delete;
    StackWatch& operator=(const StackWatch&) = delete;

    // "trace" lines: each pause past the limit with its samples' distinct stacks, most seen first.
    void report() {
        // Ends the sampling for good. m_pauses has no lock, so it may be read here only after the
        // join.
        m_end = true;
        if (m_watch.joinable()) m_watch.join();
        const auto names = symbolise();
        for (const Pause& p : m_pauses) {
            if (p.lengthMs < m_lateMs) continue;
            say("trace", "pause of " + std::to_string(static_cast<long>(p.lengthMs)) + " ms, " +
                             std::to_string(p.samples.size()) + " sample(s) 10 ms apart:");
            std::map<std::string, int> seen;
            std::vector<std::string> order;
            for (const Sample& s : p.samples) {
                // The whole text of a stack is its key: samples with the same kernel stack and the
                // same function lines are counted together, even if found at different moments of
                // the pause.
                std::string text = "    kernel: " + s.kernel + "\n";
                for (std::size_t i = 2; i < s.frames.size(); ++i) {  // past the handler and the signal's return
                    auto it = names.find(s.frames[i]);
                    text += "    " + (it == names.end() ? std::string("?") : it->second) + "\n";
                }
                if (s.frames.empty()) text += "    (no stack of its own taken)\n";
                // Remembers the order of first appearance. The stable sort below keeps that order
                // between stacks seen equally often, which the map, sorted by text, would lose.
                if (seen[text]++ == 0) order.push_back(text);
            }
            std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) { return seen[a] > seen[b]; });
            for (const std::string& t : order) {
                say("trace", "  " + std::to_string(seen[t]) + " sample(s):");
                std::istringstream lines(t);
                // Each line goes out with its own "trace" prefix, because readChild sorts the
                // child's output line by line and passes over lines without a known prefix.
                for (std::string l; std::getline(lines, l);) say("trace", l);
            }
        }
    }

private:
    struct Sample {
        std::string kernel;
        std::vector<void*> frames;
    };
    struct Pause {
        double lengthMs = 0;
        std::vector<Sample> samples;
    };

    // A function rather than a constant, because SIGRTMIN is a value the C library supplies at run
    // time.
    static int stackSignal() { return SIGRTMIN + 6; }

    // The kernel's stack of the thread, innermost first, as "a < b < c".
    std::string kernelStack() const {
        // The kernel usually lets only a privileged process read this file. If it cannot be read,
        // the loop sees no line and the fallback text below is returned, so tracing still works
        // with the thread's own stacks.
        std::ifstream in("/proc/self/task/" + std::to_string(m_tid) + "/stack");
        std::string out;
        for (std::string l; std::getline(in, l);) {
            // Keeps the bare function name: "[<0>] futex_wait_queue+0x6a/0xd0" becomes
            // "futex_wait_queue". Dropping the offsets also lets equal stacks compare equal in
            // report().
            auto at = l.find("] ");
            std::string f = at == std::string::npos ? l : l.substr(at + 2);
            if (auto plus = f.find('+'); plus != std::string::npos) f.erase(plus);
            // The system-call entry frames say nothing about which call is blocking, so they are
            // left out.
            if (f.rfind("entry_SYSCALL", 0) == 0 || f == "do_syscall_64") continue;
            out += (out.empty() ? "" : " < ") + f;
        }
        return out.empty() ? "(running, or no kernel stack)" : out;
    }

    // Polls g_lastTurn every 2 ms. When the last turn is older than the limit, a pause opens and
    // is sampled about every 10 ms; when the loop turns again or the meter stops, it closes and
    // gets its length. pauseFrom is the turn at which the open pause began, 0 while none is open.
    void watch() {
        long long pauseFrom = 0, lastSample = 0;
        int asking = -1;  // the sample whose own stack is asked for
        // Moves a finished stack from the shared buffer into the sample that asked for it. The
        // index in asking counts within the newest pause, so a request must be settled or dropped
        // before another pause is added.
        auto collect = [&] {
            if (asking >= 0 && !g_stackWanted.load()) {
                const int n = g_frameCount.load();
                m_pauses.back().samples[static_cast<std::size_t>(asking)].frames.assign(g_frames, g_frames + n);
                asking = -1;
            }
        };
        while (!m_end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // The turn is read before the clock, so the difference cannot be negative when the
            // meter turns between the two reads.
            const long long turn = g_lastTurn.load(), now = nowNs();
            if (turn != 0 && now - turn > m_lateNs) {
                // The loop is late again but counted from another turn: it turned once between two
                // looks of this thread, and a new pause has begun.
                if (pauseFrom != turn) {
                    // The open request belongs to a sample of the earlier pause. Left open, its
                    // frames would be filed under the pause added next.
                    if (asking >= 0) g_stackWanted = false, asking = -1;
                    pauseFrom = turn;
                    m_pauses.emplace_back();
                    // Makes the 10 ms test below pass at once, so a pause is sampled as soon as it
                    // is noticed.
                    lastSample = 0;
                }
                collect();
                if (now - lastSample >= 10000000) {
                    lastSample = now;
                    // The kernel stack is read before the signal goes out, so it shows what the
                    // thread was waiting in and not the handling of the signal. The thread's own
                    // frames start empty and are filled by collect() when they arrive.
                    m_pauses.back().samples.push_back({kernelStack(), {}});
                    // While one request is open no second is made, because the buffer holds one
                    // stack. A sample taken meanwhile has its kernel stack only, and report() says
                    // that no stack of its own was taken.
                    if (asking < 0) {
                        asking = static_cast<int>(m_pauses.back().samples.size() - 1);
                        g_stackWanted = true;
                        // Sent to the one thread. A signal sent to the process could be handled by
                        // another thread, whose stack would then be recorded.
                        pthread_kill(m_thread, stackSignal());
                    }
                }
            } else if (pauseFrom != 0) {
                // The loop turned again (or the meter stopped): the pause's length.
                m_pauses.back().lengthMs = static_cast<double>((turn != 0 ? turn : now) - pauseFrom) / 1e6;
                // Marks that no pause is open. This branch then stays idle until the loop is late
                // again.
                pauseFrom = 0;
                // A stack asked for while the thread was blocked comes when it leaves the kernel.
                for (int i = 0; i < 500 && asking >= 0; ++i) {
                    // Tries up to 500 times with 2 ms between, about a second in all. After that
                    // the sample is left without frames.
                    collect();
                    if (asking >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                // Withdraws the request. A signal delivered later finds the flag false and writes
                // nothing.
                if (asking >= 0) g_stackWanted = false, asking = -1;
            }
        }
        // The watch was told to end while a pause was still open, so its length runs up to now.
        if (pauseFrom != 0) m_pauses.back().lengthMs = static_cast<double>(nowNs() - pauseFrom) / 1e6;
    }

    // Every sampled address as "function at file:line" (addr2line on the object it lies in,
    // one run per object; inlined callers joined with " < ").
    std::map<void*, std::string> symbolise() const {
        // Groups the addresses by the program or library they lie in, since addr2line works on one
        // object at a time. names first gets a plain fallback for every address, which is replaced
        // further down where addr2line knows better.
        std::map<std::string, std::vector<std::pair<void*, std::uintptr_t>>> byObject;
        std::map<void*, std::string> names;
        for (const Pause& p : m_pauses)
            for (const Sample& s : p.samples)
                for (void* a : s.frames) {
                    // An address found in many samples is looked up once.
                    if (names.count(a)) continue;
                    Dl_info info{};
                    if (!dladdr(a, &info) || !info.dli_fname) {
                        names[a] = "?";
                        continue;
                    }
                    // Turns a run-time address into the position within the object. An object
                    // loaded at 0x7f0000000000 with a frame at 0x7f0000001234 gives 0x1234, and
                    // 0x1233 is what addr2line is asked for.
                    const auto offset = reinterpret_cast<std::uintptr_t>(a) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
                    std::string obj = info.dli_fname;
                    // For the main program dladdr may give the name it was started with, which
                    // need not be a path addr2line can open. The link under /proc leads to the
                    // real file.
                    if (obj.empty() || obj.find('/') == std::string::npos) obj = fs::canonical("/proc/self/exe").string();
                    // The fallback, such as "libfoo.so+0x1234 name", with the nearest exported
                    // symbol if there is one. It stays when addr2line is not installed, fails or
                    // knows nothing of the address.
                    names[a] = fs::path(obj).filename().string() + "+0x" + [&] {
                        char b[32];
                        std::snprintf(b, sizeof b, "%zx", static_cast<std::size_t>(offset));
                        return std::string(b);
                    }() + (info.dli_sname ? " " + std::string(info.dli_sname) : "");
                    byObject[obj].push_back({a, offset > 0 ? offset - 1 : 0});  // a return address: its call
                }
        for (const auto& [obj, addresses] : byObject) {
            const fs::path list = fs::temp_directory_path() / ("rendo-bench-answer-addr." + std::to_string(getpid()));
            {
                // The addresses go through a file and not the command line, whose length is
                // limited. The block around the stream closes it, so that everything is on file
                // before addr2line reads it.
                std::ofstream out(list);
                for (const auto& a : addresses) out << std::hex << "0x" << a.second << "\n";
            }
            // -p puts a function and its place on one line and -i adds a line for each inlined
            // caller. Error output is dropped because a failure shows in the number of lines.
            const std::string command = "addr2line -C -f -i -p -e '" + obj + "' < '" + list.string() + "' 2>/dev/null";
            std::vector<std::string> lines;
            if (FILE* f = popen(command.c_str(), "r")) {
                char buf[4096];
                while (std::fgets(buf, sizeof buf, f)) {
                    std::string l = buf;
                    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
                    // Joins an inlined caller to the line before it, which brings the output back
                    // to one line per address. 14 is the length of the prefix.
                    if (l.rfind(" (inlined by) ", 0) == 0 && !lines.empty()) lines.back() += " < " + l.substr(14);
                    else lines.push_back(l);
                }
                pclose(f);
            }
            fs::remove(list);
            // Answers are matched to addresses by position alone, so with any other number of
            // lines a name could land on the wrong address. This also covers a popen that failed
            // and gave no lines.
            if (lines.size() != addresses.size()) continue;  // keep the plain names
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i].rfind("??", 0) != 0) names[addresses[i].first] = fs::path(obj).filename().string() + ": " + lines[i];
        }
        return names;
    }

    const long long m_lateNs;
    const int m_lateMs;
    pthread_t m_thread;
    long m_tid = 0;
    std::atomic<bool> m_end{false};
    // Written by the watch thread without a lock. Other threads may read it only after m_watch has
    // been joined.
    std::vector<Pause> m_pauses;
    std::thread m_watch;
};

// Every message the step shows, answered as a clerk who says yes would.
struct Messages : ui::MessagePresenter {
    std::vector<std::string> shown;
    // Registers itself as the presenter for the whole process, so a message is recorded and
    // answered at once instead of waiting for a person. The object must outlive the step that may
    // show messages.
    Messages() { ui::setMessagePresenter(this); }
    ~Messages() override { ui::setMessagePresenter(nullptr); }
    int show(const ui::MessageRequest& r) override {
        // The report to the parent process is one line per message. Behind a line break, the rest
        // of the text would have no "check" prefix and be lost, so breaks become spaces.
        std::string t = r.text;
        for (char& c : t)
            if (c == '\r' || c == '\n') c = ' ';
        shown.push_back(t);
        // Yes wherever a yes/no question is asked, even if its default is no. Otherwise the
        // message's own default answer, or OK if it names none.
        if (r.buttons == ui::MsgButtons::YesNo || r.buttons == ui::MsgButtons::YesNoCancel) return ui::mrYes;
        return r.defaultResult != ui::mrNone ? r.defaultResult : ui::mrOk;
    }
};


// A 64-bit hash over all bytes, xor and then multiply in the manner of FNV-1a. Its values are only
// compared with each other within a run. A file that cannot be opened hashes like an empty one, so
// the caller must check that the file exists.
std::string hashOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::uint64_t h = 1469598103934665603ULL;
    char buf[1 << 16];
    while (in) {
        in.read(buf, sizeof buf);
        // Uses the count of bytes really read: the last read usually comes up short and sets the
        // stream's failure state, but its bytes still belong to the hash.
        for (std::streamsize i = 0; i < in.gcount(); ++i) h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ULL;
    }
    char out[32];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

// The fixed seed gives the same bytes in every round, so rounds can be compared. Random content
// also cannot be compressed, much like enciphered data.
void writeRandom(const fs::path& p, long long bytes, unsigned seed) {
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 g(seed);
    // 8,192 words of 8 bytes, so blocks of 64 KiB; 50 MiB takes 800 of them. The last block is cut
    // to the bytes still missing.
    std::vector<std::uint64_t> block(1 << 13);
    for (long long done = 0; done < bytes;) {
        for (auto& w : block) w = g();
        const long long n = std::min<long long>(bytes - done, static_cast<long long>(block.size() * 8));
        out.write(reinterpret_cast<const char*>(block.data()), n);
        done += n;
    }
}

// The folder listing as "name size" lines.
std::string listing(const fs::path& dir) {
    std::vector<std::string> lines;
    for (const auto& e : fs::directory_iterator(dir))
        lines.push_back(e.path().filename().string() + " " + std::to_string(e.is_regular_file() ? e.file_size() : 0));
    // A directory iterator gives no fixed order, so the lines are sorted to make the listings of
    // different rounds comparable. Anything but a regular file is shown with size 0.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : ", ") + l;
    return out;
}

// ---- FTP ----

int ftpStep(bool send, const fs::path& work, PauseMeter& meter, Messages& messages) {
    // The form used for failures in this program: the comma operator prints the reason for the
    // parent and then returns 1 as the child's exit status.
    if (!commtest::FtpStandIn::available()) return say("fail", "pyftpdlib is not installed"), 1;
    commtest::FtpStandIn ftp(kHolder, kFtpPassword, false, {}, 0, kRate);
    // The server's root is "/" to the client, so this folder is the "/03" given as RemoteFolder
    // below.
    const fs::path slot = ftp.root() / "03";
    fs::create_directories(slot);
    const fs::path local = work / (send ? "ComS" : "ComR") / "vqacc.wen";
    fs::create_directories(local.parent_path());
    // Clears what an earlier round left, so that a get which writes nothing cannot pass with the
    // file of the round before.
    fs::remove(local);
    // The side the bytes start from: the local folder for a send, the slot for a receive.
    const fs::path source = send ? local : slot / "vqacc.wen";
    // Seed 42 here and seed 7 for the older data set in the slot: the two differ, so a send that
    // leaves the older file in place fails the hash comparison.
    writeRandom(source, kDataBytes, 42);
    // The slot holds an older data set, which the send keeps as "bak" until its own stands.
    if (send) writeRandom(slot / "vqacc.wen", 1024 * 1024, 7);
    // Taken before the step runs, so the comparison does not depend on what the step does to its
    // source file.
    const std::string sourceHash = hashOf(source);

    comm::RelaySettings s;
    s.host = "127.0.0.1";
    s.ftpHosts = {"127.0.0.1"};
    s.ftp.port = ftp.port();
    TTusinRun run;
    comm::RelayRequests relay(s);
    // The server information is filled in by hand, so these steps make no request to a relay web
    // host and measure the transfer alone.
    relay.serverInfo().FtpHost = "127.0.0.1";
    relay.serverInfo().FtpPassword = kFtpPassword;
    TTransferContext c{run, relay, {}, false, {}};
    TTransferFiles files;
    files.Cipher = local.string();
    files.RemoteName = "vqacc.wen";
    files.RemoteFolder = "/03";

    meter.start();
    const bool ok = send ? tusinparts::UploadCipher(c, files, kHolder, kDataBytes)
                         : tusinparts::DownloadCipher(c, files, kHolder);
    // The meter stops before the files are hashed. Hashing 50 MB on this thread would otherwise
    // count as a pause.
    say("pause", std::to_string(meter.stop()));
    const fs::path arrived = send ? slot / "vqacc.wen" : local;
    const bool same = fs::exists(arrived) && hashOf(arrived) == sourceHash;
    say("check", std::string(send ? "put" : "get") + (ok ? " succeeded" : " failed") + "; the file arrived " +
                     (same ? "byte for byte" : "NOT as sent"));
    say("check", "remote folder: " + listing(slot));
    say("check", "local folder: " + listing(local.parent_path()));
    for (const auto& m : messages.shown) say("check", "message: " + m);
    return ok && same ? 0 : 1;
}

// ---- relay ----

int relayStep(const fs::path& work, PauseMeter& meter, Messages& messages) {
    commtest::TestCa ca;
    // Issued for the address the client connects to, by an authority made for this run. The client
    // is given that authority's certificate through caFile.
    const commtest::KeyAndCert cert = ca.issueServer("IP:127.0.0.1,DNS:localhost");
    const fs::path caFile = work / "ca.pem";
    commtest::writeText(caFile, ca.certPem());
    // Ten slots of which only the one at index 2 has a name. The check below wants that name at
    // index 2 and nothing at index 3, so a table read one place off is noticed.
    std::vector<commtest::SlotLines> table(10);
    table[2].name = "ベンチ商事";
    std::vector<std::string> lines = commtest::statusHead("000");
    for (const std::string& l : commtest::serverInfoBody("127.0.0.1", table, false)) lines.push_back(l);
    commtest::StandInReply reply;
    reply.bytes = commtest::joinLines(lines);
    // Ten seconds without an answer. A request that waited for it on this thread without running
    // the event loop would show a pause of about that length.
    reply.holdMs = 10000;
    commtest::TlsStandIn server(cert, {reply}, 0, 60000);

    comm::RelaySettings s;
    s.host = "127.0.0.1";
    s.port = server.port();
    s.installationId = "INST-0042";
    s.caFile = caFile;
    s.ftpHosts = {"127.0.0.1"};
    comm::RelayRequests relay(s);
    comm::ServerInfoQuery q;
    q.processingType = 1;
    q.communicationId = kHolder;

    meter.start();
    const bool ok = relay.GetServerInfo(q);
    say("pause", std::to_string(meter.stop()));
    const auto& info = relay.serverInfo();
    const bool read = info.FtpHost == "127.0.0.1" && info.Slots[2].DataName == "ベンチ商事" && info.Slots[3].DataName.empty();
    say("check", std::string("server information ") + (ok ? "read" : "NOT read") + "; slot table " +
                     (read ? "as sent" : "NOT as sent"));
    for (const auto& m : messages.shown) say("check", "message: " + m);
    return ok && read ? 0 : 1;
}

// ---- backup and restore ----

std::map<std::string, std::int64_t> rowCounts(const fs::path& database) {
    // Counts the rows of every user table, leaving out system tables and views, inside one
    // transaction. Two databases agree if the resulting maps are equal, which also catches a
    // missing or an additional table. The contents of the rows are not compared.
    std::map<std::string, std::int64_t> counts;
    db::Attachment att(database.string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    db::Transaction tr(att);
    tr.start();
    std::vector<std::string> tables;
    {
        // TRIM because the catalogue pads its names with blanks, and a padded name would not work
        // as a quoted identifier. COALESCE lets a null system flag count as a user table. The
        // names are gathered completely before the counting queries run.
        db::Statement q(tr, "SELECT TRIM(RDB$RELATION_NAME) AS N FROM RDB$RELATIONS "
                            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1");
        q.execute();
        while (q.fetch()) tables.push_back(q.field("N").asString());
    }
    for (const std::string& t : tables) {
        // The names come from the database's own catalogue, quoted as identifiers.
        db::Statement q(tr, "SELECT COUNT(*) AS N FROM \"" + t + "\"");
        q.execute();
        if (q.fetch()) counts[t] = q.field("N").asInt64();
    }
    return counts;
}

// Backup saves source/vqacc.fdb to save/vqacc.fbk; restore turns a copy of that save into
// restored/vqacc.fdb and compares its row counts with the source. The folders lie in the run's
// work folder, which is how the restore process finds what the backup process left.
int serviceStep(bool backup, const fs::path& work, PauseMeter& meter, Messages& messages) {
    SystemDef.DbUser = demo::DbUser;
    SystemDef.DbPassword = demo::DbPassword;
    const fs::path source = work / "source" / "vqacc.fdb";
    const fs::path save = work / "save" / "vqacc.fbk";
    const fs::path plain = work / "plain.fbk";
    const fs::path restored = work / "restored" / "vqacc.fdb";
    if (!backup) {
        if (!fs::exists(save)) return say("fail", "no save to restore (run the backup step first)"), 1;
        // The restore works on a copy, so the save stays as the backup step wrote it, whatever
        // happens to the copy.
        fs::copy_file(save, plain, fs::copy_options::overwrite_existing);
        TBackupRestoreThread cut;
        cut.ReadDataInfo(plain.string(), true);
        std::error_code ec;
        // Starts from an empty folder, so a database restored in an earlier round cannot be
        // mistaken for this round's result.
        fs::remove_all(restored.parent_path(), ec);
        fs::create_directories(restored.parent_path());
    } else {
        fs::create_directories(save.parent_path());
        // Removes the save of the round before, so the file checked afterwards is one this round
        // has written.
        fs::remove(save);
    }
    bool ok = false;
    TErrInfomation err;
    {
        // DM is a global pointer to this local object. It has to be set before the job is made and
        // cleared before the block ends, or it would point to a destroyed object.
        TDM dm;
        DM = &dm;
        TBackupRestoreThread t(true);
        t.ProcessName = "データ選択";
        t.Operation = backup ? 0 : 1;
        t.TransferKind = 0;
        t.MyNumberCheck = false;
        // One setting with two directions: a save reads this database, a restore creates it.
        // BackupFile is the counterpart.
        t.DatabaseFile = (backup ? source : restored).string();
        t.BackupFile = (backup ? save : plain).string();
        t.RestoreWithIndexes = true;
        if (backup) {
            t.AppendDataInfo = true;
            t.Shougou = "ベンチマーク商事";
            t.Kishu = "2024/04/01";
            t.Kimatu = "2025/03/31";
            t.DataVersion = "12.0.0";
        }
        meter.start();
        // The meter's timer can fire during this call only if the call lets the event loop run. If
        // it never did, the whole run time would be one pause. Success needs both the call's
        // result and the job's own flag.
        ok = t.RunAndWait(300) && t.Succeeded;
        say("pause", std::to_string(meter.stop()));
        // Copied out because the job object ends with this block and the text is needed for the
        // report after it.
        err = t.ErrInfo;
        DM = nullptr;
    }
    say("check", std::string(backup ? "save" : "restore") + (ok ? " succeeded" : " failed: " + err.ErrMessage));
    if (backup && ok) {
        TBackupRestoreThread block;
        const bool hasBlock = block.ReadDataInfo(save.string(), false) && block.Shougou == "ベンチマーク商事";
        say("check", std::string("save file written, information block ") + (hasBlock ? "as given" : "MISSING") +
                         "; " + listing(save.parent_path()));
        // A save that the job calls successful still fails the step if its information block
        // cannot be read back with the name given above.
        ok = hasBlock;
    }
    if (!backup && ok) {
        const auto want = rowCounts(source), got = rowCounts(restored);
        std::int64_t rows = 0;
        for (const auto& [t, n] : want) rows += n;
        say("check", "restored " + std::to_string(got.size()) + " tables, rows " + (got == want ? "as the source's (" +
                         std::to_string(rows) + ")" : "NOT as the source's"));
        ok = got == want;
    }
    for (const auto& m : messages.shown) say("check", "message: " + m);
    return ok ? 0 : 1;
}

// ---- update from 11.0.1 ----

void updateFolders(const fs::path& root) {
    // Fills the global settings with folders below root and creates them. Preparation and update
    // run in separate processes, so each has to call this for itself.
    const auto& user = testsupport::defaultDbUser();
    SystemDef.DbUser = user.user;
    SystemDef.DbPassword = user.password;
    SystemDef.LogDir = (root / "log").string();
    SystemDef.TempDir = (root / "temp").string();
    SystemDef.WinTempDir = (root / "wintemp").string();
    SystemDef.SqlDir = (root / "sql").string();
    SystemDef.DocumentsDir = (root / "docs").string();
    for (const auto& d : {SystemDef.LogDir, SystemDef.TempDir, SystemDef.WinTempDir, SystemDef.SqlDir, SystemDef.DocumentsDir})
        fs::create_directories(d);
    SystemDef.PCName = "BENCHPC";
    SystemDef.GroupID = 1;
    SystemDef.OpCode = 1;
    SystemDef.OpKey = 10001;
    SystemDef.OpName = "山田";
    AccInf.DATATYPE = 1;
    AccInf.CODETYPE = 1;
}

std::string versionOf(const fs::path& database) {
    // Opens an attachment of its own instead of going through DM, so it can be used after the data
    // module is gone. Sorting by the three numbers, not the joined text, puts 11.0.1 above 9.0.0.
    db::Attachment a(database.string(), db::AttachmentOptions().setUser(SystemDef.DbUser).setPassword(SystemDef.DbPassword));
    return dbupdatetest::scalar(a, "SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION "
                                   "ORDER BY MAJOR DESC, MINOR1 DESC, MINOR2 DESC");
}

// A company of generation 0 brought forward step by step to 11.0.1, as the update tests make it.
int prepareUpdate(const fs::path& root) {
    updateFolders(root);
    dbupdatetest::assembleUpdateFiles(SystemDef.SqlDir);
    const auto options = testsupport::TestDatabaseOptions().setFileName(DataFile);
    testsupport::TestDatabase d = testsupport::TestDatabase::fromScripts(
        {testsupport::schemaScript("companydb.sql"), testsupport::schemaDir() / "gen0" / "companydb-gen0.sql"}, options);
    // Puts in the company's definition row, with a year from 2024-04-01 to 2025-03-31, and the
    // chart entries, before the first update step runs.
    d.runScript("INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, SITEN, ACCTIME) "
                "VALUES (1, 1, 1, 1, DATE '2024-04-01', DATE '2025-03-31', DATE '2024-04-01', 99, 1, 0, CURRENT_TIMESTAMP);\n"
                "COMMIT;\n" +
                dbupdatetest::UpdateStepChart());
    SystemDef.DataDir = d.folder().string();
    for (const auto& st : UserDbUpdateSteps()) {
        // Packs a version into one number to compare it: 11.0.1 gives 110001, 11.1.0 gives 110100.
        // This needs the smaller parts to stay below 100 and the steps to be listed in rising
        // order, because the loop ends at the first one beyond 11.0.1.
        if (st.Major * 10000 + st.Minor1 * 100 + st.Minor2 > 110001) break;
        // Each step gets a new data module, and DM is cleared before that module goes out of
        // scope.
        TDM dm;
        DM = &dm;
        const int code = st.UpdateProc();
        DM = nullptr;
        if (code != kStepOk)
            return say("fail", "step " + VersionText(VersionOf(st)) + " gave " + std::to_string(code)), 1;
    }
    fs::create_directories(root / "pristine");
    // The update step copies this file in every round and never works on it directly, so preparing
    // the company once is enough.
    fs::copy_file(d.file(), root / "pristine" / DataFile, fs::copy_options::overwrite_existing);
    // Catches a step list that ends before 11.0.1 or skips it: the loop above would still finish
    // without an error, but the measured update would start from another version.
    const std::string v = versionOf(root / "pristine" / DataFile);
    if (v != "11.0.1") return say("fail", "the prepared company is at " + v), 1;
    return 0;
}

int updateStep(const fs::path& root, PauseMeter& meter, Messages& messages) {
    updateFolders(root);
    const fs::path data = root / "data";
    std::error_code ec;
    // The data folder is rebuilt from the prepared copy, because an earlier round has already
    // brought its database to the new version and would leave nothing to update.
    fs::remove_all(data, ec);
    fs::create_directories(data);
    fs::copy_file(root / "pristine" / DataFile, data / DataFile);
    SystemDef.DataDir = data.string();
    int result = 0;
    {
        TDM dm;
        DM = &dm;
        TDbUpdateRunner runner;
        // Done before the meter starts, so only Execute is measured.
        runner.PrepareUpdate(1, "11.0.1");
        meter.start();
        result = runner.Execute(nullptr);
        say("pause", std::to_string(meter.stop()));
        DM = nullptr;
    }
    // Read from the file itself once the runner and the data module are gone. The step passes only
    // if the runner reports success and the database says 12.0.0.
    const std::string v = versionOf(data / DataFile);
    say("check", std::string("update ") + (result == ui::mrOk ? "succeeded" : "failed") + "; the data set is at " + v +
                     "; data folder: " + listing(data));
    for (const auto& m : messages.shown) say("check", "message: " + m);
    return result == ui::mrOk && v == "12.0.0" ? 0 : 1;
}

// ---- cash-book import ----

void pointAt(const demo::Installation& m) {
    // Points the global settings at the demo installation made for this step, as updateFolders
    // does for the update. The log and temporary folders are created here; the program, system and
    // data folders come from the installation.
    SystemDef.GroupID = demo::GroupId;
    SystemDef.PCName = "BENCHPC";
    SystemDef.AppTitle = "ゼルマー財務";
    SystemDef.LogDir = (m.dir / "logs").string();
    SystemDef.SysDbVerMajor = 12;
    SystemDef.ProgramDir = m.programDir.string();
    SystemDef.InstallDir = m.dir.string();
    SystemDef.DataRootDir = m.dataRoot.string();
    SystemDef.SysDir = m.sysDir.string();
    SystemDef.SettingsFile = m.settingsFile.string();
    SystemDef.IniDir = (m.dataRoot / "ini").string();
    SystemDef.TempDir = (m.dataRoot / "temp").string();
    SystemDef.WinTempDir = (m.dir / "wintemp").string();
    SystemDef.DbUser = demo::DbUser;
    SystemDef.DbPassword = demo::DbPassword;
    SystemDef.OpKey = 100000010;
    SystemDef.OpCode = 10;
    SystemDef.OpName = "管理者";
    fs::create_directories(SystemDef.LogDir);
    fs::create_directories(SystemDef.WinTempDir);
    fs::create_directories(SystemDef.TempDir);
    LoadAppInfo(m.programDir / "zarufen-rendo", AppInfo);
}

bool openCompany(const fs::path& folder) {
    SystemDef.DataDir = folder.string();
    // The account information is asked for only if the connection succeeded. importStep calls this
    // before writeCashBook, which takes the company's dates and cash account from AccInf.
    return DM->fnAccDatConnected("", SystemDef.DataDir, false) && DM->fnGetAccInfo();
}

std::int64_t count(db::Transaction& tr, const std::string& sql) {
    db::Statement q(tr, sql);
    q.execute();
    // The first column of the first row, or -1 if the query gives no row.
    return q.fetch() ? q.field(std::size_t{0}).asInt64() : -1;
}

// entries new cash entries (copies of one of the company's, on days spread over the year) written
// into the received copy with the journal writer.
std::string writeCashBook(const fs::path& received, long entries) {
    db::Attachment att(received.string(), db::AttachmentOptions().setUser(demo::DbUser).setPassword(demo::DbPassword));
    db::Transaction tr(att);
    TSiwakeWrite w;
    w.SetTransaction(&tr);
    w.MessageMode = 1;
    tr.start();
    // The entry with the lowest REC on the company's cash account serves as the pattern, so every
    // copy uses accounts the company really has.
    const std::int64_t templateRec = count(tr, "SELECT MIN(REC) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND KCODE='" +
                                                   AccInf.GenkinCode + "'");
    TSWKREC e0;
    w.GetSiwake(e0, static_cast<std::int32_t>(templateRec), false);
    // At least 1, because it is the divisor of the remainder below. For a year from 1 April to 31
    // March it is 364 (365 if a 29 February lies between): entry 0 falls on the first day, and
    // entry 364 starts at the first day again.
    const int days = std::max(1, static_cast<int>(AccInf.KIMATU.dateOnly().serial() - AccInf.KAISI.dateOnly().serial()));
    w.SetSCode(e0.SCODE);
    for (long i = 0; i < entries; ++i) {
        // Starts from the pattern again each time, so nothing the writer changes in one entry
        // reaches the next.
        TSWKREC e = e0;
        // Clears the record numbers and link fields taken over from the pattern, so that the copy
        // does not carry the identity of the entry it was made from.
        e.REC = e.SWKREC = e.SWKNO = e.SITREC = 0;
        e.LINKKEY.clear();
        e.LINKKUB = e.LINKREC = e.RESERVE1 = e.RESERVE2 = 0;
        e.HIZUKE = AccInf.KAISI.dateOnly().addDays(static_cast<int>(i % days));
        // Amounts run from 1,000 to 5,999 and then repeat: i = 4,999 gives 5,999 and i = 5,000
        // gives 1,000 again.
        e.KINGAKU = Currency::fromUnits(1000 + i % 5000);
        e.TEKTEXT = "出納帳 " + std::to_string(i + 1);
        std::int32_t code = 0;
        std::string msg;
        // An entry is written only after the test has accepted it. Any refusal rolls back the
        // whole transaction, so the received copy holds all the entries or none, and the text
        // returned names the first one refused. An empty text means success.
        if (!w.TestSiwake(e, code, msg) || w.PutSiwake(e) <= 0) {
            tr.rollback();
            return "the writer refused entry " + std::to_string(i + 1) + ": " + msg;
        }
    }
    tr.commit();
    return {};
}

int importStep(const fs::path& root, PauseMeter& meter, Messages& messages) {
    std::error_code ec;
    // Every round builds a new installation, because the import adds entries to the company and a
    // second import would start from another state.
    fs::remove_all(root, ec);
    demo::Options o;
    o.dir = root / "demo";
    o.operators = demo::demoOperators("bench-admin", "bench-user");
    o.companies = demo::demoCompanies();
    demo::Installation inst;
    try {
        inst = demo::createInstallation(o);
    } catch (const std::exception& e) {
        return say("fail", std::string("the demo installation: ") + e.what()), 1;
    }
    pointAt(inst);
    const fs::path folder = inst.companies.front().folder;
    const fs::path received = root / "received" / "vqacc.fdb";
    fs::create_directories(received.parent_path());
    TDM dm;
    DM = &dm;
    // The system database is connected first and the company through openCompany after it. Each
    // failure ends the step with its own reason.
    if (!dm.fnAccDefConnected("", true)) return say("fail", "the system database does not connect"), 1;
    if (!openCompany(folder)) return say("fail", "the company does not connect"), 1;
    {
        // Runs before the company file is copied, so whatever it changes in that database is in
        // the received copy too.
        TCashBookSender s;
        s.SendMode = 0;
        s.Execute();
        if (s.GetResultCode() != 1) return say("fail", "the sender's reset failed"), 1;
    }
    // The connection is closed before the file is copied. A database file copied while it is in
    // use can be incomplete or inconsistent.
    dm.IBDatabaseDAT.disconnect();
    fs::copy_file(folder / "vqacc.fdb", received, fs::copy_options::overwrite_existing);
    if (std::string why = writeCashBook(received, kEntries); !why.empty()) return say("fail", why), 1;
    if (!openCompany(folder)) return say("fail", "the company does not connect"), 1;
    std::int64_t before = 0;
    {
        db::TransactionGuard g(dm.IBTransactionDAT);
        // The starting count, taken after the company has been opened again and in a transaction
        // that is finished before the import begins. The same condition is used afterwards, so the
        // difference is what the import added.
        before = count(dm.IBTransactionDAT, "SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0");
        g.commit();
    }
    // Drops messages shown during the preparation, so the report holds those of the import alone.
    messages.shown.clear();
    std::int32_t result = 0;
    {
        TCashBookLoaderBox box;
        box.setSource(0);
        box.setImportKind(1);
        box.SetReceiveDatabase(received.string());
        box.show();
        // Lets the window finish appearing before the meter starts; its first painting is not part
        // of the step.
        QCoreApplication::processEvents();
        meter.start();
        // Calls the button's handler directly, as a click would. The result code and the import
        // log are read as soon as it returns.
        box.btnOkClick();
        say("pause", std::to_string(meter.stop()));
        result = box.GetResultCode();
        std::string log;
        for (const auto& e : box.Import().Log) log += (log.empty() ? "" : " / ") + std::to_string(e.Code) + " " + e.Text;
        say("check", "import log: " + log);
    }
    db::TransactionGuard g(dm.IBTransactionDAT);
    const std::int64_t after = count(dm.IBTransactionDAT, "SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0");
    // Entries marked as coming from the cash book. All of them are counted, not the growth, so the
    // final comparison with kEntries also requires that the company had none before.
    const std::int64_t local =
        count(dm.IBTransactionDAT, "SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND DELFLG=0 AND LOCALFLG=10");
    g.commit();
    dm.IBDatabaseDAT.disconnect();
    DM = nullptr;
    say("check", "import result " + std::to_string(result) + "; the company gained " + std::to_string(after - before) +
                     " entries, " + std::to_string(local) + " from the cash book");
    for (const auto& m : messages.shown) say("check", "message: " + m);
    fs::remove_all(root, ec);
    return result == 1 && after - before == kEntries && local == kEntries ? 0 : 1;
}

int runStep(const std::string& step, const fs::path& work, PauseMeter& meter, Messages& messages) {
    // An exception from any step becomes a "fail" line and status 1, so the parent can print the
    // reason instead of only noticing that the child died.
    try {
        if (step == "ftp-send" || step == "ftp-receive") return ftpStep(step == "ftp-send", work / "ftp", meter, messages);
        if (step == "relay") return relayStep(work, meter, messages);
        if (step == "backup" || step == "restore") return serviceStep(step == "backup", work, meter, messages);
        // Not in kSteps, so --steps does not accept it. main starts it itself when the update step
        // is wanted.
        if (step == "prepare-update") return prepareUpdate(work / "update");
        if (step == "update") return updateStep(work / "update", meter, messages);
        if (step == "import") return importStep(work / "import", meter, messages);
    } catch (const std::exception& e) {
        return say("fail", e.what()), 1;
    }
    return say("fail", "no such step: " + step), 1;
}

int childMain(const std::string& step, const fs::path& work, int traceMs) {
    // Has to come before the QApplication, which picks its platform when it is built. The last
    // argument makes it replace a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "rendo-bench-answer";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Messages messages;
    PauseMeter meter;
    std::unique_ptr<StackWatch> watch;
    // Built on the user-interface thread, as its constructor requires, and after the meter, so it
    // is destroyed first and its thread has ended by then.
    if (traceMs > 0) watch = std::make_unique<StackWatch>(traceMs);
    const int rc = runStep(step, work, meter, messages);
    if (watch) watch->report();
    return rc;
}

// The writer of --disk-load: a process of its own that writes mib MiB of zeros into file and syncs
// them, over and over, until it is ended; one byte into `done` after each pass.
class DiskWriter {
public:
    DiskWriter(const fs::path& file, long mib) : m_file(file), m_mib(mib) {
        int fds[2];
        // Without a pipe no process is started: m_pid stays -1 and stop() answers "no writer".
        // O_CLOEXEC keeps the pipe out of programs started later, so they cannot hold it open.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        m_start = Clock::now();
        // The child never leaves this branch: it loops until a signal ends it or a call fails. It
        // leaves through _exit, so it neither runs the parent's destructors nor prints the
        // parent's buffered output a second time.
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            std::vector<char> zeros(1 << 20, 0);
            for (;;) {
                // Truncating makes every pass start from an empty file, so the load uses mib MiB
                // of disk at most.
                const int fd = open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0) _exit(1);
                for (long i = 0; i < m_mib; ++i)
                    if (write(fd, zeros.data(), zeros.size()) != static_cast<ssize_t>(zeros.size())) _exit(1);
                if (fsync(fd) != 0) _exit(1);
                close(fd);
                // Sent after the sync, so a byte stands for a pass that has reached the disk. A
                // pass cut short by the signal is not counted.
                if (write(fds[1], "x", 1) != 1) _exit(1);
            }
        }
        // The parent must give up its writing end. Otherwise the reading loop in stop() would wait
        // forever, because the pipe would never report its end.
        close(fds[1]);
        m_done = fds[0];
    }
    ~DiskWriter() { stop(); }
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;

    // Ends the writer; what it wrote as "N passes of MIB MiB in S s (R MiB/s)".
    std::string stop() {
        // Makes a second call harmless, as when the destructor follows an explicit stop(). The
        // test also guards kill(): a pid of 0 would signal the whole process group and -1 nearly
        // every process the user may signal.
        if (m_pid <= 0) return "no writer";
        kill(m_pid, SIGTERM);
        int status = 0;
        // Waits until the process is really gone. After that all its bytes are in the pipe and
        // nobody writes to the file that is removed below.
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        long passes = 0;
        char buf[256];
        for (ssize_t n; (n = read(m_done, buf, sizeof buf)) > 0;) passes += n;
        close(m_done);
        std::error_code ec;
        fs::remove(m_file, ec);
        char out[160];
        // The rate counts finished passes over the whole running time: 12 passes of 256 MiB in 30
        // s are 3,072 MiB, or about 102 MiB/s.
        std::snprintf(out, sizeof out, "%ld passes of %ld MiB written and synced in %.0f s (%.0f MiB/s)", passes, m_mib,
                      seconds, seconds > 0 ? static_cast<double>(passes * m_mib) / seconds : 0.0);
        return out;
    }

private:
    fs::path m_file;
    long m_mib;
    // Above 0 only while a writer is running, -1 if none was started, 0 after stop().
    pid_t m_pid = -1;
    int m_done = -1;
    Clock::time_point m_start;
};

// Collected over all rounds of one step: one pause from each round that got as far as measuring,
// and the checks of a single round.
struct StepResult {
    std::vector<double> pauses;
    std::vector<std::string> checks;
    std::vector<std::string> traces;  // by round: "round N" and the child's trace lines
    bool failed = false;
    std::string failure;
};

// Sorts a child's output by the first word of each line and adds it to the step's result. Lines
// with another beginning, such as output of a library, are passed over.
void readChild(const fs::path& out, StepResult& r, bool lastRound) {
    std::ifstream in(out);
    std::vector<std::string> checks;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("pause ", 0) == 0) r.pauses.push_back(std::atof(line.c_str() + 6));
        else if (line.rfind("trace ", 0) == 0) r.traces.push_back(line.substr(6));
        else if (line.rfind("check ", 0) == 0) checks.push_back(line.substr(6));
        else if (line.rfind("fail ", 0) == 0) r.failure += (r.failure.empty() ? "" : "; ") + line.substr(5);
    }
    // The first round's checks are kept until the last round replaces them, so the report shows
    // one round and there is something to print if the run ends early.
    if (lastRound || r.checks.empty()) r.checks = checks;
}

}  // namespace

int main(int argc, char** argv) {
    // The same program serves as parent and child. A child gets its step, the work folder and the
    // trace limit in fixed places, so this comes before the normal options are read.
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return childMain(argv[2], argv[3], std::atoi(argv[4]));
    std::string roundsText = "3", stepsText, folder = "0004", diskText = "0", traceText = "0";
    std::vector<std::string> operands;
    // A result of 0 or more is the exit status to end with at once; a negative one means the
    // options were read and the run goes on.
    if (int rc = bench::parseCommandLine(argc, argv, kUsage,
                                         {{"--rounds", &roundsText},
                                          {"--steps", &stepsText},
                                          {"--folder", &folder},
                                          {"--disk-load", &diskText},
                                          {"--trace", &traceText}},
                                         operands, 1);
        rc >= 0)
        return rc;
    long rounds = 0, diskMib = 0, traceMs = 0;
    // At least one round is needed, while 0 switches the disk load and the tracing off. A bad
    // number ends with 64, the customary status for wrong usage.
    if (!bench::wholeNumber("--rounds", roundsText, 1, rounds) || !bench::wholeNumber("--disk-load", diskText, 0, diskMib) ||
        !bench::wholeNumber("--trace", traceText, 0, traceMs))
        return 64;
    std::vector<std::string> steps;
    if (stepsText.empty()) steps = kSteps;
    if (!stepsText.empty()) {
        std::stringstream ss(stepsText);
        // An empty item, as in "backup,,restore", is no known step and is refused. A step named
        // twice runs twice in each round, and its pauses are gathered under one name.
        for (std::string s; std::getline(ss, s, ',');) {
            if (std::find(kSteps.begin(), kSteps.end(), s) == kSteps.end()) {
                std::cerr << "no such step: " << s << "\n" << kUsage;
                return 64;
            }
            steps.push_back(s);
        }
    }
    const fs::path demoDir = fs::absolute(operands[0]);
    const fs::path database = demoDir / "common" / demo::HomeDirName / "data" / folder / "vqacc.fdb";
    // Only these two steps read the company made by rendo-demo; the others build their own data.
    // It is checked before the work folder is made, so nothing is left behind when it is missing.
    const bool needsDemo = std::find(steps.begin(), steps.end(), "backup") != steps.end() ||
                           std::find(steps.begin(), steps.end(), "restore") != steps.end();
    if (needsDemo && !fs::exists(database)) {
        std::cerr << database << " is missing (rendo-demo --accounts 4000 DIR)\n";
        return 2;
    }
    const std::string loadAtStart = bench::loadAverage();
    // mkdtemp writes the final name over the X characters, so it needs a string it may change.
    std::string tmpl = "/tmp/rendo-bench-answer.XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::cerr << "cannot make a work folder under /tmp\n";
        return 1;
    }
    const fs::path work = tmpl;
    const std::string self = fs::canonical("/proc/self/exe").string();
    // Used once the work folder exists. The folder is kept on failure, so the output and databases
    // of the failed step can be looked at.
    auto fail = [&](const std::string& why) {
        std::cerr << "rendo-bench-answer: " << why << " (work folder kept: " << work.string() << ")\n";
        return 1;
    };
    // The steps work on a copy, so the demo company is only read. Asking for "restore" alone puts
    // "backup" before it, and backup is then measured and reported as well.
    if (needsDemo) {
        fs::create_directories(work / "source");
        fs::copy_file(database, work / "source" / "vqacc.fdb");
        // The restore restores the backup step's save.
        if (std::find(steps.begin(), steps.end(), "restore") != steps.end() &&
            std::find(steps.begin(), steps.end(), "backup") == steps.end())
            steps.insert(std::find(steps.begin(), steps.end(), "restore"), "backup");
    }
    // Done once for all rounds, since the update step makes its own copy each time. It runs
    // without tracing, and its output is read only for the reason of a failure.
    if (std::find(steps.begin(), steps.end(), "update") != steps.end()) {
        const fs::path out = work / "prepare-update.out";
        if (bench::runChild({self, "--child", "prepare-update", work.string(), "0"}, out.string()).status != 0) {
            StepResult r;
            readChild(out, r, true);
            return fail("the company at 11.0.1 could not be made: " + r.failure);
        }
    }
    // The writer starts once the prepared company stands: the steps alone meet it.
    std::unique_ptr<DiskWriter> writer;
    if (diskMib > 0) writer = std::make_unique<DiskWriter>(work / "disk-load.zero", diskMib);
    std::map<std::string, StepResult> results;
    // Each round runs all the steps in their order, so a restore that follows a backup uses the
    // save of the same round.
    for (long round = 0; round < rounds; ++round) {
        for (const std::string& step : steps) {
            const fs::path out = work / (step + ".out");
            const bench::Run run = bench::runChild({self, "--child", step, work.string(), std::to_string(traceMs)}, out.string());
            StepResult& r = results[step];
            // Remembers where this round's trace lines begin, so the "round N" heading goes in
            // front of them. A round without trace lines gets no heading.
            const std::size_t traced = r.traces.size();
            readChild(out, r, round + 1 == rounds);
            if (r.traces.size() > traced)
                r.traces.insert(r.traces.begin() + static_cast<std::ptrdiff_t>(traced), "round " + std::to_string(round + 1));
            // Looked at after the output has been read, so the reason is at hand. One failed step
            // ends the whole run without a table, because pauses of a step that did not do its
            // work mean nothing.
            if (run.status != 0) {
                r.failed = true;
                return fail(step + " failed in round " + std::to_string(round + 1) + ": " + r.failure + " " +
                            [&] {
                                std::string c;
                                for (const auto& x : r.checks) c += "\n  " + x;
                                return c;
                            }());
            }
        }
    }
    // The writer ends before the figures are printed and the work folder with its file is removed.
    const std::string written = writer ? writer->stop() : std::string();
    std::printf("longest pause of the user-interface thread's event loop (ms beyond a %d ms timer), %ld round(s)\n",
                PauseMeter::kIntervalMs, rounds);
    if (writer)
        std::printf("with a writer busy on the work folder's disk (%s): %s\n", work.c_str(), written.c_str());
    std::printf("  %-12s %10s %10s %8s  %s\n", "step", "longest", "median", "goal", "");
    bool met = true;
    for (const std::string& step : steps) {
        const StepResult& r = results[step];
        if (r.pauses.empty()) continue;
        // The goal is judged by the longest pause, not the median: relay rounds of 40, 60 and 120
        // ms have a median of 60 but miss the goal of 100.
        const double longest = *std::max_element(r.pauses.begin(), r.pauses.end());
        const double goal = networkStep(step) ? 100 : 250;
        met = met && longest <= goal;
        std::printf("  %-12s %10.1f %10.1f %8.0f  %s\n", step.c_str(), longest, bench::medianOf(r.pauses), goal,
                    longest <= goal ? "met" : "NOT met");
    }
    for (const std::string& step : steps)
        if (!results[step].traces.empty()) {
            std::printf("what held the user-interface thread in %s (pauses past %ld ms):\n", step.c_str(), traceMs);
            for (const std::string& t : results[step].traces) std::printf("  %s\n", t.c_str());
        }
    std::printf("what the steps did (last round):\n");
    for (const std::string& step : steps)
        for (const std::string& c : results[step].checks) std::printf("  %-12s %s\n", step.c_str(), c.c_str());
    std::printf("load average: %s at start, %s at end\n", loadAtStart.c_str(), bench::loadAverage().c_str());
    std::error_code ec;
    // Reached only when all steps succeeded, even if a goal was missed. A folder that cannot be
    // removed does not change the result.
    fs::remove_all(work, ec);
    // Status 3 means that the steps worked but a pause was over its goal. It differs from 1 for a
    // failed step, 2 for a missing demo company and 64 for wrong usage.
    return met ? 0 : 3;
}
