/*
 * Holds an ini file as raw CP932 lines, each with its own line end, so that an edit leaves the
 * comments, blank lines and order of the rest in place. The read and write methods first call
 * load, which rereads the file when its time or size has changed, then scan the lines for a
 * section header and a key. Names and values are converted to and from CP932 in these public
 * methods, and the private searches expect CP932. An edit ends in saveOrDefer, which writes the
 * whole file at once or leaves that to the end of the outermost Batch.
 */
#include "platform/inifile.h"

#include "platform/atomicfile.h"
#include "platform/text.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// The result is a view into s, so it must not outlive the line it was cut from.
std::string_view trimView(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// "[Name]" -> "Name"; empty view when the line is no section header.
bool sectionName(std::string_view raw, std::string_view& name) {
    std::string_view t = trimView(raw);
    if (t.size() < 2 || t.front() != '[') return false;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = trimView(t.substr(1, close - 1));
    return true;
}

// Key part of a "Key=Value" line; false for comments and lines without "=".
bool keyOf(std::string_view raw, std::string_view& key, std::string_view& value) {
    std::string_view t = trimView(raw);
    if (t.empty() || t.front() == ';') return false;
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". Searching by byte
    // works in CP932 because the second byte of a character is 0x40 or higher, and "=" is 0x3D.
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = trimView(t.substr(0, eq));
    value = trimView(t.substr(eq + 1));
    return !key.empty();
}

// Windows strips one pair of matching quotes around a value.
std::string_view unquote(std::string_view v) {
    // The length check keeps a lone quote from being taken as its own pair. Just the outer pair
    // goes, so quotes inside it stay part of the value.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Takes an optional sign, then decimal digits or hexadecimal ones after "$" or "0x": "$1F" gives 1
// * 16 + 15 = 31 and "-0x10" gives -16. Any other character makes the whole text no number, with
// no partial result.
std::optional<long long> parseInteger(std::string_view s) {
    std::string t = text::trim(s);
    if (t.empty()) return std::nullopt;
    bool neg = false;
    std::size_t i = 0;
    if (t[0] == '-' || t[0] == '+') { neg = t[0] == '-'; i = 1; }
    int base = 10;
    if (i < t.size() && t[i] == '$') { base = 16; ++i; }
    else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) { base = 16; i += 2; }
    // A sign or a hexadecimal prefix with no digits after it is no number.
    if (i >= t.size()) return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        int d;
        char c = t[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        // Tested before the multiplication, as signed overflow is undefined. For
        // 9223372036854775808 the last step has v = 922337203685477580 and d = 8; the limit is
        // then 922337203685477579, so the text is refused. With a last digit of 7 it still fits.
        if (v > (LLONG_MAX - d) / base) return std::nullopt;
        v = v * base + d;
    }
    return neg ? -v : v;
}

constexpr std::uintmax_t kSettingsTextMaxSize = 1024 * 1024;
constexpr std::size_t kSettingsTextMaxLine = 4096;

// What makes data no settings text (see requireSettingsText); empty when it is one.
std::string settingsTextFault(const std::string& data) {
    if (data.compare(0, 2, "\xFF\xFE") == 0 || data.compare(0, 2, "\xFE\xFF") == 0)
        return "UTF-16 text, not Shift_JIS (CP932)";
    std::size_t pos = 0;
    // A UTF-8 mark is accepted when the rest is plain ASCII, which reads the same in both
    // encodings.
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        pos = 3;
        for (std::size_t i = pos; i < data.size(); ++i)
            if (static_cast<unsigned char>(data[i]) >= 0x80) return "UTF-8 text, not Shift_JIS (CP932)";
    }
    for (int number = 1; pos < data.size(); ++number) {
        std::size_t end = data.find('\n', pos);
        if (end == std::string::npos) end = data.size();
        std::string_view line(data.data() + pos, end - pos);
        // The carriage return of a CRLF line end is dropped first, or the control character test
        // below would refuse it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = "line " + std::to_string(number);
        if (line.size() > kSettingsTextMaxLine)
            return where + " is longer than " + std::to_string(kSettingsTextMaxLine) + " bytes";
        for (char c : line) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (b == 0) return where + " holds a NUL byte";
            if ((b < 0x20 && b != '\t') || b == 0x7F) return where + " holds a control character";
        }
        try {
            // The converted text is thrown away; the call serves to find bytes that do not
            // convert.
            text::fromCp932(line);
        } catch (const text::ConversionError&) {
            return where + " is not Shift_JIS (CP932)";
        }
        pos = end + 1;
    }
    return {};
}

