#pragma once
// A private temporary folder for one test, removed with everything in it afterwards.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace testsupport {

// Opens the folder (with recursive, everything in it) to the local database server's user through
// its group, never to every user (platform::shareWithDatabaseServer). The server runs as that
// user (scripts/fbserver), so a client/server test's data must be shared so.
bool shareWithServer(const std::filesystem::path& dir, bool recursive = false);

class TempDir {
public:
    // A new folder under $TMPDIR (or /tmp), shared with the database server's user (02770, group
    // firebird: folders made inside get the group and the setgid bit too) where that can be done,
    // else 0700; prefix names it for whoever looks.
    explicit TempDir(const std::string& prefix = "rendo-test");
    ~TempDir();
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&&) = delete;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path file(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Whole-file helpers for tests.
std::string readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& bytes);

// Whether actual holds exactly the bytes of expected, told by their sizes and, where they differ,
// the offset of the first difference with a few bytes around it. For large contents: GoogleTest
// would print both whole, and diff them line by line with memory that grows as the square of
// their lines.
::testing::AssertionResult sameBytes(std::string_view actual, std::string_view expected);

}  // namespace testsupport
