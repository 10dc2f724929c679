/*
 * Measures, appends to and searches files as raw bytes, and edits settings files through
 * platform::IniFile. Text is UTF-8 in memory and CP932 on disk, so markers and appended text are
 * converted before they meet file contents. FindInFile scans forward from the start for the first
 * match, while ReadFileTrailer looks only at the end for the last one and can cut the file there.
 * Both treat offset 0 as a special answer without text. The functions share no state, so each call
 * opens what it needs.
 */
#include "core/fileutil.h"

#include "core/buffilestream.h"
#include "platform/atomicfile.h"
#include "platform/inifile.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Serves as the read block and text limit of FindInFile and as the tail size of ReadFileTrailer; a
// block longer than this would have its marker outside the searched tail.
constexpr std::size_t TrailerBytes = 512;

std::string upToZero(std::string s) {
    std::size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
}

}  // namespace

std::int64_t FileSizeByName(const fs::path& fileName) {
    std::error_code ec;
    fs::file_status st = fs::status(fileName, ec);
    // A missing file may be reported with or without an error code, so not_found is tested on both
    // paths before anything becomes -1.
    if (ec) return st.type() == fs::file_type::not_found ? 0 : -1;
    if (st.type() == fs::file_type::not_found) return 0;
    std::uintmax_t n = fs::file_size(fileName, ec);
    if (ec) return -1;
    return static_cast<std::int64_t>(n);
}

void AppendTextToFile(const fs::path& fileName, std::string_view textUtf8) {
    // Converted before the file is opened, so a ConversionError leaves no descriptor behind.
    const std::string bytes = text::toCp932(textUtf8);
    // Appended to where every write goes: no link or file planted by another user is followed.
    const int fd = platform::openChecked(fileName, O_WRONLY | O_APPEND);
    std::size_t done = 0;
    // write may accept only part of the bytes; done marks where the next call resumes, and an
    // interrupted call is simply repeated.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno.
            int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "cannot write " + fileName.string());
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts as well.
    if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "cannot write " + fileName.string());
}

bool CompareBytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

std::int64_t FindInFile(const fs::path& fileName, std::string_view marker, std::string& text) {
    text.clear();
    if (marker.empty()) return -1;
    TBufFileStream in(fileName, TBufFileStream::OpenMode::Read, 16);
    // The unsearched tail of the previous blocks is kept in front of each new block, so that a
    // marker crossing a block border is found when its second part is read.
    std::string window;
    std::int64_t windowStart = 0;  // file offset of window[0]
    std::int64_t found = -1;
    bool atZero = false;
    char block[TrailerBytes];
    for (;;) {
        std::size_t n = in.Read(block, sizeof block);
        if (n == 0) break;
        window.append(block, n);
        std::size_t from = 0;
        for (;;) {
            std::size_t p = window.find(marker, from);
            if (p == std::string::npos) break;
            std::int64_t off = windowStart + static_cast<std::int64_t>(p);
            // A match at offset 0 is only remembered in atZero, and the search goes on one byte
            // later for one that can be reported.
            if (off > 0) {
                found = off;
                break;
            }
            atZero = true;
            from = p + 1;
        }
        if (found >= 0) break;
        // Keep the last marker.size() - 1 bytes: any later match must start there or after.
        std::size_t keep = std::min(window.size(), marker.size() - 1);
        // With a 4-byte marker and a first block of 512 bytes, 3 bytes stay and windowStart
        // becomes 509. A marker starting at 510 is then found at p = 1, giving 509 + 1 = 510.
        windowStart += static_cast<std::int64_t>(window.size() - keep);
        window.erase(0, window.size() - keep);
    }
    if (found < 0) return atZero ? 0 : -1;
    // Read again from the file, since the window may end shortly after the marker.
    in.Seek(found, TBufFileStream::SeekOrigin::Begin);
    std::string tail(TrailerBytes, '\0');
    tail.resize(in.Read(tail.data(), tail.size()));
    text = upToZero(std::move(tail));
    return found;
}

