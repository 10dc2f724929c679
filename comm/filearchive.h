#pragma once
// The archive of the transfers: one backup file packed into a gzip-compressed tar (libarchive),
// in place of the LHA archive. The entry carries the CRC-32 of its data (an extended attribute
// "user.rendo.crc32"), which every read checks. The receive side takes only the one entry it
// expects.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace comm {

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An entry name the receive side accepts: not empty, no "/", "\" or "..".
bool safeEntryName(const std::string& name);

// Writes archivePath holding source under its own file name, streamed; the archive is written
// to a temporary name beside it and renamed, so a failure leaves no half archive. Throws
// ArchiveError.
void archiveOneFile(const std::filesystem::path& archivePath, const std::filesystem::path& source);

// The full check after archiving: true when the archive reads to its end without error and
// holds exactly one regular file under a safe name.
bool checkArchive(const std::filesystem::path& archivePath);

// Extracts the archive's one entry into folder; its name must be expectedName. Any other name,
// an unsafe one, a second entry, an entry that is no regular file or a damaged archive throws
// ArchiveError and leaves the folder as it was. Returns the extracted file's path.
std::filesystem::path extractOneFile(const std::filesystem::path& archivePath,
                                     const std::filesystem::path& folder, const std::string& expectedName);

}  // namespace comm