// The file, read where a write of it would go (platform::openChecked): a file that another user
// put in a folder open to everyone is nobody's settings. At most limit bytes and a block more, so
// that a file grown since its size was taken takes no more memory.
std::string readChecked(const std::filesystem::path& path, std::uintmax_t limit) {
    const int fd = openChecked(path, O_RDONLY);
    std::string data;
    char buf[65536];
    // Stops once the data is larger than limit, not when it reaches it, so the caller can tell a
    // file that is too large from one of exactly the limit.
    while (data.size() <= limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before close, which may change errno.
            const int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "cannot read " + path.string());
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

}  // namespace

// Nothing is read here; the first read or write method loads the file.
IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

bool IniFile::exists() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(m_path, ec);
}

void IniFile::load() const {
    // Another object (or program) may have rewritten the file: reread when it changed.
    std::error_code ec;
    // Time and size are taken before the content is read. If the file changes in between, the
    // stored values are the older ones and the next load can see the difference.
    auto time = std::filesystem::last_write_time(m_path, ec);
    std::uintmax_t size = ec ? static_cast<std::uintmax_t>(-1) : std::filesystem::file_size(m_path, ec);
    if (ec) {
        // With edits pending or a batch open, the lines in memory are kept although the file
        // cannot be examined.
        if (m_dirty || m_batchDepth > 0) return;
        m_lines.clear();
        m_loaded = true;
        // A size no real file has, so a file that appears later is loaded.
        m_loadedSize = static_cast<std::uintmax_t>(-1);
        return;
    }
    // During a batch or with unsaved edits the memory is ahead of the file, and rereading would
    // lose those edits.
    if (m_loaded && (m_dirty || m_batchDepth > 0 || (time == m_loadedTime && size == m_loadedSize))) return;
    if (m_settingsText && size > kSettingsTextMaxSize)
        throw IniError(m_path.string() + " is no settings file: larger than 1 MiB");
    std::string data;
    try {
        data = readChecked(m_path, m_settingsText ? kSettingsTextMaxSize : static_cast<std::uintmax_t>(-1));
    } catch (const std::system_error& e) {
        throw IniError("cannot read " + m_path.string() + ": " + e.what());
    }
    // Checked again on what was really read, since the file may have grown after its size was
    // taken.
    if (m_settingsText && data.size() > kSettingsTextMaxSize)
        throw IniError(m_path.string() + " is no settings file: larger than 1 MiB");
    if (m_settingsText) {
        if (const std::string fault = settingsTextFault(data); !fault.empty())
            throw IniError(m_path.string() + " is no settings file: " + fault);
    }
    m_lines.clear();
    std::size_t pos = 0;
    // A UTF-8 byte-order mark is not part of the first line.
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    while (pos < data.size()) {
        std::size_t nl = data.find('\n', pos);
        Line l;
        // A last line without a line end keeps an empty eol, so saving does not add one.
        if (nl == std::string::npos) {
            l.raw = data.substr(pos);
            pos = data.size();
        } else {
            std::size_t end = nl;
            l.eol = "\n";
            if (end > pos && data[end - 1] == '\r') { --end; l.eol = "\r\n"; }
            l.raw = data.substr(pos, end - pos);
            pos = nl + 1;
        }
        m_lines.push_back(std::move(l));
    }
    m_loadedTime = time;
    m_loadedSize = size;
    m_loaded = true;
}

