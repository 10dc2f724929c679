#pragma once
// File and settings-file routines of the shared function module. The backup routines use the
// trailer functions: a backup file carries an information block appended at its end,
// introduced by a marker line, which is read back and cut off before a restore.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Size in bytes; 0 when the file does not exist; -1 when the query fails.
std::int64_t FileSizeByName(const std::filesystem::path& fileName);

// Appends the text (UTF-8 in memory, CP932 on disk) to the end of an existing file; no line
// break is added. Throws std::system_error when the file is missing or cannot be written and
// text::ConversionError when the text has no CP932 form (then nothing is written).
void AppendTextToFile(const std::filesystem::path& fileName, std::string_view text);

bool CompareBytes(const void* a, const void* b, std::size_t n);

// Byte offset of the first occurrence of the marker (bytes) in the file, and in text the bytes
// from there to the end of the file, at most 512 and up to the first zero byte; -1 and an empty
// text when there is none. A marker at the very first byte is not reported: the result is then
// 0 (and an empty text) unless a later occurrence exists. Throws std::system_error when the file
// cannot be read.
std::int64_t FindInFile(const std::filesystem::path& fileName, std::string_view marker, std::string& text);

// The trailer block that begins with the marker line: the marker (UTF-8, searched as CP932) is
// looked for only in the last 512 bytes of the file, where an appended block must lie, and the
// last occurrence there whose remainder is text (no zero byte, valid CP932) is taken; so data
// that merely contains the marker is never taken for the block. text receives the block in
// UTF-8 (empty when there is none). With cut set and a block found, the file is cut just before
// the marker. Returns the marker's offset, 0 or -1 as FindInFile does.
std::int64_t ReadFileTrailer(const std::filesystem::path& fileName, std::string_view marker, std::string& text, bool cut);

// Names (namesOnly) or full paths of the sub-folders of a folder, sorted by name; empty when the
// folder text is blank or the folder does not exist. Throws std::filesystem::filesystem_error
// when the folder cannot be read.
std::vector<std::string> GetSubFolderList(const std::string& folder, bool namesOnly);

// Settings files in the Windows ini format (CP932 on disk). Throw platform::IniError when the
// file cannot be written.
// Writes the value, or removes the key when del is set.
void WriteIniString(const std::filesystem::path& fileName, std::string_view section, std::string_view key, bool del,
                    std::string_view value);
// All name=value lines of the section, each ended by CR LF; empty when the file name or the
// section is empty.
std::string ReadIniSectionText(const std::filesystem::path& fileName, std::string_view section);
// Replaces the section by the name=value lines given (a name given twice takes its first value;
// a line without a name is skipped), in one write of the file. Nothing when the file name or
// the section is empty.
void WriteIniSection(const std::filesystem::path& fileName, std::string_view section, const std::vector<std::string>& lines);

// A write that failed for want of room on its disk: ENOSPC, or EDQUOT (the user's share of it).
bool IsDiskFull(const std::error_code& ec);
