#pragma once
// The run time's Format for whole-number arguments, as page-number formats use it: "%d", "%u"
// and "%x" with an optional index ("%1:d"), "-", width and precision (also "*"), and "%%".
// Any other conversion, or too few arguments, makes the format invalid (nullopt).
#include <optional>
#include <span>
#include <string>
#include <string_view>

std::optional<std::string> FormatIntegers(std::string_view format, std::span<const int> args);