// Returns the index of the header line. When a section name occurs twice, the first one is used
// for reading and writing alike.
std::size_t IniFile::findSection(std::string_view sectionCp) const {
    std::string_view name;
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (sectionName(m_lines[i].raw, name) && text::equalsNoCaseCp932(name, sectionCp)) return i;
    return std::string::npos;
}

// One past the section's last line: the index of the next header, or the number of lines for the
// last section. Trailing blank lines and comments count as part of the section.
std::size_t IniFile::sectionEnd(std::size_t header) const {
    std::string_view name;
    std::size_t i = header + 1;
    while (i < m_lines.size() && !sectionName(m_lines[i].raw, name)) ++i;
    return i;
}

std::size_t IniFile::findKey(std::size_t header, std::string_view keyCp) const {
    std::string_view k, v;
    std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i)
        if (keyOf(m_lines[i].raw, k, v) && text::equalsNoCaseCp932(k, keyCp)) return i;
    return std::string::npos;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    load();
    std::size_t h = findSection(text::toCp932(section));
    if (h == std::string::npos) return std::string(def);
    std::size_t i = findKey(h, text::toCp932(key));
    if (i == std::string::npos) return std::string(def);
    std::string_view k, v;
    keyOf(m_lines[i].raw, k, v);
    return text::fromCp932(unquote(v));
}

long long IniFile::readInteger(std::string_view section, std::string_view key, long long def) const {
    if (!valueExists(section, key)) return def;
    // The value arrives without its quotes, so "12" in quotes is read as 12. Text that is no
    // number gives def.
    return parseInteger(readString(section, key)).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    // Any number but 0 is true. A word such as "true" is no number and gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::sectionExists(std::string_view section) const {
    load();
    return findSection(text::toCp932(section)) != std::string::npos;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    load();
    std::size_t h = findSection(text::toCp932(section));
    return h != std::string::npos && findKey(h, text::toCp932(key)) != std::string::npos;
}

std::vector<std::string> IniFile::readSections() const {
    load();
    std::vector<std::string> r;
    std::string_view name;
    for (const Line& l : m_lines)
        if (sectionName(l.raw, name)) r.push_back(text::fromCp932(name));
    return r;
}

std::vector<std::string> IniFile::readSection(std::string_view section) const {
    std::vector<std::string> r;
    // Keys come in file order, and a key written twice is listed twice.
    for (auto& kv : readSectionValues(section)) r.push_back(kv.first);
    return r;
}

