#pragma once
// The print-data file: a CP932 text file of CR LF lines, the signature line, the header block
// and the record lines of the pages, which "E;" lines separate. Form files use the same record
// grammar. This module holds the file's fixed lines and the reading rules that every reader
// shares; the writer is TKalto512.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kKaltoSignature =
    "*KALTO512*************************************************************";
inline constexpr std::string_view kKaltoHeaderEnd =
    "*************************************************************KALTO512*";
inline constexpr std::string_view kKaltoSignaturePrefix = "*KALTO512*";

// The largest print-data or form file the engine reads, refused before any of it is read:
// 64 MiB. A report of the tool runs to a few MiB (a 5,000-page ledger of 40 records a page is
// about 16 MiB) and a form to kilobytes; beyond the bound a file is not one of ours, and the
// bound keeps what reading and drawing a file takes (several copies of its longest line) within
// a few hundred MiB.
inline constexpr std::uintmax_t kMaxPrintFileBytes = 64ull * 1024 * 1024;

// True when a first line marks a print-data file (its first 10 characters).
bool IsPrintDataSignature(std::string_view firstLine);

// The lines of a print file, each converted from CP932 when it is taken. Lines end at LF (a CR
// before it is dropped); a final line without a break counts too.
class PrintTextFile {
public:
    PrintTextFile() = default;
    // Reads the whole file; false when it cannot be opened or is larger than kMaxPrintFileBytes
    // (then tooLarge()).
    bool open(const std::filesystem::path& path);
    bool isOpen() const { return m_open; }
    bool tooLarge() const { return m_tooLarge; }
    void close();
    bool eof() const { return m_pos >= m_bytes.size(); }
    // The next line as UTF-8; throws text::ConversionError for bytes that are not CP932.
    std::string readLine();
    // Back to the first line.
    void rewind() { m_pos = 0; }

private:
    std::string m_bytes;
    std::size_t m_pos = 0;
    bool m_open = false;
    bool m_tooLarge = false;
};

// All lines of a print file (UTF-8). Throws std::system_error when it cannot be read (EFBIG
// when it is larger than kMaxPrintFileBytes) and text::ConversionError for bytes that are not
// CP932.
std::vector<std::string> ReadPrintFileLines(const std::filesystem::path& path);

// A header key ("*PAPERSIZE=", with its "="): the rest of the first line that begins with it
// (case matters), trimmed; empty when no line does.
std::string HeaderValue(const std::vector<std::string>& lines, std::string_view key);
// The same read as a whole number ("$" marks hexadecimal); def when absent or not a number.
std::int32_t HeaderInt(const std::vector<std::string>& lines, std::string_view key, std::int32_t def);

// A line that counts as a page end: its first two characters, upper-cased, are "E;".
bool IsPageEndLine(std::string_view line);
// 1 plus the number of page-end lines.
int CountPageEnds(const std::vector<std::string>& lines);
// The index of the first line of page n (from 1): after n - 1 page-end lines; lines.size()
// when the file has fewer pages.
std::size_t PageStartLine(const std::vector<std::string>& lines, int n);

// A record line as readers take it: every double quote removed and a final ";" added when the
// line lacks one.
std::string PrepareRecordLine(std::string_view line);

// A record split at ";": the kind (upper-cased) and the fields after it, untrimmed. The final
// ";" closes the last field and starts none.
struct PrintRecord {
    std::string kind;
    std::vector<std::string> fields;
    // Field i (from 0, the first after the kind); empty beyond the end.
    const std::string& field(std::size_t i) const;
};
PrintRecord SplitRecord(std::string_view preparedLine);
// The kind alone, as SplitRecord gives it: a reader that looks for one kind splits no other line.
std::string RecordKind(std::string_view preparedLine);

// The records of one page from line index pos: prepared lines until one whose kind is "E" has
// been read or the lines end; pos moves past them. endOfFile tells whether the page ended with
// the end of the lines rather than with "E".
std::vector<std::string> ReadPageLines(const std::vector<std::string>& lines, std::size_t& pos, bool& endOfFile);
