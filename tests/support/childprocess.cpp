/*
 * Runs test code in forked children that can give up root, and watches process groups through
 * /proc. runInChild opens a pipe, and the child stores its write end in g_reportFd, where report()
 * finds it; the parent collects the text until the pipe closes and then reaps the child.
 * runAsClerk has no pipe and hands back the exit status alone. The placing and giving functions
 * prepare files beforehand, so that a child without root can reach them.
 */
#include "tests/support/childprocess.h"

#include "tests/support/tempdir.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Set only in the child after the fork, so it stays -1 in the test process, where report() does
// nothing.
int g_reportFd = -1;

uid_t nobodyUid() {
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
}

gid_t nobodyGid() {
    const passwd* pw = getpwnam("nobody");
    return pw ? pw->pw_gid : 65534;
}

}  // namespace

uid_t ordinaryUid() { return ::geteuid() == 0 ? nobodyUid() : ::geteuid(); }
gid_t ordinaryGid() { return ::geteuid() == 0 ? nobodyGid() : ::getegid(); }

void giveToOrdinaryUser(const std::string& path) {
    if (::geteuid() != 0) return;
    namespace fs = std::filesystem;
    // lchown changes a symbolic link itself, so a link that points out of the tree does not give
    // away its target.
    auto give = [](const fs::path& p) { (void)!::lchown(p.c_str(), nobodyUid(), nobodyGid()); };
    give(path);
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        for (const auto& e : fs::recursive_directory_iterator(path, ec)) give(e.path());
}

std::filesystem::path placeForOrdinaryUser(const std::vector<std::filesystem::path>& programs,
                                           const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    // Replacing the mode sets 0755 whatever the umask took away when the folder was created.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    for (const fs::path& program : programs) {
        const fs::path to = folder / program.filename();
        std::error_code ec;
        // A hard link cannot be made over an existing name, so one left by an earlier call goes
        // first.
        fs::remove(to, ec);
        fs::create_hard_link(program, to, ec);
        if (ec) fs::copy_file(program, to, fs::copy_options::overwrite_existing);
    }
    return programs.empty() ? folder : folder / programs.front().filename();
}

std::filesystem::path thisProgramForOrdinaryUser() {
    static const TempDir folder("rendo-test-program");
    static const std::filesystem::path placed =
        placeForOrdinaryUser({std::filesystem::read_symlink("/proc/self/exe")}, folder.path());
    return placed;
}

void report(const std::string& text) {
    if (g_reportFd < 0) return;
    const std::string line = text + "\n";
    (void)!::write(g_reportFd, line.data(), line.size());
}

// Needs root, since setgroups is called in every case. Status 121 means the change of user failed,
// 122 that body threw. Groups and gid come before setuid, because after it the process may no
// longer change them.
int runAsClerk(const std::function<int()>& body, gid_t group) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(1, &group) != 0 || ::setgid(ordinaryGid()) != 0 || ::setuid(ordinaryUid()) != 0)
            std::_Exit(121);
        int status = 122;
        try {
            status = body();
        } catch (...) {
        }
        // _Exit skips exit handlers and static destructors, which the child inherited from the
        // test process and which must run only there.
        std::_Exit(status);
    }
    int st = 0;
    return pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Status 121 means the child could not change user, 122 a std::exception, 123 anything else
// thrown. The exit status keeps eight bits, so a body that returns 256 reports 0. Without root,
// asOrdinaryUser changes nothing.
ChildResult runInChild(const std::function<int()>& body, bool asOrdinaryUser) {
    int fds[2];
    ChildResult r;
    if (::pipe(fds) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        g_reportFd = fds[1];
        int status = 120;
        if (asOrdinaryUser && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGid()) != 0 || ::setuid(nobodyUid()) != 0) {
                report("cannot become the ordinary user");
                std::_Exit(121);
            }
        }
        try {
            status = body();
        } catch (const std::exception& e) {
            report(std::string("exception: ") + e.what());
            status = 122;
        } catch (...) {
            report("unknown exception");
            status = 123;
        }
        std::_Exit(status);
    }
    ::close(fds[1]);
    char buf[512];
    // Reading to the end comes before waitpid: a child that fills the pipe would block in write
    // while the parent waited for it.
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int st = 0;
    if (pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

std::vector<pid_t> runningInGroup(pid_t group) {
    namespace fs = std::filesystem;
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Only names made of digits are processes; others, such as "self", are passed over.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;  // ended meanwhile
        // "pid (comm) state ppid pgrp ...": the command may hold spaces and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        // For "42 (my (x) app) S 1 40" the rest is " S 1 40", which gives state S, parent 1 and
        // group 40.
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long ppid = 0, pgrp = 0;
        if (!(rest >> state >> ppid >> pgrp)) continue;
        if (pgrp == group && state != 'Z' && state != 'X') found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// Polls, because waitpid covers only the caller's own children. The group is checked before the
// clock, so a bound of 0 still gets one look, and a bound of 25 ms gives up at about 30.
bool waitForGroupGone(pid_t group, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (runningInGroup(group).empty()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace testsupport
