#pragma once
// The special folders and path conversions of the shared function module, on Linux. Folders
// come back without a trailing "/" (the root stays "/").
#include <stdexcept>
#include <string>
#include <string_view>

// A path that cannot be converted (the class library's conversion error).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of the installed system programs, "/usr" (what the Windows system folder is there).
// GetSystemDirectoryText is the same folder; the system-drive root is always "/".
std::string GetSystemFolder();
std::string GetSystemDirectoryText();
// The user's documents folder (platform::documentsDir()).
std::string GetDocumentsFolder();
// common true: the common application-data folder (platform::commonAppDataDir()); false: the
// user's own data folder ($XDG_DATA_HOME, ~/.local/share). The program folder when none is known.
std::string GetAppDataFolder(bool common);
// "desktop" and "mydocument" (any case): the desktop and the documents folder, the program
// folder when the system names none. Any other name: empty.
std::string GetSpecialFolderByName(std::string_view name);
// The private temporary folder (platform::tempDir()), or defaultFolder when it cannot be made.
std::string GetTempFolder(std::string_view defaultFolder);

// True when the folder exists; otherwise, unless the path is the root itself, creates it with its
// missing parents (each 0700, or shared as the folder it is made in: platform::makeDataFolder)
// and answers whether it exists afterwards.
bool ForceFolder(std::string_view path);
// Remove or add one trailing "/".
std::string StripTrailingDelimiter(std::string_view path);
std::string AddTrailingDelimiter(std::string_view path);
// There are no mapped network drives here: the path unchanged.
std::string GetUncPath(std::string_view path);
// There are no 8.3 names here: the normalised form of an existing path (links followed, ".."
// resolved). Throws EConvertError("ファイルが見つかりません。") when the path does not exist.
std::string GetShortPathText(std::string_view path);
