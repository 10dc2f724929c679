#pragma once
// The folder history of the file and folder choice dialogs: at most 8 folders, most recent first,
// kept in one section of an ini file as HIST1 to HIST8 ("history.ini", section "DataBackFolder"
// for the save and the restore of a data set).
#include <string>
#include <vector>

namespace folderhistory {

inline constexpr std::size_t MaxEntries = 8;

// The values of every line of the section, in file order, whatever their keys; empty when the
// file cannot be read.
std::vector<std::string> Read(const std::string& file, const std::string& section);
// The folder moves to the head (inserted when new; never twice).
void MoveToHead(std::vector<std::string>& history, const std::string& folder);
// Replaces the section by HIST1 .. HIST8 of the first 8 entries.
void Write(const std::string& file, const std::string& section, const std::vector<std::string>& history);

}  // namespace folderhistory
