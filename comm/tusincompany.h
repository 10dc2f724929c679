#pragma once
// The company database of a communication run: connected by the cloud-share entry points at
// their start, released in their last step, and connected again when the screen closes and
// finds it released (so that the caller goes on with its data set, or falls back to the data
// selection when that fails).
#include "comm/tusinrun.h"

#include <cstdint>
#include <string>

// Connects DM's company database for the run's folder when it is not connected, loads AccInf
// and tells whether the operator has a default facility (releaseOnClose := true when not).
// 0 on failure (after its warning); otherwise automatic (also when it was connected already).
std::uint8_t ConnectCompanyData(TTusinRun& run, std::uint8_t automatic, bool& releaseOnClose);

// True when DM's company database is the one of folder (a data set other than the one named
// must not be sent or received).
bool CompanyConnectedTo(const std::string& folder);

// Releases DM's company database of the run's folder (writing its information back without
// updating the data list). 0 on any error (swallowed), else 1.
std::uint8_t DisconnectCompanyData(TTusinRun& run);

// The close of the screen: reconnects the current data set when it was released; clears
// SystemDef.DataDir when that fails, so that the caller opens the data selection again.
void ReconnectAtClose(TTusinRun& run);
