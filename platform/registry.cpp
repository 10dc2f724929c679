/*
 * Maps registry keys and values onto sections and lines of one ini file. Keys pass through
 * registrySectionName, which gives a root and path one spelling, and the result is the section
 * name handed to the IniFile. Keys have no records of their own: keyExists and subKeyNames derive
 * the tree from the section names in the file. The type of a value is likewise read from its text
 * by parseDword, so the write methods must keep strings and integers distinguishable.
 */
#include "platform/registry.h"

#include "platform/folders.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

const char* rootName(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// "\a\\b\" -> "a\b".
std::string normalKey(std::string_view key) {
    std::string out;
    for (char c : key) {
        // Skips a separator at the start or right after another one; the loop below removes the
        // one that may be left at the end.
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// Callers looking for keys pass a prefix ending in "\", so that "SOFTWARE\AB" is not taken for
// something below "SOFTWARE\A".
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && text::equalsNoCase(s.substr(0, prefix.size()), prefix);
}

std::optional<std::uint32_t> parseDword(std::string_view v) {
    constexpr std::string_view tag = "dword:";
    // Exactly eight digits must follow the tag: "dword:0000001f" gives 31, while "dword:1f" is no
    // integer and stays text.
    if (v.size() != tag.size() + 8 || !startsWithNoCase(v, tag)) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : v.substr(tag.size())) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return std::nullopt;
        // Each digit adds four bits, so eight digits fill the 32 bits without overflow.
        n = n << 4 | static_cast<std::uint32_t>(d);
    }
    return n;
}

}  // namespace

std::string registrySectionName(RegistryRoot root, std::string_view key) {
    std::string k = normalKey(key);
    // An empty path, or one of separators alone, names the root itself, without a "\" at the end.
    return k.empty() ? std::string(rootName(root)) : std::string(rootName(root)) + "\\" + k;
}

Registry::Registry(fs::path file) : m_ini(std::move(file)) {}

bool Registry::keyExists(RegistryRoot root, std::string_view key) const {
    const std::string section = registrySectionName(root, key);
    // A section deeper down is enough: "SOFTWARE\Maker\Product" makes "SOFTWARE\Maker" exist
    // without a section of its own.
    const std::string below = section + "\\";
    for (const std::string& s : m_ini.readSections()) {
        std::string n = normalKey(s);
        if (text::equalsNoCase(n, section) || startsWithNoCase(n, below)) return true;
    }
    return false;
}

std::vector<std::string> Registry::subKeyNames(RegistryRoot root, std::string_view key) const {
    const std::string below = registrySectionName(root, key) + "\\";
    std::vector<std::string> names;
    for (const std::string& s : m_ini.readSections()) {
        std::string n = normalKey(s);
        if (!startsWithNoCase(n, below)) continue;
        std::string child = n.substr(below.size());
        // Keeps the first step below the key: for "SOFTWARE", a section "SOFTWARE\Maker\Product"
        // gives "Maker". Without a further "\" find returns npos and the whole rest is the name.
        child = child.substr(0, child.find('\\'));
        // Several sections can lie below one child, so it is listed once, in the spelling met
        // first.
        bool known = std::any_of(names.begin(), names.end(), [&](const std::string& x) { return text::equalsNoCase(x, child); });
        if (!child.empty() && !known) names.push_back(child);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return text::asciiUpper(a) < text::asciiUpper(b);
    });
    return names;
}

std::optional<RegistryValue> Registry::readValue(RegistryRoot root, std::string_view key, std::string_view name) const {
    const std::string section = registrySectionName(root, key);
    // Asked first so that a missing value gives nullopt, while a value that is present but empty
    // gives an empty string.
    if (!m_ini.valueExists(section, name)) return std::nullopt;
    RegistryValue v;
    v.text = m_ini.readString(section, name);
    if (auto n = parseDword(v.text)) {
        v.kind = RegistryValue::Kind::Integer;
        v.number = *n;
        // Only the member that matches kind carries data; number likewise stays 0 for a string.
        v.text.clear();
    }
    return v;
}

std::string Registry::readString(RegistryRoot root, std::string_view key, std::string_view name) const {
    auto v = readValue(root, key, name);
    return v && v->kind == RegistryValue::Kind::String ? v->text : std::string();
}

void Registry::prepareWrite(std::string_view name) const {
    // Checked before the folder is created, so that a refused name leaves nothing behind. Blanks
    // around the name are refused too.
    bool ok = !name.empty() && name.find_first_of("=[;\r\n") == std::string_view::npos && text::trim(name) == name;
    if (!ok) throw std::invalid_argument("invalid registry value name \"" + std::string(name) + "\"");
    std::error_code ec;
    fs::path dir = m_ini.path().parent_path();
    // A bare file name has no parent path and needs no folder. A folder that exists already sets
    // no error.
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (ec) throw IniError("cannot create the folder " + dir.string() + ": " + ec.message());
}

void Registry::writeString(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value) {
    prepareWrite(name);
    // Refuses text that would change its meaning in the file: the integer form, line breaks, a
    // matching pair of quotes around the text, and blanks at its ends. A single quote character
    // alone passes.
    if (parseDword(value) || value.find_first_of("\r\n") != std::string_view::npos ||
        (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) ||
        text::trim(value) != value)
        throw std::invalid_argument("registry text \"" + std::string(value) + "\" cannot be stored as a string value");
    m_ini.writeString(registrySectionName(root, key), name, value);
}

void Registry::writeInteger(RegistryRoot root, std::string_view key, std::string_view name, std::uint32_t value) {
    prepareWrite(name);
    char buf[32];
    // The padding to eight digits is what parseDword requires: 31 becomes "dword:0000001f".
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(value));
    m_ini.writeString(registrySectionName(root, key), name, buf);
}

}  // namespace platform
