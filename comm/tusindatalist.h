#pragma once
// The communication screen's reads and writes of the data list of the system database: the
// operator group's rows, and the write-back of one row's data name, period, version and locks
// after a received data set was restored.
#include "comm/tusinrun.h"

#include <string>
#include <string_view>

// The list table of a data path: a path with the standard data folder component "DATA" (either
// separator, any letter case) is in DATALIST, any other in DATALIST_EX.
std::string TusinListTableOfPath(std::string_view path);

// Reads the rows of SystemDef.GroupID into run.DataList; their number. A database error is
// reported ("TDataSentakuBox.GetDataListRecord") and thrown again.
int GetDataListRecord(TTusinRun& run);

// Writes row index of run.DataList back. Throws std::runtime_error for a blank PASNAME and, after
// its report ("TDataSentakuBox.UpdateDataListRecord"), a database error. False after a shown
// message: a split data set's path or child row not found, or no row matched the update.
bool UpdateDataListRecord(TTusinRun& run, std::size_t index);
