// The private work folders of the receive: what a killed run left goes with the next one, and a
// folder in use is never taken, not even by several runs at once.
#include "comm/tusinbackup.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// A receive killed while its work folder holds the received copy: the folder stays.
std::string killedRunIn(const fs::path& parent) {
    const auto r = testsupport::runInChild([&] {
        PrivateWorkFolder folder(parent.string());
        if (!folder.ok()) return 1;
        writeFile(fs::path(folder.path()) / "cpacc.fbk", "a copy of the received backup");
        testsupport::report(fs::path(folder.path()).filename().string());
        ::raise(SIGKILL);
        return 0;
    });
    EXPECT_EQ(r.status, -1) << "killed";
    std::string name = r.output;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

}  // namespace

TEST(TusinWorkFolder, WhatKilledRunsLeftGoesWithTheNextFolderAndNothingElse) {
    testsupport::TempDir dir("rendo-workfolder");
    // A run in progress.
    PrivateWorkFolder running(dir.path().string());
    ASSERT_TRUE(running.ok());
    writeFile(fs::path(running.path()) / "cpacc.fbk", "in use");
    // Left by killed runs (each new folder clears what the one before left, so the second is made
    // by hand), and names that only look alike.
    const std::string left1 = killedRunIn(dir.path());
    ASSERT_TRUE(fs::exists(dir.file(left1) / "cpacc.fbk"));
    const std::string left2 = "tusin-Kd83Qz";
    fs::create_directory(dir.file(left2));
    writeFile(dir.file(left2) / "cpacc.fbk", "a copy of the received backup");
    for (const char* n : {"tusin-abc", "tusin-ABCDEFG", "Tusin-Ab12Cd", "notes"}) fs::create_directory(dir.file(n));
    writeFile(dir.file("tusin-Zz9Yx8"), "a file of that name");
    // Another user's folder is not this run's to remove.
    fs::create_directory(dir.file("tusin-Other1"));
    ASSERT_EQ(::chown(dir.file("tusin-Other1").c_str(), testsupport::ordinaryUid(), testsupport::ordinaryGid()), 0);
    const bool otherUser = testsupport::ordinaryUid() != ::geteuid();

    std::set<std::string> expected = namesIn(dir.path());
    expected.erase(left1);
    expected.erase(left2);
    if (!otherUser) expected.erase("tusin-Other1");
    {
        PrivateWorkFolder next(dir.path().string());
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(fs::status(next.path()).permissions(), fs::perms::owner_all);
        std::set<std::string> now = expected;
        now.insert(fs::path(next.path()).filename().string());
        EXPECT_EQ(namesIn(dir.path()), now);
    }
    EXPECT_EQ(namesIn(dir.path()), expected) << "a folder goes with the end of its run";
    EXPECT_EQ(readFile(fs::path(running.path()) / "cpacc.fbk"), "in use");

    // The receive clears the work area at its start as well, whether or not it gets to a restore.
    ASSERT_TRUE(fs::exists(dir.file(killedRunIn(dir.path()))));
    RemoveLeftWorkFolders(dir.path().string());
    EXPECT_EQ(namesIn(dir.path()), expected);
}

TEST(TusinWorkFolder, RunsAtOnceNeverTakeEachOthersFolder) {
    // Each run clears what killed runs left before it makes its own folder; some are killed
    // holding theirs. A folder in use must keep its contents to the end of its run.
    testsupport::TempDir dir("rendo-workfolder");
    constexpr int Runs = 4, Rounds = 60;
    std::vector<pid_t> children;
    for (int w = 0; w < Runs; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::alarm(120);  // a run that hangs fails instead of holding the test up
            int lost = 0;
            for (int i = 0; i < Rounds; ++i) {
                const bool killed = w == 0 && i % 10 == 9;
                if (killed) {
                    if (testsupport::runInChild([&] {
                            PrivateWorkFolder f(dir.path().string());
                            writeFile(fs::path(f.path()) / "cpacc.fbk", "killed");
                            ::raise(SIGKILL);
                            return 0;
                        }).status != -1)
                        ++lost;
                    continue;
                }
                try {
                    PrivateWorkFolder f(dir.path().string());
                    if (!f.ok()) {
                        ++lost;
                        continue;
                    }
                    const fs::path copy = fs::path(f.path()) / "cpacc.fbk";
                    const std::string data = "run " + std::to_string(w) + " round " + std::to_string(i);
                    writeFile(copy, data);
                    // Other runs clear the folder meanwhile.
                    for (int k = 0; k < 3; ++k) RemoveLeftWorkFolders(dir.path().string());
                    std::error_code ec;
                    if (!fs::exists(copy, ec) || readFile(copy) != data) ++lost;
                } catch (...) {
                    ++lost;  // the folder went while the run wrote into it
                }
            }
            ::_exit(lost == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run lost its folder or hung";
    }
    // The last run has cleared what the killed runs left before it; a new one clears the rest.
    RemoveLeftWorkFolders(dir.path().string());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}
