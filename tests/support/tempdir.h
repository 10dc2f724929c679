#pragma once
// A private temporary folder for one test, removed with everything in it afterwards.
#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
public:
    // A new 0700 folder under $TMPDIR (or /tmp); prefix names it for whoever looks.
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

}  // namespace testsupport
