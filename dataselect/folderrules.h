#pragma once
// Rules for folders that a user's entry names: a folder name is one component of letters,
// digits, "_" and "-", and the folder must lie below the root it belongs to (after "." and ".."
// and links are resolved), so that no entry can reach outside the data roots.
#include <string>
#include <string_view>

// One non-empty component of [0-9A-Za-z_-].
bool IsSafeFolderName(std::string_view name);
// path lies strictly below root, both taken absolute with "." and ".." resolved and the links of
// their existing parts followed.
bool ResolvesBelow(const std::string& root, const std::string& path);
