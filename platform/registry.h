#pragma once
// The registry values the system reads (the installed products' Product, Version and Type, the
// account-control switch EnableLUA), kept in one ini file in CP932 (registryFilePath()).
//
// A key is a section named by its root and path, "[HKEY_LOCAL_MACHINE\SOFTWARE\Maker\Product]";
// a value is a line in it. A string value is stored as its text; an integer (REG_DWORD) value
// as "dword:" and eight hexadecimal digits, as regedit writes it ("EnableLUA=dword:00000001").
// Key paths and value names compare without case, as in the registry; leading, trailing and
// doubled "\" in a key path do not matter. A key exists when its section or any section below
// it exists. A missing file is an empty registry.
#include "platform/folders.h"
#include "platform/inifile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

struct RegistryValue {
    enum class Kind { String, Integer };
    Kind kind = Kind::String;
    std::string text;         // String
    std::uint32_t number = 0;  // Integer
};

class Registry {
public:
    explicit Registry(std::filesystem::path file = registryFilePath());

    const std::filesystem::path& file() const { return m_ini.path(); }

    bool keyExists(RegistryRoot root, std::string_view key) const;
    // Names of the keys directly below key, sorted without case as the registry lists them.
    std::vector<std::string> subKeyNames(RegistryRoot root, std::string_view key) const;
    std::optional<RegistryValue> readValue(RegistryRoot root, std::string_view key, std::string_view name) const;
    // The text of a string value; empty when missing or not a string.
    std::string readString(RegistryRoot root, std::string_view key, std::string_view name) const;

    // Writes create the file and its folder. A value name must be non-empty without "=", "[",
    // ";" or line breaks; a string that would read back as an integer ("dword:...") is refused
    // (std::invalid_argument). IniError when the file cannot be written.
    void writeString(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value);
    void writeInteger(RegistryRoot root, std::string_view key, std::string_view name, std::uint32_t value);

private:
    void prepareWrite(std::string_view name) const;
    IniFile m_ini;
};

// "HKEY_LOCAL_MACHINE\SOFTWARE\X" for (LocalMachine, "\SOFTWARE\\X\").
std::string registrySectionName(RegistryRoot root, std::string_view key);

}  // namespace platform
