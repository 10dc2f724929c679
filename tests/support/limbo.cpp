/*
 * Runs the rendo-test-limbo program of the build as a child process and returns the number it
 * prints on its standard output. The child gets this process's environment with its own lock
 * folder and login put in. The order matters: the pipe is read to its end before the child is
 * waited for, and the lock folder goes only once the child has ended.
 */
#include "tests/support/limbo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

std::int64_t leaveInLimbo(const std::string& database, const std::string& statement, const std::string& user,
                          const std::string& password, const std::filesystem::path& scratch) {
    namespace fs = std::filesystem;
    const fs::path helper = fs::path(RENDO_BUILD_DIR) / "tests" / "rendo-test-limbo";
    // mkdtemp replaces the six X in place, so lock names the real folder afterwards.
    std::string lock = (scratch / "limbo-lock-XXXXXX").string();
    if (!::mkdtemp(lock.data())) throw std::runtime_error("no lock folder for the limbo helper: " + lock);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        // Inherited entries of these names are dropped, since a lookup usually takes the first of
        // two equal names and would miss the ones appended below.
        if (!v.starts_with("FIREBIRD_LOCK=") && !v.starts_with("ISC_USER=") && !v.starts_with("ISC_PASSWORD="))
            env.emplace_back(v);
    }
    env.push_back("FIREBIRD_LOCK=" + lock);
    env.push_back("ISC_USER=" + user);
    env.push_back("ISC_PASSWORD=" + password);
    std::vector<std::string> args{helper.string(), database, statement};
    std::vector<char*> argv, envp;
    // The pointers lead into args and env, so neither vector may change before the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    // Both ends close by themselves in the child at exec; only the copy made on descriptor 1 stays
    // open there.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for the limbo helper");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string answer;
    if (rc == 0) {
        char buf[256];
        ssize_t n;
        // The read returns 0 only when no writer is left, which is why this process closed its own
        // write end first.
        while ((n = ::read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) throw std::runtime_error("the limbo helper did not start: " + std::string(std::strerror(rc)));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code ec;
    fs::remove_all(lock, ec);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty())
        throw std::runtime_error("the limbo helper failed (status " + std::to_string(status) + ")");
    return std::stoll(answer);
}

}  // namespace testsupport
