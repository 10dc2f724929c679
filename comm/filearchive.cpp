/*
 * Packs one regular file into a gzip-compressed tar, checks such an archive, and extracts it
 * again. archiveOneFile stores a CRC-32 of the contents as an extended attribute of the entry, and
 * readEntryData, shared by checkArchive and extractOneFile, compares the data with it. Both
 * writing functions send their output through an AtomicFile and commit it as the last step, so a
 * failure on the way leaves it uncommitted. Problems with the archive are thrown as ArchiveError,
 * which checkArchive turns into false.
 */
#include "comm/filearchive.h"
#include "comm/filedescriptor.h"

#include "platform/atomicfile.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace comm {

namespace {

constexpr std::size_t kBlock = 256 * 1024;

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using ReadArchive = std::unique_ptr<archive, ReadDeleter>;

std::string why(archive* a) {
    // libarchive returns null when it has recorded no error text, and a std::string must not be
    // built from that.
    const char* s = archive_error_string(a);
    return s ? s : "unknown archive error";
}

ReadArchive openForRead(const std::filesystem::path& path) {
    ReadArchive a(archive_read_new());
    if (!a) throw ArchiveError("no archive reader");
    // Only gzip and tar are enabled, so libarchive does not recognise archives of other kinds.
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), kBlock) != ARCHIVE_OK)
        throw ArchiveError("cannot open the archive: " + why(a.get()));
    return a;
}

// The archive's gzip layer is read without checking its CRC, so the entry carries its own: a
// damaged archive must not extract into a damaged backup.
constexpr const char* kCrcAttribute = "user.rendo.crc32";

std::string crcText(unsigned long crc) {
    char buf[16];
    // The mask keeps 32 bits where unsigned long is wider, and the padding gives a fixed eight
    // digits: 0x1a2b becomes "00001a2b". Checking compares these texts, so the format must not
    // change.
    std::snprintf(buf, sizeof buf, "%08lx", crc & 0xffffffffUL);
    return buf;
}

std::string storedCrc(archive_entry* e) {
    const char* name = nullptr;
    const void* value = nullptr;
    size_t size = 0;
    archive_entry_xattr_reset(e);
    while (archive_entry_xattr_next(e, &name, &value, &size) == ARCHIVE_OK)
        if (name && std::string_view(name) == kCrcAttribute) return std::string(static_cast<const char*>(value), size);
    return {};
}

// Reads the entry's data to its end, handing each block on; throws ArchiveError when the data
// are damaged, shorter than the header says or do not match the stored CRC.
template <class Sink>
void readEntryData(archive* a, archive_entry* e, Sink&& sink) {
    const std::string expected = storedCrc(e);
    if (expected.empty()) throw ArchiveError("the archive carries no check value");
    std::vector<char> buf(kBlock);
    unsigned long crc = crc32(0L, Z_NULL, 0);
    la_int64_t total = 0;
    la_ssize_t n;
    while ((n = archive_read_data(a, buf.data(), buf.size())) > 0) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(n));
        total += n;
        // Blocks are handed on before the CRC of the whole is known. A sink must treat them as
        // provisional until this function returns, as extractOneFile does by committing only
        // afterwards.
        sink(buf.data(), static_cast<std::size_t>(n));
    }
    if (n < 0) throw ArchiveError("the archive is damaged: " + why(a));
    if (total != archive_entry_size(e) || crcText(crc) != expected) throw ArchiveError("the archive is damaged");
}

std::string entryName(archive_entry* e) {
    // The UTF-8 name is null when it cannot be converted; the raw name is tried next. With
    // neither, the result is empty, which safeEntryName refuses.
    const char* n = archive_entry_pathname_utf8(e);
    if (!n) n = archive_entry_pathname(e);
    return n ? n : "";
}

}  // namespace

// Accepts a single name without folders, so joining it to a folder cannot lead elsewhere through a
// separator or "..". The test is broad: "a..b" is refused as well.
bool safeEntryName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

