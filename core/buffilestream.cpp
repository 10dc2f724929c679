/*
 * Serves small sequential reads out of one larger buffer over a POSIX file descriptor. Read hands
 * out the bytes between m_readPos and m_fill and calls fill when too few are left, so the
 * descriptor can stand well ahead of m_position, the place the reader has reached. Seek drops the
 * buffered bytes and brings the two together again, while Write bypasses the buffer.
 */
#include "core/buffilestream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

TBufFileStream::TBufFileStream(const std::filesystem::path& fileName, OpenMode mode, int bufferKB) : m_name(fileName) {
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
    case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    m_fd = ::open(fileName.c_str(), flags, 0644);
    if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + fileName.string());
    // Sizes outside 1 to 255 are clamped, not refused: 0 gives 1024 bytes, 300 gives 261120. The
    // result is also the largest count Read accepts.
    m_buffer.resize(static_cast<std::size_t>(std::clamp(bufferKB, 1, 255)) * 1024);
}

TBufFileStream::~TBufFileStream() {
    if (m_fd >= 0) ::close(m_fd);
}

// Reads from the file into the buffer from offset at until it is full or the file ends.
std::size_t TBufFileStream::fill(std::size_t at) {
    std::size_t got = 0;
    while (at + got < m_buffer.size()) {
        ssize_t n = ::read(m_fd, m_buffer.data() + at + got, m_buffer.size() - at - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "cannot read " + m_name.string());
        }
        // A result of 0 means the end of the file, so the caller gets a short count or 0.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::size_t TBufFileStream::Read(void* buffer, std::size_t count) {
    if (count > m_buffer.size()) throw std::length_error("バッファの大きさを越えています。");
    std::size_t n;
    if (m_fill == 0) {
        m_readPos = 0;
        m_fill = fill(0);
        if (m_fill == 0) return 0;
        n = std::min(count, m_fill);
    } else if (m_fill - m_readPos < count) {
        std::size_t unread = m_fill - m_readPos;
        // Moves the unread tail to the front to make room behind it: with 1024 bytes buffered,
        // 1000 used and 100 wanted, 24 bytes move and up to 1000 are read after them. The two
        // ranges can overlap, hence memmove.
        std::memmove(m_buffer.data(), m_buffer.data() + m_readPos, unread);
        m_readPos = 0;
        m_fill = unread;
        m_fill += fill(unread);
        if (m_fill == 0) return 0;
        n = std::min(count, m_fill);
    } else {
        n = count;
    }
    std::memcpy(buffer, m_buffer.data() + m_readPos, n);
    m_readPos += n;
    m_position += static_cast<std::int64_t>(n);
    return n;
}

std::size_t TBufFileStream::Write(const void* buffer, std::size_t count) {
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // The system may accept fewer bytes than asked, so the loop goes on from the first
        // unwritten one.
        ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "cannot write " + m_name.string());
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::int64_t TBufFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    off_t target = offset;
    int whence = SEEK_SET;
    switch (origin) {
    case SeekOrigin::Begin: break;
    // The descriptor is ahead by the read-ahead, so SEEK_CUR would miss: after reading 100 bytes
    // through a 1024-byte buffer, an offset of 10 must lead to 110, not 1034.
    case SeekOrigin::Current: target = m_position + offset; break;
    case SeekOrigin::End: whence = SEEK_END; break;
    }
    off_t r = ::lseek(m_fd, target, whence);
    if (r < 0) throw std::system_error(errno, std::generic_category(), "cannot seek in " + m_name.string());
    // Reached only when lseek succeeded; after a failed seek the buffer and position stay usable
    // as they were.
    m_fill = 0;
    m_readPos = 0;
    m_position = r;
    return r;
}
