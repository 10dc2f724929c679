#pragma once
// The password zip of the web analysis upload: every file as one entry under its bare name (no
// folders, no folder entries), deflated and, with a password, encrypted with the traditional
// PKWARE method that common unzip tools read. Archive, files and password are plain values, never
// parsed from an option text.
#include <filesystem>
#include <string>
#include <vector>

namespace webexport {

// Result codes besides 0 (written) and -1 to -3 kept for the callers' sake.
enum ZipResult : int {
    ZipOk = 0,
    ZipCannotCreate = -1,    // the archive cannot be created
    ZipCannotAdd = -2,       // a file cannot be read or added
    ZipCannotEncrypt = -3,   // the encryption was refused
    ZipCannotWrite = -4,     // the archive could not be completed
};

// Deletes an existing archive first; a failure leaves no archive behind. The archive is 0600.
int ZipFiles(const std::filesystem::path& archive, const std::vector<std::filesystem::path>& files,
             const std::string& password);

}  // namespace webexport
