#pragma once
// A small file system of its own at a folder, for the failures of a full disk and for moves onto
// another disk: a tmpfs of the given size, mounted in a mount namespace that only the calling
// thread (and the threads it starts afterwards) sees. Nothing outlives the test: the mount is
// undone with the object, and the namespace, the host's mounts untouched, ends with the process.
// Needs the superuser; available() says whether it can be had here.
#include <cstddef>
#include <filesystem>
#include <string>

namespace testsupport {

class SmallDisk {
public:
    static bool available();
    // Mounts a tmpfs of bytes at folder (created, empty); throws std::runtime_error when it fails.
    SmallDisk(const std::filesystem::path& folder, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }
    // Fills the disk until a write fails for want of room.
    void fill() const;

private:
    std::filesystem::path m_folder;
};

}  // namespace testsupport
