#pragma once
// Rules for folders that a user's entry names: a folder name is one component of letters,
// digits, "_" and "-", and the folder must lie below the root it belongs to (after "." and ".."
// and links are resolved), so that no entry can reach outside the data roots.
#include <string>
#include <string_view>
#include <vector>

// One non-empty component of [0-9A-Za-z_-].
bool IsSafeFolderName(std::string_view name);
// path lies strictly below root, both taken absolute with "." and ".." resolved and the links of
// their existing parts followed.
bool ResolvesBelow(const std::string& root, const std::string& path);

// The staging and work folders of the operations (".put-<child>", ".old-<name>",
// ".paste-<name>", ".restoring") begin with a full stop: one left by a crash is never taken for
// a data set, a child or an area.
bool IsStagingFolderName(std::string_view name);
// The sub-folders of folder that may hold data (GetSubFolderList without staging folders);
// names or full paths, sorted; empty when the folder cannot be read.
std::vector<std::string> GetDataSubFolders(const std::string& folder, bool namesOnly);
// The staging folders directly below folder, as full paths.
std::vector<std::string> GetStagingFolders(const std::string& folder);
