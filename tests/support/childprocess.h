#pragma once
// Runs a piece of a test in a child process: for limits and signals that must not touch the test
// process (a file-size limit), and for checks of file permissions, which the superuser passes
// regardless of the mode bits: the child then drops to an ordinary user first.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// The user a child takes when the tests run as root ("nobody"); geteuid() otherwise.
uid_t ordinaryUid();
gid_t ordinaryGid();

// Hands path (and, below a folder, everything in it) to the ordinary user.
void giveToOrdinaryUser(const std::string& path);

// Puts the programs into folder, which it makes open for every user to pass, and answers the
// path of the first one there: a program that a test runs as the ordinary user runs from there,
// since the checkout may lie in a folder that user cannot pass (a clone in a folder of mode 0700,
// a home of 0750). Hard links where the file system allows (a link shares its file with the
// build: never hand folder to the ordinary user), copies elsewhere.
std::filesystem::path placeForOrdinaryUser(const std::vector<std::filesystem::path>& programs,
                                           const std::filesystem::path& folder);

// This test program, placed for the ordinary user as above, once per process, in a folder removed
// when the process ends: a test that runs a case of its own in a copy of this program as that user
// starts it from there.
std::filesystem::path thisProgramForOrdinaryUser();

struct ChildResult {
    int status = -1;     // the child's exit status, -1 when it did not exit normally
    std::string output;  // what the child wrote through report()
};

// Runs body in a forked child, as the ordinary user when asOrdinaryUser is set; its return
// value is the exit status. Inside, report(text) adds to the output handed back.
ChildResult runInChild(const std::function<int()>& body, bool asOrdinaryUser = false);

// Runs body in a forked child as the ordinary user with group as its one supplementary group (a
// clerk of a client/server office is in the server's group); its exit status, -1 when it did not
// exit.
int runAsClerk(const std::function<int()>& body, gid_t group);
void report(const std::string& text);

// Waits until no process of the group runs any more (a process that has ended and is not yet
// reaped holds nothing): the end of a group's leader is not the end of the group, whose other
// processes (isql, gbak, the check program) may still hold a database when the leader has been
// reaped. False when one still runs at the bound.
bool waitForGroupGone(pid_t group, std::chrono::milliseconds bound = std::chrono::seconds(30));
// The processes of the group that still run.
std::vector<pid_t> runningInGroup(pid_t group);

}  // namespace testsupport
