// A benchmark's measured side as a child process: wall time, processor time (user + system) and
// peak resident memory from wait4(), so that a shared machine's other work does not enter the
// processor figure.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Run {
    double wall = 0;
    double cpu = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs argv (looked up on PATH when it names no folder) with stdout sent to outFile and the
// environment of this process.
inline Run runChild(const std::vector<std::string>& argv, const std::string& outFile = "/dev/null") {
    Run r;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(outFile.c_str(), "w", stdout)) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (pid < 0 || wait4(pid, &status, 0, &u) < 0) return r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    r.peakMiB = static_cast<double>(u.ru_maxrss) / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// By processor time: the figure the goals are judged on.
inline Run median(std::vector<Run> v) {
    std::sort(v.begin(), v.end(), [](const Run& a, const Run& b) { return a.cpu < b.cpu; });
    return v[v.size() / 2];
}

}  // namespace bench
