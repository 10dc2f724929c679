#pragma once
// Every file the system writes goes to a unique temporary name in the target folder and is
// renamed over the target, so that a failure at any point leaves the previous file.
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Writes data to path atomically. A new file gets mode createMode; an existing file keeps its
// mode. Throws std::system_error on failure, after removing the temporary file.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t createMode = 0644);

// A temporary file beside the target, renamed over it by commit(); removed when not committed.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path target, mode_t createMode = 0644);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::filesystem::path& tempPath() const { return m_temp; }
    int fd() const { return m_fd; }
    void write(std::string_view data);
    // fsync, close and rename over the target.
    void commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    int m_fd = -1;
    bool m_committed = false;
};

}  // namespace platform
