#include "core/installationid.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// An installation's identity is made once beside its settings and kept: read back the same, the
// same for processes that make it at the same moment, readable by every user; a folder that does
// not exist gets none, and a file that holds no identity is left as it is.
TEST(InstallationIdentity, IsMadeOnceAndKept) {
    testsupport::TempDir tmp("rendo-identity");
    const std::string root = (tmp.path() / "Zaimu").string();
    EXPECT_EQ(installation::IdentityIn(root), "") << "no data root, no identity";
    EXPECT_FALSE(fs::exists(root));

    // Several processes of the installation ask at once: one identity comes out (tried on a few
    // fresh data roots, since a race shows itself only now and then).
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const fs::path fresh = round == 0 ? fs::path(root) : tmp.path() / ("Race" + std::to_string(round));
        fs::create_directories(fresh);
        std::vector<pid_t> children;
        std::vector<int> pipes;
        for (int i = 0; i < 8; ++i) {
            int p[2];
            ASSERT_EQ(::pipe(p), 0);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(p[0]);
                const std::string id = installation::IdentityIn(fresh.string()) + "\n";
                const bool sent = ::write(p[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
                ::_exit(sent ? 0 : 1);
            }
            ::close(p[1]);
            children.push_back(pid);
            pipes.push_back(p[0]);
        }
        std::set<std::string> seen;
        for (std::size_t i = 0; i < children.size(); ++i) {
            std::string got;
            char buf[64];
            for (ssize_t n; (n = ::read(pipes[i], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
            ::close(pipes[i]);
            int status = 0;
            ::waitpid(children[i], &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            seen.insert(got);
        }
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_EQ(*seen.begin(), installation::IdentityIn(fresh.string()) + "\n");
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(fresh)) ++entries;
        EXPECT_EQ(entries, 1u) << "no temporary file is left";
    }

    const std::string id = installation::IdentityIn(root);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    struct stat st {};
    ASSERT_EQ(::stat((fs::path(root) / installation::IdentityFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    const std::string other = (tmp.path() / "Other").string();
    fs::create_directories(other);
    EXPECT_NE(installation::IdentityIn(other), id) << "another data root is another installation";

    testsupport::writeFile(fs::path(other) / installation::IdentityFile, "no identity\n");
    EXPECT_EQ(installation::IdentityIn(other), "");
    EXPECT_EQ(testsupport::readFile(fs::path(other) / installation::IdentityFile), "no identity\n");
}