std::vector<std::pair<std::string, std::string>> IniFile::readSectionValues(std::string_view section) const {
    load();
    std::vector<std::pair<std::string, std::string>> r;
    std::size_t h = findSection(text::toCp932(section));
    if (h == std::string::npos) return r;
    std::string_view k, v;
    std::size_t end = sectionEnd(h);
    for (std::size_t i = h + 1; i < end; ++i)
        if (keyOf(m_lines[i].raw, k, v)) r.emplace_back(text::fromCp932(k), text::fromCp932(unquote(v)));
    return r;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // Converted and checked before anything is loaded or edited, so a refused call leaves the
    // lines as they were. A line break in a value would start a new line in the file, and a "=" in
    // a key would move the split that keyOf makes.
    std::string sec = text::toCp932(section), k = text::toCp932(key), val = text::toCp932(value);
    if (sec.find_first_of("[]\r\n") != std::string::npos || k.find_first_of("=\r\n") != std::string::npos ||
        k.empty() || val.find_first_of("\r\n") != std::string::npos)
        throw IniError("invalid section, key or value for " + m_path.string());
    load();
    std::size_t h = findSection(sec);
    if (h == std::string::npos) {
        // A new section goes to the end, after one blank line when the file has content.
        if (!m_lines.empty()) {
            // Without this the new text would run on from a last line that has no line end.
            if (m_lines.back().eol.empty()) m_lines.back().eol = "\r\n";
            if (!text::trim(m_lines.back().raw).empty()) m_lines.push_back({"", "\r\n"});
        }
        m_lines.push_back({"[" + sec + "]", "\r\n"});
        m_lines.push_back({k + "=" + val, "\r\n"});
    } else {
        std::size_t i = findKey(h, k);
        if (i != std::string::npos) {
            std::string_view kk, vv;
            keyOf(m_lines[i].raw, kk, vv);
            // The key keeps the spelling it has in the file, and the line keeps its line end. The
            // new string is complete before raw is assigned, so kk, a view into raw, is still
            // valid while it is copied.
            m_lines[i].raw = std::string(kk) + "=" + val;
        } else {
            // After the section's last non-blank line.
            std::size_t end = sectionEnd(h);
            // Moves back over blank lines but never above the header. With the header at 3, a key
            // at 4, a blank line at 5 and the next header at 6, at goes from 6 to 5, and the new
            // key lands above the blank line.
            std::size_t at = end;
            while (at > h + 1 && text::trim(m_lines[at - 1].raw).empty()) --at;
            if (at > 0 && m_lines[at - 1].eol.empty()) m_lines[at - 1].eol = "\r\n";
            m_lines.insert(m_lines.begin() + static_cast<long>(at), Line{k + "=" + val, "\r\n"});
        }
    }
    saveOrDefer();
}

void IniFile::writeInteger(std::string_view section, std::string_view key, long long value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    load();
    std::size_t h = findSection(text::toCp932(section));
    if (h == std::string::npos) return;
    std::size_t i = findKey(h, text::toCp932(key));
    // A missing key or section ends the call without a save, so deleting from a file that does not
    // exist does not create it.
    if (i == std::string::npos) return;
    m_lines.erase(m_lines.begin() + static_cast<long>(i));
    saveOrDefer();
}

void IniFile::eraseSection(std::string_view section) {
    load();
    std::size_t h = findSection(text::toCp932(section));
    if (h == std::string::npos) return;
    std::size_t end = sectionEnd(h);
    // Removes the header and everything up to the next header, comments included.
    m_lines.erase(m_lines.begin() + static_cast<long>(h), m_lines.begin() + static_cast<long>(end));
    saveOrDefer();
}

void IniFile::saveOrDefer() {
    // Set before the save: if writing fails, the flag stays and load keeps the edited lines, so a
    // later save can still write them.
    m_dirty = true;
    if (m_batchDepth == 0) save();
}

void IniFile::save() {
    std::string data;
    for (const Line& l : m_lines) data += l.raw + l.eol;
    try {
        writeFileAtomically(m_path, data, m_createMode, m_private ? ExistingMode::Replace : ExistingMode::Keep);
    } catch (const std::exception& e) {
        throw IniError(std::string("cannot write ") + m_path.string() + ": " + e.what());
    }
    m_dirty = false;
    std::error_code ec;
    // Records the state of the file just written, so the next load does not reread our own output.
    m_loadedTime = std::filesystem::last_write_time(m_path, ec);
    m_loadedSize = data.size();
    m_loaded = true;
}

// May throw, because the save at the end of the outermost batch can fail. While another exception
// is on its way the save is skipped, since a second one leaving a destructor would end the
// program.
IniFile::Batch::~Batch() noexcept(false) {
    if (!m_done) {
        m_done = true;
        if (--m_f.m_batchDepth == 0 && m_f.m_dirty && std::uncaught_exceptions() == 0) m_f.save();
    }
}

void IniFile::Batch::commit() {
    if (m_done) return;
    // Set before saving, so the destructor does not lower the depth a second time, even when save
    // throws.
    m_done = true;
    if (--m_f.m_batchDepth == 0 && m_f.m_dirty) m_f.save();
}

}  // namespace platform