void archiveOneFile(const std::filesystem::path& archivePath, const std::filesystem::path& source) {
    const std::string name = source.filename().string();
    if (!safeEntryName(name)) throw ArchiveError("the file name cannot be archived: " + name);
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw ArchiveError("cannot open " + source.string());
    struct stat st {};
    // Examines the opened descriptor rather than the path, so the file checked is the one that is
    // read.
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw ArchiveError("not a regular file: " + source.string());

    std::vector<char> buf(kBlock);
    unsigned long crc = crc32(0L, Z_NULL, 0);
    // The CRC goes into the entry header, which precedes the data, so the source is read twice.
    // Exactly st_size bytes are read: 600000 bytes come as at most 262144, 262144 and 75712. A
    // file that shrinks meanwhile ends in an error; one changed between the passes fails the CRC
    // check on reading.
    for (long long left = st.st_size; left > 0;) {
        ssize_t n = ::read(in.get(), buf.data(), static_cast<std::size_t>(std::min<long long>(left, kBlock)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ArchiveError("cannot read " + source.string());
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(n));
        left -= n;
    }
    if (::lseek(in.get(), 0, SEEK_SET) != 0) throw ArchiveError("cannot read " + source.string());
    const std::string crcValue = crcText(crc);

    try {
        platform::AtomicFile out(archivePath);
        // Declared after out and so destroyed before it, while the descriptor it writes to is
        // still open.
        std::unique_ptr<archive, WriteDeleter> a(archive_write_new());
        if (!a) throw ArchiveError("no archive writer");
        if (archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK || archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK ||
            archive_write_open_fd(a.get(), out.fd()) != ARCHIVE_OK)
            throw ArchiveError("cannot start the archive: " + why(a.get()));
        std::unique_ptr<archive_entry, EntryDeleter> e(archive_entry_new());
        archive_entry_set_pathname_utf8(e.get(), name.c_str());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), st.st_size);
        archive_entry_set_mtime(e.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        archive_entry_xattr_add_entry(e.get(), kCrcAttribute, crcValue.data(), crcValue.size());
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK) throw ArchiveError("cannot write the entry: " + why(a.get()));
        long long left = st.st_size;
        while (left > 0) {
            ssize_t n = ::read(in.get(), buf.data(), static_cast<std::size_t>(std::min<long long>(left, kBlock)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ArchiveError("cannot read " + source.string());
            if (archive_write_data(a.get(), buf.data(), static_cast<size_t>(n)) != n)
                throw ArchiveError("cannot write the archive: " + why(a.get()));
            left -= n;
        }
        // Closing writes the end of the tar and the remaining gzip data, so it must succeed before
        // the commit. Leaving it to the deleter would lose the error.
        if (archive_write_close(a.get()) != ARCHIVE_OK) throw ArchiveError("cannot finish the archive: " + why(a.get()));
        out.commit();
    } catch (const std::system_error& e) {
        throw ArchiveError(std::string("cannot write the archive: ") + e.what());
    }
}

bool checkArchive(const std::filesystem::path& archivePath) {
    try {
        ReadArchive a = openForRead(archivePath);
        archive_entry* e = nullptr;
        if (archive_read_next_header(a.get(), &e) != ARCHIVE_OK) return false;
        if (archive_entry_filetype(e) != AE_IFREG || !safeEntryName(entryName(e))) return false;
        readEntryData(a.get(), e, [](const char*, std::size_t) {});
        // Only the end of the archive is accepted here; a second entry or a read error makes the
        // check fail.
        return archive_read_next_header(a.get(), &e) == ARCHIVE_EOF;
    } catch (const ArchiveError&) {
        return false;
    }
}

std::filesystem::path extractOneFile(const std::filesystem::path& archivePath, const std::filesystem::path& folder,
                                     const std::string& expectedName) {
    if (!safeEntryName(expectedName)) throw ArchiveError("not an entry name: " + expectedName);
    ReadArchive a = openForRead(archivePath);
    archive_entry* e = nullptr;
    if (archive_read_next_header(a.get(), &e) != ARCHIVE_OK) throw ArchiveError("the archive holds no entry: " + why(a.get()));
    const std::string name = entryName(e);
    // The archive's own name is only compared; the target path is built from the name the caller
    // expects.
    if (!safeEntryName(name) || name != expectedName) throw ArchiveError("unexpected entry in the archive: " + name);
    if (archive_entry_filetype(e) != AE_IFREG) throw ArchiveError("the entry is no regular file: " + name);
    const std::filesystem::path target = folder / expectedName;
    try {
        platform::AtomicFile out(target);
        readEntryData(a.get(), e, [&](const char* p, std::size_t n) { out.write(std::string_view(p, n)); });
        // Checked before the commit, so an archive with further entries does not leave an
        // extracted file behind as a finished result.
        if (archive_read_next_header(a.get(), &e) != ARCHIVE_EOF) throw ArchiveError("the archive holds more than one entry");
        out.commit();
    } catch (const std::system_error& err) {
        throw ArchiveError(std::string("cannot write the extracted file: ") + err.what());
    }
    return target;
}

}  // namespace comm
