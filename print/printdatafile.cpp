/*
 * Reads a print file whole into memory under a size bound, cuts it into UTF-8 lines, and takes
 * those lines apart into header values, pages and records. ReadPrintFileLines drives PrintTextFile
 * from opening to the last line; the other functions work on the resulting lines and keep no
 * state. Record lines go through PrepareRecordLine before they are split, which ReadPageLines does
 * for its callers while it moves their position forward.
 */
#include "print/printdatafile.h"

#include "platform/text.h"
#include "print/printvocab.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

bool IsPrintDataSignature(std::string_view firstLine) {
    return firstLine.substr(0, kKaltoSignaturePrefix.size()) == kKaltoSignaturePrefix;
}

bool PrintTextFile::open(const std::filesystem::path& path) {
    // Drops the earlier file first, so a failed open leaves an empty reader that is at its end and
    // not open.
    close();
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxPrintFileBytes) {
        m_tooLarge = true;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // read in pieces up to the bound: a file that is no regular file has no size to check first
    std::string bytes;
    if (!ec) bytes.reserve(static_cast<std::size_t>(size));
    char piece[64 * 1024];
    // The last, short piece makes read fail but still has a gcount above 0, so it is kept; the
    // following read yields 0 and ends the loop.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        if (bytes.size() + static_cast<std::size_t>(in.gcount()) > kMaxPrintFileBytes) {
            m_tooLarge = true;
            return false;
        }
        bytes.append(piece, static_cast<std::size_t>(in.gcount()));
    }
    // End of file also puts the stream into a failed state; only bad tells a real read error from
    // it.
    if (in.bad()) return false;
    m_bytes = std::move(bytes);
    m_open = true;
    return true;
}

void PrintTextFile::close() {
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_pos = 0;
    m_open = false;
    m_tooLarge = false;
}

std::string PrintTextFile::readLine() {
    if (eof()) return {};
    std::size_t end = m_bytes.find('\n', m_pos);
    std::size_t next = end == std::string::npos ? m_bytes.size() : end + 1;
    if (end == std::string::npos) end = m_bytes.size();
    std::string_view line(m_bytes.data() + m_pos, end - m_pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Moved before the conversion, so a line that throws has already been passed. After a final
    // line without LF this is the size of the bytes, which makes eof true.
    m_pos = next;
    return text::fromCp932(line);
}

std::vector<std::string> ReadPrintFileLines(const std::filesystem::path& path) {
    PrintTextFile f;
    // Cleared so that an older error code is not reported as the reason for this failure; if none
    // is set, ENOENT stands in.
    errno = 0;
    if (!f.open(path)) {
        if (f.tooLarge())
            throw std::system_error(EFBIG, std::generic_category(),
                                    path.string() + " is larger than " + std::to_string(kMaxPrintFileBytes) + " bytes");
        throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "cannot read " + path.string());
    }
    std::vector<std::string> lines;
    while (!f.eof()) lines.push_back(f.readLine());
    return lines;
}

std::string HeaderValue(const std::vector<std::string>& lines, std::string_view key) {
    for (const auto& l : lines)
        if (std::string_view(l).substr(0, key.size()) == key) return text::trim(std::string_view(l).substr(key.size()));
    return {};
}

std::int32_t HeaderInt(const std::vector<std::string>& lines, std::string_view key, std::int32_t def) {
    for (const auto& l : lines)
        if (std::string_view(l).substr(0, key.size()) == key)
            return FieldInt(text::trim(std::string_view(l).substr(key.size())), def);
    return def;
}

bool IsPageEndLine(std::string_view line) {
    return line.size() >= 2 && (line[0] == 'E' || line[0] == 'e') && line[1] == ';';
}

int CountPageEnds(const std::vector<std::string>& lines) {
    int n = 1;
    for (const auto& l : lines)
        if (IsPageEndLine(l)) ++n;
    return n;
}

std::size_t PageStartLine(const std::vector<std::string>& lines, int n) {
    std::size_t i = 0;
    // With the lines "A;", "E;", "B;" and n = 2, the E line raises passed to 1 and i still steps
    // on, giving 2, the line after the page end. For n of 1 or less the result is 0.
    for (int passed = 0; passed < n - 1 && i < lines.size(); ++i)
        if (IsPageEndLine(lines[i])) ++passed;
    return i;
}

std::string PrepareRecordLine(std::string_view line) {
    std::string s;
    s.reserve(line.size() + 1);
    for (char c : line)
        if (c != '"') s += c;
    // An empty line becomes ";", a record with an empty kind and no fields.
    if (s.empty() || s.back() != ';') s += ';';
    return s;
}

const std::string& PrintRecord::field(std::size_t i) const {
    // Static, because the caller gets a reference that must outlive this call.
    static const std::string empty;
    return i < fields.size() ? fields[i] : empty;
}

std::string RecordKind(std::string_view line) {
    return text::asciiUpper(line.substr(0, line.find(';')));
}

PrintRecord SplitRecord(std::string_view line) {
    PrintRecord r;
    std::size_t p = line.find(';');
    r.kind = RecordKind(line);
    if (p == std::string_view::npos) return r;
    line.remove_prefix(p + 1);
    r.fields.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')) + 1);
    // "FORM;a;;b;" gives the fields "a", "" and "b": an empty field in the middle counts, but
    // nothing is left after the final ";", so the loop stops there.
    while (!line.empty()) {
        p = line.find(';');
        r.fields.emplace_back(line.substr(0, p));
        if (p == std::string_view::npos) break;
        line.remove_prefix(p + 1);
    }
    return r;
}

std::vector<std::string> ReadPageLines(const std::vector<std::string>& lines, std::size_t& pos, bool& endOfFile) {
    std::vector<std::string> page;
    // Holds until an E record is met, so a call with pos already at the end returns an empty page
    // with endOfFile true.
    endOfFile = true;
    while (pos < lines.size()) {
        std::string l = PrepareRecordLine(lines[pos++]);
        // Taken before the line is moved into the page, after which l no longer holds its text.
        // The E record itself stays in the page as its last line.
        bool end = RecordKind(l) == "E";
        page.push_back(std::move(l));
        if (end) {
            endOfFile = false;
            break;
        }
    }
    return page;
}
