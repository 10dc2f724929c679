#pragma once
// The print error log "Kalto512_Error.log" in the user's documents folder: one CP932 line per
// unexpected error of the print engine, "yy/mm/dd hh:nn:ss", two spaces and the message.
// Nothing in the system reads it, and writing it must never disturb printing: a failed write
// answers false and never raises.
#include <filesystem>
#include <string>
#include <string_view>

inline constexpr const char* kErrorLogName = "Kalto512_Error.log";

std::filesystem::path ErrorLogPath();

// Appends one line; the file is opened and closed for every line.
bool WriteErrorLog(std::string_view message) noexcept;

// The engine's "%s:%s" form: context, a colon and the error's message.
bool WriteErrorLog(std::string_view context, std::string_view message) noexcept;