std::int64_t ReadFileTrailer(const fs::path& fileName, std::string_view marker, std::string& textOut, bool cut) {
    textOut.clear();
    const std::string markerBytes = text::toCp932(marker);
    if (markerBytes.empty()) return -1;
    const std::uintmax_t size = fs::file_size(fileName);
    // For a file of 2000 bytes start is 1488, so a marker at position 100 of the tail has offset
    // 1588. A file of 512 bytes or less is read whole.
    const std::uintmax_t start = size > TrailerBytes ? size - TrailerBytes : 0;

    std::string tail(static_cast<std::size_t>(size - start), '\0');
    {
        TBufFileStream in(fileName, TBufFileStream::OpenMode::Read, 16);
        in.Seek(static_cast<std::int64_t>(start), TBufFileStream::SeekOrigin::Begin);
        std::size_t got = 0;
        while (got < tail.size()) {
            std::size_t n = in.Read(tail.data() + got, tail.size() - got);
            if (n == 0) break;
            got += n;
        }
        tail.resize(got);
    }
    // Only the block can follow its marker, so the last occurrence is the block's.
    std::size_t p = tail.rfind(markerBytes);
    if (p == std::string::npos) return -1;
    const std::int64_t offset = static_cast<std::int64_t>(start + p);
    // Returns ahead of the cut, so a file that begins with its last marker is never emptied.
    if (offset == 0) return 0;
    std::string block = tail.substr(p);
    // The remainder of an earlier occurrence would contain the same zero byte, so no other match
    // is tried.
    if (block.find('\0') != std::string::npos) return -1;
    std::string utf8;
    try {
        utf8 = text::fromCp932(block);
    } catch (const text::ConversionError&) {
        return -1;
    }
    if (cut) {
        // Cutting in place needs no second copy of a large backup and either happens or not.
        fs::resize_file(fileName, static_cast<std::uintmax_t>(offset));
    }
    // Assigned after the cut, so the text stays empty when resize_file throws.
    textOut = std::move(utf8);
    return offset;
}

std::vector<std::string> GetSubFolderList(const std::string& folder, bool namesOnly) {
    std::vector<std::string> names;
    if (text::trim(folder).empty()) return names;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::error_code dec;
        // Links to directories count as folders; an entry whose type cannot be determined is left
        // out instead of ending the listing.
        if (e.is_directory(dec)) names.push_back(e.path().filename().string());
    }
    // The order is by byte value, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    if (!namesOnly)
        for (std::string& n : names) n = (fs::path(folder) / n).string();
    return names;
}

void WriteIniString(const fs::path& fileName, std::string_view section, std::string_view key, bool del,
                    std::string_view value) {
    platform::IniFile ini(fileName);
    if (del)
        ini.deleteKey(section, key);
    else
        ini.writeString(section, key, value);
}

std::string ReadIniSectionText(const fs::path& fileName, std::string_view section) {
    std::string out;
    if (fileName.empty() || section.empty()) return out;
    platform::IniFile ini(fileName);
    for (const auto& [k, v] : ini.readSectionValues(section)) out += k + "=" + v + "\r\n";
    return out;
}

void WriteIniSection(const fs::path& fileName, std::string_view section, const std::vector<std::string>& lines) {
    if (fileName.empty() || section.empty()) return;
    platform::IniFile ini(fileName);
    // The erase and the writes belong to one batch that ends with commit; an early exit between
    // them must not skip it.
    platform::IniFile::Batch batch(ini);
    ini.eraseSection(section);
    std::set<std::string> written;
    for (const std::string& line : lines) {
        // The first "=" divides the line: "a=b=c" gives name "a" and value "b=c", while "=x" and
        // "abc" are skipped.
        std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        std::string name = line.substr(0, eq);
        // Names are compared without regard to ASCII case, so after "Name=1" a line "NAME=2" is
        // ignored.
        if (!written.insert(text::asciiLower(name)).second) continue;
        ini.writeString(section, name, line.substr(eq + 1));
    }
    batch.commit();
}

bool IsDiskFull(const std::error_code& ec) {
    if (ec == std::errc::no_space_on_device) return true;
    // std::errc has no value for EDQUOT, so the raw number is compared, which means errno only in
    // these two categories.
    return ec.value() == EDQUOT && (ec.category() == std::generic_category() || ec.category() == std::system_category());
}
