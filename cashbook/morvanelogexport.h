#pragma once
// The result log of a cash-book run as a CSV or text file: one record per entry (kind caption,
// code, text), each field as quote, value, quote, separator; every record is followed by an empty
// line. CSV quotes with an apostrophe and separates with ","; text has no quote and a TAB.
#include "cashbook/morvanelog.h"

#include <string>

// filterIndex 2 is text; any other value is CSV. Texts are written as they stand.
std::string MorvaneLogFileText(const TMorvaneSyoriLog& log, int filterIndex);
// Writes the file as Shift_JIS (through a temporary name); throws on a file error.
void WriteMorvaneLogFile(const TMorvaneSyoriLog& log, int filterIndex, const std::string& path);
