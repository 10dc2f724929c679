#pragma once
// Windows-style settings files ("[Section]" and "Key=Value" lines) in CP932, with the semantics
// the system relies on: names compare without case, a read of a missing key gives the default,
// lines a write does not touch keep their bytes, and every write replaces the file through a
// temporary file in the same folder, so that a failure leaves the old file.
#include "platform/atomicfile.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return m_path; }
    bool exists() const;

    // Mode of a file this object creates (an existing file keeps its own). Default 0600: settings
    // files name and describe company data; one meant for another program says so at the call.
    void setCreateMode(mode_t mode) { m_createMode = mode; }
    // The file holds a secret (a password): 0600 after every write, also when it was wider.
    void setPrivate() {
        m_createMode = 0600;
        m_private = true;
    }
    // The file is outside input that only programs write (a data set's settings file): it must be
    // whole Shift_JIS settings text, at most 1 MiB with lines of at most 4096 bytes, without NUL
    // or other control bytes; UTF-16 or UTF-8 text is not. Otherwise every read and write throws
    // IniError saying what is wrong, and the file is never rewritten.
    void requireSettingsText() { m_settingsText = true; }

    std::string readString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // Decimal, or hexadecimal with "$" or "0x"; the default when missing or not a number.
    long long readInteger(std::string_view section, std::string_view key, long long def = 0) const;
    // A number other than 0 is true; the default when missing or not a number.
    bool readBool(std::string_view section, std::string_view key, bool def = false) const;

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> readSections() const;
    // Key names of a section, in file order.
    std::vector<std::string> readSection(std::string_view section) const;
    // "Key=Value" pairs of a section, in file order.
    std::vector<std::pair<std::string, std::string>> readSectionValues(std::string_view section) const;

    // Writes take effect on disk at once. Throw IniError when the file cannot be written and
    // text::ConversionError when a text has no CP932 form.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, long long value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void deleteKey(std::string_view section, std::string_view key);
    void eraseSection(std::string_view section);

    // Several writes with one rewrite of the file: writes between begin and commit stay in
    // memory; commit writes them (also called by the destructor of Batch).
    class Batch {
    public:
        explicit Batch(IniFile& f) : m_f(f) { ++m_f.m_batchDepth; }
        ~Batch() noexcept(false);
        void commit();
    private:
        IniFile& m_f;
        bool m_done = false;
    };

private:
    struct Line {
        std::string raw;  // CP932 bytes without the line end
        std::string eol;  // "\r\n", "\n" or "" for a last line without one
    };
    void load() const;
    void save();
    void saveOrDefer();
    // Index of the section header line, or npos.
    std::size_t findSection(std::string_view sectionCp) const;
    std::size_t sectionEnd(std::size_t header) const;
    std::size_t findKey(std::size_t header, std::string_view keyCp) const;

    std::filesystem::path m_path;
    mode_t m_createMode = kPrivateFileMode;
    bool m_private = false;
    bool m_settingsText = false;
    mutable std::vector<Line> m_lines;
    mutable std::filesystem::file_time_type m_loadedTime{};
    mutable std::uintmax_t m_loadedSize = static_cast<std::uintmax_t>(-1);
    mutable bool m_loaded = false;
    int m_batchDepth = 0;
    bool m_dirty = false;
};

}  // namespace platform
