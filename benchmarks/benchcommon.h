// What every benchmark shares: a measured side as a child process (wall time, processor time
// from wait4(), so that a shared machine's other work does not enter the processor figure, and
// peak resident memory), the same figures for work done in this process, medians over rounds,
// the load average, and the command line (--help, options with a value, refusal of the rest).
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

// Runs argv (looked up on PATH when it names no folder) with stdout sent to outFile and the
// environment of this process. The processor time and peak are the child's own (see
// SmallImageSpawner); the wall time includes starting the small image, a few milliseconds.
inline Run runChild(const std::vector<std::string>& argv, const std::string& outFile = "/dev/null") {
    Run r;
    int fds[2];
    if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return r;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The write end goes to the small image: it alone loses close-on-exec.
        if (fcntl(fds[1], F_SETFD, 0) != 0) _exit(127);
        std::vector<std::string> spawn = {"bench-spawn", detail::kSpawnFlag, std::to_string(fds[1]), outFile};
        spawn.insert(spawn.end(), argv.begin(), argv.end());
        std::vector<char*> args;
        for (std::string& a : spawn) args.push_back(a.data());
        args.push_back(nullptr);
        execv("/proc/self/exe", args.data());
        _exit(127);
    }
    close(fds[1]);
    detail::ChildFigures f;
    char* p = reinterpret_cast<char*>(&f);
    std::size_t got = 0;
    while (pid > 0 && got < sizeof f) {
        const ssize_t n = read(fds[0], p + got, sizeof f - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (got != sizeof f || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    r.cpu = static_cast<double>(f.userUs + f.sysUs) / 1e6;
    r.peakMiB = static_cast<double>(f.maxRssKiB) / 1024.0;
    r.status = f.status;
    return r;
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

inline double medianOf(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
