// What every benchmark shares: a measured side as a child process (wall time, processor time
// from wait4(), so that a shared machine's other work does not enter the processor figure, and
// the side's own peak resident memory), a side of our own that times its work inside its child,
// the same figures for work done in this process, the sides of a round run in turn, the verdict
// as the median of the per-round ratios with their range, the load average, and the command
// line (--help, options with a value, refusal of the rest).
//
// Why pairs: two series run apart on a shared machine each wander by a fifth or more, so the
// ratio of their medians flips with one noisy round. The sides of one round run close together
// and meet the same load; the ratio of each round, and the median of those, is what a verdict
// rests on.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Run {
    double wall = 0;
    double cpu = 0;
    double peakMiB = 0;
    int status = -1;
};

namespace detail {

// The figures of a finished child as the small image writes them back: user and system
// microseconds, peak resident kilobytes and the status.
struct ChildFigures {
    long long userUs = 0, sysUs = 0, maxRssKiB = 0;
    int status = -1;
};

inline const char* const kSpawnFlag = "--bench-spawn-child";

// A child exec'd from a copy of this process keeps that copy's peak memory as its own floor (the
// kernel carries the larger of the two across exec), and a benchmark holding its reference rows
// is larger than some of the programs it measures. So a child is started by a fresh image of this
// program, still small, which runs it and writes the child's own figures back: this runs before
// main() in that image, and never returns there.
struct SmallImageSpawner {
    SmallImageSpawner() {
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        std::vector<std::string> args;
        for (std::string a; std::getline(cmdline, a, '\0');) args.push_back(a);
        if (args.size() < 5 || args[1] != kSpawnFlag) return;
        const int reportFd = std::atoi(args[2].c_str());
        const pid_t pid = fork();
        if (pid == 0) {
            close(reportFd);
            if (!std::freopen(args[3].c_str(), "w", stdout)) _exit(127);
            std::vector<char*> argv;
            for (std::size_t i = 4; i < args.size(); ++i) argv.push_back(args[i].data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage u{};
        ChildFigures f;
        if (pid > 0 && wait4(pid, &status, 0, &u) == pid) {
            f.userUs = static_cast<long long>(u.ru_utime.tv_sec) * 1000000 + u.ru_utime.tv_usec;
            f.sysUs = static_cast<long long>(u.ru_stime.tv_sec) * 1000000 + u.ru_stime.tv_usec;
            f.maxRssKiB = u.ru_maxrss;
            f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        const char* p = reinterpret_cast<const char*>(&f);
        for (std::size_t left = sizeof f; left > 0;) {
            const ssize_t n = write(reportFd, p, left);
            if (n <= 0) _exit(1);
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        _exit(0);
    }
};
inline SmallImageSpawner smallImageSpawner;

}  // namespace detail

namespace detail {

// The work figures a side of our own hands back (reportWork): processor and wall seconds.
inline const char* const kWorkFdVariable = "RENDO_BENCH_WORK_FD";

inline Run spawn(const std::vector<std::string>& argv, const std::string& outFile, bool takesWork) {
    Run r;
    int fds[2], work[2] = {-1, -1};
    if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return r;
    if (takesWork && pipe2(work, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The write ends go to the small image (and the work's on to the side it starts): they
        // alone lose close-on-exec.
        if (fcntl(fds[1], F_SETFD, 0) != 0) _exit(127);
        if (takesWork) {
            close(work[0]);
            if (fcntl(work[1], F_SETFD, 0) != 0) _exit(127);
            setenv(kWorkFdVariable, std::to_string(work[1]).c_str(), 1);
        } else {
            unsetenv(kWorkFdVariable);
        }
        std::vector<std::string> spawn = {"bench-spawn", detail::kSpawnFlag, std::to_string(fds[1]), outFile};
        spawn.insert(spawn.end(), argv.begin(), argv.end());
        std::vector<char*> args;
        for (std::string& a : spawn) args.push_back(a.data());
        args.push_back(nullptr);
        execv("/proc/self/exe", args.data());
        _exit(127);
    }
    close(fds[1]);
    if (takesWork) close(work[1]);
    detail::ChildFigures f;
    char* p = reinterpret_cast<char*>(&f);
    std::size_t got = 0;
    while (pid > 0 && got < sizeof f) {
        const ssize_t n = read(fds[0], p + got, sizeof f - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    // What the side reported of its work: read to the end, which comes when the side and the
    // small image are gone.
    std::string reported;
    if (takesWork) {
        char buf[256];
        for (ssize_t n; pid > 0 && (n = read(work[0], buf, sizeof buf)) > 0;) reported.append(buf, static_cast<std::size_t>(n));
        close(work[0]);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (got != sizeof f || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    r.cpu = static_cast<double>(f.userUs + f.sysUs) / 1e6;
    r.peakMiB = static_cast<double>(f.maxRssKiB) / 1024.0;
    r.status = f.status;
    if (takesWork && r.status == 0) {
        double cpu = 0, wall = 0;
        if (std::sscanf(reported.c_str(), "%lf %lf", &cpu, &wall) == 2) {
            r.cpu = cpu;
            r.wall = wall;
        } else {
            r.status = 125;  // a side that does not say what its work took has no figure
        }
    }
    return r;
}

}  // namespace detail

// Runs argv (looked up on PATH when it names no folder) with stdout sent to outFile and the
// environment of this process. The processor time and peak are the child's own (see
// SmallImageSpawner); the wall time includes starting the small image, a few milliseconds.
inline Run runChild(const std::vector<std::string>& argv, const std::string& outFile = "/dev/null") {
    return detail::spawn(argv, outFile, false);
}

// A side of our own in a child process of its own (this benchmark run with the side's
// arguments), which times its work inside itself and hands the figures back (reportWork): its
// start (libraries, the engine, fonts) and its checks stay out of its times, while the peak is
// the side's own from wait4(). A side that reports nothing fails (status 125).
inline Run runSide(const std::vector<std::string>& argv, const std::string& outFile = "/dev/null") {
    return detail::spawn(argv, outFile, true);
}

// In a side that runSide() started: hands back what its work took. Elsewhere nothing.
inline void reportWork(const Run& work) {
    const char* fd = std::getenv(detail::kWorkFdVariable);
    if (!fd) return;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%.6f %.6f\n", work.cpu, work.wall);
    if (n > 0 && write(std::atoi(fd), line, static_cast<std::size_t>(n)) != n) std::perror("reportWork");
}

// Several child runs as one side of a round (a pipeline of tools): times add up, the peak is the
// largest, the status the first failure.
inline Run sumOf(const std::vector<Run>& steps) {
    Run t;
    t.status = 0;
    for (const Run& s : steps) {
        t.wall += s.wall;
        t.cpu += s.cpu;
        t.peakMiB = std::max(t.peakMiB, s.peakMiB);
        if (t.status == 0) t.status = s.status;
    }
    return t;
}

// Work done in this process: processor time of all its threads and wall time from start().
// The peak is the process's peak so far (it never goes down).
class InProcess {
public:
    InProcess() { start(); }
    void start() {
        m_wall = std::chrono::steady_clock::now();
        m_cpu = cpuNow();
    }
    Run stop() const {
        Run r;
        r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count();
        r.cpu = cpuNow() - m_cpu;
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        r.peakMiB = static_cast<double>(u.ru_maxrss) / 1024.0;
        r.status = 0;
        return r;
    }

private:
    static double cpuNow() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }
    std::chrono::steady_clock::time_point m_wall;
    double m_cpu = 0;
};

// The median: the middle value, or the mean of the two middle values of an even count.
inline double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One side over its rounds: processor and wall time each as its own median with the range of the
// rounds (so a noisy round is seen beside the median), the largest peak.
struct Summary {
    double cpu = 0;
    double wall = 0;
    double peakMiB = 0;
    double cpuMin = 0, cpuMax = 0;
    double wallMin = 0, wallMax = 0;
};

inline Summary summarize(const std::vector<Run>& runs) {
    std::vector<double> cpu, wall;
    Summary s;
    for (const Run& r : runs) {
        cpu.push_back(r.cpu);
        wall.push_back(r.wall);
        s.peakMiB = std::max(s.peakMiB, r.peakMiB);
    }
    s.cpu = medianOf(cpu);
    s.wall = medianOf(wall);
    if (!runs.empty()) {
        s.cpuMin = *std::min_element(cpu.begin(), cpu.end()), s.cpuMax = *std::max_element(cpu.begin(), cpu.end());
        s.wallMin = *std::min_element(wall.begin(), wall.end()), s.wallMax = *std::max_element(wall.begin(), wall.end());
    }
    return s;
}

// The first three fields of /proc/loadavg (1, 5 and 15 minutes).
inline std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return in ? a + " " + b + " " + c : std::string("unknown");
}

inline void printTableHeader(int rounds) {
    std::printf("  %-34s %11s %13s %8s %13s %9s   (medians of %d rounds with their ranges, peak the largest)\n", "",
                "processor s", "range", "wall s", "range", "peak MiB", rounds);
}

inline void printRow(const char* what, const Summary& s) {
    char cpuRange[32], wallRange[32];
    std::snprintf(cpuRange, sizeof cpuRange, "%.2f-%.2f", s.cpuMin, s.cpuMax);
    std::snprintf(wallRange, sizeof wallRange, "%.2f-%.2f", s.wallMin, s.wallMax);
    std::printf("  %-34s %11.2f %13s %8.2f %13s %9.1f\n", what, s.cpu, cpuRange, s.wall, wallRange, s.peakMiB);
}

inline double ratio(double a, double b) { return b > 0 ? a / b : 0; }

// The sides of round `round`, each once, in turn: each round begins one side later than the round
// before, so that no side always meets the caches (files, the engine, the processor) another left.
inline void inTurn(long round, const std::vector<std::function<void()>>& sides) {
    const std::size_t n = sides.size();
    for (std::size_t i = 0; i < n; ++i) sides[(static_cast<std::size_t>(round) + i) % n]();
}

// A verdict's figure: the median of the per-round ratios of two sides, with their range.
struct Paired {
    double median = 0, low = 0, high = 0;
    std::size_t rounds = 0;
};

// Round by round, what of `num` over what of `den` (rounds of the two sides by index).
inline Paired pairedRatio(const std::vector<Run>& num, const std::vector<Run>& den, double Run::*what) {
    std::vector<double> r;
    for (std::size_t i = 0; i < num.size() && i < den.size(); ++i) r.push_back(ratio(num[i].*what, den[i].*what));
    Paired p;
    p.rounds = r.size();
    if (r.empty()) return p;
    p.median = medianOf(r);
    p.low = *std::min_element(r.begin(), r.end());
    p.high = *std::max_element(r.begin(), r.end());
    return p;
}

// "1.23 (1.10-1.30)".
inline std::string pairedText(const Paired& p) {
    char b[64];
    std::snprintf(b, sizeof b, "%5.2f (%.2f-%.2f)", p.median, p.low, p.high);
    return b;
}

// The verdict line of num over den, judged by the median of the processor ratios: met when it is
// at most `goal` (or at least, for a floor to stay above).
inline bool printVerdict(const char* what, const std::vector<Run>& num, const std::vector<Run>& den, double goal,
                         bool atMost = true) {
    const Paired cpu = pairedRatio(num, den, &Run::cpu), wall = pairedRatio(num, den, &Run::wall);
    const bool met = atMost ? cpu.median <= goal : cpu.median >= goal;
    std::printf("  %-26s processor %s  wall %s   goal at %s %.2f   %s\n", what, pairedText(cpu).c_str(),
                pairedText(wall).c_str(), atMost ? "most" : "least", goal, met ? "met" : "NOT met");
    return met;
}

// The line under a table of verdicts.
inline void printVerdictNote(std::size_t rounds) {
    std::printf("  (ratios: the median of the %zu per-round ratios, their range in brackets; the sides of a round\n"
                "   run in turn, one after the other)\n",
                rounds);
}

// The command line: options with a value (given as "--name VALUE"), then exactly the number of
// operands the benchmark takes. "--help" prints usage to stdout; anything else that starts with
// "-" is refused, so that a mistyped option is never taken for a folder.
// Returns -1 to go on, or the exit status to end with (0 after --help, 64 on a bad command line).
inline int parseCommandLine(int argc, char** argv, const char* usage, const std::map<std::string, std::string*>& options,
                            std::vector<std::string>& operands, std::size_t operandCount) {
    const char* name = argc > 0 ? argv[0] : "benchmark";
    if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
    auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "%s: %s\n%s", name, why.c_str(), usage);
        return 64;
    };
    bool onlyOperands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!onlyOperands && (a == "--help" || a == "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (onlyOperands || a.empty() || a[0] != '-' || a == "-") {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyOperands = true;
            continue;
        }
        auto it = options.find(a);
        if (it == options.end()) return refuse("unknown option " + a);
        if (i + 1 >= argc) return refuse("option " + a + " needs a value");
        *it->second = argv[++i];
    }
    if (operands.size() != operandCount)
        return refuse(operandCount == 0 ? "takes no operand" : "takes " + std::to_string(operandCount) + " operand(s)");
    return -1;
}

// A whole number of at least min from an option's value; false (with a message) otherwise.
inline bool wholeNumber(const std::string& option, const std::string& text, long min, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < min) {
        std::fprintf(stderr, "%s wants a whole number of at least %ld, not \"%s\"\n", option.c_str(), min, text.c_str());
        return false;
    }
    out = v;
    return true;
}

}  // namespace bench
