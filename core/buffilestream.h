#pragma once
// A file stream that reads through a read-ahead buffer: the backup routines scan large backup
// files in small blocks, and one system call per block would dominate.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

class TBufFileStream {
public:
    enum class OpenMode { Read, ReadWrite, Create };
    enum class SeekOrigin { Begin, Current, End };

    // Opens the file (Create makes a new empty file or empties an existing one) and allocates a
    // buffer of bufferKB kilobytes (1 to 255). Throws std::system_error when the file cannot be
    // opened.
    TBufFileStream(const std::filesystem::path& fileName, OpenMode mode, int bufferKB);
    ~TBufFileStream();
    TBufFileStream(const TBufFileStream&) = delete;
    TBufFileStream& operator=(const TBufFileStream&) = delete;

    // Up to count bytes from the logical position; 0 at the end of the file. Throws
    // std::length_error("バッファの大きさを越えています。") when count exceeds the buffer size, and
    // std::system_error when the file cannot be read.
    std::size_t Read(void* buffer, std::size_t count);
    // Writes straight to the file at the file's own position (no buffering).
    std::size_t Write(const void* buffer, std::size_t count);
    // Positions the file, empties the buffer and returns the new logical position.
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin);

    std::int64_t Position() const { return m_position; }
    std::size_t BufferSize() const { return m_buffer.size(); }

private:
    std::size_t fill(std::size_t at);

    int m_fd = -1;
    std::filesystem::path m_name;
    std::vector<unsigned char> m_buffer;
    std::size_t m_fill = 0;       // valid bytes in the buffer
    std::size_t m_readPos = 0;    // next unread byte in the buffer
    std::int64_t m_position = 0;  // file offset of the next byte Read returns
};
